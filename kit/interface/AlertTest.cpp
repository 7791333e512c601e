#include "kit/interface/Alert.h"

#include "kit/app/Invoker.h"

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "kit/interface/Button.h"
#include "kit/kernel/OS.h"
#include "kit/interface/ControlsTestSupport.h"

namespace kit::testing {
namespace {

using namespace std::chrono_literals;

// Tells when Go has shown it, so that a test knows the alert's thread runs.
class ShownAlert : public BAlert {
public:
	template <typename... Args>
	ShownAlert(std::shared_ptr<std::promise<ShownAlert*>> shown, Args... args)
		: BAlert(args...), fShown(std::move(shown))
	{
	}

	void Show() override
	{
		BAlert::Show();
		fShown->set_value(this);
	}

private:
	std::shared_ptr<std::promise<ShownAlert*>> fShown;
};

using AlertMaker = std::function<ShownAlert*(std::shared_ptr<std::promise<ShownAlert*>>)>;

ShownAlert* StopQuestion(std::shared_ptr<std::promise<ShownAlert*>> shown, const char* third)
{
	return new ShownAlert(std::move(shown), "",
		"Are You sure You want to stop creating this archve?", "Stop", "Keep going", third,
		B_WIDTH_AS_USUAL, B_STOP_ALERT);
}

AlertMaker StopQuestionMaker(const char* third = nullptr)
{
	return [third](auto shown) { return StopQuestion(std::move(shown), third); };
}

constexpr uint32 kAsk = FourCC("tsAk");

// A window whose thread asks the question, as the program's stop button does.
class AskingWindow : public RecordingWindow {
public:
	AskingWindow() : RecordingWindow(BRect(200, 150, 599, 449), "asking") {}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kAsk) {
			fAnswer.set_value(fMake(fShown)->Go());
			return;
		}
		RecordingWindow::MessageReceived(message);
	}

	AlertMaker fMake = StopQuestionMaker();
	std::shared_ptr<std::promise<ShownAlert*>> fShown =
		std::make_shared<std::promise<ShownAlert*>>();
	std::promise<int32> fAnswer;
};

// An alert made and asked on a thread of its own (a window is locked by the thread
// that made it until it runs, so Go belongs to that thread).
struct Asked {
	ShownAlert* alert = nullptr;
	WindowHandle handle = 0;
	std::future<int32> answer;
};

class AlertTest : public ControlsTest {
protected:
	/// The alert is running and idle when this returns.
	Asked Ask(AlertMaker make)
	{
		auto shown = std::make_shared<std::promise<ShownAlert*>>();
		std::future<ShownAlert*> shownAlert = shown->get_future();
		Asked asked;
		asked.answer = std::async(std::launch::async, [make, shown] { return make(shown)->Go(); });
		EXPECT_EQ(shownAlert.wait_for(10s), std::future_status::ready);
		asked.alert = shownAlert.get();
		asked.handle = HandleOf(asked.alert);
		EXPECT_TRUE(WaitIdle(asked.alert));
		return asked;
	}

	static int32 Answer(std::future<int32>& answer)
	{
		if (answer.wait_for(10s) != std::future_status::ready)
			return -100;
		return answer.get();
	}
};

TEST_F(AlertTest, AnsweredByKeys)
{
	struct Case {
		std::vector<std::string> keys;
		const char* third;
		int32 index;
	} cases[] = {
		{{std::string(1, char(B_ENTER))}, nullptr, 1},
		{{" "}, nullptr, 1},
		{{std::string(1, char(B_ESCAPE))}, nullptr, 1},
		{{"\t", " "}, nullptr, 0},
		{{std::string(1, char(B_LEFT_ARROW)), std::string(1, char(B_ENTER))}, nullptr, 0},
		{{std::string(1, char(B_ESCAPE))}, "Later", 2},
		{{std::string(1, char(B_RIGHT_ARROW)), std::string(1, char(B_RIGHT_ARROW)), " "}, "Later",
			1},
	};
	for (const Case& c : cases) {
		Asked asked = Ask(StopQuestionMaker(c.third));
		for (size_t i = 0; i + 1 < c.keys.size(); i++)
			Key(asked.alert, c.keys[i]);
		// The last key ends the alert: inject without waiting on it.
		Headless().InjectKey(asked.handle, c.keys.back());
		EXPECT_EQ(Answer(asked.answer), c.index)
			<< "keys " << c.keys.size() << " third " << (c.third != nullptr);
	}
}

TEST_F(AlertTest, EscapeDoesNothingWithOneButton)
{
	Asked asked = Ask([](auto shown) { return new ShownAlert(shown, "Note", "Done.", "OK"); });
	Key(asked.alert, std::string(1, char(B_ESCAPE)));
	EXPECT_EQ(asked.answer.wait_for(0s), std::future_status::timeout);
	Headless().InjectKey(asked.handle, std::string(1, char(B_ENTER)));
	EXPECT_EQ(Answer(asked.answer), 0);
}

TEST_F(AlertTest, AnsweredByClickAndByTheCloseButton)
{
	Asked asked = Ask(StopQuestionMaker());
	asked.alert->Lock();
	BButton* stop = asked.alert->ButtonAt(0);
	BPoint where = stop->Parent()->kit_ConvertToWindow(stop->Frame().LeftTop()) + BPoint(10, 10);
	asked.alert->Unlock();
	Headless().InjectMouseDown(asked.handle, where);
	Headless().InjectMouseUp(asked.handle, where);
	EXPECT_EQ(Answer(asked.answer), 0);

	Asked closed = Ask(StopQuestionMaker());
	Headless().InjectClose(closed.handle);
	EXPECT_EQ(Answer(closed.answer), 1);
}

// An alert whose end, after its answer, takes a while: as a window's may, on a busy machine.
class SlowEndingAlert : public ShownAlert {
public:
	using ShownAlert::ShownAlert;
	~SlowEndingAlert() override { std::this_thread::sleep_for(300ms); }
};

TEST_F(AlertTest, GoAskedFromNoWindowReturnsOnceTheAlertsThreadHasEnded)
{
	// A program's main thread that ends once Go returns must leave nothing of the alert
	// running into its exit.
	Asked asked = Ask([](auto shown) { return new SlowEndingAlert(shown, "Note", "Done.", "OK"); });
	ASSERT_TRUE(asked.alert->Lock());
	const thread_id alertThread = asked.alert->Thread();
	asked.alert->Unlock();
	Headless().InjectKey(asked.handle, std::string(1, char(B_ENTER)));
	EXPECT_EQ(Answer(asked.answer), 0);
	thread_info info;
	EXPECT_EQ(get_thread_info(alertThread, &info), B_BAD_THREAD_ID);
}

TEST_F(AlertTest, LastButtonIsDefaultAndFocused)
{
	Asked asked = Ask(StopQuestionMaker("Later"));
	BAlert* alert = asked.alert;
	alert->Lock();
	EXPECT_EQ(alert->CountButtons(), 3);
	EXPECT_EQ(alert->ButtonAt(3), nullptr);
	EXPECT_TRUE(alert->ButtonAt(2)->IsDefault());
	EXPECT_TRUE(alert->ButtonAt(2)->IsFocus());
	// Left to right in index order.
	EXPECT_LT(alert->ButtonAt(0)->Frame().right, alert->ButtonAt(1)->Frame().left);
	EXPECT_LT(alert->ButtonAt(1)->Frame().right, alert->ButtonAt(2)->Frame().left);
	alert->Unlock();
	Headless().InjectKey(asked.handle, std::string(1, char(B_ESCAPE)));
	EXPECT_EQ(Answer(asked.answer), 2);
}

TEST_F(AlertTest, BlocksTheAskingWindowAndSitsOnItAsADialog)
{
	auto* asking = new AskingWindow();
	auto* button = new BButton(BRect(10, 10, 100, 40), "", "Again", new BMessage(kTestMessage));
	asking->AddChild(button);
	asking->Show();
	std::future<int32> answer = asking->fAnswer.get_future();

	std::future<ShownAlert*> shown = asking->fShown->get_future();
	asking->PostMessage(kAsk);
	ASSERT_EQ(shown.wait_for(10s), std::future_status::ready);
	ShownAlert* alert = shown.get();
	WindowHandle handle = HandleOf(alert);
	ASSERT_TRUE(WaitIdle(alert));

	// The asking window's thread waits in Go: it handles nothing until the answer.
	EXPECT_FALSE(WaitIdle(asking, 300000));
	HeadlessDisplay::WindowInfo info;
	ASSERT_TRUE(Headless().GetWindow(handle, info));
	EXPECT_EQ(info.transientFor, HandleOf(asking));
	EXPECT_TRUE(info.visible);
	// A question takes no files: a drop on it is refused, not taken and ignored.
	EXPECT_EQ(info.drops, Drops::kRefused);
	HeadlessDisplay::WindowInfo parent;
	ASSERT_TRUE(Headless().GetWindow(HandleOf(asking), parent));
	EXPECT_EQ(parent.drops, Drops::kAccepted);
	EXPECT_NEAR(info.frame.x + info.frame.width / 2.0, parent.frame.x + parent.frame.width / 2.0,
		1);
	EXPECT_NEAR(info.frame.y + info.frame.height / 2.0, parent.frame.y + parent.frame.height / 2.0,
		1);

	// A click on the blocked window while the question is open is dropped.
	Headless().InjectMouseDown(HandleOf(asking), BPoint(50, 25));
	Headless().InjectMouseUp(HandleOf(asking), BPoint(50, 25));
	Headless().Sync();

	SavePng(alert,
		std::string(getenv("KIT_BINARY_DIR") != nullptr ? getenv("KIT_BINARY_DIR") : ".")
			+ "/test-output/alert-stop.png");
	Headless().InjectKey(handle, std::string(1, char(B_ENTER)));
	EXPECT_EQ(Answer(answer), 1);
	EXPECT_TRUE(WaitIdle(asking));
	EXPECT_TRUE(asking->Received().empty());
	// Once answered, the window takes clicks again.
	Click(asking, BPoint(50, 25));
	EXPECT_EQ(asking->Received().size(), 1u);
	asking->Lock();
	asking->Quit();
}

// Hands the choice of an asynchronous alert to the test.
class PromisingInvoker : public BInvoker {
public:
	PromisingInvoker() : BInvoker(new BMessage(kTestMessage), nullptr) {}

	status_t Invoke(BMessage* message) override
	{
		fWhich.set_value(Int32Of(*message, "which"));
		return B_OK;
	}

	std::promise<int32> fWhich;
};

TEST_F(AlertTest, AsynchronousGoReturnsAtOnceAndReportsThroughTheInvoker)
{
	auto* alert = new BAlert("", "Go on?", "No", "Yes");
	WindowHandle handle = HandleOf(alert);
	auto* invoker = new PromisingInvoker();
	std::future<int32> which = invoker->fWhich.get_future();
	EXPECT_EQ(alert->Go(invoker), B_OK);
	Key(alert, "\t");
	Headless().InjectKey(handle, " ");
	EXPECT_EQ(Answer(which), 0);
}

TEST_F(AlertTest, LongTextWrapsAndGrowsTheAlert)
{
	auto* shortAlert =
		new BAlert("", "Short.", "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
	std::string text;
	for (int i = 0; i < 12; i++)
		text += "This sentence is here to make the text much longer than one line. ";
	Asked asked = Ask([&text](auto shown) {
		return new ShownAlert(shown, "", text.c_str(), "OK", nullptr, nullptr, B_WIDTH_AS_USUAL,
			B_WARNING_ALERT);
	});
	BRect longFrame = asked.alert->Frame();
	EXPECT_EQ(shortAlert->Frame().Width(), longFrame.Width());
	EXPECT_GT(longFrame.Height(), shortAlert->Frame().Height() + 60);

	SavePng(asked.alert,
		std::string(getenv("KIT_BINARY_DIR") != nullptr ? getenv("KIT_BINARY_DIR") : ".")
			+ "/test-output/alert-warning-long.png");
	Headless().InjectKey(asked.handle, std::string(1, char(B_ENTER)));
	EXPECT_EQ(Answer(asked.answer), 0);
	shortAlert->Lock();
	shortAlert->Quit();
}

// The desktop's text size changes while the question is open: it is laid out as a question
// asked at that size would be, around the same centre, and back.
TEST_F(AlertTest, ATextSizeChangeLaysTheOpenQuestionOutAsAFreshOne)
{
	struct ScaleBack {
		~ScaleBack() { Headless().SetScale({}); }
	} scaleBack;
	Asked asked = Ask(StopQuestionMaker());
	const auto frameOf = [](BWindow* window) {
		EXPECT_TRUE(window->Lock());
		const BRect frame = window->Frame();
		window->Unlock();
		return frame;
	};
	const BRect before = frameOf(asked.alert);
	const std::string atOne = LayoutOf(asked.alert);

	Headless().SetScale({1, 2.0});
	ASSERT_TRUE(WaitSettled(asked.alert));
	const BRect after = frameOf(asked.alert);
	const std::string changedToTwo = LayoutOf(asked.alert);
	EXPECT_GT(after.Height(), before.Height() * 1.5) << "the text did not grow";
	EXPECT_NEAR(after.left + after.Width() / 2, before.left + before.Width() / 2, 1);
	EXPECT_NEAR(after.top + after.Height() / 2, before.top + before.Height() / 2, 1);
	auto* fresh = new BAlert("", "Are You sure You want to stop creating this archve?", "Stop",
		"Keep going", nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT);
	EXPECT_EQ(changedToTwo, LayoutOf(fresh));
	fresh->Lock();
	fresh->Quit();

	Headless().SetScale({1, 1.0});
	ASSERT_TRUE(WaitSettled(asked.alert));
	EXPECT_EQ(atOne, LayoutOf(asked.alert));
	Headless().InjectKey(asked.handle, std::string(1, char(B_ENTER)));
	EXPECT_EQ(Answer(asked.answer), 1);
}

}  // namespace
}  // namespace kit::testing

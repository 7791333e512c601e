// The main window on the headless display with real jobs: where it opens, how it stacks
// its views, and how it takes remove requests, stale ones included.
#include "app/QuindralWindow.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/JobRequest.h"
#include "core/Messages.h"
#include "core/SettingsStore.h"
#include "kit/app/Message.h"
#include "kit/app/Messenger.h"
#include "kit/interface/Button.h"
#include "kit/interface/ScrollBar.h"
#include "kit/interface/StringView.h"
#include "kit/interface/testing/InterfaceTesting.h"
#include "kit/storage/EntryRef.h"
#include "views/ACompressView.h"
#include "views/ASettingsSwitch.h"
#include "views/testing/SettingsTestSupport.h"
#include "kit/support/testing/WaitUntil.h"
#include "core/testing/TestSettings.h"

namespace {

using settings_test::TempConfig;

class QuindralWindowTest : public ::testing::Test {
protected:
	static void SetUpTestSuite() { kit::testing::UseHeadlessDisplay(); }

	// Jobs whose compressor runs until it is stopped, so their views stay.
	void SetUp() override
	{
		const std::string script = core::test::WriteScript(fConfig / "slow.sh", "exec sleep 120");
		ASSERT_EQ(core::SettingsStore::Save(core::test::SettingsWithCommand({script, "FILENAME"})),
			B_OK);
	}

	void TearDown() override
	{
		if (fMessenger.LockTarget())
			fWindow->Quit();
		kit::testing::Headless().SetScale({});
	}

	BMessage Job(const std::string& leaf)
	{
		const std::string path = fConfig / leaf;
		std::ofstream(path) << "data\n";
		return core::test::JobOf({path});
	}

	void Open(BMessage* job)
	{
		fWindow = new QuindralWindow(job);
		fMessenger = BMessenger(fWindow);
		fWindow->Show();
		ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	}

	void Post(BMessage* message)
	{
		ASSERT_EQ(fMessenger.SendMessage(message), B_OK);
		kit::testing::WaitIdle(fWindow);
	}

	// Every child where Reorganize puts it, and the window around them.
	void ExpectStacked()
	{
		ASSERT_TRUE(fWindow->Lock());
		float width = 0;
		for (int32 i = 0; BView* child = fWindow->ChildAt(i); i++)
			width = std::max(width, float(static_cast<AView*>(child)->fPreferredWidth));
		float top = 0;
		for (int32 i = 0; BView* child = fWindow->ChildAt(i); i++) {
			const float height = float(static_cast<AView*>(child)->fPreferredHeight);
			EXPECT_EQ(child->Frame(), BRect(0, top, width, top + height)) << "child " << i;
			top += height;
		}
		EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, width, top));
		fWindow->Unlock();
	}

	TempConfig fConfig;
	QuindralWindow* fWindow = nullptr;
	BMessenger fMessenger;
};

TEST_F(QuindralWindowTest, OpensWithTheJobUnderTheCollapsedSwitch)
{
	BMessage job = Job("one.txt");
	Open(&job);
	ASSERT_TRUE(fWindow->Lock());
	ASSERT_EQ(fWindow->CountChildren(), 2);
	EXPECT_EQ(fWindow->ChildAt(0), fWindow->fSettingsSwitch);
	EXPECT_FALSE(fWindow->fSettingsSwitch->fExpanded);
	const BRect view = fWindow->ChildAt(1)->Frame();
	const float switchHeight = float(fWindow->fSettingsSwitch->fPreferredHeight);
	EXPECT_EQ(view.top, switchHeight);
	EXPECT_EQ(fWindow->Bounds(), BRect(0, 0, view.Width(), view.Height() + switchHeight));
	EXPECT_EQ(fWindow->Frame().LeftTop(), BPoint(200, 200));
	// While the job runs the title may carry its progress before the name.
	EXPECT_TRUE(std::string(fWindow->Title()).ends_with("Quindral")) << fWindow->Title();
	EXPECT_EQ(fWindow->Flags(), uint32(B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS));
	fWindow->Unlock();
}

TEST_F(QuindralWindowTest, JobsStackAndTheSettingsComeAndGoAboveThem)
{
	BMessage first = Job("one.txt");
	Open(&first);
	BMessage second = Job("a much longer name than the first one has.txt");
	ASSERT_TRUE(fWindow->Lock());
	fWindow->Compress(&second);
	fWindow->Unlock();
	ExpectStacked();

	ASSERT_TRUE(fWindow->Lock());
	fWindow->fSettingsSwitch->Invoke();
	fWindow->Unlock();
	ExpectStacked();
	ASSERT_TRUE(fWindow->Lock());
	fWindow->fSettingsSwitch->Invoke();
	EXPECT_EQ(fWindow->CountChildren(), 3) << "hiding with jobs only shrinks the window";
	fWindow->Unlock();
	ExpectStacked();
}

TEST_F(QuindralWindowTest, RemoveRequests)
{
	BMessage first = Job("one.txt");
	Open(&first);
	BMessage second = Job("two.txt");
	ASSERT_TRUE(fWindow->Lock());
	fWindow->Compress(&second);
	BView* gone = fWindow->ChildAt(1);
	// A layout gone wrong, for the request without a view to put right.
	fWindow->ResizeTo(10, 10);
	fWindow->Unlock();

	BMessage relayout(MSG_REMOVE_VIEW);
	Post(&relayout);
	ExpectStacked();

	BMessage remove(MSG_REMOVE_VIEW);
	remove.AddPointer("view", gone);
	Post(&remove);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->CountChildren(), 2);
	fWindow->Unlock();
	ExpectStacked();

	// The same request again names a deleted view: nothing may be done with it.
	Post(&remove);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->CountChildren(), 2);
	BView* last = fWindow->ChildAt(1);
	BView* settingsSwitch = fWindow->fSettingsSwitch;
	fWindow->Unlock();

	BMessage naming(MSG_REMOVE_VIEW);
	naming.AddPointer("view", settingsSwitch);
	Post(&naming);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->ChildAt(0), settingsSwitch) << "the switch stays for the window's life";
	fWindow->MoveTo(260, 310);
	fWindow->Unlock();

	// The last view going with the settings hidden closes the window and keeps its place.
	BMessage removeLast(MSG_REMOVE_VIEW);
	removeLast.AddPointer("view", last);
	ASSERT_EQ(fMessenger.SendMessage(&removeLast), B_OK);
	EXPECT_TRUE(kit::testing::WaitUntil([&] { return !fMessenger.IsValid(); }));
	BMessage saved;
	core::SettingsStore::Load(saved);
	BPoint position;
	EXPECT_EQ(saved.FindPoint("windowPosition", &position), B_OK);
	EXPECT_EQ(position, BPoint(260, 310));
}

TEST_F(QuindralWindowTest, TheLastJobsEndClosesTheWindowWithoutAnotherFrame)
{
	BMessage job = Job("one.txt");
	Open(&job);
	int64 presents = 0;
	{
		// Held while the end is queued: whatever the job's progress made dirty by then
		// waits for the window's next frame, and none may come once the job has ended.
		ASSERT_TRUE(fWindow->Lock());
		auto* view = dynamic_cast<ACompressView*>(fWindow->ChildAt(1));
		ASSERT_NE(view, nullptr);
		presents = kit::testing::Headless().CountPresents();
		BMessage finished(MSG_COMPRESSION_FINISHED);
		finished.AddString("ArchiveName", "one.txt.zip");
		ASSERT_EQ(fWindow->PostMessage(&finished, view), B_OK);
		fWindow->Unlock();
	}
	EXPECT_TRUE(kit::testing::WaitUntil([&] { return !fMessenger.IsValid(); }));
	EXPECT_EQ(kit::testing::Headless().CountPresents(), presents);
}

TEST_F(QuindralWindowTest, TheLastViewGoingWithTheSettingsShownKeepsTheWindow)
{
	BMessage job = Job("one.txt");
	Open(&job);
	ASSERT_TRUE(fWindow->Lock());
	fWindow->fSettingsSwitch->Invoke();
	BView* view = fWindow->ChildAt(1);
	fWindow->Unlock();
	BMessage remove(MSG_REMOVE_VIEW);
	remove.AddPointer("view", view);
	Post(&remove);
	ASSERT_TRUE(fMessenger.IsValid());
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->CountChildren(), 1);
	fWindow->Unlock();
	ExpectStacked();
}

// Within the work area whatever comes: a name too long for it is cut in the middle in the
// view only, and jobs that do not fit in its height scroll, by the wheel, the bar and the
// keyboard, while the window stays inside the area.
TEST_F(QuindralWindowTest, StaysWithinTheWorkAreaCuttingNamesAndScrollingJobs)
{
	kit::testing::Headless().SetWorkArea({0, 30, 600, 400});
	const std::string longLeaf = std::string(230, 'n') + ".txt";
	BMessage first = Job(longLeaf);
	Open(&first);
	ASSERT_TRUE(fWindow->Lock());
	auto* cut = static_cast<ACompressView*>(fWindow->ChildAt(1));
	EXPECT_LE(fWindow->Bounds().Width(), 599);
	const std::string status = cut->fStatus->Text();
	EXPECT_NE(status.find("\xE2\x80\xA6"), std::string::npos) << status;
	EXPECT_EQ(status.rfind(".txt.zip"), status.size() - 8) << "the name's end stays: " << status;
	const char* archiveName = nullptr;
	cut->fJobRequest->FindString("ArchiveName", &archiveName);
	EXPECT_EQ(std::string(archiveName != nullptr ? archiveName : ""), longLeaf + ".zip");
	EXPECT_LE(fWindow->Frame().right, 599) << "moved left into the area";
	EXPECT_GE(fWindow->Frame().left, 0);
	EXPECT_EQ(fWindow->Frame().top, 200);
	fWindow->Unlock();

	for (int i = 0; i < 8; i++) {
		BMessage more = Job("job" + std::to_string(i) + ".txt");
		ASSERT_TRUE(fWindow->Lock());
		fWindow->Compress(&more);
		fWindow->Unlock();
	}
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	ASSERT_TRUE(fWindow->Lock());
	const BRect frame = fWindow->Frame();
	EXPECT_GE(frame.top, 30);
	EXPECT_LE(frame.bottom, 429) << "past the area's bottom";
	const int32 count = fWindow->CountChildren();
	auto* bar = dynamic_cast<BScrollBar*>(fWindow->ChildAt(count - 1));
	ASSERT_NE(bar, nullptr) << "no scroll bar";
	EXPECT_EQ(bar->Frame().right, fWindow->Bounds().right);
	// The jobs in sight lie under the switch, one after the other, clear of the bar.
	const auto shown = [&] {
		std::vector<int32> indices;
		for (int32 i = 1; i < count - 1; i++) {
			const BRect job = fWindow->ChildAt(i)->Frame();
			if (job.top <= fWindow->Bounds().bottom) {
				indices.push_back(i);
				EXPECT_LT(job.right, bar->Frame().left);
				EXPECT_LE(job.bottom, fWindow->Bounds().bottom);
			}
		}
		return indices;
	};
	const std::vector<int32> atStart = shown();
	ASSERT_FALSE(atStart.empty());
	EXPECT_EQ(atStart.front(), 1);
	EXPECT_LT(atStart.back(), count - 2) << "every job in sight";
	fWindow->Unlock();
	const char* binary = std::getenv("QUINDRAL_BINARY_DIR");
	kit::testing::SavePng(fWindow,
		std::string(binary != nullptr ? binary : ".") + "/test-output/scrolled-jobs.png");

	// The wheel scrolls one job a notch.
	kit::testing::Headless().InjectMouseMoved(kit::testing::HandleOf(fWindow), BPoint(20, 100));
	kit::testing::Headless().InjectCall(kit::testing::HandleOf(fWindow),
		[](kit::WindowEventSink& sink) { sink.Wheel(0, 1, 0); });
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(shown().front(), 2);
	EXPECT_EQ(bar->Value(), 1);
	fWindow->Unlock();

	// Shift+Tab from the switch reaches the last job's button: it comes into sight.
	ASSERT_TRUE(fWindow->Lock());
	fWindow->fSettingsSwitch->MakeFocus(true);
	fWindow->Unlock();
	kit::testing::Key(fWindow, "\t", B_SHIFT_KEY);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(fWindow->CurrentFocus(),
		static_cast<BView*>(static_cast<AView*>(fWindow->ChildAt(count - 2))->fButton));
	EXPECT_EQ(shown().back(), count - 2) << "the focused job is not in sight";
	fWindow->Unlock();

	// A press on the bar above its thumb pages back to the start.
	ASSERT_TRUE(fWindow->Lock());
	const BRect thumb = bar->kit_ThumbFrame();
	const BPoint above = bar->kit_ConvertToWindow(BPoint(5, thumb.top - 2));
	fWindow->Unlock();
	kit::testing::Click(fWindow, above);
	for (int step = 0; step < 3; step++)
		kit::testing::Click(fWindow, above);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_EQ(shown().front(), 1);
	fWindow->Unlock();
	kit::testing::Headless().SetWorkArea({0, 0, 1280, 1024});
}

// The desktop's text size changes while the window is open: every view measures its texts
// anew and the window lays itself out as a window opened at that size would be, in every
// state its views can be in, and back again.
TEST_F(QuindralWindowTest, ATextSizeChangeLaysTheWindowOutAsAFreshOneAtThatSize)
{
	const std::string script = core::test::WriteScript(fConfig / "slow.sh", "exec sleep 120");
	ASSERT_EQ(core::SettingsStore::Save(
				  core::test::SettingsWithCommand({script, "FILENAME"}, false)),
		B_OK);
	// The settings shown above a running job, a failed one and a finished one.
	// Each window's jobs in a folder of their own, so that they get the same names.
	const auto openInEveryState = [this](const std::string& folder) {
		ASSERT_EQ(::mkdir((fConfig / folder).c_str(), 0700), 0);
		BMessage running = Job(folder + "/running.txt");
		BMessage failed = Job(folder + "/failed.txt");
		BMessage finished = Job(folder + "/finished.txt");
		Open(&running);
		ASSERT_TRUE(fWindow->Lock());
		fWindow->Compress(&failed);
		fWindow->Compress(&finished);
		fWindow->fSettingsSwitch->Invoke();
		const BMessenger failedView(fWindow->ChildAt(2));
		const BMessenger finishedView(fWindow->ChildAt(3));
		fWindow->Unlock();
		BMessage failure(MSG_COMPRESSION_FAILED);
		failure.AddString("reason", "zip: " + std::string(200, 'w') + " is not readable");
		ASSERT_EQ(failedView.SendMessage(&failure), B_OK);
		BMessage done(MSG_COMPRESSION_FINISHED);
		ASSERT_EQ(finishedView.SendMessage(&done), B_OK);
		ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
		ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	};
	const auto closeWindow = [this] {
		ASSERT_TRUE(fMessenger.LockTarget());
		fWindow->Quit();
	};

	openInEveryState("first");
	const std::string atOne = kit::testing::LayoutOf(fWindow);
	ASSERT_TRUE(fWindow->Lock());
	const float heightAtOne = fWindow->Bounds().Height();
	fWindow->Unlock();

	kit::testing::Headless().SetScale({1, 2.0});
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	const std::string changedToTwo = kit::testing::LayoutOf(fWindow);
	ASSERT_TRUE(fWindow->Lock());
	EXPECT_GT(fWindow->Bounds().Height(), 1.5 * heightAtOne) << "the texts did not grow";
	const BRect bounds = fWindow->Bounds();
	fWindow->Unlock();
	const kit::RetainedBuffer::Image shown = kit::testing::Pixels(fWindow);
	EXPECT_EQ(shown.width, int32(bounds.Width()) + 1) << "not shown at its new size";
	EXPECT_EQ(shown.height, int32(bounds.Height()) + 1);
	closeWindow();

	openInEveryState("second");
	EXPECT_EQ(changedToTwo, kit::testing::LayoutOf(fWindow));

	kit::testing::Headless().SetScale({1, 1.0});
	ASSERT_TRUE(kit::testing::WaitIdle(fWindow));
	EXPECT_EQ(atOne, kit::testing::LayoutOf(fWindow));
}

}  // namespace

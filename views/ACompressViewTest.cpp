/*
 * Checks the view in two ways. The layout tests build it without a window, where no job starts,
 * and either measure its children or hand it single messages. The job tests put a recording
 * subclass into a headless window and let real compressors run, following them through a journal
 * of handled messages, the requests the window received and two pipes to a script. A test that
 * stops a job first waits for the script's "ready" line and for the compressor's start report, and
 * only then presses the button.
 */
#include "views/ACompressView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "core/Messages.h"
#include "core/testing/TestFolder.h"
#include "kit/app/Message.h"
#include "kit/interface/Button.h"
#include "kit/interface/Font.h"
#include "kit/interface/StatusBar.h"
#include "kit/interface/StringView.h"
#include "kit/interface/testing/InterfaceTesting.h"
#include "views/testing/ViewTestSupport.h"

namespace views::test {
namespace {

using core::test::Exists;
using core::test::ReadFile;
using core::test::TestFolder;
using core::test::WriteFile;
using kit::testing::Headless;
using kit::testing::WaitIdle;

// Three bytes of UTF-8 for one character, which is why the checks below cut three bytes off the
// end of a shortened line.
constexpr const char* kEllipsis = "\xE2\x80\xA6";

// A null label reads as "", because building a std::string from a null pointer is undefined.
std::string ButtonLabel(const ACompressView& view)
{
	return view.fButton->Label() != nullptr ? view.fButton->Label() : "";
}

// Rounds up to a whole pixel, so 200.3 becomes 201 and 200 stays 200.
float Ceil(float value)
{
	return std::ceil(value);
}

// Views built but never shown: their layout and their handling of single messages.
class ACompressViewLayoutTest : public ::testing::Test {
protected:
	// The members are initialised before this body runs, so the request already exists when the
	// file is written. The file has to be there before a test builds a view from the request.
	ACompressViewLayoutTest() { WriteFile(fFolder / "notes.txt", "some notes\n"); }

	// Declared before fRequest, whose initialiser asks it for its path.
	TestFolder fFolder;
	BMessage fRequest = JobRequestFor(fFolder.Path(), {"notes.txt"});
};

// Works out each frame again from the font heights and the children's preferred sizes, in the
// order title, status line, button, since each position depends on the ones before it. No pixel
// size of a particular font is assumed, so the test holds for whatever plain font is installed.
TEST_F(ACompressViewLayoutTest, LaidOutFromTheFontsAndTheChildrensSizes)
{
	struct Case {
		const char* label;
		const char* mimeType;  // null: no "file mime type" field
		bool icon;
	} cases[] = {
		{"zip icon", "application/x-zip-compressed", true},
		{"no type", nullptr, false},
		{"type without icon", "application/x-quindral-none", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		BMessage settings = SettingsWith(true);
		// Clears the field first, so that the case without a type really has none and the others
		// hold just the value added here.
		settings.RemoveName("file mime type");
		if (c.mimeType != nullptr)
			settings.AddString("file mime type", c.mimeType);
		ACompressView view(&fRequest, &settings);

		EXPECT_EQ(view.fIcon != nullptr, c.icon);
		// An icon moves the texts 16 pixels to the right, from 40 to 56. The same holds for a type
		// that is given but has no icon as for no type at all: both use 40.
		int32 left = c.icon ? 56 : 40;
		EXPECT_EQ(view.fContentLeft, left);
		ASSERT_EQ(view.CountChildren(), 4);
		EXPECT_EQ(view.ChildAt(0), view.fTitle);
		EXPECT_EQ(view.ChildAt(1), view.fStatus);
		EXPECT_EQ(view.ChildAt(2), view.fButton);
		EXPECT_EQ(view.ChildAt(3), static_cast<BView*>(view.fProgress));
		EXPECT_STREQ(view.fTitle->Text(), "Compressing files");
		EXPECT_STREQ(view.fStatus->Text(), "Creating archive: notes.txt.zip");
		EXPECT_EQ(ButtonLabel(view), "Stop");
		EXPECT_EQ(view.fButton->ResizingMode(), uint32(B_FOLLOW_RIGHT | B_FOLLOW_TOP));
		EXPECT_EQ(view.fButton->Command(), uint32(MSG_STOP_COMPRESSION));

		BFont plain(be_plain_font);
		BFont bold(plain);
		bold.SetSize(plain.Size() + 2);
		bold.SetFace(B_BOLD_FACE);
		BFont titleFont, statusFont, buttonFont;
		view.fTitle->GetFont(&titleFont);
		view.fStatus->GetFont(&statusFont);
		view.fButton->GetFont(&buttonFont);
		EXPECT_TRUE(titleFont == bold);
		EXPECT_TRUE(statusFont == plain);
		EXPECT_TRUE(buttonFont == plain);

		font_height boldHeight, plainHeight;
		bold.GetHeight(&boldHeight);
		plain.GetHeight(&plainHeight);
		// The extent so far: it starts at the text's left edge and at 40 down with an icon, or 8
		// without, and each child laid out can only enlarge it.
		float width = float(left);
		float height = c.icon ? 40 : 8;
		// The unrounded edge is compared with the rounded extent. With a width of 200, a right
		// edge of 200.3 gives 201; a second child ending at 200.6 then changes nothing.
		auto grow = [&](BRect frame) {
			if (frame.right > width)
				width = Ceil(frame.right);
			if (frame.bottom > height)
				height = Ceil(frame.bottom);
		};
		float w, h;
		view.fTitle->GetPreferredSize(&w, &h);
		BRect title(left, 8, left + w, 8 + h);
		EXPECT_EQ(view.fTitle->Frame(), title);
		grow(title);

		// The title's leading counts twice, once inside the rounding and once after it. With
		// ascent 11, descent 3 and leading 0.5, the status line starts at 8 + 15 + 0.5 = 23.5.
		float statusTop = 8 + Ceil(boldHeight.ascent + boldHeight.descent + boldHeight.leading)
			+ boldHeight.leading;
		view.fStatus->GetPreferredSize(&w, &h);
		BRect status(left, statusTop, left + w, statusTop + h);
		EXPECT_EQ(view.fStatus->Frame(), status);
		grow(status);

		// Rounded before the gap of 8 is added, so the button starts on a whole pixel: a status
		// line ending at 40.2 with leading 0.5 puts it at 41 + 8 = 49.
		float buttonTop = Ceil(status.bottom + plainHeight.leading) + 8;
		view.fButton->GetPreferredSize(&w, &h);
		// By now width is the right edge of the wider of the two text lines, rounded up, so the
		// button starts where the longer text ends.
		BRect button(width, buttonTop, width + w, buttonTop + h);
		EXPECT_EQ(view.fButton->Frame(), button);
		grow(button);

		// The progress bar fills the room left of the button, on its row.
		const BRect bar = view.fProgress->Frame();
		EXPECT_EQ(bar.left, float(left));
		EXPECT_LT(bar.right, button.left);
		EXPECT_GE(bar.top, button.top);
		EXPECT_LE(bar.bottom, button.bottom);
		// The bar follows both sides and the button only the right one, so in a wider view the
		// extra room goes to the bar while the button keeps its size.
		EXPECT_EQ(view.fProgress->ResizingMode(), uint32(B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP));

		// Two pixels are added beyond the outermost child in both directions. The bar does not
		// enter the sum, as it only fills room that the button's row already has.
		EXPECT_EQ(view.fPreferredWidth, int32(width) + 2);
		EXPECT_EQ(view.fPreferredHeight, int32(height) + 2);
		EXPECT_EQ(view.Bounds(), BRect(0, 0, width + 2, height + 2));
	}
}

// With the plain name taken, the number goes before the extension: "notes.txt.zip" exists, so the
// job gets "notes.txt 1.zip". The path, the copied request and the status line must all agree on
// it.
TEST_F(ACompressViewLayoutTest, CopiesTheRequestAndNamesTheArchive)
{
	WriteFile(fFolder / "notes.txt.zip", "taken");
	BMessage settings = SettingsWith(true);
	ACompressView view(&fRequest, &settings);

	EXPECT_EQ(view.fRefCount, 1);
	EXPECT_STREQ(view.fArchivePath.Path(), (fFolder / "notes.txt 1.zip").c_str());
	EXPECT_STREQ(view.fJobRequest->GetString("ArchiveName"), "notes.txt 1.zip");
	EXPECT_FALSE(fRequest.HasString("ArchiveName")) << "the caller's request is not changed";
	EXPECT_STREQ(view.fStatus->Text(), "Creating archive: notes.txt 1.zip");
	EXPECT_EQ(view.fCompressorThread, 0);
	EXPECT_EQ(view.fJobThread, 0) << "no job before the view is attached";
}

// The field keeps the reported number as it came, even a negative one, while GetCompressThread
// answers 0 because no compressor runs.
TEST_F(ACompressViewLayoutTest, StoresTheReportedCompressorThread)
{
	BMessage settings = SettingsWith(true);
	ACompressView view(&fRequest, &settings);

	BMessage started(MSG_COMPRESSOR_STARTED);
	started.AddInt32("thread_id", -2147483647);
	view.MessageReceived(&started);
	EXPECT_EQ(view.fCompressorThread, -2147483647);
	EXPECT_EQ(view.GetCompressThread(), 0) << "a compressor that failed to load";

	// A report without the number must leave the earlier value alone and not reset it to 0.
	BMessage withoutField(MSG_COMPRESSOR_STARTED);
	view.MessageReceived(&withoutField);
	EXPECT_EQ(view.fCompressorThread, -2147483647);
}

// The reason as the status line shows it: one line, and at most kMaxReasonWidth wide,
// cut at a character boundary.
TEST_F(ACompressViewLayoutTest, FailureShowsTheReasonCutToTheWidth)
{
	// An empty "shown" stands for two things: with a reason, that the line must be a cut one;
	// without a reason, that the text is not checked at all.
	struct Case {
		const char* label;
		std::string reason;
		std::string shown;  // empty: a cut prefix of the reason with "…"
	} cases[] = {
		{"short", "zip: disk full", "zip: disk full"},
		{"empty", "", ""},
		{"breaks", "first line\nsecond\tline", "first line second line"},
		{"long ascii", std::string(400, 'x') + " end", ""},
		{"long two-byte",
			[] {
				// 300 characters of two bytes each, 600 bytes in all, so a cut made by counting
				// bytes could fall inside a character.
				std::string s;
				for (int i = 0; i < 300; i++)
					s += "\xC3\xA9";
				return s;
			}(),
			""},
		{"long three-byte",
			[] {
				std::string s;
				for (int i = 0; i < 300; i++)
					s += "\xE6\x96\x87";
				return s;
			}(),
			""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.label);
		BMessage settings = SettingsWith(true);
		ACompressView view(&fRequest, &settings);
		int32 widthBefore = view.fPreferredWidth;
		// Handed straight to the view, with no job thread involved, so the outcome depends on the
		// message alone.
		BMessage failed(MSG_COMPRESSION_FAILED);
		failed.AddString("reason", c.reason);
		view.MessageReceived(&failed);

		EXPECT_STREQ(view.fTitle->Text(), "Compression failed");
		EXPECT_EQ(ButtonLabel(view), "OK");
		std::string shown = view.fStatus->Text();
		BFont font;
		view.fStatus->GetFont(&font);
		// The measured text includes the "…", so the mark has to fit into the 480 pixels too.
		EXPECT_LE(font.StringWidth(shown.c_str()), ACompressView::kMaxReasonWidth);
		if (!c.reason.empty() || !c.shown.empty()) {
			if (c.shown.empty()) {
				// An assertion that ends the test, because size() - 3 on a shorter text would wrap
				// round to a huge number.
				ASSERT_GE(shown.size(), 3u);
				// The length of the kept part is also the index of the first byte left out. In
				// UTF-8 a byte whose top two bits are 10 continues a character: A9 masked with C0
				// gives 80, while the lead byte C3 gives C0. That first byte must therefore not
				// give 80.
				std::string kept = shown.substr(0, shown.size() - 3);
				EXPECT_EQ(shown.substr(shown.size() - 3), kEllipsis);
				EXPECT_EQ(c.reason.compare(0, kept.size(), kept), 0) << "a prefix of the reason";
				// Cut at a boundary: the next byte of the reason starts a character.
				EXPECT_NE(static_cast<unsigned char>(c.reason[kept.size()]) & 0xC0, 0x80);
				// Four more bytes hold at least one whole character of any UTF-8 length. With them
				// and the "…" the line must reach the limit, give or take a pixel.
				EXPECT_GT(font.StringWidth(
							  (kept + c.reason.substr(kept.size(), 4) + kEllipsis).c_str()),
					ACompressView::kMaxReasonWidth - 1)
					<< "cut no shorter than needed";
				EXPECT_GT(view.fPreferredWidth, widthBefore)
					<< "measured again for the longer line";
			} else {
				EXPECT_EQ(shown, c.shown);
			}
		}
		// The button stays just right of the wider text line.
		float textRight = std::max(view.fTitle->Frame().right, view.fStatus->Frame().right);
		// Both lines count, since a short reason can be narrower than the title. If the wider one
		// ends at 200.3, the button starts at 201; a button 60 wide then ends at 261 and the view
		// is 263 wide.
		EXPECT_EQ(view.fButton->Frame().left, Ceil(textRight));
		EXPECT_EQ(view.fPreferredWidth, int32(Ceil(view.fButton->Frame().right)) + 2);
		EXPECT_EQ(view.Bounds().Width(), float(view.fPreferredWidth));
	}
}

// Shown views with real jobs: the real zip, or a script standing in for a compressor.
class ACompressViewJobTest : public ::testing::Test {
protected:
	// Runs once, before any test of the suite creates a window.
	static void SetUpTestSuite() { kit::testing::UseHeadlessDisplay(); }

	void SetUp() override
	{
		WriteFile(fFolder / "notes.txt", "some notes\n");
		fWindow = new HostWindow();
		fWindow->Show();
		ASSERT_TRUE(WaitIdle(fWindow));
	}

	void TearDown() override
	{
		// Quit is called with the window locked, and the window is not touched after it.
		if (fWindow->Lock())
			fWindow->Quit();
	}

	// Attaching the view starts its job. The view copies both messages, so the local request may
	// go when this returns. The window removes the view when asked to, so the pointer must not be
	// used after that.
	WatchedView* AddView(BMessage settings)
	{
		BMessage request = JobRequestFor(fFolder.Path(), {"notes.txt"});
		auto* view = new WatchedView(&request, &settings, fJournal);
		// The window is already shown and runs in its own thread, hence the lock around adding a
		// child.
		fWindow->Lock();
		fWindow->AddChild(view);
		fWindow->Unlock();
		EXPECT_TRUE(WaitIdle(fWindow));
		return view;
	}

	/// Settings whose compressor writes a partial archive and waits for fGo.
	BMessage SlowSettings(bool closeWindow)
	{
		return SettingsWith(closeWindow,
			{"/bin/sh", Fixture("slow-compressor.sh"), fReady.Path(), fGo.Path(), "FILENAME"});
	}

	/// The view's button in window coordinates.
	BPoint ButtonCenter(WatchedView* view)
	{
		// The button's frame is in the view's coordinates, while a mouse event needs the window's.
		fWindow->Lock();
		BRect frame = view->fButton->Frame();
		BPoint where = view->kit_ConvertToWindow(
			BPoint(frame.left + frame.Width() / 2, frame.top + frame.Height() / 2));
		fWindow->Unlock();
		return where;
	}

	/// Presses the button without waiting for the window, which may block on a question.
	void PressWithoutWaiting(WatchedView* view)
	{
		// The position is worked out first because that takes the window's lock, which may not be
		// free once the press has opened a question.
		BPoint where = ButtonCenter(view);
		kit::WindowHandle handle = kit::testing::HandleOf(fWindow);
		Headless().InjectMouseDown(handle, where);
		Headless().InjectMouseUp(handle, where);
	}

	std::string Archive() const { return fFolder / "notes.txt.zip"; }
	/// Where the compressor writes it while it runs: the job's own hidden work folder.
	std::string WorkArchive() const
	{
		// rfind with position 0 only tests whether the leaf begins with the prefix. The path is
		// returned whether or not the archive is in the folder yet, and "" means that there is no
		// work folder.
		for (const std::string& leaf : core::test::List(fFolder.Path())) {
			if (leaf.rfind(".quindral-", 0) == 0)
				return fFolder / leaf + "/notes.txt.zip";
		}
		return "";
	}

	// Must come before the pipes, which are created inside it; being destroyed in reverse order,
	// they also go before it.
	TestFolder fFolder;
	Pipe fReady{fFolder / "ready"};
	Pipe fGo{fFolder / "go"};
	std::shared_ptr<Journal> fJournal = std::make_shared<Journal>();
	HostWindow* fWindow = nullptr;
};

TEST_F(ACompressViewJobTest, FinishedWithCloseWindowAsksForRemovalAtOnce)
{
	AddView(SettingsWith(true));
	ASSERT_TRUE(fWindow->WaitForRequests(1));
	// Each entry is one request to the window: true asks for the view's removal, false only for a
	// new layout.
	EXPECT_EQ(fWindow->Requests(), std::vector<bool>{true});
	EXPECT_EQ(ReadFile(Archive()).substr(0, 4), "PK\x03\x04") << "a zip archive from the real zip";
	ASSERT_TRUE(fJournal->WaitFor(MSG_COMPRESSION_FINISHED));
	for (const Shown& shown : fJournal->Entries())
		EXPECT_NE(shown.title, "Compression finished");
	EXPECT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(fWindow->CountChildren(), 0);
}

TEST_F(ACompressViewJobTest, FinishedWithoutCloseWindowStaysUntilOk)
{
	BMessage settings = SettingsWith(false);
	BMessage request = JobRequestFor(fFolder.Path(), {"notes.txt"});
	// Built here and not through AddView, because the settings have to change between construction
	// and attachment.
	auto* view = new WatchedView(&request, &settings, fJournal);
	// The record changes after the view was made: the job keeps the value it copied.
	settings.ReplaceBool("closeWindow", true);
	fWindow->Lock();
	fWindow->AddChild(view);
	fWindow->Unlock();

	ASSERT_TRUE(fJournal->WaitFor(MSG_COMPRESSION_FINISHED));
	Shown finished = fJournal->Last(MSG_COMPRESSION_FINISHED);
	EXPECT_EQ(finished.title, "Compression finished");
	EXPECT_EQ(finished.button, "OK");
	EXPECT_TRUE(WaitIdle(fWindow));
	EXPECT_TRUE(fWindow->Requests().empty());
	EXPECT_TRUE(Exists(Archive()));
	// The finished job's bar is full.
	fWindow->Lock();
	// Read under the window's lock, as the view's state belongs to the window's thread.
	const ACompressView::ShownProgress shown = view->GetShownProgress();
	fWindow->Unlock();
	EXPECT_FALSE(shown.running);
	EXPECT_TRUE(shown.visible);
	EXPECT_EQ(shown.percent, 100);

	// Pressed twice before the window got to the first request: removal is asked once.
	PressWithoutWaiting(view);
	PressWithoutWaiting(view);
	ASSERT_TRUE(fWindow->WaitForRequests(1)) << "OK asks no question";
	// Gives a second request time to arrive before the list is compared.
	EXPECT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(fWindow->Requests(), std::vector<bool>{true});
	EXPECT_FALSE(HasDialog(fWindow));
	EXPECT_TRUE(Exists(Archive())) << "a finished archive stays";
}

TEST_F(ACompressViewJobTest, StopAnsweredKeepGoingResumesTheJob)
{
	WatchedView* view = AddView(SlowSettings(true));
	ASSERT_EQ(fReady.ReadLine(), "ready");
	// "ready" only shows that the script is running; this shows that the view has heard of the
	// compressor too.
	ASSERT_TRUE(fJournal->WaitFor(MSG_COMPRESSOR_STARTED));

	PressWithoutWaiting(view);
	kit::WindowHandle alert = WaitForDialogOf(fWindow);
	ASSERT_NE(alert, 0u) << "the stop question was not shown";
	// Return presses the default button, "Keep going".
	Headless().InjectKey(alert, std::string(1, char(B_ENTER)));
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_FALSE(HasDialog(fWindow));
	EXPECT_TRUE(fWindow->Requests().empty());
	EXPECT_TRUE(Exists(WorkArchive()));
	EXPECT_FALSE(Exists(Archive())) << "only a whole archive appears under its name";

	// Resumed: the compressor reads on and finishes, and the view goes as "closeWindow" says.
	fGo.WriteLine("go");
	ASSERT_TRUE(fWindow->WaitForRequests(1));
	EXPECT_EQ(fWindow->Requests(), std::vector<bool>{true});
	// Both lines in one file show that the paused compressor went on from where it was and did not
	// start again.
	EXPECT_EQ(ReadFile(Archive()), "partial\ncomplete\n");
}

TEST_F(ACompressViewJobTest, StopAnsweredStopRemovesTheViewAndThePartialArchive)
{
	// With "closeWindow" false, the removal asked for below can only come from the stop itself.
	WatchedView* view = AddView(SlowSettings(false));
	ASSERT_EQ(fReady.ReadLine(), "ready");
	ASSERT_TRUE(fJournal->WaitFor(MSG_COMPRESSOR_STARTED));
	// Without this, the archive's absence at the end would prove nothing.
	ASSERT_TRUE(Exists(WorkArchive()));

	PressWithoutWaiting(view);
	kit::WindowHandle alert = WaitForDialogOf(fWindow);
	ASSERT_NE(alert, 0u) << "the stop question was not shown";
	// Tab moves to "Stop", Space presses it.
	Headless().InjectKey(alert, "\t");
	Headless().InjectKey(alert, " ");
	ASSERT_TRUE(fWindow->WaitForRequests(1));
	EXPECT_EQ(fWindow->Requests(), std::vector<bool>{true});
	EXPECT_FALSE(Exists(Archive()));
	EXPECT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(fWindow->CountChildren(), 0);
	// The view goes without waiting for the compressor to end, so the work folder may outlast it
	// for a moment.
	EXPECT_TRUE(core::CompressJob::WaitForJobs(30'000'000));
	EXPECT_EQ(WorkArchive(), "") << "the work folder goes once the compressor has ended";
	// A stopped job reports neither success nor failure.
	for (const Shown& shown : fJournal->Entries()) {
		EXPECT_NE(shown.what, uint32(MSG_COMPRESSION_FINISHED));
		EXPECT_NE(shown.what, uint32(MSG_COMPRESSION_FAILED));
	}
}

TEST_F(ACompressViewJobTest, FailedJobIsShownUntilOk)
{
	// "closeWindow" true: a failure stays on screen all the same.
	WatchedView* view = AddView(SettingsWith(true,
		{"/bin/sh", "-c",
			"echo 'zip I/O error: cannot write the archive, the disk is full' >&2; exit 3",
			"FILENAME"}));
	// The reason comes from what the script wrote to its error output before it exited with 3.
	ASSERT_TRUE(fJournal->WaitFor(MSG_COMPRESSION_FAILED));
	Shown failed = fJournal->Last(MSG_COMPRESSION_FAILED);
	EXPECT_EQ(failed.title, "Compression failed");
	EXPECT_NE(failed.status.find("the disk is full"), std::string::npos) << failed.status;
	EXPECT_EQ(failed.button, "OK");

	// The window is asked to lay out again, removing nothing, and fits the longer line.
	ASSERT_TRUE(fWindow->WaitForRequests(1));
	EXPECT_EQ(fWindow->Requests(), std::vector<bool>{false});
	ASSERT_TRUE(WaitIdle(fWindow));
	fWindow->Lock();
	EXPECT_EQ(fWindow->Bounds().Width(), float(view->fPreferredWidth));
	EXPECT_GE(float(view->fPreferredWidth), view->fStatus->Frame().right + 2);
	// Here the reason is the wider of the two texts, so it alone decides where the button stands.
	EXPECT_EQ(view->fButton->Frame().left, Ceil(view->fStatus->Frame().right));
	// A failed job shows no progress.
	EXPECT_TRUE(view->fProgress->IsHidden());
	EXPECT_FALSE(view->GetShownProgress().running);
	fWindow->Unlock();
	EXPECT_FALSE(Exists(Archive()));

	// Click can be used here because "OK" opens no question that would hold the window up.
	kit::testing::Click(fWindow, ButtonCenter(view));
	ASSERT_TRUE(fWindow->WaitForRequests(2));
	// The layout request came first and the removal only after "OK". The extra parentheses keep
	// the macro from splitting its argument at the comma.
	EXPECT_EQ(fWindow->Requests(), (std::vector<bool>{false, true}));
	EXPECT_FALSE(HasDialog(fWindow));
}

}  // namespace
}  // namespace views::test

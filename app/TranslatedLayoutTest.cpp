// The main window in every shipped language, and in a right-to-left one made here, on the
// headless display with real jobs: every text is the language's and none is cut.
#include "app/QuindralWindow.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/CompressJob.h"
#include "core/JobRequest.h"
#include "core/SettingsStore.h"
#include "core/StopQuestion.h"
#include "kit/app/Message.h"
#include "kit/app/Messenger.h"
#include "kit/interface/Alert.h"
#include "kit/interface/FontPango.h"
#include "kit/interface/StringView.h"
#include "kit/interface/Window.h"
#include "kit/interface/testing/InterfaceTesting.h"
#include "kit/storage/EntryRef.h"
#include "kit/support/Translation.h"
#include "views/ASettingsSwitch.h"
#include "views/ViewTexts.h"
#include "views/testing/SettingsTestSupport.h"
#include "core/testing/TestSettings.h"

namespace {

namespace fs = std::filesystem;
using settings_test::TempConfig;
using views::ShownText;

// A language and where its catalogue is.
struct Language {
	std::string code;
	std::string folder;
};

std::vector<std::string> ShippedLanguages()
{
	std::vector<std::string> codes;
	std::ifstream in(std::string(std::getenv("QUINDRAL_SOURCE_DIR")) + "/po/LINGUAS");
	for (std::string line; std::getline(in, line);) {
		if (!line.empty() && line[0] != '#')
			codes.push_back(line);
	}
	return codes;
}

// Hebrew for the texts this test shows, compiled with msgfmt into folder/he.
void MakeHebrewCatalogue(const std::string& folder)
{
	const std::string po = folder + "/he.po";
	std::ofstream(po) << R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

msgid "Show settings"
msgstr "הצגת ההגדרות"
msgid "Hide settings"
msgstr "הסתרת ההגדרות"
msgid "Quindral Settings"
msgstr "ההגדרות של Quindral"
msgid "Select default compression format"
msgstr "בחירת תבנית הדחיסה כברירת מחדל"
msgid "Close window after compresssion"
msgstr "סגירת החלון לאחר הדחיסה"
msgid "Accept"
msgstr "אישור"
msgid "Compressing files"
msgstr "הקבצים נדחסים"
msgid "Creating archive: %s"
msgstr "נוצר ארכיון: %s"
msgid "Compression finished"
msgstr "הדחיסה הסתיימה"
msgid "Compression failed"
msgstr "הדחיסה נכשלה"
msgid "Stop"
msgstr "עצירה"
msgid "OK"
msgstr "אישור"
msgid "Keep going"
msgstr "להמשיך"
msgid "Are You sure You want to stop creating this archve?"
msgstr "לעצור את יצירת הארכיון הזה?"
)";
	fs::create_directories(folder + "/he/LC_MESSAGES");
	ASSERT_EQ(std::system(
				  ("msgfmt --check-format -o " + folder + "/he/LC_MESSAGES/quindral.mo " + po)
					  .c_str()),
		0);
}

// A text shown whole: as large as it needs, nothing of it hidden by a parent, inside the
// window.
void ExpectWhole(const ShownText& shown, BRect window, const std::string& language)
{
	SCOPED_TRACE(language + ": " + shown.kind + " \"" + shown.text + "\"");
	EXPECT_LE(shown.neededWidth, shown.frame.Width() + 0.01f) << "the text is cut";
	EXPECT_LE(shown.neededHeight, shown.frame.Height() + 0.01f) << "the text is cut";
	EXPECT_EQ(shown.visible, shown.frame) << "a parent hides part of it";
	EXPECT_TRUE(window.Contains(shown.frame)) << "outside the window";
}

std::set<std::string> TextSet(const std::vector<ShownText>& texts)
{
	std::set<std::string> set;
	for (const ShownText& t : texts)
		set.insert(t.text);
	return set;
}

class TranslatedLayoutTest : public ::testing::TestWithParam<std::string> {
protected:
	static void SetUpTestSuite() { kit::testing::UseHeadlessDisplay(); }

	void SetUp() override
	{
		// LANGUAGE chooses the catalogue; the locale only must not be "C".
		setenv("LC_ALL", "C.UTF-8", 1);
		const std::string code = GetParam();
		std::string folder = std::string(std::getenv("QUINDRAL_BINARY_DIR")) + "/locale";
		if (code == "he") {
			MakeHebrewCatalogue(fConfig.Path());
			folder = fConfig.Path();
		}
		setenv("LANGUAGE", code.empty() ? "C" : code.c_str(), 1);
		kit::StartTranslation("quindral", folder);

		// One compressor for all jobs, which does by the archive's name what the test
		// wants of each: finish, fail or run until stopped.
		const std::string script = core::test::WriteScript(fConfig / "compressor.sh",
			"case \"$1\" in\n"
			"*slow*) exec sleep 120 ;;\n*fail*) echo 'the disk is full' >&2; exit 3 ;;\n"
			"*) echo archive > \"$1\" ;;\nesac");
		ASSERT_EQ(core::SettingsStore::Save(
					  core::test::SettingsWithCommand({script, "FILENAME"}, false)),
			B_OK);
	}

	void TearDown() override
	{
		if (fMessenger.LockTarget())
			fWindow->Quit();
		unsetenv("LANGUAGE");
		kit::StartTranslation("quindral", "/nonexistent");
	}

	BMessage Job(const std::string& leaf)
	{
		const std::string path = fConfig / leaf;
		std::ofstream(path) << "data\n";
		return core::test::JobOf({path});
	}

	void Compress(const std::string& leaf)
	{
		BMessage job = Job(leaf);
		ASSERT_TRUE(fWindow->Lock());
		fWindow->Compress(&job);
		fWindow->Unlock();
	}

	// The window's texts, each checked to be shown whole.
	std::vector<ShownText> WholeTexts()
	{
		EXPECT_TRUE(kit::testing::WaitIdle(fWindow));
		EXPECT_TRUE(fWindow->Lock());
		const std::vector<ShownText> texts = views::TextsOf(fWindow);
		const BRect bounds = fWindow->Bounds();
		fWindow->Unlock();
		for (const ShownText& shown : texts)
			ExpectWhole(shown, bounds, GetParam());
		return texts;
	}

	TempConfig fConfig;
	QuindralWindow* fWindow = nullptr;
	BMessenger fMessenger;
};

TEST_P(TranslatedLayoutTest, EveryTextIsTheLanguagesAndShownWhole)
{
	if (!GetParam().empty()) {
		EXPECT_STRNE(kit::Tr("Compressing files"), "Compressing files")
			<< "no catalogue for " << GetParam();
	}

	// A plain start: the settings shown.
	fWindow = new QuindralWindow(nullptr);
	fMessenger = BMessenger(fWindow);
	fWindow->Show();
	std::set<std::string> shown = TextSet(WholeTexts());
	for (const char* english : {"Hide settings", "Quindral Settings",
			 "Select default compression format", "Close window after compresssion", "Accept"})
		EXPECT_EQ(shown.count(kit::Tr(english)), 1u) << english;
	// The rule's name comes from the rules file and is shown as it is.
	EXPECT_EQ(shown.count("ZIP compressed file [maximum compression]"), 1u);

	// Jobs that finished, failed and still run, under the collapsed switch.
	Compress("done.txt");
	Compress("fail.txt");
	ASSERT_TRUE(core::CompressJob::WaitForJobs(20000000));
	Compress("slow.txt");
	ASSERT_TRUE(fWindow->Lock());
	fWindow->fSettingsSwitch->Invoke();
	fWindow->Unlock();
	shown = TextSet(WholeTexts());
	for (const char* english : {"Show settings", "Compression finished", "OK", "Compression failed",
			 "Compressing files", "Stop"})
		EXPECT_EQ(shown.count(kit::Tr(english)), 1u) << english;
	EXPECT_EQ(shown.count(kit::Format(kit::Tr("Creating archive: %s"), "slow.txt.zip")), 1u);
	// The compressor's own reason is shown as it wrote it.
	EXPECT_EQ(shown.count("the disk is full"), 1u);

	// The settings shown again above the jobs.
	ASSERT_TRUE(fWindow->Lock());
	fWindow->fSettingsSwitch->Invoke();
	fWindow->Unlock();
	WholeTexts();
}

TEST_P(TranslatedLayoutTest, TheStopQuestionShowsItsButtonsWhole)
{
	auto* alert = new BAlert("", kit::Tr(core::kStopQuestionText), kit::Tr(core::kStopButtonLabel),
		kit::Tr(core::kKeepGoingButtonLabel), nullptr, B_WIDTH_AS_USUAL, B_STOP_ALERT);
	ASSERT_TRUE(alert->Lock());
	EXPECT_STREQ(alert->Text(), kit::Tr(core::kStopQuestionText));
	const std::vector<ShownText> texts = views::TextsOf(static_cast<BWindow*>(alert));
	EXPECT_EQ(TextSet(texts), (std::set<std::string>{kit::Tr("Stop"), kit::Tr("Keep going")}));
	for (const ShownText& t : texts)
		ExpectWhole(t, alert->Bounds(), GetParam());
	alert->Quit();
}

// Under a right-to-left language the texts are laid out right to left by pango: a line
// that mixes Hebrew with a Latin name keeps its words in order, reads from the right,
// and is drawn inside its view.
TEST(RightToLeftTest, MixedTextIsLaidOutRightToLeftInsideItsView)
{
	kit::testing::UseHeadlessDisplay();
	TempConfig config;
	MakeHebrewCatalogue(config.Path());
	setenv("LC_ALL", "C.UTF-8", 1);
	setenv("LANGUAGE", "he", 1);
	kit::StartTranslation("quindral", config.Path());
	const std::string mixed = kit::Format(kit::Tr("Creating archive: %s"), "notes.txt.zip");
	kit::StartTranslation("quindral", "/nonexistent");
	unsetenv("LANGUAGE");
	ASSERT_EQ(mixed,
		"\u05E0\u05D5\u05E6\u05E8 \u05D0\u05E8\u05DB\u05D9\u05D5\u05DF: notes.txt.zip");

	// The line, and the Latin name alone under it, each in a view at x 40.
	auto* window =
		new BWindow(BRect(0, 0, 399, 79), "", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0);
	auto* line = new BStringView(BRect(40, 10, 40, 10), "", mixed.c_str());
	auto* name = new BStringView(BRect(40, 45, 40, 45), "", "notes.txt.zip");
	for (BStringView* view : {line, name}) {
		view->ResizeToPreferred();
		window->AddChild(view);
	}
	window->Show();
	ASSERT_TRUE(kit::testing::WaitIdle(window));
	ASSERT_TRUE(window->Lock());
	const BRect lineFrame = line->Frame();
	const BRect nameFrame = name->Frame();
	BFont font;
	line->GetFont(&font);
	window->Unlock();

	// Pango sees a right-to-left paragraph in it.
	{
		kit::TextAccess access;
		PangoLayout* layout = access.Layout(font, mixed.c_str(), -1);
		EXPECT_EQ(pango_layout_get_line_readonly(layout, 0)->resolved_dir, PANGO_DIRECTION_RTL);
	}

	const auto image = kit::testing::Pixels(window);
	ASSERT_FALSE(image.IsEmpty());
	auto inked = [&](int32 x, int32 y) {
		const rgb_color c = kit::testing::PixelAt(image, x, y);
		return c.red < 160 || c.green < 160 || c.blue < 160;
	};
	// Ink only inside the line's view, and from one end of it to the other.
	int32 leftmost = image.width, rightmost = -1;
	for (int32 y = 0; y < image.height; y++) {
		for (int32 x = 0; x < image.width; x++) {
			if (!inked(x, y))
				continue;
			const bool inLine = lineFrame.Contains(BPoint(x, y));
			const bool inName = nameFrame.Contains(BPoint(x, y));
			EXPECT_TRUE(inLine || inName) << "ink at " << x << ", " << y << " outside the views";
			if (inLine) {
				leftmost = std::min(leftmost, x);
				rightmost = std::max(rightmost, x);
			}
		}
	}
	EXPECT_LE(leftmost, int32(lineFrame.left) + 3);
	EXPECT_GE(rightmost, int32(lineFrame.right) - 3);

	// Read from the right: the Latin name, last in the text, stands at the line's left
	// end, drawn exactly as the name alone is.
	const int32 dy = int32(nameFrame.top - lineFrame.top);
	int32 differing = 0, compared = 0;
	for (int32 y = int32(lineFrame.top); y <= int32(lineFrame.bottom); y++) {
		for (int32 x = int32(nameFrame.left); x <= int32(nameFrame.right); x++) {
			compared++;
			if (inked(x, y) != inked(x, y + dy))
				differing++;
		}
	}
	EXPECT_LE(differing, compared / 50) << "the name is not at the line's left end";
	kit::testing::SavePng(window,
		std::string(std::getenv("QUINDRAL_BINARY_DIR")) + "/test-output/right-to-left.png");
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

std::vector<std::string> Languages()
{
	std::vector<std::string> all = {""};  // English, the message ids themselves
	for (const std::string& code : ShippedLanguages())
		all.push_back(code);
	all.push_back("he");
	return all;
}

INSTANTIATE_TEST_SUITE_P(Languages, TranslatedLayoutTest, ::testing::ValuesIn(Languages()),
	[](const ::testing::TestParamInfo<std::string>& info) {
		return info.param.empty() ? std::string("en") : info.param;
	});

}  // namespace

// The built program under a German locale on the X server, as a German user starts it:
// the texts it shows (read through the window's published texts) are the German
// catalogue's, whole, and a compressor's reason stays as the compressor wrote it.
#include <locale.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/end-to-end/testing/ProgramX11Fixture.h"
#include "tests/end-to-end/testing/Program.h"
#include "tests/end-to-end/testing/X11Probe.h"
#include "core/SettingsStore.h"
#include "kit/app/Message.h"
#include "views/ViewTexts.h"
#include "kit/support/testing/GermanLocale.h"
#include "kit/support/testing/TempFolder.h"

namespace shell_test {
namespace {

namespace fs = std::filesystem;
using views::ShownText;

constexpr const char* kLocale = "de_DE.UTF-8";

bool HasText(const std::vector<ShownText>& texts, const std::string& text)
{
	for (const ShownText& t : texts) {
		if (t.text == text)
			return true;
	}
	return false;
}

class TranslatedProgramX11Test : public ProgramX11Fixture {
protected:
	TranslatedProgramX11Test() : ProgramX11Fixture("translated-test") {}

	void SetUp() override
	{
		ProgramX11Fixture::SetUp();
		if (HasFatalFailure())
			return;
		UseGermanLocale();
		fTexts = fRoot + "/texts";
		::setenv("QUINDRAL_VIEW_TEXTS", fTexts.c_str(), 1);
		fWatch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		ASSERT_GE(fWatch, 0);
		::inotify_add_watch(fWatch, fRoot.c_str(), IN_MOVED_TO);
	}

	void TearDown() override
	{
		::close(fWatch);
		for (const char* name : {"QUINDRAL_VIEW_TEXTS", "LANG", "LOCPATH"})
			::unsetenv(name);
		ProgramX11Fixture::TearDown();
	}

	// When the system lacks the locale, localedef makes it once into a folder of the
	// suite's own, which LOCPATH then names.
	static void SetUpTestSuite()
	{
		sGerman = std::make_unique<kit::testing::GermanLocale>();
		ASSERT_TRUE(sGerman->IsAvailable()) << "localedef could not make " << kLocale;
		sLocales = sGerman->LocPath();
	}

	static void TearDownTestSuite() { sGerman.reset(); }

	// LANG=de_DE.UTF-8 as a German desktop sets it, and nothing that would override it.
	void UseGermanLocale()
	{
		for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
			::unsetenv(name);
		::setenv("LANG", kLocale, 1);
		if (!sLocales.empty())
			::setenv("LOCPATH", sLocales.c_str(), 1);
	}

	// The default settings with closeWindow off and a compressor that does by the
	// archive's name what each job needs: finish, fail or run until stopped.
	void WriteSettings()
	{
		ProgramX11Fixture::WriteSettings(
			{Script("compressor.sh",
				 "case \"$1\" in\n"
				 "*slow*) exec sleep 120 ;;\n*fail*) echo 'disk full (sic)' >&2; exit 3 ;;\n"
				 "*) echo archive > \"$1\" ;;\nesac"),
				"FILENAME"},
			false);
	}

	// Waits, woken by each new version of the published texts, until they hold every
	// one of wanted; the texts then.
	std::vector<ShownText> WaitTexts(const std::vector<std::string>& wanted)
	{
		std::vector<ShownText> texts;
		const bool found = fProbe.WaitFor(
			[&] {
				char events[4096];
				while (::read(fWatch, events, sizeof events) > 0) {
				}
				texts = views::ParseTexts(kit::testing::ReadAllOrEmpty(fTexts));
				for (const std::string& text : wanted) {
					if (!HasText(texts, text))
						return false;
				}
				return true;
			},
			20000, fWatch);
		EXPECT_TRUE(found) << "the window did not show all of the wanted texts; it shows:\n"
						   << views::FormatTexts(texts);
		return texts;
	}

	// Every text whole inside a window of that size.
	void ExpectWhole(const std::vector<ShownText>& texts, const TopWindow& window)
	{
		const BRect bounds(0, 0, float(window.width - 1), float(window.height - 1));
		for (const ShownText& shown : texts) {
			SCOPED_TRACE(shown.kind + " \"" + shown.text + "\"");
			EXPECT_LE(shown.neededWidth, shown.frame.Width() + 0.01f) << "the text is cut";
			EXPECT_LE(shown.neededHeight, shown.frame.Height() + 0.01f) << "the text is cut";
			EXPECT_EQ(shown.visible, shown.frame) << "a parent hides part of it";
			EXPECT_TRUE(bounds.Contains(shown.frame)) << "outside the window";
		}
	}

	static inline std::unique_ptr<kit::testing::GermanLocale> sGerman;
	static inline std::string sLocales;
	std::string fTexts;
	int fWatch = -1;
};

TEST_F(TranslatedProgramX11Test, APlainStartShowsTheSettingsInGerman)
{
	Program program;
	const TopWindow window = WaitWindow(program);
	const std::vector<ShownText> texts = WaitTexts({"Einstellungen ausblenden",
		"Quindral-Einstellungen", "Standardformat für die Komprimierung wählen",
		"Fenster nach der Komprimierung schließen", "Übernehmen"});
	// The rule's name comes from the rules file and stays as it is written there.
	EXPECT_TRUE(HasText(texts, "ZIP compressed file [maximum compression]"));
	const TopWindow shown = Window(program).value_or(window);
	ExpectWhole(texts, shown);
	Shoot(shown, "de-settings.png");
	fProbe.SendDelete(window.id);
	int code = -1;
	EXPECT_TRUE(program.WaitEnd(15000, &code));
	EXPECT_EQ(code, 0);
}

TEST_F(TranslatedProgramX11Test, JobsSpeakGerman)
{
	WriteSettings();
	Program program({File("slow.txt")});
	const TopWindow first = WaitWindow(program);
	for (const char* leaf : {"done.txt", "fail.txt"}) {
		Program next({File(leaf)});
		int code = -1;
		EXPECT_TRUE(next.WaitEnd(15000, &code)) << "a later start hands its file over";
		EXPECT_EQ(code, 0) << leaf;
	}
	const std::vector<ShownText> texts = WaitTexts({"Einstellungen anzeigen",
		"Dateien werden komprimiert", "Archiv wird erstellt: slow.txt.zip", "Abbrechen",
		"Komprimierung abgeschlossen", "OK", "Komprimierung fehlgeschlagen", "disk full (sic)"});
	// The window has grown by the two later jobs by now.
	ASSERT_TRUE(fProbe.WaitFor(
		[&] {
			std::optional<TopWindow> now = Window(program);
			return now && now->height > first.height;
		},
		10000, program.EndFd()));
	const TopWindow window = *Window(program);
	ExpectWhole(texts, window);
	Shoot(window, "de-jobs.png");

	// The stop question in German is read through the accessibility bus
	// (AccessibilityTest); its picture is taken here.
	fProbe.SendDelete(window.id);
	const TopWindow question = WaitWindow(program, false);
	Shoot(question, "de-stop-question.png");
	// Shift+Tab to "Abbrechen", then Return: the job stops and the program ends. Typed
	// into the question, which has the keyboard: keys sent to a window that one of them
	// closes would stay held for later tests.
	EXPECT_TRUE(fProbe.WaitFor([&] { return fProbe.Focus() == question.id; }, 10000));
	Shell("xdotool key shift+Tab Return");
	int code = -1;
	EXPECT_TRUE(program.WaitEnd(15000, &code));
	EXPECT_EQ(code, 0);
	EXPECT_FALSE(fs::exists(fRoot + "/files/slow.txt.zip"));
}

}  // namespace
}  // namespace shell_test

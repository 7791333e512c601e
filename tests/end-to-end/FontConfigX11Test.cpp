// An instance reads the user's font configuration, and the files it names, once: the
// program begins the read on a thread of its own, and the font set-up, which asks for it
// as well, waits for that read instead of reading it again beside it.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "kit/support/Fd.h"
#include "kit/support/testing/ScopedVariable.h"
#include "tests/end-to-end/testing/ProgramX11Fixture.h"

namespace shell_test {
namespace {

using kit::testing::ScopedVariable;

// A rule of the user's own, in a file of its own, and then the system's configuration:
// text in the desktop's sans-serif font is drawn in a serif one.
std::string UserConfiguration(const std::string& rules)
{
	return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
		   "<fontconfig>\n  <include>"
		+ rules
		+ "</include>\n"
		  "  <include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
		  "</fontconfig>\n";
}

constexpr const char* kSerifRules =
	"<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
	"<fontconfig>\n"
	"  <match target=\"pattern\">\n"
	"    <test name=\"family\"><string>Sans</string></test>\n"
	"    <edit name=\"family\" mode=\"prepend\" binding=\"strong\">"
	"<string>DejaVu Serif</string></edit>\n"
	"  </match>\n"
	"</fontconfig>\n";

class FontConfigX11Test : public ProgramX11Fixture {
protected:
	FontConfigX11Test() : ProgramX11Fixture("fontconfig-test") {}

	// How many times each file was opened since Watch, by its path.
	std::map<std::string, int> Opens()
	{
		std::map<std::string, int> opens;
		alignas(inotify_event) char buffer[4096];
		for (ssize_t got; (got = ::read(fWatch.Get(), buffer, sizeof buffer)) > 0;) {
			for (ssize_t at = 0; at < got;) {
				const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
				if (event->mask & IN_OPEN)
					opens[fWatched[event->wd]]++;
				at += ssize_t(sizeof(inotify_event) + event->len);
			}
		}
		return opens;
	}

	void Watch(const std::string& path)
	{
		const int watch = ::inotify_add_watch(fWatch.Get(), path.c_str(), IN_OPEN);
		ASSERT_GE(watch, 0) << path;
		fWatched[watch] = path;
	}

	// Read without waiting: every open of the program's has been queued by its end.
	kit::Fd fWatch{::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
	std::map<int, std::string> fWatched;
};

TEST_F(FontConfigX11Test, TheInstanceReadsTheUsersConfigurationOnce)
{
	const std::string rules = fRoot + "/serif.conf";
	std::ofstream(rules) << kSerifRules;
	const std::string configuration = fRoot + "/fonts.conf";
	std::ofstream(configuration) << UserConfiguration(rules);
	ASSERT_GE(fWatch.Get(), 0);
	Watch(configuration);
	Watch(rules);
	std::optional<Program> instance;
	{
		ScopedVariable file("FONTCONFIG_FILE", configuration);
		instance.emplace();
	}
	const TopWindow window = WaitWindow(*instance);
	ASSERT_NE(window.id, 0u);
	// The settings in the user's serif font, to look at.
	Shoot(window, "fontconfig-serif.png");
	fProbe.SendDelete(window.id);
	EXPECT_EQ(WaitExit(*instance), 0);

	const std::map<std::string, int> opens = Opens();
	EXPECT_EQ(opens, (std::map<std::string, int>{{configuration, 1}, {rules, 1}}));
}

}  // namespace
}  // namespace shell_test

/*
 * Gives each test a home folder, made in SetUp and removed in TearDown, and looks at the program's
 * windows through fProbe. Files and scripts go under fRoot, so the helpers need SetUp to have
 * succeeded.
 */
#include "tests/end-to-end/testing/ProgramX11Fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/SettingsStore.h"
#include "kit/app/Message.h"
#include "core/testing/TestSettings.h"

namespace shell_test {

void ProgramX11Fixture::SetUp()
{
	ASSERT_NE(std::getenv("DISPLAY"), nullptr);
	ASSERT_TRUE(fProbe.IsConnected());
	fRoot = MakeProgramHome(fStem);
	ASSERT_NE(fRoot, "");
}

void ProgramX11Fixture::TearDown()
{
	// TearDown also runs after a failed SetUp; fRoot may then be empty, and nothing is removed.
	std::error_code ignored;
	std::filesystem::remove_all(fRoot, ignored);
}

std::string ProgramX11Fixture::File(const std::string& leaf, const std::string& text)
{
	const std::string path = fRoot + "/files/" + leaf;
	std::ofstream(path) << text;
	return path;
}

std::string ProgramX11Fixture::Script(const std::string& leaf, const std::string& body)
{
	return core::test::WriteScript(fRoot + "/files/" + leaf, body);
}

void ProgramX11Fixture::WriteSettings(const std::vector<std::string>& command, bool closeWindow)
{
	// A failed ASSERT leaves only this function, and the calling test goes on.
	ASSERT_EQ(core::SettingsStore::Save(core::test::SettingsWithCommand(command, closeWindow)),
		B_OK);
}

std::optional<TopWindow> ProgramX11Fixture::Window(const Program& program, bool main)
{
	return fProbe.WindowOf(program.Pid(), main);
}

TopWindow ProgramX11Fixture::WaitWindow(const Program& program, bool main)
{
	// Filled by the condition itself, so the window returned is the one that ended the wait, not
	// the result of a second look. Without one, the test is marked failed and the caller gets a
	// default TopWindow.
	std::optional<TopWindow> found;
	EXPECT_TRUE(fProbe.WaitFor([&] { return (found = Window(program, main)).has_value(); }, 10000,
		program.EndFd()))
		<< (main ? "the main window" : "the stop question") << " did not appear";
	return found.value_or(TopWindow{});
}

int ProgramX11Fixture::WaitExit(Program& program, int timeoutMs)
{
	// Lies outside the exit statuses 0 to 255, so it cannot pass for one.
	int code = -2;
	EXPECT_TRUE(program.WaitEnd(timeoutMs, &code)) << "the program did not end";
	return code;
}

void ProgramX11Fixture::Shoot(const TopWindow& window, const std::string& leaf)
{
	fProbe.WaitPainted(window.id);
	EXPECT_TRUE(Screenshot(window.id, OutputFolder() + "/" + leaf));
}

}  // namespace shell_test

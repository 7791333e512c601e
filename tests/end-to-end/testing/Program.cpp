/*
 * Finds the built program, prepares a private home for it and starts it with the test's own
 * standard input. MakeProgramHome changes the environment of the test process itself, so it must
 * run before a Program is constructed for that program to get the private folders.
 */
#include "tests/end-to-end/testing/Program.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace shell_test {

std::string ProgramPath()
{
	const char* dir = std::getenv("QUINDRAL_BINARY_DIR");
	return std::string(dir != nullptr ? dir : ".") + "/quindral";
}

std::string MakeProgramHome(const std::string& stem)
{
	namespace fs = std::filesystem;
	// mkdtemp overwrites the six X in place, so this string becomes the real path.
	std::string pattern = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
	if (::mkdtemp(pattern.data()) == nullptr)
		return {};
	std::error_code error;
	for (const char* leaf : {"config", "run", "files"})
		fs::create_directories(pattern + "/" + leaf, error);
	if (error || ::chmod((pattern + "/run").c_str(), 0700) != 0)
		return {};
	// The program gets a settings folder and a launch socket of its own.
	::setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
	::setenv("XDG_RUNTIME_DIR", (pattern + "/run").c_str(), 1);
	return pattern;
}

namespace {

std::vector<std::string> Words(const std::vector<std::string>& args)
{
	// The program's path goes first, as its argv[0].
	std::vector<std::string> words = {ProgramPath()};
	words.insert(words.end(), args.begin(), args.end());
	return words;
}

ChildProcess::Setup AsAUserStartsIt()
{
	ChildProcess::Setup setup;
	setup.nullInput = false;
	return setup;
}

}  // namespace

Program::Program(const std::vector<std::string>& args)
	: ChildProcess(Words(args), AsAUserStartsIt())
{
}

}  // namespace shell_test

// A private folder for a test, removed with everything in it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace kit::testing {

class TempFolder {
public:
	/// Makes the folder, named after stem and made unique.
	explicit TempFolder(const std::string& stem = "kit-test")
	{
		const char* base = getenv("TMPDIR");
		std::string pattern =
			std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/" + stem + "-XXXXXX";
		if (mkdtemp(pattern.data()) != nullptr) {
			char* real = realpath(pattern.c_str(), nullptr);
			fPath = real != nullptr ? real : pattern;
			free(real);
		}
	}
	~TempFolder()
	{
		std::error_code ignored;
		std::filesystem::remove_all(fPath, ignored);
	}
	TempFolder(const TempFolder&) = delete;
	TempFolder& operator=(const TempFolder&) = delete;

	/// The folder's resolved absolute path.
	const std::string& Path() const { return fPath; }
	/// The path of name inside the folder.
	std::string operator/(const std::string& name) const { return fPath + "/" + name; }

	/// Writes a file with the given content and returns its path.
	std::string Write(const std::string& name, const std::string& content) const
	{
		std::string path = *this / name;
		std::ofstream(path, std::ios::binary) << content;
		return path;
	}

private:
	std::string fPath;
};

/// The whole content of a file, or "<missing>".
inline std::string ReadAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	if (!in)
		return "<missing>";
	return std::string(std::istreambuf_iterator<char>(in), {});
}

/// The whole content of a file, or "" when there is none: for files that may not be there
/// yet or any more (one a program is about to write, a process's entries in /proc).
inline std::string ReadAllOrEmpty(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kit::testing

// Awkward file names reach the archive exactly as they are on disk.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/end-to-end/testing/FaultFixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

class FileName : public FaultFixture {};

const std::string kLongest = std::string(251, 'n') + ".txt";  // 255 bytes, the most a name may be

TEST_F(FileName, OddNamesAreStoredByteForByte)
{
	const std::vector<std::string> names = {"with  two spaces.txt", "new\nline.txt", "-dash.txt",
		"--help", "not utf-8 \xff\xfe\xe9.txt", kLongest, " leading blank", "tab\there"};
	std::vector<std::string> args;
	for (const std::string& name : names)
		args.push_back(Write(name, name));
	auto program = Start(args);
	ASSERT_EQ(WaitExit(*program), 0);
	const std::string archive = Files() + "/Archive.zip";
	EXPECT_EQ(ZipNames(archive), names);
	EXPECT_TRUE(ZipIsSound(archive));
}

TEST_F(FileName, TheLongestNameAloneStillGetsAnArchive)
{
	// Its own name plus ".zip" would be too long for the folder: the name is shortened.
	auto program = Start({Write(kLongest)});
	ASSERT_EQ(WaitExit(*program), 0);
	std::vector<std::string> archives;
	for (const auto& entry : fs::directory_iterator(Files())) {
		if (entry.path().extension() == ".zip")
			archives.push_back(entry.path().string());
	}
	ASSERT_EQ(archives.size(), 1u);
	EXPECT_LE(fs::path(archives[0]).filename().string().size(), 255u);
	EXPECT_EQ(ZipNames(archives[0]), std::vector<std::string>{kLongest});
}

TEST_F(FileName, AFolderPathOfMoreThanAKilobyteWorks)
{
	// Folders nest as deep as the system lets a path be named, far past 1,024 bytes.
	std::string deep = Files();
	while (deep.size() < 3000)
		deep += "/" + std::string(200, 'd');
	fs::create_directories(deep);
	std::ofstream(deep + "/notes.txt") << "deep\n";
	auto program = Start({deep + "/notes.txt"});
	ASSERT_EQ(WaitExit(*program), 0);
	EXPECT_EQ(ZipNames(deep + "/notes.txt.zip"), std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace faults

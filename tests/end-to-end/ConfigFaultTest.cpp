// Damaged configuration: the program still works from its defaults and never crashes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>

#include "core/RulesFile.h"
#include "core/SettingsStore.h"
#include "kit/app/Message.h"
#include "tests/end-to-end/testing/FaultFixture.h"
#include "kit/support/testing/TempFolder.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

using kit::testing::ReadAll;

void WriteRaw(const std::string& path, const std::string& bytes)
{
	std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class ConfigFault : public FaultFixture {
protected:
	std::string SettingsFile() { return Root() + "/config/quindral.settings"; }
	std::string RulesFile() { return Root() + "/config/quindral.rules"; }
};

TEST_F(ConfigFault, DamagedSettingsGiveTheDefaultsAndAWorkingJob)
{
	BMessage defaults;
	core::SettingsStore::AddDefaults(defaults);
	std::string whole;
	ASSERT_EQ(defaults.Flatten(&whole), B_OK);
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
		{"empty", ""},
		{"cut short", whole.substr(0, whole.size() / 2)},
		{"not a record",
			std::string("\x7f"
						"ELF garbage \0\1\2\3",
				17)},
		{"a lying size",
			whole.substr(0, 8) + std::string("\xff\xff\xff\x3f", 4) + whole.substr(12)},
	};
	int n = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		WriteRaw(SettingsFile(), c.bytes);
		const std::string leaf = "job" + std::to_string(n++) + ".txt";
		auto program = Start({Write(leaf)});
		ASSERT_EQ(WaitExit(*program), 0);
		EXPECT_EQ(ZipNames(Files() + "/" + leaf + ".zip"), std::vector<std::string>{leaf});
		// The end of the run stores a whole record in its place.
		BMessage saved;
		core::SettingsStore::Load(saved);
		bool closeWindow = false;
		EXPECT_EQ(saved.FindBool("closeWindow", &closeWindow), B_OK);
		EXPECT_TRUE(closeWindow);
	}
}

TEST_F(ConfigFault, DamagedRulesFileShowsTheSettingsAndIsKept)
{
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
		{"binary", std::string("\0\xff\t\t\n\x01\x02", 7) + std::string(3000, '\t') + "\n"},
		{"short rules", "only\tthree\tfields\n\t\n\n\n"},
		{"a compressor that is not there",
			"X\tY\tapplication/x-y\t.y\t/no/such/program\tFILENAME\n"},
		{"no newline at all", std::string(100000, 'r')},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		WriteRaw(RulesFile(), c.bytes);
		auto program = Start({});
		const TopWindow window = WaitWindow(*program);
		EXPECT_GT(window.height, 0);
		fProbe.SendDelete(window.id);
		EXPECT_EQ(WaitExit(*program), 0);
		EXPECT_TRUE(ReadAll(RulesFile()) == c.bytes) << "the user's rules file was changed";
	}
	// A job still runs with the rule the settings hold.
	auto program = Start({Write("after.txt")});
	ASSERT_EQ(WaitExit(*program), 0);
	EXPECT_EQ(ZipNames(Files() + "/after.txt.zip"), std::vector<std::string>{"after.txt"});
}

// What is at a path, told apart by kind, size and link target; no content is read.
std::string Kind(const std::string& path)
{
	struct stat st;
	if (::lstat(path.c_str(), &st) != 0)
		return "nothing";
	if (S_ISLNK(st.st_mode))
		return "link to " + fs::read_symlink(path).string();
	if (S_ISFIFO(st.st_mode))
		return "fifo";
	if (S_ISCHR(st.st_mode))
		return "device";
	return "file of " + std::to_string(st.st_size) + " bytes";
}

TEST_F(ConfigFault, SpecialFilesAsConfigurationNeitherHangNorCrash)
{
	// A FIFO would hold the start for ever with no window; /dev/zero and a huge sparse file
	// would be read until memory ran out. The defaults serve; what is no regular file is
	// left as it is, and an oversized settings file is damaged, so the end of the run
	// stores a whole record in its place.
	const struct {
		const char* what;
		bool settings;
		bool kept;
		std::function<void(const std::string&)> make;
	} cases[] = {
		{"settings: fifo", true, true, [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
		{"rules: fifo", false, true, [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
		{"settings: link to /dev/zero", true, true,
			[](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
		{"rules: link to /dev/zero", false, true,
			[](const std::string& p) { fs::create_symlink("/dev/zero", p); }},
		{"settings: 1 GiB sparse", true, false,
			[](const std::string& p) { fs::resize_file((WriteRaw(p, ""), p), 1 << 30); }},
		{"rules: 17 MiB", false, true,
			[](const std::string& p) { WriteRaw(p, std::string(17 << 20, '\n')); }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		fs::remove(SettingsFile());
		fs::remove(RulesFile());
		const std::string path = c.settings ? SettingsFile() : RulesFile();
		c.make(path);
		const std::string before = Kind(path);
		FreshRuntimeFolder();
		auto program = Start({});
		const TopWindow window = WaitWindow(*program);
		EXPECT_GT(window.height, 0);
		fProbe.SendDelete(window.id);
		EXPECT_EQ(WaitExit(*program), 0);
		if (c.kept) {
			EXPECT_EQ(Kind(path), before);
		} else {
			BMessage saved;
			core::SettingsStore::Load(saved);
			EXPECT_TRUE(saved.HasString("file extension"));
		}
		EXPECT_EQ(Kind("/dev/zero"), "device");
	}
}

TEST_F(ConfigFault, FullDiskLeavesNoPartOfANewConfigurationFile)
{
	const std::string config = Root() + "/config";
	if (!MountTmpfs(config, "64k"))
		GTEST_SKIP() << "mounting a small tmpfs needs root";
	{
		// Fill it up: creating a file still works, writing to it does not.
		std::ofstream filler(config + "/filler", std::ios::binary);
		const std::string block(4096, 'f');
		while (filler.write(block.data(), block.size()))
			filler.flush();
	}
	auto program = Start({});
	const TopWindow window = WaitWindow(*program);
	fProbe.SendDelete(window.id);
	EXPECT_EQ(WaitExit(*program), 0);
	std::vector<std::string> names;
	for (const auto& entry : fs::directory_iterator(config))
		names.push_back(entry.path().filename().string());
	EXPECT_EQ(names, std::vector<std::string>{"filler"});

	// Room again: the next start writes both files whole.
	fs::remove(config + "/filler");
	FreshRuntimeFolder();
	program = Start({});
	fProbe.SendDelete(WaitWindow(*program).id);
	EXPECT_EQ(WaitExit(*program), 0);
	EXPECT_EQ(ReadAll(RulesFile()), core::RulesFile::DefaultText());
	BMessage saved;
	core::SettingsStore::Load(saved);
	EXPECT_TRUE(saved.HasString("file extension"));
}

}  // namespace
}  // namespace faults

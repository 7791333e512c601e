// Damaged configuration: the program still works from its defaults and never crashes.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/SettingsStore.h"
#include "kit/app/Message.h"
#include "tests/faults/FaultFixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string Read(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

void WriteRaw(const std::string& path, const std::string& bytes)
{
	// The temporary stream closes at the end of the statement, so the bytes are written out before
	// the program starts. The folder must already exist.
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
	// A valid flattened record is the base that two of the cases damage.
	ASSERT_EQ(defaults.Flatten(&whole), B_OK);
	// The garbage case passes its length, 17, because the text holds a zero byte. The lying size
	// replaces the four bytes at offset 8 and keeps the total length.
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
		{"empty", ""},
		{"cut short", whole.substr(0, whole.size() / 2)},
		{"not a record", std::string("\x7f" "ELF garbage \0\1\2\3", 17)},
		{"a lying size", whole.substr(0, 8) + std::string("\xff\xff\xff\x3f", 4) + whole.substr(12)},
	};
	int n = 0;
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		WriteRaw(SettingsFile(), c.bytes);
		// Each case has its own name, job0.txt and then job1.txt, so an archive left by an earlier
		// case cannot satisfy the check.
		const std::string leaf = "job" + std::to_string(n++) + ".txt";
		auto program = Start({Write(leaf)});
		ASSERT_EQ(WaitExit(*program), 0);
		EXPECT_EQ(ZipNames(Files() + "/" + leaf + ".zip"), std::vector<std::string>{leaf});
		// The end of the run stores a whole record in its place.
		BMessage saved;
		core::SettingsStore::Load(saved);
		// Starts false, so the true expected below has to come from the loaded message.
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
		{"a compressor that is not there", "X\tY\tapplication/x-y\t.y\t/no/such/program\tFILENAME\n"},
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
		// Comparing inside EXPECT_TRUE keeps a failure from printing both contents, up to 100000
		// bytes each.
		EXPECT_TRUE(Read(RulesFile()) == c.bytes) << "the user's rules file was changed";
	}
	// A job still runs with the rule the settings hold.
	auto program = Start({Write("after.txt")});
	// The last case's damaged rules file is still in place during this run.
	ASSERT_EQ(WaitExit(*program), 0);
	EXPECT_EQ(ZipNames(Files() + "/after.txt.zip"), std::vector<std::string>{"after.txt"});
}

}  // namespace
}  // namespace faults

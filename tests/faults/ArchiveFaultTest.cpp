// What the archive may touch, met by the real program with real compressors: only the
// archive it made itself, under a name it chose, holding exactly the selection.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/tests/IntegrationSupport.h"
#include "app/tests/Program.h"
#include "core/AppSignature.h"
#include "core/SettingsStore.h"
#include "kit/app/AppDefs.h"
#include "kit/app/Message.h"
#include "kit/app/Roster.h"
#include "kit/storage/EntryRef.h"
#include "tests/faults/FaultFixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;

std::string Read(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream text;
	text << in.rdbuf();
	return text.str();
}

entry_ref Ref(const std::string& path)
{
	entry_ref ref;
	EXPECT_EQ(get_ref_for_path(path.c_str(), &ref), B_OK) << path;
	return ref;
}

class ArchiveFault : public FaultFixture {
protected:
	/// The settings: a rule with this extension and command line.
	void UseRule(const std::string& extension, const std::vector<std::string>& words,
		bool closeWindow = true)
	{
		BMessage settings;
		core::SettingsStore::AddDefaults(settings);
		settings.ReplaceString("file extension", extension.c_str());
		settings.RemoveName("arg_v");
		for (const std::string& word : words)
			settings.AddString("arg_v", word);
		settings.ReplaceBool("closeWindow", closeWindow);
		ASSERT_EQ(core::SettingsStore::Save(settings), B_OK);
	}

	/// Hands request to the running instance through the launch socket.
	void Deliver(BMessage& request)
	{
		BRoster::kit_RegisterExecutable(kAppSignature, shell_test::ProgramPath().c_str());
		ASSERT_EQ(BRoster().Launch(kAppSignature, &request), B_OK);
	}
};

TEST_F(ArchiveFault, AnArchiveNameThatComesWithTheRequestIsNotUsed)
{
	// Only a same-user process can write to the socket, but what it sends must still not
	// make the compressor write over a file.
	UseRule(".tar", {"/usr/bin/tar", "-cf", "FILENAME"});
	const std::string victim = Write("victim.txt", "the user's own words\n");
	Write("x.txt", "to archive\n");
	auto plain = Start({});
	const TopWindow window = WaitWindow(*plain);

	BMessage request(B_REFS_RECEIVED);
	entry_ref ref = Ref(Files() + "/x.txt");
	request.AddRef("refs", &ref);
	entry_ref folder = Ref(Files());
	request.AddRef("dir_ref", &folder);
	request.AddString("ArchiveName", "victim.txt");
	Deliver(request);
	ASSERT_TRUE(integration_test::WaitForEntry(Files(), "x.txt.tar", kLongMs));
	// tar makes its archive as it starts: the job has ended once its view has come and
	// gone, and only then does closing the window ask nothing.
	ASSERT_TRUE(fProbe.WaitFor([&] {
		const std::vector<int> heights = fProbe.HeightsSeen(window.id);
		return !heights.empty() && heights.back() == window.height
			&& *std::max_element(heights.begin(), heights.end()) > window.height;
	}, kLongMs, plain->EndFd()));

	fProbe.SendDelete(window.id);
	EXPECT_EQ(WaitExit(*plain), 0);
	EXPECT_EQ(Read(victim), "the user's own words\n");
	int status = -1;
	EXPECT_EQ(integration_test::Output({"tar", "-tf", Files() + "/x.txt.tar"}, &status), "x.txt\n");
}

}  // namespace
}  // namespace faults

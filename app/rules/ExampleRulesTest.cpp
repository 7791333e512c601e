// Every line of the example rules file, chosen in the settings as the panel copies it,
// makes a real archive of real files through the program's own job code, and the
// matching tool lists every file back.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/CompressJob.h"
#include "core/JobRequest.h"
#include "core/Messages.h"
#include "core/RulesFile.h"
#include "core/SettingsStore.h"
#include "core/testing/FakeView.h"
#include "core/testing/TestFolder.h"
#include "kit/storage/EntryRef.h"

namespace {

using core::CompressJob;
using core::RulesFile;
using core::test::FakeView;
using core::test::Ref;
using core::test::TestFolder;

// In microseconds, so one minute. WaitForJobs can use it twice: once to wait, and again after it
// has killed the compressors still running.
constexpr bigtime_t kJobTimeout = 60'000'000;
constexpr uint32 kMarker = FourCC("MARK");

// Needs QUINDRAL_SOURCE_DIR in the environment, since a std::string cannot be built from the null
// that getenv gives without it.
std::string ExampleText()
{
	return core::test::ReadFile(
		std::string(std::getenv("QUINDRAL_SOURCE_DIR")) + "/app/rules/quindral.rules.example");
}

// Each command prints one member per line, which the test compares as a whole. The path stands in
// single quotes, so it may hold spaces but no single quote.
std::string ListCommand(const std::string& extension, const std::string& archive)
{
	if (extension == ".zip")
		return "unzip -Z1 '" + archive + "'";
	// -slt prints "Key = value" lines, of which sed keeps the Path values; -ba leaves out the
	// heading, whose own Path names the archive.
	if (extension == ".7z")
		return "7z l -ba -slt '" + archive + "' | sed -n 's/^Path = //p'";
	return "tar -tf '" + archive + "'";
}

TEST(ExampleRules, EveryRuleMakesAnArchiveOfTheSelection)
{
	BMessage rules;
	const std::string text = ExampleText();
	RulesFile::Parse(text.data(), text.size(), &rules);
	const char* name = nullptr;
	int32 count = 0;
	while (rules.FindString("rules", count, &name) == B_OK)
		count++;
	// Without this, a file parsed to no rules would skip the loop below and pass.
	ASSERT_GE(count, 6);

	for (int32 index = 0; index < count; index++) {
		// Built anew for each rule, so that nothing from the previous rule's settings carries
		// over.
		BMessage settings;
		core::SettingsStore::AddDefaults(settings);
		ASSERT_TRUE(RulesFile::IsOffered(rules, index))
			<< "rule " << index << "'s compressor is missing";
		ASSERT_TRUE(RulesFile::CopyRule(&rules, index, &settings));
		const char* description = "";
		const char* extension = "";
		settings.FindString("file description", &description);
		settings.FindString("file extension", &extension);
		SCOPED_TRACE(
			std::string("rule ") + std::to_string(index) + ": " + description + " " + extension);

		// A fresh folder keeps the name "Archive" free even when two rules share an extension.
		TestFolder folder;
		core::test::WriteFile(folder / "a file.txt", "some text");
		core::test::MakeFolder(folder / "pics");
		core::test::WriteFile(folder / "pics/noise.bin", std::string(5000, '\x5a'));
		// Reaches the compressor as ./-dash.txt, so tar and 7z take it for a name.
		core::test::WriteFile(folder / "-dash.txt", "dash");

		BMessage request(B_REFS_RECEIVED);
		for (const char* leaf : {"a file.txt", "pics", "-dash.txt"}) {
			entry_ref ref = Ref(folder / leaf);
			request.AddRef("refs", &ref);
		}
		entry_ref dir = Ref(folder.Path());
		request.AddRef("dir_ref", &dir);

		CompressJob job;
		BPath path;
		// Must come before Start, which takes the job out of the only phase where a name can be
		// chosen. A failed choice leaves the path unset, which the next check catches.
		job.GenerateAName(request, core::JobRequest::CountRefs(request), settings, &path);
		ASSERT_NE(path.Leaf(), nullptr);
		EXPECT_EQ(std::string(path.Leaf()), std::string("Archive") + extension);
		request.AddString("ArchiveName", path.Leaf());

		FakeView view;
		thread_id thread = 0;
		ASSERT_EQ(job.Start(request, settings, view.Messenger(), &thread), B_OK);
		// True does not yet mean success: a job whose compressor was killed after the timeout also
		// ends the wait. The messages below decide.
		ASSERT_TRUE(CompressJob::WaitForJobs(kJobTimeout));
		// Sent after the job thread's end, the marker comes after all it sent.
		view.Messenger().SendMessage(kMarker);
		std::vector<uint32> whats;
		std::string reason;
		BMessage message;
		while (view.Next(&message) && message.what != kMarker) {
			whats.push_back(message.what);
			const char* text = nullptr;
			if (message.FindString("reason", &text) == B_OK)
				reason = text;
		}
		// The whole sequence is compared, so an extra, missing or reordered message fails, and a
		// failed job's reason is printed.
		EXPECT_EQ(whats, (std::vector<uint32>{MSG_COMPRESSOR_STARTED, MSG_COMPRESSION_FINISHED}))
			<< reason;

		const std::vector<std::string> listing =
			core::test::CommandLines(ListCommand(extension, path.Path()));
		for (const std::string expected : {"a file.txt", "pics/noise.bin", "-dash.txt"}) {
			bool found = false;
			// A name passed as ./-dash.txt may be listed with or without its "./", so both forms
			// count.
			for (const std::string& line : listing)
				found |= line == expected || line == "./" + expected;
			EXPECT_TRUE(found) << expected << " is not in the archive";
		}
	}
}

}  // namespace

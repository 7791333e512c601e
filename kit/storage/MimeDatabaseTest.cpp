// The registered types of a small MIME database of the test's own, in a user folder and a
// system folder, with files beside it that a type must never reach.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "kit/storage/MimeDatabase.h"
#include "kit/support/testing/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class MimeDatabaseTest : public testing::Test {
protected:
	// GLib reads the data folders once, on its first use, so they are set before any test.
	static void SetUpTestSuite()
	{
		sFolder.emplace("mime-database");
		const std::string user = *sFolder / "user";
		const std::string system = *sFolder / "system";
		for (const std::string& file :
			{user + "/mime/text/x-user-type.xml", system + "/mime/application/x-system-type.xml",
				// Files of the folders that are no types: the database's sources, a hidden
				// file, a file above the database, a file one folder too deep.
				system + "/mime/packages/x-source.xml", system + "/mime/application/.x-hidden.xml",
				system + "/mime.xml", system + "/mime/application/x-deep/sub.xml"}) {
			fs::create_directories(fs::path(file).parent_path());
			std::ofstream(file) << "<mime-type/>\n";
		}
		::setenv("XDG_DATA_HOME", user.c_str(), 1);
		::setenv("XDG_DATA_DIRS", (*sFolder / "missing" + ":" + system).c_str(), 1);
	}

	static void TearDownTestSuite() { sFolder.reset(); }

	static std::optional<kit::testing::TempFolder> sFolder;
};

std::optional<kit::testing::TempFolder> MimeDatabaseTest::sFolder;

TEST_F(MimeDatabaseTest, OnlyTypesWithAFileOfTheirOwnAreRegistered)
{
	struct Case {
		const char* type;
		bool registered;
	};
	for (int round = 0; round < 2; round++) {  // The second round answers from what is kept.
		for (Case c : {Case{"text/x-user-type", true}, {"application/x-system-type", true},
				 // An alias has no file: the caller resolves it first.
				 {"application/x-zip-compressed", false}, {"application/x-made-up", false},
				 {"text/x-system-type", false}, {"packages/x-source", false},
				 {"application/.x-hidden", false}, {"../mime", false}, {"./mime", false},
				 {"application/x-deep/sub", false}, {"application/", false},
				 {"/x-system-type", false}, {"", false}, {"application", false},
				 {"application//x-system-type", false}})
			EXPECT_EQ(kit::IsRegisteredMimeType(c.type), c.registered) << '"' << c.type << '"';
	}
}

}  // namespace

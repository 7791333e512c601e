// What a program's identity is made of, and which one holds: the program's own over its
// signature's, and either over its file name.
#include "kit/support/AppIdentity.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace kit {
namespace {

// Uses only the function that computes an identity, so the shared one stays unset for the test
// below. The last two signatures have nothing after the dot or slash and must give empty fields,
// not ones made from the file name.
TEST(AppIdentityTest, ASignatureNamesTheProgram)
{
	struct Case {
		const char* signature;
		const char* name;
		const char* className;
		const char* prefix;
	} cases[] = {
		{"application/Archiver", "archiver", "Archiver", "ARCHIVER"},
		{"application/x-vnd.Some-Tool", "some-tool", "Some-Tool", "SOME_TOOL"},
		{"application/x-vnd.", "", "", ""},
		{"application/", "", "", ""},
	};
	for (const Case& c : cases) {
		const AppIdentity identity = IdentityForSignature(c.signature);
		EXPECT_EQ(identity.name, c.name) << c.signature;
		EXPECT_EQ(identity.className, c.className) << c.signature;
		EXPECT_EQ(identity.prefix, c.prefix) << c.signature;
	}
}

TEST(AppIdentityTest, TheProgramsOwnHoldsOverItsSignatureAndItsFileName)
{
	// This must come before any setter in the process, because nothing can unset an identity
	// again.
	const AppIdentity unset = GetAppIdentity();
	EXPECT_EQ(unset.name, program_invocation_short_name);

	SetAppIdentityFromSignature("application/x-vnd.First-Tool");
	EXPECT_EQ(GetAppIdentity().className, "First-Tool");
	// The hyphen of the signature becomes an underscore in the prefix, hence FIRST_TOOL.
	setenv("FIRST_TOOL_DISPLAY", "x11", 1);
	ASSERT_NE(GetAppEnv("DISPLAY"), nullptr);
	EXPECT_STREQ(GetAppEnv("DISPLAY"), "x11");

	// The explicit identity wins although the signature's was stored first.
	SetAppIdentity({"archiver", "", ""});
	const AppIdentity own = GetAppIdentity();
	EXPECT_EQ(own.name, "archiver");
	EXPECT_EQ(own.className, "Archiver");
	EXPECT_EQ(own.prefix, "ARCHIVER");
	// FIRST_TOOL_DISPLAY is still set, but the lookup now asks for ARCHIVER_DISPLAY.
	EXPECT_EQ(GetAppEnv("DISPLAY"), nullptr) << "the prefix follows the identity";

	SetAppIdentityFromSignature("application/x-vnd.Later");
	EXPECT_EQ(GetAppIdentity().name, "archiver") << "a signature does not replace it";
}

}  // namespace
}  // namespace kit

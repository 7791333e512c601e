#include "kit/interface/IconTheme.h"
#include "kit/support/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class IconThemeTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_FALSE(fTemp.Path().empty());
		fRoot = fTemp.Path();
		fBase = fRoot / "icons";
	}

	void WriteFile(const fs::path& path, const std::string& text)
	{
		fs::create_directories(path.parent_path());
		std::ofstream(path) << text;
	}
	void Theme(const std::string& name, const std::string& inherits, const std::string& dirs,
		const std::string& groups)
	{
		WriteFile(fBase / name / "index.theme", "[Icon Theme]\nName=" + name + "\n"
			+ (inherits.empty() ? "" : "Inherits=" + inherits + "\n") + "Directories=" + dirs
			+ "\n\n" + groups);
	}
	void Icon(const std::string& theme, const std::string& dir, const std::string& name)
	{
		WriteFile(fBase / theme / dir / (name + ".png"), "png");
	}
	std::string Find(const std::string& theme, std::vector<std::string> names, int size)
	{
		kit::IconTheme lookup(theme, {fBase.string()}, {(fRoot / "pixmaps").string()});
		return lookup.FindIcon(names, size);
	}
	std::string Path(const std::string& theme, const std::string& dir, const std::string& name)
	{
		return (fBase / theme / dir / (name + ".png")).string();
	}

	kit::testing::TempFolder fTemp{"icontheme"};
	fs::path fRoot;
	fs::path fBase;
};

const char* kSizes =
	"[16x16/mimetypes]\nSize=16\nType=Fixed\n\n"
	"[48x48/mimetypes]\nSize=48\nType=Fixed\n\n"
	"[32x32/mimetypes]\nSize=32\nType=Fixed\n\n"
	"[scalable/mimetypes]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n\n";

TEST_F(IconThemeTest, PrefersExactSizeThenNearest)
{
	Theme("T", "", "16x16/mimetypes,48x48/mimetypes,32x32/mimetypes", kSizes);
	Icon("T", "16x16/mimetypes", "a");
	Icon("T", "48x48/mimetypes", "a");
	Icon("T", "32x32/mimetypes", "a");
	EXPECT_EQ(Find("T", {"a"}, 32), Path("T", "32x32/mimetypes", "a"));

	Icon("T", "16x16/mimetypes", "b");
	Icon("T", "48x48/mimetypes", "b");
	// Without the asked size the nearest one is taken.
	EXPECT_EQ(Find("T", {"b"}, 20), Path("T", "16x16/mimetypes", "b"));
	EXPECT_EQ(Find("T", {"b"}, 40), Path("T", "48x48/mimetypes", "b"));
}

TEST_F(IconThemeTest, FirstNameWinsWithinATheme)
{
	Theme("T", "", "16x16/mimetypes,32x32/mimetypes", kSizes);
	Icon("T", "16x16/mimetypes", "own");
	Icon("T", "32x32/mimetypes", "generic");
	// The type's own icon at a worse size beats the generic one at the right size.
	EXPECT_EQ(Find("T", {"own", "generic"}, 32), Path("T", "16x16/mimetypes", "own"));
	EXPECT_EQ(Find("T", {"missing", "generic"}, 32), Path("T", "32x32/mimetypes", "generic"));
}

TEST_F(IconThemeTest, FollowsInheritanceThenHicolorThenPixmaps)
{
	Theme("T", "P", "32x32/mimetypes", kSizes);
	Theme("P", "T", "32x32/mimetypes", kSizes);  // a cycle must not loop
	Theme("hicolor", "", "32x32/mimetypes", kSizes);
	Icon("P", "32x32/mimetypes", "parent");
	Icon("hicolor", "32x32/mimetypes", "hi");
	WriteFile(fRoot / "pixmaps" / "pix.png", "png");

	EXPECT_EQ(Find("T", {"parent"}, 32), Path("P", "32x32/mimetypes", "parent"));
	EXPECT_EQ(Find("T", {"hi"}, 32), Path("hicolor", "32x32/mimetypes", "hi"));
	EXPECT_EQ(Find("T", {"pix"}, 32), (fRoot / "pixmaps" / "pix.png").string());
	EXPECT_EQ(Find("T", {"none"}, 32), "");
	// A theme that does not exist still falls back to hicolor.
	EXPECT_EQ(Find("Gone", {"hi"}, 32), Path("hicolor", "32x32/mimetypes", "hi"));
}

TEST_F(IconThemeTest, IgnoresNamesThatLeaveTheFolders)
{
	Theme("T", "../escape", "32x32/mimetypes", kSizes);
	Icon("T", "32x32/mimetypes", "a");
	WriteFile(fRoot / "secret.png", "png");
	EXPECT_EQ(Find("T", {"../../../secret"}, 32), "");
	EXPECT_EQ(Find("T", {"", "a"}, 32), Path("T", "32x32/mimetypes", "a"));
}

TEST_F(IconThemeTest, SvgIsFoundAndPngComesFirstInAFolder)
{
	Theme("T", "", "scalable/mimetypes", kSizes);
	const fs::path folder = fBase / "T" / "scalable/mimetypes";
	WriteFile(folder / "vec.svg", "<svg/>");
	EXPECT_EQ(Find("T", {"vec"}, 32), (folder / "vec.svg").string());
	WriteFile(folder / "vec.png", "png");
	EXPECT_EQ(Find("T", {"vec"}, 32), (folder / "vec.png").string());
}

TEST_F(IconThemeTest, DesktopThemeNameFromGtkSettings)
{
	const char* old = getenv("XDG_CONFIG_HOME");
	std::string saved = old != nullptr ? old : "";
	setenv("XDG_CONFIG_HOME", (fRoot / "config").c_str(), 1);

	WriteFile(fRoot / "config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Mine\n");
	EXPECT_EQ(kit::IconTheme::DesktopThemeName(), "Mine");
	WriteFile(fRoot / "config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=../x\n");
	std::string fallback = kit::IconTheme::DesktopThemeName();
	EXPECT_NE(fallback, "../x");

	if (old != nullptr)
		setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
	else
		unsetenv("XDG_CONFIG_HOME");
}

}  // namespace

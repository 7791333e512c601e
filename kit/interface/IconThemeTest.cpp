/*
 * Tests icon look-up against small themes written into a temporary folder, first by walking the
 * files and then through an icon-theme.cache. The fixture's helpers write index files and
 * placeholder pictures, and Find runs one look-up on a new IconTheme, so a test may add files
 * between two calls. The cache fixture builds on these helpers and has gtk-update-icon-cache index
 * one theme. Its tests compare look-ups with a fixed table of answers while the cache is intact,
 * stale or damaged.
 */
#include "kit/interface/IconTheme.h"
#include "kit/support/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "kit/interface/IconThemeCache.h"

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
	// The groups may describe more folders than dirs lists; only the listed ones are used, so
	// kSizes can serve every theme here.
	void Theme(const std::string& name, const std::string& inherits, const std::string& dirs,
		const std::string& groups)
	{
		WriteFile(fBase / name / "index.theme",
			"[Icon Theme]\nName=" + name + "\n"
				+ (inherits.empty() ? "" : "Inherits=" + inherits + "\n") + "Directories=" + dirs
				+ "\n\n" + groups);
	}
	void Icon(const std::string& theme, const std::string& dir, const std::string& name)
	{
		// The content is no real picture; the look-up checks only that a regular file exists.
		WriteFile(fBase / theme / dir / (name + ".png"), "png");
	}
	std::string Find(const std::string& theme, std::vector<std::string> names, int size)
	{
		// A new object each time, since IconTheme remembers the themes and caches it has loaded.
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

const char* kSizes = "[16x16/mimetypes]\nSize=16\nType=Fixed\n\n"
					 "[48x48/mimetypes]\nSize=48\nType=Fixed\n\n"
					 "[32x32/mimetypes]\nSize=32\nType=Fixed\n\n"
					 "[scalable/mimetypes]\nSize=64\nMinSize=8\nMaxSize=512\nType=Scalable\n\n";

TEST_F(IconThemeTest, PrefersExactSizeThenNearest)
{
	// 32 is listed last, so finding it shows that the size and not the order of the list decides.
	Theme("T", "", "16x16/mimetypes,48x48/mimetypes,32x32/mimetypes", kSizes);
	Icon("T", "16x16/mimetypes", "a");
	Icon("T", "48x48/mimetypes", "a");
	Icon("T", "32x32/mimetypes", "a");
	EXPECT_EQ(Find("T", {"a"}, 32), Path("T", "32x32/mimetypes", "a"));

	Icon("T", "16x16/mimetypes", "b");
	Icon("T", "48x48/mimetypes", "b");
	// Without the asked size the nearest one is taken.
	EXPECT_EQ(Find("T", {"b"}, 20), Path("T", "16x16/mimetypes", "b"));
	// 16 is 24 pixels away and 48 only 8.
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
	// No theme has pix, so this answer comes only after T, P and hicolor have failed.
	EXPECT_EQ(Find("T", {"pix"}, 32), (fRoot / "pixmaps" / "pix.png").string());
	EXPECT_EQ(Find("T", {"none"}, 32), "");
	// A theme that does not exist still falls back to hicolor.
	EXPECT_EQ(Find("Gone", {"hi"}, 32), Path("hicolor", "32x32/mimetypes", "hi"));
}

TEST_F(IconThemeTest, IgnoresNamesThatLeaveTheFolders)
{
	// The parent ../escape is dropped while the index is read; T itself stays usable.
	Theme("T", "../escape", "32x32/mimetypes", kSizes);
	Icon("T", "32x32/mimetypes", "a");
	WriteFile(fRoot / "secret.png", "png");
	EXPECT_EQ(Find("T", {"../../../secret"}, 32), "");
	// An empty name is left out without ending the search for the names after it.
	EXPECT_EQ(Find("T", {"", "a"}, 32), Path("T", "32x32/mimetypes", "a"));
}

TEST_F(IconThemeTest, SvgIsFoundAndPngComesFirstInAFolder)
{
	// The scalable folder covers 8 to 512, so 32 matches it and only the format decides.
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
	// Copied, because setenv may invalidate the text that getenv returned.
	std::string saved = old != nullptr ? old : "";
	setenv("XDG_CONFIG_HOME", (fRoot / "config").c_str(), 1);

	WriteFile(fRoot / "config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Mine\n");
	EXPECT_EQ(kit::IconTheme::DesktopThemeName(), "Mine");
	WriteFile(fRoot / "config/gtk-3.0/settings.ini", "[Settings]\ngtk-icon-theme-name=../x\n");
	std::string fallback = kit::IconTheme::DesktopThemeName();
	// The rejected name sends the search on to the system's settings, whose answer depends on the
	// machine, so the test asks only that it is not ../x.
	EXPECT_NE(fallback, "../x");

	// The environment belongs to the whole process, so later tests need the old state back,
	// including that of being unset.
	if (old != nullptr)
		setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
	else
		unsetenv("XDG_CONFIG_HOME");
}

// A theme folder with an icon-theme.cache made by gtk-update-icon-cache, as installed
// themes ship one.
class IconThemeCacheTest : public IconThemeTest {
protected:
	void SetUp() override
	{
		IconThemeTest::SetUp();
		// Skipping in SetUp keeps the test body from running where the tool is missing.
		if (std::system("command -v gtk-update-icon-cache >/dev/null") != 0)
			GTEST_SKIP() << "gtk-update-icon-cache is not installed";
		Theme("T", "P", "16x16/mimetypes,48x48/mimetypes,32x32/mimetypes,scalable/mimetypes",
			kSizes);
		Theme("P", "", "32x32/mimetypes", kSizes);
		// The scalable folder serves 20 and 40 but lacks a and b, so look-ups at those sizes must
		// go on to the nearest fixed folder.
		Icon("T", "16x16/mimetypes", "a");
		Icon("T", "48x48/mimetypes", "a");
		Icon("T", "16x16/mimetypes", "b");
		Icon("T", "48x48/mimetypes", "b");
		WriteFile(fBase / "T/scalable/mimetypes/vec.svg", "<svg/>");
		WriteFile(fBase / "T/scalable/mimetypes/both.svg", "<svg/>");
		Icon("T", "scalable/mimetypes", "both");
		Icon("P", "32x32/mimetypes", "parent");
		// Comes after all of T's pictures, so that the cache lists them. P gets no cache and is
		// looked up by its files.
		MakeCache("T");
	}

	void MakeCache(const std::string& theme)
	{
		const std::string command = "gtk-update-icon-cache --quiet --force --ignore-theme-index '"
			+ (fBase / theme).string() + "'";
		ASSERT_EQ(std::system(command.c_str()), 0) << command;
	}
	fs::path CacheFile() const { return fBase / "T" / "icon-theme.cache"; }
	std::vector<uint8_t> CacheBytes() const
	{
		std::ifstream in(CacheFile(), std::ios::binary);
		return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
	}
	// Replaces the cache's bytes, keeping it newer than the theme folder.
	void WriteCache(const std::vector<uint8_t>& bytes)
	{
		fs::remove(CacheFile());
		// Creating the file also changes the folder's time, but not to a later second than the
		// file's own, so Open does not take the cache for stale.
		std::ofstream(CacheFile(), std::ios::binary)
			.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
	}

	// Look-ups with what a walk of the files finds (the test's theme has no unlisted file).
	struct Case {
		std::vector<std::string> names;
		int size;
		std::string expected;
	};
	// For a at 40, the 16 folder is 24 away and the 48 folder 8. T lacks parent, so it comes from
	// P; an empty path means that nothing is found.
	std::vector<Case> Cases() const
	{
		const std::string t = (fBase / "T").string(), p = (fBase / "P").string();
		return {
			{{"a"}, 16, t + "/16x16/mimetypes/a.png"},
			{{"a"}, 40, t + "/48x48/mimetypes/a.png"},
			{{"b"}, 20, t + "/16x16/mimetypes/b.png"},
			{{"vec"}, 32, t + "/scalable/mimetypes/vec.svg"},
			{{"both"}, 32, t + "/scalable/mimetypes/both.png"},
			{{"missing", "a"}, 48, t + "/48x48/mimetypes/a.png"},
			{{"parent"}, 32, p + "/32x32/mimetypes/parent.png"},
			{{"missing"}, 32, ""},
		};
	}
	void ExpectTheFilesAnswers(const std::string& context)
	{
		for (const Case& c : Cases())
			EXPECT_EQ(Find("T", c.names, c.size), c.expected) << context << ": " << c.names.back();
	}
};

TEST_F(IconThemeCacheTest, TheCacheAnswersAsTheFilesDo)
{
	kit::IconThemeCache cache;
	ASSERT_TRUE(cache.Open((fBase / "T").string()));
	auto images = cache.Find("both");
	ASSERT_TRUE(images.has_value());
	ASSERT_EQ(images->size(), 1u);
	EXPECT_EQ((*images)[0].folder, "scalable/mimetypes");
	EXPECT_EQ((*images)[0].formats, kit::IconThemeCache::kPng | kit::IconThemeCache::kSvg);
	// An empty list says that the icon does not exist, whereas no value would mean a damaged
	// cache.
	ASSERT_TRUE(cache.Find("missing").has_value());
	EXPECT_TRUE(cache.Find("missing")->empty());

	ExpectTheFilesAnswers("with the cache");
	// A second base folder holding more of the theme, without a cache: its files are
	// looked at, after the first folder's cached ones.
	const std::string second = (fRoot / "more").string();
	// This T has no index.theme: the definition comes from the first base folder, which lists
	// 32x32/mimetypes, and this one only adds files.
	fs::create_directories(fRoot / "more/T/32x32/mimetypes");
	std::ofstream(fRoot / "more/T/32x32/mimetypes/c.png") << "png";
	kit::IconTheme both("T", {fBase.string(), second}, {});
	// The first folder's cache knows no c, which rules out that folder but not the next.
	EXPECT_EQ(both.FindIcon({"c"}, 32), second + "/T/32x32/mimetypes/c.png");
	EXPECT_EQ(both.FindIcon({"a"}, 16), (fBase / "T/16x16/mimetypes/a.png").string());
}

TEST_F(IconThemeCacheTest, ACacheOlderThanItsThemeIsNotRead)
{
	// A picture added after the cache was made, and not listed in it: the cache is
	// believed while the theme folder has not changed since.
	Icon("T", "48x48/mimetypes", "late");
	// Adding the file changed the time of 48x48/mimetypes, not that of T, and Open compares only T
	// with its cache.
	EXPECT_EQ(Find("T", {"late"}, 48), "");
	// The theme folder changed later than its cache: the files are looked at.
	struct stat cache;
	ASSERT_EQ(stat(CacheFile().c_str(), &cache), 0);
	// Open compares whole seconds, so a step of less than one could go unseen.
	const struct utimbuf later = {cache.st_mtime + 10, cache.st_mtime + 10};
	ASSERT_EQ(utime((fBase / "T").c_str(), &later), 0);
	EXPECT_EQ(Find("T", {"late"}, 48), Path("T", "48x48/mimetypes", "late"));
	ExpectTheFilesAnswers("with a stale cache");
}

// Every offset is checked: a damaged cache is not read past its end, and the look-up
// falls back to the files.
TEST_F(IconThemeCacheTest, ADamagedCacheFallsBackToTheFiles)
{
	const std::vector<uint8_t> good = CacheBytes();
	ASSERT_GT(good.size(), 12u);
	// Numbers in the cache are big-endian: the bytes 00 00 00 0c read as 12.
	const auto u32 = [&](size_t at) {
		return uint32_t(good[at]) << 24 | uint32_t(good[at + 1]) << 16 | uint32_t(good[at + 2]) << 8
			| uint32_t(good[at + 3]);
	};
	const auto put32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
		for (int i = 0; i < 4; i++)
			bytes[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
	};
	// Offset 4 of the header tells where the hash starts, and the hash starts with its bucket
	// count.
	const size_t hash = u32(4);
	const uint32_t buckets = u32(hash);
	uint32_t firstIcon = 0xffffffff;
	// An empty bucket holds 0xffffffff, so this takes the head of the first one in use; several
	// damages below alter that icon.
	for (uint32_t i = 0; i < buckets && firstIcon == 0xffffffff; i++)
		firstIcon = u32(hash + 4 + 4 * i);
	ASSERT_NE(firstIcon, 0xffffffffu);

	using Damage = std::function<void(std::vector<uint8_t>&)>;
	// The two huge counts test for overflow: 0x40000000 folders of 4 bytes and 0x20000000 images
	// of 8 bytes both make 2^32, which would wrap to 0 in 32 bits. The reader computes these sizes
	// in 64 bits and so sees that they exceed the file.
	const std::vector<std::pair<const char*, Damage>> damages = {
		{"empty", [](auto& b) { b.clear(); }},
		{"header only", [](auto& b) { b.resize(12); }},
		{"cut in half", [](auto& b) { b.resize(b.size() / 2); }},
		{"another version", [](auto& b) { b[1] = 2; }},
		{"hash past the end", [&](auto& b) { put32(b, 4, uint32_t(b.size())); }},
		{"no buckets", [&](auto& b) { put32(b, hash, 0); }},
		{"huge folder count", [&](auto& b) { put32(b, u32(8), 0x40000000); }},
		{"bucket past the end",
			[&](auto& b) {
				// 0xfffffff0 is not the end mark, so Find follows it and fails on its first read
				// there.
				for (uint32_t i = 0; i < buckets; i++)
					put32(b, hash + 4 + 4 * i, 0xfffffff0);
			}},
		{"chain that loops",
			[&](auto& b) {
				// Pointing every bucket at one icon brings each name there, whatever its hash.
				for (uint32_t i = 0; i < buckets; i++)
					put32(b, hash + 4 + 4 * i, firstIcon);
				// The icon becomes its own successor; for any other name Find gives up once its
				// steps exceed the file size divided by 12, the size of an icon entry.
				put32(b, firstIcon, firstIcon);
			}},
		{"name without its end",
			[&](auto& b) {
				for (uint32_t i = 0; i < buckets; i++)
					put32(b, hash + 4 + 4 * i, firstIcon);
				put32(b, firstIcon, 0xffffffff);
				// The name now starts at the last byte, which the next line makes a non-zero one,
				// so no terminator follows. Find has to return no value here: an empty list would
				// keep the files from being tested and fail the cases.
				put32(b, firstIcon + 4, uint32_t(b.size() - 1));
				b.back() = 'x';
			}},
		{"image list past the end",
			[&](auto& b) { put32(b, firstIcon + 8, uint32_t(b.size() - 2)); }},
		{"huge image count", [&](auto& b) { put32(b, u32(firstIcon + 8), 0x20000000); }},
		{"folder out of range",
			[&](auto& b) {
				// An image list starts with a 4-byte count, so the first image's folder index is
				// at list + 4. The bytes 7f ff make it 32767, far beyond the folders of T.
				const size_t list = u32(firstIcon + 8);
				b[list + 4] = 0x7f;
				b[list + 5] = 0xff;
			}},
	};
	for (const auto& [what, damage] : damages) {
		// A new copy each time, so that the damages do not add up.
		std::vector<uint8_t> bytes = good;
		damage(bytes);
		WriteCache(bytes);
		ExpectTheFilesAnswers(what);
		// Read straight from the bytes: no look-up reads outside them.
		kit::IconThemeCache cache;
		// The results are ignored, as only the reads matter here. The cache keeps pointers into
		// bytes, which therefore has to outlive it.
		if (cache.SetTo(bytes.data(), bytes.size())) {
			for (const char* name : {"a", "b", "vec", "both", "missing", ""})
				cache.Find(name);
		}
	}
}
}  // namespace

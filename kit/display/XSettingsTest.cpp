// The XSETTINGS property as managers write it, in both byte orders, and damaged forms.
#include "kit/display/XSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a property: the numbers in the byte order asked for.
class Property {
public:
	explicit Property(bool big) : fBig(big) {}
	Property& Byte(uint8_t value)
	{
		fBytes.push_back(char(value));
		return *this;
	}
	Property& Number(uint32_t value, int width)
	{
		// Written by shifts, so the bytes do not depend on the host's own order: 7 in four bytes
		// is 00 00 00 07 or 07 00 00 00.
		for (int i = 0; i < width; i++) {
			const int shift = fBig ? 8 * (width - 1 - i) : 8 * i;
			fBytes.push_back(char((value >> shift) & 0xff));
		}
		return *this;
	}
	Property& Text(const std::string& text)
	{
		fBytes += text;
		// The outer remainder avoids four needless zeros when the text already fits: 7 characters
		// get one zero, 17 get three, 16 none.
		fBytes.append((4 - text.size() % 4) % 4, '\0');
		return *this;
	}
	Property& Header(uint32_t count)
	{
		// The 7 is the property's serial, which the parser skips.
		return Byte(fBig ? 1 : 0).Byte(0).Byte(0).Byte(0).Number(7, 4).Number(count, 4);
	}
	Property& Setting(uint8_t type, const std::string& name)
	{
		// Writes all but the value, which the caller must append to suit the type. The 3 is the
		// setting's change serial.
		return Byte(type).Byte(0).Number(uint32_t(name.size()), 2).Text(name).Number(3, 4);
	}
	const std::string& Bytes() const { return fBytes; }

private:
	bool fBig;
	std::string fBytes;
};

TEST(XSettingsTest, ReadsEachTypeInEitherByteOrder)
{
	for (bool big : {false, true}) {
		Property property(big);
		// The 7 after the first name is the length of "Papirus". The colour is written red, blue,
		// green, so the checks below would notice swapped channels.
		property.Header(3)
			.Setting(1, "Net/IconThemeName")
			.Number(7, 4)
			.Text("Papirus")
			.Setting(0, "Xft/DPI")
			.Number(uint32_t(int32_t(98304)), 4)
			.Setting(2, "Gtk/Colour")
			.Number(0x1111, 2)
			.Number(0x3333, 2)
			.Number(0x2222, 2)
			.Number(0xffff, 2);
		kit::XSettings settings;
		ASSERT_TRUE(kit::ParseXSettings(property.Bytes(), &settings)) << big;
		ASSERT_EQ(settings.size(), 3u);
		EXPECT_EQ(kit::XSettingString(settings, "Net/IconThemeName"), "Papirus");
		EXPECT_EQ(settings["Xft/DPI"].type, kit::XSetting::Type::kInteger);
		EXPECT_EQ(settings["Xft/DPI"].integer, 98304);
		EXPECT_EQ(settings["Xft/DPI"].lastChangeSerial, 3u);
		const kit::XSetting& colour = settings["Gtk/Colour"];
		EXPECT_EQ(colour.color[0], 0x1111);  // red
		EXPECT_EQ(colour.color[1], 0x2222);  // green
		EXPECT_EQ(colour.color[2], 0x3333);  // blue
		EXPECT_EQ(colour.color[3], 0xffff);
		EXPECT_EQ(kit::XSettingString(settings, "Xft/DPI"), "") << "not a string";
	}
}

TEST(XSettingsTest, RefusesDamagedProperties)
{
	Property whole(false);
	whole.Header(1).Setting(1, "Net/IconThemeName").Number(7, 4).Text("Papirus");
	const std::string bytes = whole.Bytes();
	kit::XSettings settings;
	// Every cut short of the whole fails, and leaves nothing half read.
	for (size_t length = 0; length < bytes.size(); length++) {
		// The longest cut lacks just the final padding byte: the text needs 8 bytes and 7 remain,
		// so it fails too.
		EXPECT_FALSE(kit::ParseXSettings(bytes.substr(0, length), &settings)) << length;
		EXPECT_TRUE(settings.empty());
	}
	Property badOrder(false);
	// Spelled out by hand because Header can only write 0 or 1 as the order byte.
	badOrder.Byte(2).Byte(0).Byte(0).Byte(0).Number(0, 4).Number(0, 4);
	EXPECT_FALSE(kit::ParseXSettings(badOrder.Bytes(), &settings));
	Property badType(false);
	// Four value bytes follow, so the type is what gets refused, not a lack of data.
	badType.Header(1).Setting(9, "X").Number(0, 4);
	EXPECT_FALSE(kit::ParseXSettings(badType.Bytes(), &settings));
	Property hugeCount(false);
	// No bytes follow the header, so the count is refused before any setting is read.
	hugeCount.Header(0xffffffff);
	EXPECT_FALSE(kit::ParseXSettings(hugeCount.Bytes(), &settings));
	Property hugeString(false);
	// The count passes, since the 16 bytes after the header allow one setting; the string length
	// then exceeds what is left.
	hugeString.Header(1).Setting(1, "S").Number(0xfffffff0, 4);
	EXPECT_FALSE(kit::ParseXSettings(hugeString.Bytes(), &settings));
}

}  // namespace

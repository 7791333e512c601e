// The index that an icon theme's folder may carry, icon-theme.cache: for each icon name,
// the theme's folders that hold a picture of it and in which formats, so that a look-up
// reads it instead of testing the files one by one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/storage/FileMapping.h"

namespace kit {

class IconThemeCache {
public:
	/// Picture formats of an icon in one folder, combinable.
	enum : uint16_t { kXpm = 1, kSvg = 2, kPng = 4 };
	/// One folder of the theme (as its index names it) that holds the icon.
	struct Image {
		std::string_view folder;
		uint16_t formats = 0;
	};

	/// Maps themeFolder/icon-theme.cache. False, keeping nothing, when there is none,
	/// when it is older than the folder (made before the theme last changed), or when its
	/// header or list of folders does not hold together.
	bool Open(const std::string& themeFolder);
	/// Reads a cache from bytes that the caller keeps for this object's life.
	bool SetTo(const uint8_t* data, size_t size);

	/// The folders that hold iconName, with their formats, in the cache's order; empty
	/// when the theme has no such icon. Nothing when the cache is damaged (an offset
	/// outside the file, a chain that loops): the caller then looks at the files.
	std::optional<std::vector<Image>> Find(std::string_view iconName) const;

private:
	bool Read16(uint64_t offset, uint16_t* value) const;
	bool Read32(uint64_t offset, uint32_t* value) const;
	bool ReadString(uint64_t offset, std::string_view* text) const;

	FileMapping fMapping;
	const uint8_t* fData = nullptr;
	size_t fSize = 0;
	uint32_t fHashOffset = 0;
	uint32_t fBuckets = 0;
	std::vector<std::string_view> fFolders;
};

}  // namespace kit

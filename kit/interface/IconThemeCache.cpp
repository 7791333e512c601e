#include "kit/interface/IconThemeCache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "kit/support/Fd.h"

namespace kit {

namespace {

// The layout: every number big-endian, every offset from the file's start.
//   header:      major 1 (16 bits), minor 0 (16), hash offset (32), folder list offset (32)
//   folder list: count (32), then one offset (32) per folder name
//   hash:        bucket count (32), then per bucket the offset (32) of its first icon
//   icon:        next icon in the bucket (32), name offset (32), image list offset (32)
//   image list:  count (32), then per image a folder index (16), formats (16) and an
//                offset (32) of data this reader does not use
constexpr uint16_t kMajorVersion = 1;
constexpr uint32_t kNone = 0xffffffff;
constexpr uint64_t kIconSize = 12;
constexpr uint64_t kImageSize = 8;
constexpr const char* kCacheName = "icon-theme.cache";

// The cache's hash of a name: its bytes taken as signed characters.
uint32_t NameHash(std::string_view name)
{
	if (name.empty())
		return 0;
	uint32_t hash = uint32_t(int32_t(static_cast<signed char>(name[0])));
	for (size_t i = 1; i < name.size(); i++)
		hash = (hash << 5) - hash + uint32_t(int32_t(static_cast<signed char>(name[i])));
	return hash;
}

}  // namespace

bool IconThemeCache::Open(const std::string& themeFolder)
{
	fMapping.Reset();
	fData = nullptr;
	fSize = 0;
	fFolders.clear();
	Fd fd(::open((themeFolder + "/" + kCacheName).c_str(), O_RDONLY | O_CLOEXEC));
	struct stat cache, folder;
	if (!fd.IsValid() || fstat(fd.Get(), &cache) != 0 || !S_ISREG(cache.st_mode)
		|| ::stat(themeFolder.c_str(), &folder) != 0)
		return false;
	// A theme changed since its cache was made has folders or pictures it does not list.
	// In whole seconds: the tool that makes the cache dates the folder to its second.
	if (cache.st_mtime < folder.st_mtime)
		return false;
	FileMapping mapping;
	if (mapping.SetTo(fd.Get(), size_t(cache.st_size)) != B_OK)
		return false;
	if (!SetTo(mapping.Data(), mapping.Size()))
		return false;
	fMapping = std::move(mapping);
	return true;
}

bool IconThemeCache::SetTo(const uint8_t* data, size_t size)
{
	fData = data;
	fSize = data != nullptr ? size : 0;
	fFolders.clear();
	uint16_t major = 0;
	uint32_t listOffset = 0, count = 0;
	if (!Read16(0, &major) || major != kMajorVersion || !Read32(4, &fHashOffset)
		|| !Read32(8, &listOffset) || !Read32(fHashOffset, &fBuckets) || fBuckets == 0
		|| !Read32(listOffset, &count) || uint64_t(listOffset) + 4 + uint64_t(count) * 4 > fSize) {
		fData = nullptr;
		fSize = 0;
		return false;
	}
	fFolders.reserve(count);
	for (uint32_t i = 0; i < count; i++) {
		uint32_t nameOffset = 0;
		std::string_view name;
		if (!Read32(uint64_t(listOffset) + 4 + uint64_t(i) * 4, &nameOffset)
			|| !ReadString(nameOffset, &name)) {
			fFolders.clear();
			fData = nullptr;
			fSize = 0;
			return false;
		}
		fFolders.push_back(name);
	}
	return true;
}

std::optional<std::vector<IconThemeCache::Image>> IconThemeCache::Find(
	std::string_view iconName) const
{
	if (fData == nullptr)
		return std::nullopt;
	uint32_t icon = kNone;
	if (!Read32(uint64_t(fHashOffset) + 4 + uint64_t(NameHash(iconName) % fBuckets) * 4, &icon))
		return std::nullopt;
	// A chain longer than the file has room for icons loops.
	for (uint64_t steps = 0; icon != kNone; steps++) {
		if (steps > fSize / kIconSize)
			return std::nullopt;
		uint32_t next = 0, nameOffset = 0, listOffset = 0;
		std::string_view name;
		if (!Read32(icon, &next) || !Read32(uint64_t(icon) + 4, &nameOffset)
			|| !Read32(uint64_t(icon) + 8, &listOffset) || !ReadString(nameOffset, &name))
			return std::nullopt;
		if (name != iconName) {
			icon = next;
			continue;
		}
		uint32_t count = 0;
		if (!Read32(listOffset, &count)
			|| uint64_t(listOffset) + 4 + uint64_t(count) * kImageSize > fSize)
			return std::nullopt;
		std::vector<Image> images;
		images.reserve(count);
		for (uint32_t i = 0; i < count; i++) {
			const uint64_t at = uint64_t(listOffset) + 4 + uint64_t(i) * kImageSize;
			uint16_t folder = 0, formats = 0;
			if (!Read16(at, &folder) || !Read16(at + 2, &formats) || folder >= fFolders.size())
				return std::nullopt;
			images.push_back({fFolders[folder], formats});
		}
		return images;
	}
	return std::vector<Image>{};
}

bool IconThemeCache::Read16(uint64_t offset, uint16_t* value) const
{
	if (offset + 2 > fSize)
		return false;
	*value = uint16_t((fData[offset] << 8) | fData[offset + 1]);
	return true;
}

bool IconThemeCache::Read32(uint64_t offset, uint32_t* value) const
{
	if (offset + 4 > fSize)
		return false;
	*value = (uint32_t(fData[offset]) << 24) | (uint32_t(fData[offset + 1]) << 16)
		| (uint32_t(fData[offset + 2]) << 8) | uint32_t(fData[offset + 3]);
	return true;
}

bool IconThemeCache::ReadString(uint64_t offset, std::string_view* text) const
{
	if (offset >= fSize)
		return false;
	const void* end = std::memchr(fData + offset, '\0', fSize - offset);
	if (end == nullptr)
		return false;
	*text = std::string_view(reinterpret_cast<const char*>(fData + offset),
		size_t(static_cast<const uint8_t*>(end) - (fData + offset)));
	return true;
}

}  // namespace kit

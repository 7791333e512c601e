/*
 * Turns the running program's palette-indexed icon resource into 32-bit pixels on the first
 * request and gives each successful caller a copy of that one result.
 */
#include "kit/interface/ApplicationIcon.h"

#include "kit/app/Message.h"
#include "kit/interface/ColorMap.h"
#include "kit/storage/Resources.h"

namespace kit {

namespace {

constexpr int32 kIconSize = 32;

struct CachedIcon {
	status_t status = B_NAME_NOT_FOUND;
	std::vector<uint32> argb;
};

CachedIcon LoadIcon()
{
	CachedIcon icon;
	BResources resources;
	// The running program's: the kit may be linked into a library the program loads,
	// which carries no resources of its own.
	if ((icon.status = resources.SetTo("/proc/self/exe")) != B_OK)
		return icon;
	size_t size = 0;
	const auto* bits =
		static_cast<const uint8*>(resources.LoadResource(FourCC("ICON"), 101, &size));
	// One byte per pixel makes exactly 32 * 32 = 1024 bytes, so the loop below stays inside the
	// resource.
	if (bits == nullptr || size != size_t(kIconSize * kIconSize)) {
		icon.status = B_NAME_NOT_FOUND;
		return icon;
	}
	icon.argb.reserve(size);
	for (size_t i = 0; i < size; i++) {
		const rgb_color color = color_for_index(bits[i]);
		icon.argb.push_back(bits[i] == B_TRANSPARENT_MAGIC_CMAP8
				? 0u
				: 0xff000000u | uint32(color.red) << 16 | uint32(color.green) << 8 | color.blue);
	}
	icon.status = B_OK;
	return icon;
}

}  // namespace

status_t GetApplicationIcon(std::vector<uint32>* argb, int32* width, int32* height)
{
	// Initialised once even with concurrent callers; a failed load is kept too and not tried
	// again. On failure the three outputs stay untouched.
	static const CachedIcon sIcon = LoadIcon();
	if (sIcon.status != B_OK)
		return sIcon.status;
	*argb = sIcon.argb;
	*width = kIconSize;
	*height = kIconSize;
	return B_OK;
}

}  // namespace kit

// BMimeType::GetIcon: the desktop's icon for a type, from the freedesktop icon theme.
#include "kit/storage/MimeType.h"

#include <cairo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "kit/interface/Bitmap.h"
#include "kit/interface/ColorMap.h"
#include "kit/interface/IconTheme.h"
#include "kit/interface/SvgPicture.h"
#include "kit/storage/GText.h"
#include "kit/storage/MimeDatabase.h"

namespace {

struct SurfaceDeleter {
	void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct ContextDeleter {
	void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

using kit::TakeGText;

// The icon names to look for, best first: the type's own icon, then its generic icon.
std::vector<std::string> IconNamesFor(const char* mimeType)
{
	// Resolves aliases: "application/x-zip-compressed" becomes "application/zip".
	std::string contentType = TakeGText(g_content_type_from_mime_type(mimeType));
	if (contentType.empty())
		return {};
	std::string canonical = TakeGText(g_content_type_get_mime_type(contentType.c_str()));
	if (canonical.empty())
		canonical = contentType;

	std::vector<std::string> names;
	GIcon* icon = g_content_type_get_icon(contentType.c_str());
	if (icon != nullptr && G_IS_THEMED_ICON(icon)) {
		const gchar* const* themed = g_themed_icon_get_names(G_THEMED_ICON(icon));
		if (themed != nullptr && themed[0] != nullptr)
			names.push_back(themed[0]);
	}
	if (icon != nullptr)
		g_object_unref(icon);

	// Only the database's own types get its generic icon: GIO derives "<media>-x-generic"
	// for any string, which would give every made-up type an icon.
	if (kit::IsRegisteredMimeType(canonical)) {
		std::string generic = TakeGText(g_content_type_get_generic_icon_name(contentType.c_str()));
		if (!generic.empty() && std::find(names.begin(), names.end(), generic) == names.end())
			names.push_back(generic);
	}
	return names;
}

std::string FindIconFile(const std::vector<std::string>& names, int size)
{
	static std::mutex lock;
	static std::optional<kit::IconTheme> cached;
	// Every job asks for its type's icon; a lookup walks the theme's folders, so what it
	// found, or that it found nothing, is kept for as long as the theme stays.
	static std::map<std::pair<std::vector<std::string>, int>, std::string> found;

	std::lock_guard<std::mutex> hold(lock);
	// The desktop may switch themes while we run; a cached theme keeps its parsed indexes.
	kit::IconTheme current = kit::IconTheme::ForDesktop();
	if (!cached || cached->Name() != current.Name() || cached->BaseDirs() != current.BaseDirs()) {
		cached.emplace(std::move(current));
		found.clear();
	}
	auto key = std::make_pair(names, size);
	auto known = found.find(key);
	if (known != found.end())
		return known->second;
	return found[key] = cached->FindIcon(names, size);
}

// An icon file as a picture: a PNG as it is, an SVG drawn at size pixels.
cairo_surface_t* LoadPicture(const std::string& path, int size)
{
	const bool svg = path.size() > 4 && path.compare(path.size() - 4, 4, ".svg") == 0;
	if (!svg)
		return cairo_image_surface_create_from_png(path.c_str());
	return kit::DrawSvgPicture(path, size);
}

// Scales the picture to the bitmap and maps it onto the system colour map.
status_t MapOntoBitmap(cairo_surface_t* picture, BBitmap* icon)
{
	int targetWidth = icon->Width();
	int targetHeight = icon->Height();
	int width = cairo_image_surface_get_width(picture);
	int height = cairo_image_surface_get_height(picture);
	if (width <= 0 || height <= 0)
		return B_BAD_DATA;

	Surface scaled(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, targetWidth, targetHeight));
	if (cairo_surface_status(scaled.get()) != CAIRO_STATUS_SUCCESS)
		return B_NO_MEMORY;
	{
		std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(scaled.get()));
		cairo_scale(cr.get(), double(targetWidth) / width, double(targetHeight) / height);
		cairo_set_source_surface(cr.get(), picture, 0, 0);
		cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
		cairo_paint(cr.get());
	}
	cairo_surface_flush(scaled.get());

	const unsigned char* data = cairo_image_surface_get_data(scaled.get());
	int stride = cairo_image_surface_get_stride(scaled.get());
	uint8* bits = static_cast<uint8*>(icon->Bits());
	int32 bytesPerRow = icon->BytesPerRow();
	for (int y = 0; y < targetHeight; y++) {
		const uint32* row = reinterpret_cast<const uint32*>(data + y * stride);
		for (int x = 0; x < targetWidth; x++) {
			uint32 p = row[x];
			uint32 a = p >> 24;
			uint8 index = B_TRANSPARENT_MAGIC_CMAP8;
			if (a != 0) {
				// Cairo's pixels are premultiplied; the colour map wants straight colour.
				auto straight = [a](uint32 c) {
					return uint8(std::min<uint32>(255, (c * 255 + a / 2) / a));
				};
				index = index_for_color(straight((p >> 16) & 0xff), straight((p >> 8) & 0xff),
					straight(p & 0xff), uint8(a));
			}
			bits[y * bytesPerRow + x] = index;
		}
	}
	return B_OK;
}

// The picture scaled to width x height, for drawing at a higher resolution.
std::shared_ptr<const kit::BitmapDetail> DetailOf(cairo_surface_t* picture, int32 width,
	int32 height)
{
	int pictureWidth = cairo_image_surface_get_width(picture);
	int pictureHeight = cairo_image_surface_get_height(picture);
	if (pictureWidth <= 0 || pictureHeight <= 0)
		return nullptr;
	Surface scaled(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
	if (cairo_surface_status(scaled.get()) != CAIRO_STATUS_SUCCESS)
		return nullptr;
	{
		std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(scaled.get()));
		cairo_scale(cr.get(), double(width) / pictureWidth, double(height) / pictureHeight);
		cairo_set_source_surface(cr.get(), picture, 0, 0);
		cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
		cairo_paint(cr.get());
	}
	cairo_surface_flush(scaled.get());
	auto detail = std::make_shared<kit::BitmapDetail>();
	detail->width = width;
	detail->height = height;
	detail->pixels.resize(size_t(width) * size_t(height));
	const unsigned char* data = cairo_image_surface_get_data(scaled.get());
	const int stride = cairo_image_surface_get_stride(scaled.get());
	for (int32 y = 0; y < height; y++)
		std::memcpy(&detail->pixels[size_t(y) * size_t(width)], data + size_t(y) * stride,
			size_t(width) * 4);
	return detail;
}

// What GetIcon made of a file for a bitmap of one size on a screen of one scale. Every job
// shows its type's icon, and reading, scaling and mapping the picture costs more than the
// rest of making its view: it is done once per file, and again when the file changes.
class MappedIcons {
public:
	// The file's device, inode, size and modification time, taken before it is read: a
	// file replaced or rewritten has another. None for a file that cannot be read.
	using Identity = std::optional<std::tuple<dev_t, ino_t, off_t, time_t, long>>;
	static Identity IdentityOf(const std::string& path)
	{
		struct stat st;
		if (::stat(path.c_str(), &st) != 0)
			return std::nullopt;
		return std::make_tuple(st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec,
			st.st_mtim.tv_nsec);
	}

	struct Key {
		std::string path;
		int32 width;
		int32 height;
		int32 scale;
		auto operator<=>(const Key&) const = default;
	};
	struct Mapped {
		std::vector<uint8> bits;  // width bytes to a row
		std::shared_ptr<const kit::BitmapDetail> detail;
	};

	std::optional<Mapped> Find(const Key& key, const Identity& identity)
	{
		std::lock_guard<std::mutex> hold(fLock);
		auto known = fMapped.find(key);
		if (!identity || known == fMapped.end() || known->second.identity != identity)
			return std::nullopt;
		return known->second.mapped;
	}

	void Keep(const Key& key, const Identity& identity, Mapped mapped)
	{
		if (!identity)
			return;
		std::lock_guard<std::mutex> hold(fLock);
		fMapped[key] = {identity, std::move(mapped)};
	}

private:
	struct Entry {
		Identity identity;
		Mapped mapped;
	};
	std::mutex fLock;
	std::map<Key, Entry> fMapped;
};

MappedIcons& KnownIcons()
{
	static MappedIcons sKnown;
	return sKnown;
}

// Copies height rows of width bytes between buffers of other row lengths.
void CopyRows(const uint8* from, size_t fromRow, uint8* to, size_t toRow, int32 width, int32 height)
{
	for (int32 y = 0; y < height; y++)
		std::memcpy(to + size_t(y) * toRow, from + size_t(y) * fromRow, size_t(width));
}

}  // namespace

status_t BMimeType::GetIcon(BBitmap* icon, icon_size which) const
{
	if (icon == nullptr || InitCheck() != B_OK)
		return B_BAD_VALUE;
	int size = int(which);
	if (size != B_LARGE_ICON && size != B_MINI_ICON)
		return B_BAD_VALUE;
	if (!icon->IsValid() || icon->ColorSpace() != B_CMAP8)
		return B_BAD_VALUE;

	icon->kit_SetDetail(nullptr);
	std::vector<std::string> names = IconNamesFor(Type());
	if (names.empty())
		return B_BAD_VALUE;
	std::string path = FindIconFile(names, size);
	if (path.empty())
		return B_ENTRY_NOT_FOUND;

	const int32 width = icon->Width();
	const int32 height = icon->Height();
	const int32 scale = kit::DetailScale();
	const MappedIcons::Key key{path, width, height, scale};
	const MappedIcons::Identity identity = MappedIcons::IdentityOf(path);
	if (std::optional<MappedIcons::Mapped> known = KnownIcons().Find(key, identity)) {
		CopyRows(known->bits.data(), size_t(width), static_cast<uint8*>(icon->Bits()),
			size_t(icon->BytesPerRow()), width, height);
		icon->kit_SetDetail(known->detail);
		return B_OK;
	}

	Surface picture(LoadPicture(path, size));
	if (!picture || cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
		return B_BAD_DATA;
	status_t status = MapOntoBitmap(picture.get(), icon);
	if (status != B_OK)
		return status;
	// On a screen with more pixels to the unit the theme's larger picture is drawn.
	MappedIcons::Mapped mapped;
	if (scale > 1) {
		std::string large = FindIconFile(names, size * scale);
		Surface detailed(large.empty() ? nullptr : LoadPicture(large, size * scale));
		if (detailed && cairo_surface_status(detailed.get()) == CAIRO_STATUS_SUCCESS)
			mapped.detail = DetailOf(detailed.get(), width * scale, height * scale);
	}
	icon->kit_SetDetail(mapped.detail);
	mapped.bits.resize(size_t(width) * size_t(height));
	CopyRows(static_cast<const uint8*>(icon->Bits()), size_t(icon->BytesPerRow()),
		mapped.bits.data(), size_t(width), width, height);
	KnownIcons().Keep(key, identity, std::move(mapped));
	return B_OK;
}

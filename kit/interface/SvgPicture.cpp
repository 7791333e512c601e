#include "kit/interface/SvgPicture.h"

#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <memory>

namespace kit {

namespace {

// librsvg and what it brings (gdk-pixbuf, libxml2, ICU and more) cost a start several
// milliseconds and megabytes, and most icons are PNG files: it is loaded only when an SVG
// is to be drawn. It is never unloaded: it registers GLib types, which outlive any unload.
class SvgLibrary {
public:
	static const SvgLibrary& Get()
	{
		// The first caller loads it; a static's construction is safe between threads.
		static const SvgLibrary library;
		return library;
	}

	bool IsLoaded() const { return newFromFile != nullptr && renderDocument != nullptr; }

	decltype(&rsvg_handle_new_from_file) newFromFile = nullptr;
	decltype(&rsvg_handle_render_document) renderDocument = nullptr;

private:
	SvgLibrary()
	{
		void* library = ::dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
		if (library == nullptr)
			return;
		// Both or neither: a library without one of them draws nothing.
		auto newFromFileFound =
			reinterpret_cast<decltype(newFromFile)>(::dlsym(library, "rsvg_handle_new_from_file"));
		auto renderDocumentFound = reinterpret_cast<decltype(renderDocument)>(
			::dlsym(library, "rsvg_handle_render_document"));
		if (newFromFileFound == nullptr || renderDocumentFound == nullptr)
			return;
		newFromFile = newFromFileFound;
		renderDocument = renderDocumentFound;
	}
};

struct HandleDeleter {
	void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};

struct ContextDeleter {
	void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};

struct SurfaceDeleter {
	void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};

}  // namespace

cairo_surface_t* DrawSvgPicture(const std::string& path, int size)
{
	const SvgLibrary& svg = SvgLibrary::Get();
	if (!svg.IsLoaded())
		return nullptr;
	GError* error = nullptr;
	std::unique_ptr<RsvgHandle, HandleDeleter> handle(svg.newFromFile(path.c_str(), &error));
	if (!handle) {
		g_clear_error(&error);
		return nullptr;
	}
	std::unique_ptr<cairo_surface_t, SurfaceDeleter> picture(
		cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size));
	if (cairo_surface_status(picture.get()) != CAIRO_STATUS_SUCCESS)
		return nullptr;
	{
		std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(picture.get()));
		const RsvgRectangle viewport = {0, 0, double(size), double(size)};
		if (!svg.renderDocument(handle.get(), cr.get(), &viewport, &error)) {
			g_clear_error(&error);
			return nullptr;
		}
	}
	cairo_surface_flush(picture.get());
	return picture.release();
}

}  // namespace kit

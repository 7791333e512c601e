// kit-res: attaches, lists and exports the resources an executable carries.
//
//   kit-res attach FILE DEFINITION   compile DEFINITION and put it in FILE's resource
//                                     section (replacing one there, and any block
//                                     appended by earlier builds), with objcopy
//   kit-res list FILE                one line per resource
//   kit-res export-icon FILE large|mini OUT.png [SCALE [SIZE]]
//                                     the icon scaled by a whole factor, centred on a
//                                     transparent SIZE×SIZE canvas

#include <cairo.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/app/Message.h"
#include "kit/interface/ColorMap.h"
#include "kit/storage/Resources.h"
#include "kit/support/ErrorText.h"
#include "kit/support/Fd.h"
#include "kit/support/FdIO.h"
#include "kit/tools/ResourceDefinition.h"

extern char** environ;

namespace {

// Returns the exit status for a wrong command line, 2, so that callers can return it directly;
// other failures end with 1.
int Usage()
{
	fprintf(stderr,
		"usage: %s attach FILE DEFINITION\n"
		"       %s list FILE\n"
		"       %s export-icon FILE large|mini OUT.png [SCALE [SIZE]]\n",
		program_invocation_short_name, program_invocation_short_name,
		program_invocation_short_name);
	return 2;
}

// Takes the highest byte first, so 0x49434f4e reads ICON; a byte outside printable ASCII shows as
// a question mark.
std::string TypeText(type_code type)
{
	std::string text;
	for (int shift = 24; shift >= 0; shift -= 8) {
		char c = char((type >> shift) & 0xff);
		text.push_back(c >= 0x20 && c < 0x7f ? c : '?');
	}
	return text;
}

// Runs objcopy with args; its exit status, or -1 when it cannot be run.
int RunObjcopy(std::vector<std::string> args)
{
	// posix_spawn does not search PATH, so KIT_OBJCOPY has to be a path to the program.
	args.insert(args.begin(), KIT_OBJCOPY);
	// argv points into the strings of args, so args must not change from here until the spawn.
	std::vector<char*> argv;
	for (std::string& arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	pid_t pid;
	if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
		return -1;
	int status = 0;
	if (kit::RetryInterrupted([&] { return waitpid(pid, &status, 0); }) < 0)
		return -1;
	// An objcopy ended by a signal has no exit status and also counts as -1.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Compiles the definition first, so an error in it leaves the file untouched; then hands the block
// to objcopy through a temporary file.
int Attach(const char* file, const char* definitionPath)
{
	std::ifstream in(definitionPath, std::ios::binary);
	if (!in) {
		fprintf(stderr, "%s: cannot read %s\n", program_invocation_short_name, definitionPath);
		return 1;
	}
	std::stringstream text;
	text << in.rdbuf();
	BResources resources;
	std::string error;
	if (kit::CompileResourceDefinition(text.str(), &resources, &error) != B_OK) {
		fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, definitionPath,
			error.c_str());
		return 1;
	}

	const char* tmp = getenv("TMPDIR");
	std::string blockPath =
		std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/kit-res-XXXXXX";
	// mkostemp writes the chosen name over the Xs in blockPath, which is the name objcopy and
	// unlink use below. Close-on-exec keeps the descriptor out of objcopy.
	kit::Fd fd(mkostemp(blockPath.data(), O_CLOEXEC));
	if (!fd.IsValid()) {
		fprintf(stderr, "%s: cannot make a temporary file: %s\n", program_invocation_short_name,
			kit::ErrorText(errno).c_str());
		return 1;
	}
	const std::string block = resources.Block();
	const bool written = kit::WriteAll(fd.Get(), block.data(), block.size()) == B_OK;
	fd.Reset();
	// objcopy writes the file anew from its sections, so a block appended by an earlier
	// build goes with it.
	const std::string section = kit::kResourceSectionName;
	// A failed write gives -1 without starting objcopy, so a partial block never reaches the file.
	// The flags leave out alloc, so the section takes no memory when the program is loaded.
	const int status = written
		? RunObjcopy({"--remove-section=" + section, "--add-section", section + "=" + blockPath,
			"--set-section-flags", section + "=contents,readonly", file})
		: -1;
	// Removed before the status is looked at, so that it goes on failure too.
	unlink(blockPath.c_str());
	if (status != 0) {
		fprintf(stderr, "%s: cannot put the resources into %s (objcopy failed)\n",
			program_invocation_short_name, file);
		return 1;
	}
	return 0;
}

// Prints type, id, name and data size, for example APPV 1 BEOS:APP_VERSION 680.
int List(const char* file)
{
	BResources resources(file);
	if (resources.InitCheck() != B_OK) {
		fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, file,
			strerror_status(resources.InitCheck()));
		return 1;
	}
	for (int32 i = 0; i < resources.CountResources(); i++) {
		type_code type;
		int32 id;
		const char* name;
		size_t size;
		resources.GetResourceInfo(i, &type, &id, &name, &size);
		printf("%s %d %s %zu\n", TypeText(type).c_str(), int(id), name, size);
	}
	return 0;
}

// Enlarges by repeating pixels, with no smoothing. A canvas of 0 means as large as the scaled
// icon.
int ExportIcon(const char* file, const char* which, const char* out, int scale, int canvas)
{
	bool large = strcmp(which, "large") == 0;
	if (!large && strcmp(which, "mini") != 0)
		return Usage();
	int size = large ? 32 : 16;
	BResources resources(file);
	size_t length = 0;
	const auto* pixels = static_cast<const uint8*>(
		resources.LoadResource(large ? FourCC("ICON") : FourCC("MICN"), 101, &length));
	// The pixel lookup below relies on exactly size × size bytes, one palette index each.
	if (pixels == nullptr || length != size_t(size * size)) {
		fprintf(stderr, "%s: %s carries no %s icon\n", program_invocation_short_name, file, which);
		return 1;
	}
	const int side = size * scale;
	if (canvas == 0)
		canvas = side;
	if (canvas < side) {
		fprintf(stderr, "%s: a %d×%d icon scaled by %d does not fit %d×%d\n",
			program_invocation_short_name, size, size, scale, canvas, canvas);
		return 1;
	}
	// Centred; an odd margin leaves the extra pixel on the right and at the bottom.
	const int margin = (canvas - side) / 2;
	// This cairo format holds premultiplied native-endian 32-bit words; pixels here are either 0
	// or fully opaque, so the colours need no multiplying.
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, canvas, canvas);
	cairo_surface_flush(surface);
	unsigned char* data = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	for (int y = 0; y < canvas; y++) {
		auto* row = reinterpret_cast<uint32*>(data + y * stride);
		for (int x = 0; x < canvas; x++) {
			const int sx = x - margin, sy = y - margin;
			if (sx < 0 || sy < 0 || sx >= side || sy >= side) {
				row[x] = 0;
				continue;
			}
			// Large icon, scale 2, canvas 96: side is 64 and margin 16, so x = 19, y = 18 gives sx
			// = 3, sy = 2 and index 1 * 32 + 1 = 33.
			uint8 index = pixels[(sy / scale) * size + sx / scale];
			if (index == B_TRANSPARENT_MAGIC_CMAP8) {
				row[x] = 0;
				continue;
			}
			rgb_color c = color_for_index(index);
			row[x] = 0xff000000u | uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue;
		}
	}
	// Cairo must be told of pixels changed directly in its memory before it reads the surface
	// again.
	cairo_surface_mark_dirty(surface);
	cairo_status_t written = cairo_surface_write_to_png(surface, out);
	cairo_surface_destroy(surface);
	if (written != CAIRO_STATUS_SUCCESS) {
		fprintf(stderr, "%s: cannot write %s: %s\n", program_invocation_short_name, out,
			cairo_status_to_string(written));
		return 1;
	}
	return 0;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc == 4 && strcmp(argv[1], "attach") == 0)
		return Attach(argv[2], argv[3]);
	if (argc == 3 && strcmp(argv[1], "list") == 0)
		return List(argv[2]);
	if (argc >= 5 && argc <= 7 && strcmp(argv[1], "export-icon") == 0) {
		// atoi gives 0 for text that is no number, which the range check refuses. A canvas of 0
		// gets past it only when none was given, since a given one must be 1 to 4096.
		int scale = argc >= 6 ? atoi(argv[5]) : 1;
		int canvas = argc == 7 ? atoi(argv[6]) : 0;
		if (scale < 1 || scale > 64 || (argc == 7 && (canvas < 1 || canvas > 4096)))
			return Usage();
		return ExportIcon(argv[2], argv[3], argv[4], scale, canvas);
	}
	return Usage();
}

// quindral-addon-host IMAGE FOLDER [FILE...]
//
// What a file manager runs to hand its folder and selection to an add-on image: loads
// IMAGE, builds the refs message (one "refs" per FILE, a relative FILE taken inside
// FOLDER) and the folder's ref, and calls the image's process_refs with them. Every
// argument after IMAGE is a name and nothing else: no option is read, so a name that
// begins with "-" is still a name.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/app/Message.h"
#include "kit/storage/EntryRef.h"

namespace {

using ProcessRefs = void (*)(entry_ref, BMessage*, void*);

int Fail(const std::string& text)
{
	fprintf(stderr, "quindral-addon-host: %s\n", text.c_str());
	return 1;
}

// path itself when absolute, else inside base; without trailing slashes, which would
// leave a ref no leaf name.
std::string Absolute(const std::string& path, const std::string& base)
{
	std::string result = !path.empty() && path[0] == '/' ? path
		: base + (base.empty() || base.back() != '/' ? "/" : "") + path;
	while (result.size() > 1 && result.back() == '/')
		result.pop_back();
	return result;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: quindral-addon-host IMAGE FOLDER [FILE...]\n");
		return 2;
	}
	char here[PATH_MAX];
	if (::getcwd(here, sizeof here) == nullptr)
		return Fail(std::string("cannot tell the current folder: ") + strerror(errno));

	// Loaded by its full path: the image finds its own file, and launches it, by the
	// name it was loaded under.
	char image[PATH_MAX];
	if (::realpath(argv[1], image) == nullptr)
		return Fail(std::string("cannot load ") + argv[1] + ": " + strerror(errno));
	void* handle = ::dlopen(image, RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr)
		return Fail(std::string("cannot load ") + argv[1] + ": " + dlerror());
	auto processRefs = reinterpret_cast<ProcessRefs>(::dlsym(handle, "process_refs"));
	if (processRefs == nullptr)
		return Fail(std::string(argv[1]) + " has no process_refs entry point");

	const std::string folder = Absolute(argv[2], here);
	struct stat st;
	if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		return Fail(std::string("not a folder: ") + argv[2]);
	entry_ref folderRef;
	if (get_ref_for_path(folder.c_str(), &folderRef) != B_OK)
		return Fail(std::string("cannot refer to the folder ") + argv[2]);

	BMessage refs(B_REFS_RECEIVED);
	for (int i = 3; i < argc; i++) {
		const std::string path = Absolute(argv[i], folder);
		entry_ref ref;
		// A selection is of entries that exist; a link counts as itself.
		if (::lstat(path.c_str(), &st) != 0 || get_ref_for_path(path.c_str(), &ref) != B_OK)
			return Fail(std::string("no such file: ") + argv[i]);
		refs.AddRef("refs", &ref);
	}

	processRefs(folderRef, &refs, nullptr);
	// The image stays loaded: its threads and exit handlers may still need its code.
	return 0;
}

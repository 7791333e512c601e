// kit-addon-host IMAGE FOLDER [FILE...]
// kit-addon-host --uris IMAGE FOLDER [URI...]
//
// What a file manager runs to hand its folder and selection to an add-on image: loads
// IMAGE, builds the refs message (one "refs" per entry, a relative FILE taken inside
// FOLDER) and the folder's ref, and calls the image's process_refs with them. With
// --uris, FOLDER and the entries are file: URIs, percent-decoded to exact byte paths (an
// absolute path is taken as it is), and a FOLDER that is "-", empty or no local folder (a
// search view) means the folder of the first entry. Every argument after IMAGE is a name
// and nothing else: no option is read there, so a name that begins with "-" is a name.
//
// Entries that do not exist do not hold back the others: those that exist are handed on
// as one job, and the missing ones as a job of their own before it, which fails naming
// them in the program's window.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/app/Message.h"
#include "kit/storage/EntryRef.h"
#include "kit/storage/Resources.h"
#include "kit/storage/UriList.h"
#include "kit/support/ErrorText.h"

namespace {

using ProcessRefs = void (*)(entry_ref, BMessage*, void*);

int Fail(const std::string& text)
{
	fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.c_str());
	return 1;
}

// path itself when absolute, else inside base; without trailing slashes, which would
// leave a ref no leaf name.
std::string Absolute(const std::string& path, const std::string& base)
{
	std::string result = !path.empty() && path[0] == '/'
		? path
		: base + (base.empty() || base.back() != '/' ? "/" : "") + path;
	while (result.size() > 1 && result.back() == '/')
		result.pop_back();
	return result;
}

std::string HostName()
{
	char name[HOST_NAME_MAX + 1] = {};
	if (::gethostname(name, sizeof name - 1) != 0)
		return {};
	return name;
}

// The byte path a --uris argument names, or false for one that names no local file.
bool PathOfUri(const std::string& argument, const std::string& hostname, std::string* path)
{
	if (!argument.empty() && argument[0] == '/') {
		*path = argument;
		return true;
	}
	if (argument.find('\n') != std::string::npos || argument.find('\r') != std::string::npos)
		return false;
	const std::vector<std::string> paths = kit::ParseFileUriList(argument + "\n", hostname);
	if (paths.size() != 1)
		return false;
	*path = paths[0];
	return true;
}

bool IsFolder(const std::string& path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The leaf a user knows an entry by, for the job that reports it missing.
std::string LeafOf(const std::string& text)
{
	std::string trimmed = text;
	while (trimmed.size() > 1 && trimmed.back() == '/')
		trimmed.pop_back();
	const size_t slash = trimmed.rfind('/');
	std::string leaf = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
	return leaf.empty() ? text : leaf;
}

// An image whose file carries no resources was stripped of them: it has no signature to be
// launched by. Started as a program it says so in a window, which the file manager's user
// sees; a plain shared object that cannot run leaves the message here.
int RunImageWithoutResources(const char* image)
{
	fprintf(stderr,
		"%s: %s carries no resources (no signature to launch "
		"it by); starting it to show why\n",
		program_invocation_short_name, image);
	fflush(stderr);
	char* const argv[] = {const_cast<char*>(image), nullptr};
	::execv(image, argv);
	return Fail(std::string("cannot start ") + image + ": " + kit::ErrorText(errno));
}

}  // namespace

int main(int argc, char** argv)
{
	int first = 1;
	const bool uris = argc > 1 && std::strcmp(argv[1], "--uris") == 0;
	if (uris)
		first++;
	if (argc < first + 2) {
		fprintf(stderr,
			"usage: %s IMAGE FOLDER [FILE...]\n"
			"       %s --uris IMAGE FOLDER [URI...]\n",
			program_invocation_short_name, program_invocation_short_name);
		return 2;
	}
	char here[PATH_MAX];
	if (::getcwd(here, sizeof here) == nullptr)
		return Fail(std::string("cannot tell the current folder: ") + kit::ErrorText(errno));

	// Loaded by its full path: the image finds its own file, and launches it, by the
	// name it was loaded under.
	const char* imageArgument = argv[first];
	char image[PATH_MAX];
	if (::realpath(imageArgument, image) == nullptr)
		return Fail(std::string("cannot load ") + imageArgument + ": " + kit::ErrorText(errno));
	void* handle = ::dlopen(image, RTLD_NOW | RTLD_LOCAL);
	if (handle == nullptr)
		return Fail(std::string("cannot load ") + imageArgument + ": " + dlerror());
	auto processRefs = reinterpret_cast<ProcessRefs>(::dlsym(handle, "process_refs"));
	if (processRefs == nullptr)
		return Fail(std::string(imageArgument) + " has no process_refs entry point");
	BResources resources(image);
	if (resources.InitCheck() == B_OK && resources.CountResources() == 0)
		return RunImageWithoutResources(image);

	// The entries as paths; those that name no local file stay as they were given.
	const std::string hostname = uris ? HostName() : std::string();
	std::string folder = argv[first + 1];
	struct Entry {
		std::string given;
		std::string path;
		bool local;
	};
	std::vector<Entry> entries;
	for (int i = first + 2; i < argc; i++) {
		Entry entry{argv[i], {}, true};
		if (uris)
			entry.local = PathOfUri(entry.given, hostname, &entry.path);
		else
			entry.path = entry.given;
		entries.push_back(std::move(entry));
	}
	if (uris) {
		std::string path;
		if (folder.empty() || folder == "-" || !PathOfUri(folder, hostname, &path)
			|| !IsFolder(path)) {
			// The folder of the first entry that names a local file.
			path.clear();
			for (const Entry& entry : entries) {
				if (entry.local) {
					const std::string full = Absolute(entry.path, here);
					path = full.substr(0, full.rfind('/'));
					if (path.empty())
						path = "/";
					break;
				}
			}
			if (path.empty())
				return Fail("no folder and no local file given");
		}
		folder = path;
	}
	folder = Absolute(folder, here);
	if (!IsFolder(folder))
		return Fail(std::string("not a folder: ") + argv[first + 1]);
	entry_ref folderRef;
	if (get_ref_for_path(folder.c_str(), &folderRef) != B_OK)
		return Fail(std::string("cannot refer to the folder ") + argv[first + 1]);

	BMessage refs(B_REFS_RECEIVED);
	BMessage missing(B_REFS_RECEIVED);
	std::string missingNames;
	struct stat st;
	for (const Entry& entry : entries) {
		const std::string path = entry.local ? Absolute(entry.path, folder) : std::string();
		entry_ref ref;
		// A selection is of entries that exist; a link counts as itself.
		if (entry.local && ::lstat(path.c_str(), &st) == 0
			&& get_ref_for_path(path.c_str(), &ref) == B_OK) {
			refs.AddRef("refs", &ref);
			continue;
		}
		// A ref even when its folder has gone too, so that the job can name it.
		if (!entry.local || get_ref_for_path(path.c_str(), &ref) != B_OK)
			ref = entry_ref(-1, -1, LeafOf(entry.local ? path : entry.given).c_str());
		missing.AddRef("refs", &ref);
		missingNames += (missingNames.empty() ? "" : ", ") + std::string("\"") + entry.given + "\"";
	}

	// The failing job first: its view stays in the window, so the instance it starts is
	// still there to take the second job, and both show in one window.
	if (missing.HasRef("refs", 0)) {
		fprintf(stderr, "%s: no such file: %s\n", program_invocation_short_name,
			missingNames.c_str());
		processRefs(folderRef, &missing, nullptr);
	}
	if (refs.HasRef("refs", 0) || !missing.HasRef("refs", 0))
		processRefs(folderRef, &refs, nullptr);
	// The image stays loaded: its threads and exit handlers may still need its code.
	return 0;
}

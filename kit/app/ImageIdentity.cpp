#include "kit/app/ImageIdentity.h"

#include <link.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "kit/app/Roster.h"
#include "kit/storage/Resources.h"
#include "kit/support/TypeConstants.h"

namespace kit {

status_t ImageFileOf(const void* address, std::string* path, bool* isProgram)
{
	struct Search {
		uintptr_t address;
		std::string name;
		bool found = false;
		bool first = true;
		bool program = false;
	} search{reinterpret_cast<uintptr_t>(address), {}};
	dl_iterate_phdr(
		[](struct dl_phdr_info* info, size_t, void* data) -> int {
			auto* search = static_cast<Search*>(data);
			const bool first = search->first;
			search->first = false;
			for (int i = 0; i < info->dlpi_phnum; i++) {
				const auto& header = info->dlpi_phdr[i];
				if (header.p_type != PT_LOAD)
					continue;
				const uintptr_t start = info->dlpi_addr + header.p_vaddr;
				if (search->address >= start && search->address < start + header.p_memsz) {
					search->found = true;
					// The main program comes first, with an empty name.
					search->program =
						first || info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
					if (!search->program)
						search->name = info->dlpi_name;
					return 1;
				}
			}
			return 0;
		},
		&search);
	if (!search.found)
		return B_ENTRY_NOT_FOUND;
	// A loaded object's name is the path it was loaded by, which may be relative to a
	// folder the process has left since; the kernel's link names the program's file.
	const char* name = search.program ? "/proc/self/exe" : search.name.c_str();
	char resolved[PATH_MAX];
	if (::realpath(name, resolved) == nullptr)
		return B_ENTRY_NOT_FOUND;
	*path = resolved;
	if (isProgram)
		*isProgram = search.program;
	return B_OK;
}

status_t RegisterImageOf(const void* address)
{
	std::string path;
	if (status_t status = ImageFileOf(address, &path); status != B_OK)
		return status;
	BResources resources;
	if (status_t status = resources.SetTo(path.c_str()); status != B_OK)
		return status;
	size_t size = 0;
	const auto* signature =
		static_cast<const char*>(resources.LoadResource(B_MIME_STRING_TYPE, "BEOS:APP_SIG", &size));
	// The resource holds its terminating NUL; anything else is not a signature.
	if (signature == nullptr || size < 2
		|| std::memchr(signature, '\0', size) != signature + size - 1)
		return B_NAME_NOT_FOUND;
	BRoster::kit_RegisterExecutable(signature, path.c_str());
	return B_OK;
}

}  // namespace kit

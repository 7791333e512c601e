// Resources carried by an executable: typed, numbered and named blobs kept in one block
// (docs/resource-format.md), held in a non-allocated ELF section of its own, which the
// loader never maps and which strip and the packaging tools keep. Files of earlier builds
// carry the block appended after the ELF data instead; both forms are read.
#pragma once

#include <string>
#include <vector>

#include "kit/support/SupportDefs.h"

// The build names the section (KIT_RESOURCE_SECTION): a program keeps the name its
// executables have always carried.
#ifndef KIT_RESOURCE_SECTION
#define KIT_RESOURCE_SECTION ".kit.resources"
#endif

namespace kit {
/// The ELF section that holds the resource block.
inline constexpr char kResourceSectionName[] = KIT_RESOURCE_SECTION;
}  // namespace kit

class BResources {
public:
	BResources() = default;
	/// Reads the resources of a file; see InitCheck.
	explicit BResources(const char* path);

	/// Reads the resource block of the file at path: its resource section, else a block
	/// appended after its data. B_OK with no resources for a file that carries neither;
	/// B_BAD_DATA for a damaged block; an error when the file cannot be read.
	status_t SetTo(const char* path);
	/// Reads the resources of the image (executable or loaded shared object) that holds
	/// address, e.g. the image the calling code belongs to.
	status_t SetToImageOf(const void* address);
	/// Parses a resource block held in memory (the bytes SetTo finds in a file).
	status_t SetToBlock(const void* block, size_t size);
	status_t InitCheck() const { return fStatus; }

	int32 CountResources() const { return int32(fEntries.size()); }
	/// The data of a resource, or null; size receives its length.
	const void* LoadResource(type_code type, int32 id, size_t* size) const;
	const void* LoadResource(type_code type, const char* name, size_t* size) const;
	bool HasResource(type_code type, int32 id) const;
	/// Describes the index-th resource; false past the last one.
	bool GetResourceInfo(int32 index, type_code* type, int32* id, const char** name,
		size_t* size) const;

	/// Adds a resource, replacing one of the same type and id.
	status_t AddResource(type_code type, int32 id, const void* data, size_t size, const char* name);
	/// The block in its file form.
	std::string Block() const;
	/// Writes the resources in the appended form into the file at path: an existing
	/// appended block is replaced, the bytes before it kept. The file is rewritten beside
	/// itself and renamed over. (kit-res attaches the section form instead.)
	status_t WriteTo(const char* path) const;

	/// Where the block starts in a file's bytes, or the file's size when it has none;
	/// B_BAD_DATA for a trailer that names no valid block.
	static status_t FindBlock(const std::string& fileBytes, size_t* blockStart, size_t* blockSize);

private:
	struct Entry {
		type_code type;
		int32 id;
		std::string name;
		std::string data;
	};
	std::vector<Entry> fEntries;
	status_t fStatus = B_NO_INIT;
};

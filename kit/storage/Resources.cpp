/*
 * Reads and writes a block of typed, numbered and named blobs carried by a file. A read looks for
 * an ELF section of the agreed name, falls back to a trailer at the very end of the file, and
 * hands the bytes to the block parser, which copies each entry into fEntries. Lookups scan that
 * list and return pointers into it, so these hold only until the list changes. Writing goes the
 * other way: the list is laid out as a block and appended with a new trailer.
 */
#include "kit/storage/Resources.h"

#include <elf.h>
#include <link.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string_view>

#include "kit/storage/FileReplacement.h"
#include "kit/support/Errors.h"
#include "kit/support/Fd.h"
#include "kit/support/FdIO.h"

namespace {

constexpr char kBlockMagic[4] = {'Q', 'R', 'E', 'S'};
constexpr char kTrailerMagic[8] = {'Q', 'R', 'E', 'S', 'T', 'A', 'I', 'L'};
constexpr uint32 kVersion = 1;
// Magic, version, count and a zero word, four bytes each.
constexpr size_t kHeaderSize = 16;
// Six 32-bit fields: type, id, name offset, name length, data offset and data length.
constexpr size_t kEntrySize = 24;
constexpr size_t kTrailerSize = 16;
constexpr uint32 kMaxResources = 4096;
// 16 MiB; it bounds what a damaged size field can make the reader allocate.
constexpr size_t kMaxBlockSize = 16 << 20;
constexpr size_t kMaxNameLength = 255;
constexpr const char (&kSectionName)[sizeof kit::kResourceSectionName] = kit::kResourceSectionName;

uint32 ReadU32(const unsigned char* p)
{
	// Assembled bytewise, lowest first, so neither alignment nor the machine's byte order matters:
	// 01 02 00 00 gives 513.
	return uint32(p[0]) | uint32(p[1]) << 8 | uint32(p[2]) << 16 | uint32(p[3]) << 24;
}

uint64 ReadU64(const unsigned char* p)
{
	return uint64(ReadU32(p)) | uint64(ReadU32(p + 4)) << 32;
}

void PutU32(std::string& out, uint32 v)
{
	for (int i = 0; i < 4; i++)
		out.push_back(char((v >> (8 * i)) & 0xff));
}

void PutU64(std::string& out, uint64 v)
{
	PutU32(out, uint32(v));
	PutU32(out, uint32(v >> 32));
}

status_t ReadWholeFile(const char* path, std::string* bytes)
{
	kit::Fd fd(open(path, O_RDONLY | O_CLOEXEC));
	if (!fd.IsValid())
		return status_from_errno(errno);
	struct stat st;
	if (fstat(fd.Get(), &st) != 0)
		return status_from_errno(errno);
	bytes->resize(size_t(st.st_size));
	return kit::ReadAll(fd.Get(), bytes->data(), bytes->size());
}

// The contents of the ELF section named kSectionName, read through the section headers,
// which packaging tools keep up to date as they rewrite a file. *found is false for a file
// that is no ELF file of this machine's byte order or has no such section.
template <typename Header, typename Section>
status_t ReadSection(int fd, uint64 fileSize, std::string* block, bool* found)
{
	Header header;
	if (status_t status = kit::ReadAllAt(fd, &header, sizeof header, 0); status != B_OK)
		return status;
	// Having no section table is not an error: *found stays false and the caller tries the
	// trailer.
	if (header.e_shoff == 0 || header.e_shentsize != sizeof(Section))
		return B_OK;
	const auto sectionAt = [&](uint64 index, Section* section) -> status_t {
		const uint64 offset = header.e_shoff + index * sizeof(Section);
		// The first test catches a sum that wrapped round; the last subtracts instead of adding so
		// that it cannot wrap itself.
		if (offset < header.e_shoff || offset > fileSize || fileSize - offset < sizeof(Section))
			return B_BAD_DATA;
		return kit::ReadAllAt(fd, section, sizeof(Section), off_t(offset));
	};
	// Counts past the header's fields live in the first section header.
	Section first;
	if (status_t status = sectionAt(0, &first); status != B_OK)
		return status;
	// With 70000 sections, for example, e_shnum is 0 and the count stands in sh_size.
	const uint64 count = header.e_shnum != 0 ? header.e_shnum : uint64(first.sh_size);
	const uint64 namesIndex =
		header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : uint64(first.sh_link);
	// Bounds the loop below by what the file could hold; a count of zero fails too, since
	// namesIndex is then not below it.
	if (count > (fileSize / sizeof(Section)) || namesIndex >= count)
		return B_BAD_DATA;
	Section names;
	if (status_t status = sectionAt(namesIndex, &names); status != B_OK)
		return status;
	if (names.sh_offset > fileSize || names.sh_size > fileSize - names.sh_offset
		|| names.sh_size > kMaxBlockSize)
		return B_BAD_DATA;
	std::string nameTable(size_t(names.sh_size), '\0');
	if (status_t status =
			kit::ReadAllAt(fd, nameTable.data(), nameTable.size(), off_t(names.sh_offset));
		status != B_OK)
		return status;
	// The NUL makes the match exact: a longer name that merely starts with the wanted one differs
	// at that byte.
	const std::string_view wanted(kSectionName, sizeof kSectionName);  // with its NUL
	for (uint64 i = 1; i < count; i++) {
		Section section;
		if (status_t status = sectionAt(i, &section); status != B_OK)
			return status;
		if (section.sh_name >= nameTable.size()
			|| nameTable.compare(section.sh_name, wanted.size(), wanted) != 0)
			continue;
		// A section of type SHT_NOBITS has no bytes in the file. A damaged match ends the search
		// with an error instead of falling back to the trailer.
		if (section.sh_type == SHT_NOBITS || section.sh_offset > fileSize
			|| section.sh_size > fileSize - section.sh_offset || section.sh_size > kMaxBlockSize)
			return B_BAD_DATA;
		block->resize(size_t(section.sh_size));
		*found = true;
		return kit::ReadAllAt(fd, block->data(), block->size(), off_t(section.sh_offset));
	}
	return B_OK;
}

status_t ReadSectionBlock(int fd, uint64 fileSize, std::string* block, bool* found)
{
	*found = false;
	unsigned char ident[EI_NIDENT];
	// A file that is too short for ELF or is of another kind may still carry a trailer, so this is
	// no error.
	if (fileSize < EI_NIDENT || kit::ReadAllAt(fd, ident, EI_NIDENT, 0) != B_OK
		|| memcmp(ident, ELFMAG, SELFMAG) != 0)
		return B_OK;
	const bool littleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
	// The headers are read straight into structs, without byte swapping.
	if (ident[EI_DATA] != (littleEndian ? ELFDATA2LSB : ELFDATA2MSB))
		return B_OK;
	if (ident[EI_CLASS] == ELFCLASS64 && fileSize >= sizeof(Elf64_Ehdr))
		return ReadSection<Elf64_Ehdr, Elf64_Shdr>(fd, fileSize, block, found);
	if (ident[EI_CLASS] == ELFCLASS32 && fileSize >= sizeof(Elf32_Ehdr))
		return ReadSection<Elf32_Ehdr, Elf32_Shdr>(fd, fileSize, block, found);
	return B_OK;
}

// The block of the file's resource section, else the one its trailer names (the appended
// form of earlier builds), else nothing.
status_t ReadBlock(int fd, std::string* block)
{
	struct stat st;
	if (fstat(fd, &st) != 0)
		return status_from_errno(errno);
	bool found = false;
	// A section that was found ends the search even when it is empty.
	if (status_t status = ReadSectionBlock(fd, uint64(st.st_size), block, &found);
		status != B_OK || found)
		return status;
	size_t size = size_t(st.st_size);
	if (size < kTrailerSize)
		return B_OK;
	unsigned char trailer[kTrailerSize];
	if (status_t status = kit::ReadAllAt(fd, trailer, kTrailerSize, off_t(size - kTrailerSize));
		status != B_OK)
		return status;
	if (memcmp(trailer + 8, kTrailerMagic, 8) != 0)
		return B_OK;
	// In a 1000-byte file the trailer starts at 984; a start of 800 gives a block of 184 bytes.
	uint64 start = ReadU64(trailer);
	uint64 end = size - kTrailerSize;
	if (start > end || end - start > kMaxBlockSize)
		return B_BAD_DATA;
	block->resize(size_t(end - start));
	return kit::ReadAllAt(fd, block->data(), block->size(), off_t(start));
}

}  // namespace

BResources::BResources(const char* path)
{
	SetTo(path);
}

// Applies ReadBlock's trailer test to bytes in memory and does not look at sections. Without a
// trailer the start is the file's end, so WriteTo can cut there in both cases.
status_t BResources::FindBlock(const std::string& file, size_t* blockStart, size_t* blockSize)
{
	*blockStart = file.size();
	*blockSize = 0;
	if (file.size() < kTrailerSize || memcmp(file.data() + file.size() - 8, kTrailerMagic, 8) != 0)
		return B_OK;
	uint64 start = ReadU64(reinterpret_cast<const unsigned char*>(file.data()) + file.size() - 16);
	uint64 end = file.size() - kTrailerSize;
	if (start > end || end - start > kMaxBlockSize)
		return B_BAD_DATA;
	*blockStart = size_t(start);
	*blockSize = size_t(end - start);
	return B_OK;
}

status_t BResources::SetTo(const char* path)
{
	fEntries.clear();
	// Only the trailer and the block it names are read: the program's own file is large,
	// and every start reads its resources.
	kit::Fd fd(open(path, O_RDONLY | O_CLOEXEC));
	if (!fd.IsValid())
		return fStatus = status_from_errno(errno);
	std::string block;
	fStatus = ReadBlock(fd.Get(), &block);
	if (fStatus != B_OK || block.empty())
		return fStatus;
	return SetToBlock(block.data(), block.size());
}

status_t BResources::SetToImageOf(const void* address)
{
	// The first object dl_iterate_phdr reports is the main program, whose name it leaves
	// empty; /proc names that file. Loaded objects come with the path they were loaded by.
	struct Search {
		uintptr_t address;
		std::string path;
		bool found = false;
		bool first = true;
	} search{reinterpret_cast<uintptr_t>(address), {}};
	dl_iterate_phdr(
		[](struct dl_phdr_info* info, size_t, void* data) -> int {
			auto* search = static_cast<Search*>(data);
			bool first = search->first;
			search->first = false;
			for (int i = 0; i < info->dlpi_phnum; i++) {
				const auto& header = info->dlpi_phdr[i];
				if (header.p_type != PT_LOAD)
					continue;
				// Segment addresses are relative to where the object was loaded.
				uintptr_t start = info->dlpi_addr + header.p_vaddr;
				if (search->address >= start && search->address < start + header.p_memsz) {
					search->found = true;
					search->path = first || info->dlpi_name == nullptr || info->dlpi_name[0] == '\0'
						? "/proc/self/exe"
						: info->dlpi_name;
					return 1;
				}
			}
			return 0;
		},
		&search);
	// An address in no loaded segment falls back to the main program.
	return SetTo(search.found ? search.path.c_str() : "/proc/self/exe");
}

status_t BResources::SetToBlock(const void* data, size_t size)
{
	fEntries.clear();
	const auto* p = static_cast<const unsigned char*>(data);
	// Set first so that each early return below reports it; the list stays empty until every entry
	// has passed.
	fStatus = B_BAD_DATA;
	if (size < kHeaderSize || size > kMaxBlockSize || memcmp(p, kBlockMagic, 4) != 0
		|| ReadU32(p + 4) != kVersion)
		return fStatus;
	uint32 count = ReadU32(p + 8);
	// Dividing avoids an overflowing product: 64 bytes leave 48 after the header, room for two
	// entries.
	if (count > kMaxResources || count > (size - kHeaderSize) / kEntrySize)
		return fStatus;
	std::vector<Entry> entries;
	entries.reserve(count);
	for (uint32 i = 0; i < count; i++) {
		const unsigned char* e = p + kHeaderSize + size_t(i) * kEntrySize;
		uint32 nameOffset = ReadU32(e + 8), nameLength = ReadU32(e + 12);
		uint32 dataOffset = ReadU32(e + 16), dataLength = ReadU32(e + 20);
		if (nameLength > kMaxNameLength || nameOffset > size || nameLength > size - nameOffset
			|| dataOffset > size || dataLength > size - dataOffset)
			return fStatus;
		std::string name(reinterpret_cast<const char*>(p + nameOffset), nameLength);
		// Names are handed out as C strings, where a NUL would cut them short.
		if (name.find('\0') != std::string::npos)
			return fStatus;
		entries.push_back({ReadU32(e), int32(ReadU32(e + 4)), std::move(name),
			std::string(reinterpret_cast<const char*>(p + dataOffset), dataLength)});
	}
	fEntries = std::move(entries);
	return fStatus = B_OK;
}

const void* BResources::LoadResource(type_code type, int32 id, size_t* size) const
{
	for (const Entry& entry : fEntries) {
		if (entry.type == type && entry.id == id) {
			if (size != nullptr)
				*size = entry.data.size();
			// Non-null even for empty data, which HasResource relies on to tell an empty resource
			// from none.
			return entry.data.data();
		}
	}
	return nullptr;
}

const void* BResources::LoadResource(type_code type, const char* name, size_t* size) const
{
	for (const Entry& entry : fEntries) {
		if (entry.type == type && name != nullptr && entry.name == name) {
			if (size != nullptr)
				*size = entry.data.size();
			return entry.data.data();
		}
	}
	return nullptr;
}

bool BResources::HasResource(type_code type, int32 id) const
{
	return LoadResource(type, id, nullptr) != nullptr;
}

bool BResources::GetResourceInfo(int32 index, type_code* type, int32* id, const char** name,
	size_t* size) const
{
	if (index < 0 || size_t(index) >= fEntries.size())
		return false;
	const Entry& entry = fEntries[size_t(index)];
	if (type != nullptr)
		*type = entry.type;
	if (id != nullptr)
		*id = entry.id;
	if (name != nullptr)
		*name = entry.name.c_str();
	if (size != nullptr)
		*size = entry.data.size();
	return true;
}

status_t BResources::AddResource(type_code type, int32 id, const void* data, size_t size,
	const char* name)
{
	std::string leaf = name != nullptr ? name : "";
	if (leaf.size() > kMaxNameLength || fEntries.size() >= kMaxResources || size > kMaxBlockSize)
		return B_BAD_VALUE;
	Entry entry{type, id, std::move(leaf), std::string(static_cast<const char*>(data), size)};
	for (Entry& existing : fEntries) {
		if (existing.type == type && existing.id == id) {
			// Replaced in place, so the indexes used by GetResourceInfo stay as they were.
			existing = std::move(entry);
			return B_OK;
		}
	}
	fEntries.push_back(std::move(entry));
	// Adding makes the object valid even if no file was read or reading failed.
	fStatus = B_OK;
	return B_OK;
}

std::string BResources::Block() const
{
	std::string header, tail;
	header.append(kBlockMagic, 4);
	PutU32(header, kVersion);
	PutU32(header, uint32(fEntries.size()));
	PutU32(header, 0);
	// Names and data follow the entry table. One entry named "icon" with 10 bytes of data puts the
	// name at 40, the data at 44 and the end at 54.
	size_t offset = kHeaderSize + fEntries.size() * kEntrySize;
	for (const Entry& entry : fEntries) {
		PutU32(header, entry.type);
		PutU32(header, uint32(entry.id));
		PutU32(header, uint32(offset + tail.size()));
		PutU32(header, uint32(entry.name.size()));
		tail += entry.name;
		// Taken after the name was appended, so that it points past it.
		PutU32(header, uint32(offset + tail.size()));
		PutU32(header, uint32(entry.data.size()));
		tail += entry.data;
	}
	return header + tail;
}

status_t BResources::WriteTo(const char* path) const
{
	std::string bytes;
	status_t status = ReadWholeFile(path, &bytes);
	if (status != B_OK)
		return status;
	size_t start, size;
	if ((status = FindBlock(bytes, &start, &size)) != B_OK)
		return status;
	bytes.resize(start);
	// Eight-byte alignment keeps the block readable in place if it is ever mapped.
	bytes.append((8 - bytes.size() % 8) % 8, '\0');
	// Taken after the padding: 1001 bytes are filled up to 1008. A second write cuts at 1008 and
	// adds no padding, so the padding does not pile up.
	uint64 blockStart = bytes.size();
	bytes += Block();
	// The trailer must be the last thing written, as readers look for it in the final 16 bytes.
	PutU64(bytes, blockStart);
	bytes.append(kTrailerMagic, 8);

	return kit::WriteFileAtomically(path, bytes.data(), bytes.size());
}

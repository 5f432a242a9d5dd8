#include "module/file_image.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "base/regular_file.h"
#include "base/words.h"
#include "module/pe_check.h"

namespace panelhost {

namespace {

// The headers sit well inside the first 64 KiB of any module.
constexpr size_t HEADERS_READ = 65536;

// Bytes [offset, offset + n) of the file into `to`; what lies past the
// file's end stays zero, as the copy was made.
void read_at(FILE* f, uint64_t file_size, uint64_t offset, size_t n, uint8_t* to) {
    if (offset >= file_size) return;
    if (n > file_size - offset) n = size_t(file_size - offset);
    if (_fseeki64(f, int64_t(offset), SEEK_SET) == 0) fread(to, 1, n, f);
}

// What the loader copies from the file into the image: the headers, as far
// as SizeOfHeaders says, and each section's raw data. Neither may reach past
// the file or over what lies after it in the image (the first section, the
// sections that follow): the loader would map the file's bytes over data the
// module counts on being zero, or over the relocation blocks it then reads.
std::string check_layout(const std::vector<uint8_t>& headers, size_t table_at, size_t count,
                         const IMAGE_OPTIONAL_HEADER32& optional, uint64_t file_size) {
    const uint64_t alignment = optional.SectionAlignment ? optional.SectionAlignment : 1;
    uint32_t first = optional.SizeOfImage;
    std::string first_name;
    for (size_t i = 0; i < count; ++i) {
        IMAGE_SECTION_HEADER s;
        memcpy(&s, &headers[table_at + i * sizeof s], sizeof s);
        char name[IMAGE_SIZEOF_SHORT_NAME + 1] = {};
        memcpy(name, s.Name, IMAGE_SIZEOF_SHORT_NAME);
        if (s.VirtualAddress < first) {
            first = s.VirtualAddress;
            first_name = name;
        }
        if (!s.SizeOfRawData) continue;
        const std::string which = "section " + std::string(name) + ": its SizeOfRawData " + hex(s.SizeOfRawData);
        // A section's place in the image runs to the next multiple of the alignment.
        const uint64_t extent = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
        const uint64_t room = (extent + alignment - 1) / alignment * alignment;
        if (s.SizeOfRawData > room)
            return which + " is more than the section's place in the image (" + std::to_string(room) +
                   " bytes from " + hex(s.VirtualAddress) + "); the loader would copy the rest over what follows it";
        if (s.PointerToRawData > file_size || s.SizeOfRawData > file_size - s.PointerToRawData)
            return which + " at file offset " + hex(s.PointerToRawData) + " runs past the end of the file (" +
                   std::to_string(file_size) + " bytes)";
    }
    const uint32_t headers_size = optional.SizeOfHeaders;
    if (count && headers_size > first)
        return "its SizeOfHeaders " + hex(headers_size) + " reaches past the first section (" + first_name + " at " +
               hex(first) + ")";
    if (headers_size > file_size)
        return "its SizeOfHeaders " + hex(headers_size) + " reaches past the end of the file (" +
               std::to_string(file_size) + " bytes)";
    return {};
}

}  // namespace

FileImage::~FileImage() {
    if (copy_) VirtualFree(copy_, 0, MEM_RELEASE);
}

std::string FileImage::open(const std::string& path) {
    File f;
    if (std::string why = open_regular_file(path, "the file", f); !why.empty()) return why;
    const long long size = panelhost::file_size(f.get());
    if (size < 0) return "cannot read the file";
    file_size_ = uint64_t(size);

    std::vector<uint8_t> headers(HEADERS_READ);
    headers.resize(fread(headers.data(), 1, headers.size(), f.get()));
    if (std::string why = check_pe32_dll(headers); !why.empty()) return why;
    IMAGE_DOS_HEADER dos;
    memcpy(&dos, headers.data(), sizeof dos);
    const size_t nt_at = size_t(dos.e_lfanew);
    if (nt_at + sizeof(IMAGE_NT_HEADERS32) > headers.size()) return "not a PE32 module (its headers are cut short)";
    IMAGE_NT_HEADERS32 nt;
    memcpy(&nt, &headers[nt_at], sizeof nt);
    const size_t table_at = nt_at + offsetof(IMAGE_NT_HEADERS32, OptionalHeader) + nt.FileHeader.SizeOfOptionalHeader;
    const size_t count = nt.FileHeader.NumberOfSections;
    if (table_at + count * sizeof(IMAGE_SECTION_HEADER) > headers.size())
        return "its section table (" + std::to_string(count) + " sections) runs past the module's headers";
    const uint32_t image_size = nt.OptionalHeader.SizeOfImage;
    const size_t headers_end = table_at + count * sizeof(IMAGE_SECTION_HEADER);
    if (headers_end > image_size)
        return "its image (SizeOfImage " + hex(image_size) + ") is smaller than its headers";

    if (std::string why = check_layout(headers, table_at, count, nt.OptionalHeader, file_size_); !why.empty())
        return why;

    copy_ = VirtualAlloc(nullptr, image_size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!copy_) return "its image of " + std::to_string(image_size) + " bytes (SizeOfImage) does not fit in memory";
    auto* copy = static_cast<uint8_t*>(copy_);
    // The headers as far as they say, and the section table in any case.
    const size_t headers_size = std::max<size_t>(nt.OptionalHeader.SizeOfHeaders, headers_end);
    read_at(f.get(), file_size_, 0, std::min<size_t>(headers_size, image_size), copy);
    for (size_t i = 0; i < count; ++i) {
        IMAGE_SECTION_HEADER s;
        memcpy(&s, &headers[table_at + i * sizeof s], sizeof s);
        char name[IMAGE_SIZEOF_SHORT_NAME + 1] = {};
        memcpy(name, s.Name, IMAGE_SIZEOF_SHORT_NAME);
        const uint32_t extent = s.Misc.VirtualSize ? s.Misc.VirtualSize : s.SizeOfRawData;
        if (s.VirtualAddress > image_size || extent > image_size - s.VirtualAddress)
            return "section " + std::string(name) + " (at " + hex(s.VirtualAddress) + ", " + std::to_string(extent) +
                   " bytes) lies past the end of the image (SizeOfImage " + hex(image_size) + ")";
        read_at(f.get(), file_size_, s.PointerToRawData, std::min<uint32_t>(s.SizeOfRawData, extent), copy + s.VirtualAddress);
    }
    return image_.read_copy(copy_);
}

}  // namespace panelhost

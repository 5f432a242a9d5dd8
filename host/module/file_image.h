// A module file laid out in private memory as the loader would map it (the
// headers and each section's bytes at their image offsets, the rest zero),
// nothing of it run or relocated: what the loader and the host's export
// look-up will follow is checked here, from the file, before LoadLibrary
// reads any of it.
#pragma once

#include <stdint.h>

#include <string>

#include "module/module_image.h"

namespace panelhost {

class FileImage {
public:
    FileImage() = default;
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
    ~FileImage();

    // Reads `path` (a Windows path, or a Unix one through Wine's Z: drive):
    // a regular file, a PE32 DLL, its sections inside its image. Empty, or
    // why not in one line that does not repeat the path.
    std::string open(const std::string& path);

    // The copy, with addresses shown at the file's preferred base.
    const ModuleImage& image() const { return image_; }
    uint64_t file_size() const { return file_size_; }

private:
    void* copy_ = nullptr;
    ModuleImage image_;
    uint64_t file_size_ = 0;
};

}  // namespace panelhost

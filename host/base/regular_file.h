// Files the host reads (panel files, bitmaps, modules): a name Windows takes
// for a device is refused before anything opens it, and what is opened must
// be a regular file on a disk, so that no read waits on a serial port, a
// console or a pipe, and NUL is not read as an empty file. Each file opened
// is noted, so that no output of the run replaces it.
#pragma once

#include <stdio.h>

#include <memory>
#include <string>
#include <string_view>

namespace panelhost {

// The device Windows opens for `path` instead of a file, upper-cased ("COM1"
// for "x/com1.gau", "NUL" for "nul .cfg"), or empty. The last part of the
// path counts, before its first dot, trailing spaces and colons dropped:
// CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9, CONIN$, CONOUT$.
std::string device_name(std::string_view path);

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Opens `path` (a Unix path is taken through Wine's Z: drive) for reading in
// binary. Empty and `file` set, or why not, for after "PATH: ": "cannot open
// " + `what`, "a Windows device name (COM1), not a file", "a folder, not a
// file", "not a regular file".
std::string open_regular_file(const std::string& path, const char* what, File& file);

// Whether the file open as `handle` (a Windows HANDLE) is one that
// open_regular_file() opened in this process, whatever the path that named
// it: the same file by its volume and index, as links and another spelling
// of its path (case, "..", a Windows or a Unix path) reach it. An output never
// replaces such a file (base/output_file.h).
bool read_by_this_process(void* handle);

// The size of an open file in bytes, or -1.
long long file_size(FILE* file);

}  // namespace panelhost

// Files the host writes (pictures, reports, recordings, sounds,
// animations): each is written into a new file beside its target and renamed
// over it only once whole, so a failed write (a full disk) leaves the target
// as it was and says so. The target must be a regular file or a new name,
// never a file this process has read (base/regular_file.h notes each, by the
// file's identity, so no other spelling of its path gets past), and an
// existing file is replaced only by one of its own kind, judged by its first
// bytes. Every writer of the host goes through here.
#pragma once

#include <stddef.h>

#include <string>
#include <string_view>

namespace panelhost {

// What an output holds: its name in messages and the bytes it starts with.
// An existing file that starts otherwise (and is not empty) is not replaced.
struct OutputKind {
    const char* what;  // "a PNG picture"
    std::string_view signature;
};

inline constexpr OutputKind PNG_PICTURE{"a PNG picture", std::string_view("\x89PNG\r\n\x1a\n", 8)};
inline constexpr OutputKind XML_REPORT{"an XML report", "<?xml"};
inline constexpr OutputKind RECORDING{"a recording of the live panel", "# Recorded from the live panel"};
inline constexpr OutputKind WAVE_SOUND{"a WAVE sound", "RIFF"};
inline constexpr OutputKind GIF_ANIMATION{"a GIF animation", "GIF8"};
inline constexpr OutputKind ANIMATION_LIST{"an animation's frame list", "gif "};
inline constexpr OutputKind HTML_REPORT{"an HTML report", "<!DOCTYPE html>"};

// Why `path` may not be written as `kind`, as one line starting with the
// path ("x.png: a folder, not a file"), or empty when it may. An output may
// be a new name or a regular file of its kind that this process has not read.
std::string check_output(const std::string& path, const OutputKind& kind);

// One output being written. Nothing reaches `path` until commit(); an
// output dropped uncommitted leaves its target as it was and its new file
// removed. Every method returns empty, or the one line that says why not,
// starting with the path.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks `path` (check_output) and opens a new file beside it.
    // `keep_if_crashed`: if the process ends on a fault or a callback that
    // never returns, what was written is still renamed over the target (a
    // recording of what led there); any other output's new file is removed.
    std::string open(const std::string& path, const OutputKind& kind, bool keep_if_crashed = false);
    bool is_open() const { return handle_ != nullptr; }
    const std::string& path() const { return path_; }

    // Written through to the system at once: nothing waits in a buffer of ours.
    std::string write(std::string_view bytes);

    // Checks the target again and renames the new file over it.
    std::string commit();

    // The crash handlers' end: every open output kept or removed as it asked.
    static void end_all_on_crash();

private:
    void drop();  // the new file closed and removed

    void* handle_ = nullptr;  // HANDLE, null when closed
    std::string path_;
    std::string target_;   // the path as Windows calls take it
    std::string partial_;  // the new file beside it, likewise
    const OutputKind* kind_ = nullptr;
    bool keep_if_crashed_ = false;
    OutputFile* next_ = nullptr;  // in the list end_all_on_crash() walks
};

// `folder` and every folder above it that is missing made, so that outputs
// may be written into it: empty, or why not ("out/x: a file, not a folder").
std::string make_folders(const std::string& folder);

// `bytes` written whole to `path` as `kind`, or not at all: empty or why not.
std::string write_output_file(const std::string& path, const OutputKind& kind, std::string_view bytes);

}  // namespace panelhost

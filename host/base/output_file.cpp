/*
 * Writes output files so that a target is replaced only by a finished one. open() checks the
 * target and creates a partial file beside it, write() appends to that, and commit() closes it,
 * checks the target again and renames it into place. drop() removes whatever was not committed,
 * and runs on reopening, after commit() and on destruction. Open outputs are also linked in a list
 * shared by the process and guarded by a lock, from which end_all_on_crash() keeps or deletes each
 * partial file. make_folders() prepares the folders that outputs go into.
 */
#include "base/output_file.h"

#include <windows.h>

#include <atomic>
#include <mutex>

#include "base/regular_file.h"
#include "base/wine_path.h"

namespace panelhost {

namespace {

// What a failed call on `path` says, after "cannot write ...: ".
std::string system_error(DWORD code, const std::string& path) {
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return "the disk is full";
    case ERROR_PATH_NOT_FOUND: return "the folder " + folder_of(path) + " does not exist";
    case ERROR_ACCESS_DENIED: return "access is denied";
    case ERROR_WRITE_PROTECT: return "the disk is write-protected";
    default: return "Windows error " + std::to_string(code);
    }
}

std::string cannot_write(const std::string& path, const OutputKind& kind, const std::string& why) {
    return path + ": cannot write " + kind.what + ": " + why;
}

// The outputs open now, for the crash handlers.
struct OpenOutputs {
    std::mutex lock;
    OutputFile* first = nullptr;
};

OpenOutputs& open_outputs() {
    static OpenOutputs outputs;
    return outputs;
}

// A name beside `path` that is new: the target's name with the process and a
// number after it, so that two hosts writing the same target never share one.
std::string partial_name(const std::string& path) {
    static std::atomic<unsigned> made{0};
    // The first output of process 412 for "x.wav" is "x.wav.412-1.partial". The counter is atomic,
    // so threads get different numbers.
    return path + "." + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made) + ".partial";
}

}  // namespace

std::string check_output(const std::string& path, const OutputKind& kind) {
    if (std::string device = device_name(path); !device.empty())
        return path + ": a Windows device name (" + device + "), not a file";
    const std::string name = windows_path(path);
    // Attributes alone: opening so waits on no pipe or device.
    HANDLE handle = CreateFileA(name.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // A missing folder passes here as well; open() reports it when the partial file cannot be
        // created.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};  // a new name
        return cannot_write(path, kind, system_error(code, path));
    }
    // FILE_FLAG_BACKUP_SEMANTICS lets the call above open a folder too, so a folder gets its own
    // message here.
    BY_HANDLE_FILE_INFORMATION info;
    std::string why;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info))
        why = "not a regular file";
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        why = "a folder, not a file";
    else if (read_by_this_process(handle))
        why = "a file this run reads; it is not replaced";
    CloseHandle(handle);
    if (!why.empty()) return path + ": " + why;
    if (info.nFileSizeHigh == 0 && info.nFileSizeLow == 0) return {};  // nothing in it to lose

    // The first handle may read attributes only, so looking at the contents takes a second open,
    // made once the name is known to be a regular file.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return cannot_write(path, kind, system_error(GetLastError(), path));
    char start[64] = {};
    DWORD got = 0;
    // For a WAVE sound the 4 bytes of "RIFF" are compared. A file shorter than the signature
    // yields fewer bytes, so it does not match and is kept.
    const DWORD want = DWORD(kind.signature.size() < sizeof start ? kind.signature.size() : sizeof start);
    const bool read = ReadFile(file, start, want, &got, nullptr);
    CloseHandle(file);
    if (!read || std::string_view(start, got) != kind.signature.substr(0, want))
        return path + ": not " + kind.what + "; it is not replaced";
    return {};
}

OutputFile::~OutputFile() { drop(); }

std::string OutputFile::open(const std::string& path, const OutputKind& kind, bool keep_if_crashed) {
    // An object opened again first gives up its earlier uncommitted output.
    drop();
    if (std::string why = check_output(path, kind); !why.empty()) return why;
    path_ = path;
    // Only the address is kept, so the kind must outlive the output.
    kind_ = &kind;
    keep_if_crashed_ = keep_if_crashed;
    target_ = windows_path(path);
    // CREATE_NEW fails on an existing name instead of overwriting it, and each pass takes the next
    // number, so a leftover file costs one attempt. Any other error ends the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        partial_ = windows_path(partial_name(path));
        HANDLE h = CreateFileA(partial_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            handle_ = h;
            break;
        }
        if (const DWORD code = GetLastError(); code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
            partial_.clear();
            return cannot_write(path, kind, system_error(code, path));
        }
    }
    if (!handle_) {
        // The last name tried is a file this object did not create; left in partial_, it would be
        // deleted by drop().
        partial_.clear();
        return cannot_write(path, kind, "no new name beside it is free");
    }
    // Linked in only now that handle_ and partial_ are both set, so a failed open() leaves no
    // entry behind.
    OpenOutputs& outputs = open_outputs();
    const std::lock_guard<std::mutex> hold(outputs.lock);
    next_ = outputs.first;
    outputs.first = this;
    return {};
}

std::string OutputFile::write(std::string_view bytes) {
    if (!handle_) return cannot_write(path_, kind_ ? *kind_ : PNG_PICTURE, "it is not open");
    while (!bytes.empty()) {
        // A short write is a full disk: the next one says why.
        const DWORD part = DWORD(bytes.size() < 0x40000000 ? bytes.size() : 0x40000000);
        DWORD written = 0;
        if (!WriteFile(handle_, bytes.data(), part, &written, nullptr))
            return cannot_write(path_, *kind_, system_error(GetLastError(), path_));
        if (written == 0) return cannot_write(path_, *kind_, "the disk is full");
        bytes.remove_prefix(written);
    }
    return {};
}

std::string OutputFile::commit() {
    if (!handle_) return cannot_write(path_, kind_ ? *kind_ : PNG_PICTURE, "it is not open");
    // Closed before the rename, since the file was opened without sharing and its open handle
    // would block it. The error code is read at once, before another call can change it.
    const bool closed = CloseHandle(handle_);
    const DWORD code = GetLastError();
    handle_ = nullptr;
    // The target may have changed since open(), or this process may have read it meanwhile.
    std::string why = closed ? check_output(path_, *kind_) : cannot_write(path_, *kind_, system_error(code, path_));
    if (why.empty() &&
        !MoveFileExA(partial_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING))
        why = cannot_write(path_, *kind_, system_error(GetLastError(), path_));
    if (why.empty()) partial_.clear();  // it is the target now
    // After a failure partial_ still holds the name, so this deletes the partial file; after a
    // rename only the unlinking is left to do.
    drop();
    return why;
}

// Leaves the list first, then closes, then deletes, because a file open without sharing cannot be
// deleted. On an output that is not open it finds nothing to do, so it may be called at any time.
void OutputFile::drop() {
    {
        OpenOutputs& outputs = open_outputs();
        const std::lock_guard<std::mutex> hold(outputs.lock);
        // Walks the links themselves rather than the entries, so the first entry is taken out like
        // any other.
        for (OutputFile** at = &outputs.first; *at; at = &(*at)->next_)
            if (*at == this) {
                *at = next_;
                break;
            }
        next_ = nullptr;
    }
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
    if (!partial_.empty()) DeleteFileA(partial_.c_str());
    partial_.clear();
}

void OutputFile::end_all_on_crash() {
    // The thread that crashed may hold the lock: the list is walked anyway,
    // since nothing else runs on.
    OpenOutputs& outputs = open_outputs();
    const bool locked = outputs.lock.try_lock();
    for (OutputFile* o = outputs.first; o; o = o->next_) {
        if (o->handle_) CloseHandle(o->handle_);
        // Handle and name are cleared as each entry is dealt with, so a destructor that still runs
        // finds nothing to close or delete.
        o->handle_ = nullptr;
        if (o->partial_.empty()) continue;
        if (o->keep_if_crashed_)
            MoveFileExA(o->partial_.c_str(), o->target_.c_str(), MOVEFILE_REPLACE_EXISTING);
        else
            DeleteFileA(o->partial_.c_str());
        o->partial_.clear();
    }
    outputs.first = nullptr;
    if (locked) outputs.lock.unlock();
}

std::string make_folders(const std::string& folder) {
    if (folder.empty()) return {};
    if (std::string device = device_name(folder); !device.empty())
        return folder + ": a Windows device name (" + device + "), not a folder";
    const std::string name = windows_path(folder);
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return attributes & FILE_ATTRIBUTE_DIRECTORY ? std::string() : folder + ": a file, not a folder";
    // A drive's root or a share's name is there or not: nothing to make.
    const std::string above = folder_of(folder);
    // The folder above is made first: for "out/a/b" with only "out" there, "out/a" comes before
    // "out/a/b". The recursion ends at a folder that exists or when folder_of() gives nothing
    // shorter.
    if (above.size() < folder.size() && !above.empty() && above.back() != ':')
        if (std::string why = make_folders(above); !why.empty()) return why;
    // Another process may have made the folder since its attributes were read, which counts as
    // done.
    if (!CreateDirectoryA(name.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return folder + ": cannot make the folder: " + system_error(GetLastError(), folder);
    return {};
}

std::string write_output_file(const std::string& path, const OutputKind& kind, std::string_view bytes) {
    // On an early return the destructor removes the partial file and the target stays as it was.
    OutputFile out;
    if (std::string why = out.open(path, kind); !why.empty()) return why;
    if (std::string why = out.write(bytes); !why.empty()) return why;
    return out.commit();
}

}  // namespace panelhost

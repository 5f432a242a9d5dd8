#include "base/regular_file.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <mutex>
#include <set>
#include <tuple>

#include "base/wine_path.h"

namespace panelhost {

namespace {

// A file as Windows tells one from another: its volume and its index there.
using FileIdentity = std::tuple<DWORD, DWORD, DWORD>;

bool identity_of(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

// Every file the process has read, for the outputs (the live panel's server
// thread writes snapshots while the loop's thread may read).
struct ReadFiles {
    std::mutex lock;
    std::set<FileIdentity> files;
};

ReadFiles& read_files() {
    static ReadFiles files;
    return files;
}

void note_read(HANDLE handle) {
    FileIdentity identity;
    if (!identity_of(handle, identity)) return;
    ReadFiles& r = read_files();
    const std::lock_guard<std::mutex> hold(r.lock);
    r.files.insert(identity);
}

}  // namespace

std::string device_name(std::string_view path) {
    // The last part: after the last separator, or a colon that does not
    // start the extension ("C:nul" is the device, "nul:.txt" too).
    while (!path.empty() && path.back() == ':') path.remove_suffix(1);
    size_t start = path.size();
    while (start > 0) {
        const char c = path[start - 1];
        if (c == '/' || c == '\\' || (c == ':' && (start == path.size() || path[start] != '.'))) break;
        --start;
    }
    std::string_view name = path.substr(start);
    name = name.substr(0, name.find('.'));
    while (!name.empty() && (name.back() == ' ' || name.back() == ':')) name.remove_suffix(1);
    const std::string base = upper_case(name);
    static const char* const fixed[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : fixed)
        if (base == device) return base;
    if (base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
        base[3] <= '9')
        return base;
    return {};
}

std::string open_regular_file(const std::string& path, const char* what, File& file) {
    if (std::string device = device_name(path); !device.empty())
        return "a Windows device name (" + device + "), not a file";
    const std::string name = windows_path(path);
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "a folder, not a file";
    HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::string("cannot open ") + what;
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        return "not a regular file";
    }
    note_read(handle);
    // The C library's stream over the checked handle: what is read is what
    // was checked.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return std::string("cannot open ") + what;
    }
    FILE* f = _fdopen(fd, "rb");
    if (!f) {
        _close(fd);
        return std::string("cannot open ") + what;
    }
    file.reset(f);
    return {};
}

bool read_by_this_process(void* handle) {
    FileIdentity identity;
    if (!identity_of(handle, identity)) return false;
    ReadFiles& r = read_files();
    const std::lock_guard<std::mutex> hold(r.lock);
    return r.files.count(identity) != 0;
}

long long file_size(FILE* file) {
    LARGE_INTEGER size;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !GetFileSizeEx(handle, &size)) return -1;
    return size.QuadPart;
}

}  // namespace panelhost

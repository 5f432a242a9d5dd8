#include "script/worker_place.h"

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace panelhost {

namespace {

// A length, then the text. Places are "FILE:LINE" or "FILE: while ...":
// a path of Windows' longest and a few words.
constexpr uint32_t PAGE_BYTES = 65536;
constexpr uint32_t TEXT_BYTES = PAGE_BYTES - sizeof(uint32_t);

// Named by the worker's process id, which the --test knows before the
// worker runs (it starts suspended) and the worker knows of itself.
std::string page_name(unsigned long pid) {
    char name[64];
    snprintf(name, sizeof name, "panelhost-test-worker-place-%lu", pid);
    return name;
}

}  // namespace

WorkerPlace& WorkerPlace::operator=(WorkerPlace&& other) noexcept {
    if (this != &other) {
        close();
        mapping_ = other.mapping_;
        page_ = other.page_;
        other.mapping_ = nullptr;
        other.page_ = nullptr;
    }
    return *this;
}

void WorkerPlace::close() {
    if (page_) UnmapViewOfFile(page_);
    if (mapping_) CloseHandle(mapping_);
    page_ = nullptr;
    mapping_ = nullptr;
}

WorkerPlace WorkerPlace::made_for(unsigned long pid) {
    WorkerPlace p;
    p.mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, PAGE_BYTES,
                                    page_name(pid).c_str());
    // One already there is another process's: not this worker's to trust.
    if (p.mapping_ && GetLastError() == ERROR_ALREADY_EXISTS) p.close();
    if (p.mapping_) p.page_ = static_cast<char*>(MapViewOfFile(p.mapping_, FILE_MAP_ALL_ACCESS, 0, 0, PAGE_BYTES));
    if (!p.page_) p.close();
    return p;  // a new mapping is zeroed: no place yet
}

WorkerPlace WorkerPlace::of_this_process() {
    WorkerPlace p;
    p.mapping_ = OpenFileMappingA(FILE_MAP_WRITE, FALSE, page_name(GetCurrentProcessId()).c_str());
    if (p.mapping_) p.page_ = static_cast<char*>(MapViewOfFile(p.mapping_, FILE_MAP_WRITE, 0, 0, PAGE_BYTES));
    if (!p.page_) p.close();
    return p;
}

void WorkerPlace::mark(std::string_view place) {
    if (!page_) return;
    const uint32_t n = place.size() < TEXT_BYTES ? uint32_t(place.size()) : TEXT_BYTES;
    memcpy(page_ + sizeof n, place.data(), n);
    memcpy(page_, &n, sizeof n);
}

std::string WorkerPlace::last() const {
    if (!page_) return {};
    uint32_t n = 0;
    memcpy(&n, page_, sizeof n);
    // The worker's to write: read no further than the page whatever it says.
    return std::string(page_ + sizeof n, n < TEXT_BYTES ? n : TEXT_BYTES);
}

}  // namespace panelhost

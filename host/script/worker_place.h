// Where a --test worker stands, kept in a page of memory that the --test
// maps for each worker and reads once the worker has ended, however it
// ended. A step's mark is then a write into memory: as a line on the
// worker's output it was a write into a pipe, which under Wine is a round
// trip through its server (about 0.1 ms, most of a large file's run).
//
//   WorkerPlace page = WorkerPlace::made_for(pid);     // the --test, before the worker runs
//   WorkerPlace mine = WorkerPlace::of_this_process(); // the worker
//   mine.mark("FILE:LINE");  ...  page.last()
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace panelhost {

class WorkerPlace {
public:
    WorkerPlace() = default;
    WorkerPlace(WorkerPlace&& other) noexcept { *this = std::move(other); }
    WorkerPlace& operator=(WorkerPlace&& other) noexcept;
    WorkerPlace(const WorkerPlace&) = delete;
    WorkerPlace& operator=(const WorkerPlace&) = delete;
    ~WorkerPlace() { close(); }

    // The page of the worker with process id `pid`, made empty; none if
    // Windows would not make it (the worker then writes its places as lines).
    static WorkerPlace made_for(unsigned long pid);
    // This process's own page, if a --test made one for it.
    static WorkerPlace of_this_process();

    bool exists() const { return page_ != nullptr; }
    // Where it stands now (cut to the page's size).
    void mark(std::string_view place);
    // The last place marked; empty if none.
    std::string last() const;

private:
    void close();
    void* mapping_ = nullptr;  // HANDLE
    char* page_ = nullptr;
};

}  // namespace panelhost

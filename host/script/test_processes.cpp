#include "script/test_processes.h"

#include <windows.h>

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "script/steps.h"
#include "script/test_records.h"
#include "script/worker_place.h"

namespace panelhost {

namespace {

// Processes started ahead, beyond the runs at once: enough that one is
// ready whenever a run ends, though a start takes longer than a run.
constexpr size_t STARTED_AHEAD = 4;
// Starts at once at most: beyond, Wine's server makes them no faster.
constexpr size_t MOST_STARTING = 16;
// What is kept of a worker's output; beyond it is read and dropped.
constexpr size_t MAX_WORKER_OUTPUT = 64u << 20;
// How long the output of a worker that has ended may take to arrive.
constexpr DWORD LAST_OUTPUT_MS = 1000;
// The status of a worker ended for its time limit.
constexpr UINT EXIT_ENDED = 0xE0D;

struct OwnedHandle {
    HANDLE h = nullptr;
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { close(); }
    void close() {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
        h = nullptr;
    }
};

std::string windows_error(const char* call) {
    return std::string(call) + " failed (Windows error " + std::to_string(GetLastError()) + ")";
}

// Handles are made inheritable only here, one process at a time, so that a
// process started meanwhile on another thread inherits no other process's
// pipes (which would keep them open until it ended).
std::mutex inheritance;

// A pipe a worker writes into and this process reads, overlapped, so that
// a read waits beside the worker's end: what a worker starts (the Wine
// session's desktop, the first time a gauge wants a window) may hold its
// end of the pipe open long after, so the output ends when the worker does,
// not when the pipe's last writer closes it.
struct OutputPipe {
    OwnedHandle ours, theirs, event;
    OVERLAPPED overlapped{};
    char buffer[65536];
    bool reading = false, done = false;
    std::string text;

    std::string make() {
        static std::atomic<unsigned> made{0};
        char name[96];
        snprintf(name, sizeof name, "\\\\.\\pipe\\panelhost-%lu-%u", GetCurrentProcessId(), ++made);
        ours.h = CreateNamedPipeA(name, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                  PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, sizeof buffer, 0, nullptr);
        if (ours.h == INVALID_HANDLE_VALUE) return windows_error("CreateNamedPipe");
        theirs.h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (theirs.h == INVALID_HANDLE_VALUE) return windows_error("CreateFile of a pipe");
        event.h = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        if (!event.h) return windows_error("CreateEvent");
        overlapped.hEvent = event.h;
        return {};
    }

    // The next read begun, unless the pipe has ended.
    void read() {
        if (done || reading) return;
        ResetEvent(event.h);
        if (ReadFile(ours.h, buffer, sizeof buffer, nullptr, &overlapped) || GetLastError() == ERROR_IO_PENDING)
            reading = true;
        else
            done = true;  // broken: every writer has gone
    }

    // What the read begun has brought, if it has ended; `wait` for it so long.
    void take(DWORD wait) {
        if (!reading || WaitForSingleObject(event.h, wait) != WAIT_OBJECT_0) return;
        DWORD got = 0;
        reading = false;
        if (!GetOverlappedResult(ours.h, &overlapped, &got, FALSE)) {
            done = true;
            return;
        }
        const size_t room = MAX_WORKER_OUTPUT - text.size();
        text.append(buffer, got < room ? got : room);
        read();
    }

    // Everything the worker, now ended, wrote: read until the pipe holds no more.
    void drain() {
        const auto until = GetTickCount() + LAST_OUTPUT_MS;
        while (!done && reading) {
            DWORD waiting = 0;
            if (WaitForSingleObject(event.h, 0) != WAIT_OBJECT_0 &&
                (!PeekNamedPipe(ours.h, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0 ||
                 int(GetTickCount() - until) > 0))
                break;
            take(10);
        }
        if (reading) {
            CancelIo(ours.h);
            DWORD got = 0;
            GetOverlappedResult(ours.h, &overlapped, &got, TRUE);
            reading = false;
        }
    }
};

}  // namespace

struct TestProcesses::Process {
    std::string not_started;
    OwnedHandle process, in;
    OutputPipe out, err;
    WorkerPlace place;  // where the worker stands; none if Windows made none (it then says so in lines)

    ~Process() {
        if (process.h && in.h) TerminateProcess(process.h, 1);  // never handed a file
    }

    void start(const std::string& exe, HANDLE job) {
        OwnedHandle in_read;
        if (!CreatePipe(&in_read.h, &in.h, nullptr, 0)) {
            not_started = windows_error("CreatePipe");
            return;
        }
        for (OutputPipe* p : {&out, &err})
            if (std::string why = p->make(); !why.empty()) {
                not_started = why;
                return;
            }
        std::string command = "\"" + exe + "\" --" + kind_of(Op::TestWorker).name;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in_read.h;
        startup.hStdOutput = out.theirs.h;
        startup.hStdError = err.theirs.h;
        PROCESS_INFORMATION info{};
        {
            const std::lock_guard<std::mutex> hold(inheritance);
            for (HANDLE h : {in_read.h, out.theirs.h, err.theirs.h})
                SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
            const BOOL made = CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                             nullptr, nullptr, &startup, &info);
            const DWORD code = GetLastError();
            in_read.close();
            out.theirs.close();
            err.theirs.close();
            if (!made) {
                SetLastError(code);
                not_started = windows_error("CreateProcess");
                return;
            }
        }
        process.h = info.hProcess;
        OwnedHandle thread;
        thread.h = info.hThread;
        if (!AssignProcessToJobObject(job, info.hProcess)) {
            not_started = windows_error("AssignProcessToJobObject");
            return;  // the process, suspended, ends with its handle's TerminateProcess
        }
        place = WorkerPlace::made_for(info.dwProcessId);
        if (ResumeThread(info.hThread) == DWORD(-1)) {
            not_started = windows_error("ResumeThread");
            return;
        }
    }

    // Its output gathered until it ends, and then what is left of it; one
    // that has not ended after `limit_ms` (0: no limit) is ended. Whether
    // it was. The reads are this thread's: Windows cancels those of a
    // thread that ends.
    bool wait(DWORD limit_ms) {
        const ULONGLONG until = GetTickCount64() + limit_ms;
        bool ended = false;
        out.read();
        err.read();
        for (;;) {
            HANDLE waits[3] = {process.h};
            DWORD n = 1;
            for (OutputPipe* p : {&out, &err})
                if (p->reading) waits[n++] = p->event.h;
            const ULONGLONG now = GetTickCount64();
            const DWORD left = !limit_ms ? INFINITE : now < until ? DWORD(until - now) : 0;
            const DWORD woke = WaitForMultipleObjects(n, waits, FALSE, left);
            if (woke == WAIT_TIMEOUT) {
                ended = TerminateProcess(process.h, EXIT_ENDED);
                WaitForSingleObject(process.h, LAST_OUTPUT_MS);
                break;
            }
            if (woke == WAIT_OBJECT_0 || woke == WAIT_FAILED) break;
            out.take(0);
            err.take(0);
        }
        out.drain();
        err.drain();
        return ended;
    }
};

TestProcesses::TestProcesses(int jobs, size_t files) : to_start_(files), ahead_(size_t(jobs) + STARTED_AHEAD) {
    char exe[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    exe_ = n && n < sizeof exe ? std::string(exe, n) : std::string();
    // The workers end with this process, however it ends; what they start
    // (the Wine session's desktop) is not theirs and stays out of the job.
    job_ = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (job_ && !SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job_);
        job_ = nullptr;
    }
    const size_t starters = std::min({ahead_, files, MOST_STARTING});
    for (size_t i = 0; i < starters; ++i) starters_.emplace_back([this] { start_ahead(); });
}

TestProcesses::~TestProcesses() {
    {
        const std::lock_guard<std::mutex> hold(lock_);
        ending_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : starters_) t.join();
    ready_.clear();
    if (job_) CloseHandle(job_);
}

void TestProcesses::start_ahead() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [&] { return ending_ || to_start_ == 0 || ready_.size() + starting_ < ahead_; });
        if (ending_ || to_start_ == 0) return;
        --to_start_;
        ++starting_;
        hold.unlock();
        auto p = std::make_unique<Process>();
        if (exe_.empty())
            p->not_started = windows_error("GetModuleFileName");
        else if (!job_)
            p->not_started = windows_error("CreateJobObject");
        else
            p->start(exe_, job_);
        hold.lock();
        --starting_;
        ready_.push_back(std::move(p));
        changed_.notify_all();
    }
}

WorkerRun TestProcesses::run(const std::vector<std::string>& args, unsigned long limit_ms) {
    std::unique_ptr<Process> p;
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return !ready_.empty(); });
        p = std::move(ready_.front());
        ready_.pop_front();
    }
    changed_.notify_all();
    WorkerRun r;
    if (!p->not_started.empty()) {
        r.not_started = p->not_started;
        return r;
    }
    const auto begun = std::chrono::steady_clock::now();
    const std::string given = worker_input(args);
    DWORD written = 0;
    // A process that has ended already cannot take them: its status says why.
    WriteFile(p->in.h, given.data(), DWORD(given.size()), &written, nullptr);
    p->in.close();
    r.timed_out = p->wait(limit_ms);
    DWORD status = 0;
    r.exit = GetExitCodeProcess(p->process.h, &status) ? status : DWORD(-1);
    r.out = std::move(p->out.text);
    r.err = std::move(p->err.text);
    r.at = p->place.last();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    return r;
}

}  // namespace panelhost

#include "script/test_processes.h"

#include <windows.h>

#include <chrono>

#include "script/steps.h"
#include "script/test_records.h"

namespace panelhost {

namespace {

// Processes started at once, beyond the runs at once: enough that one is
// ready whenever a run ends, though a start takes longer than a run.
constexpr size_t STARTED_AHEAD = 4;
// What is kept of a worker's output; beyond it is read and dropped.
constexpr size_t MAX_WORKER_OUTPUT = 64u << 20;

struct OwnedHandle {
    HANDLE h = nullptr;
    OwnedHandle() = default;
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    ~OwnedHandle() { close(); }
    void close() {
        if (h) CloseHandle(h);
        h = nullptr;
    }
    HANDLE release() {
        HANDLE out = h;
        h = nullptr;
        return out;
    }
};

std::string windows_error(const char* call) { return std::string(call) + " failed (Windows error " + std::to_string(GetLastError()) + ")"; }

// Everything `from` gives until its writers have all closed it.
void read_all(HANDLE from, std::string& into) {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0)
        if (into.size() < MAX_WORKER_OUTPUT) into.append(buffer, got < MAX_WORKER_OUTPUT - into.size() ? got : MAX_WORKER_OUTPUT - into.size());
}

// Handles are made inheritable only here, one process at a time, so that a
// process started meanwhile on another thread inherits no other process's
// pipes (which would keep them open until it ended).
std::mutex inheritance;

}  // namespace

struct TestProcesses::Process {
    std::string not_started;
    OwnedHandle process, in, out, err;
    std::thread err_reader;
    std::string err_text;

    ~Process() {
        if (process.h && in.h) TerminateProcess(process.h, 1);  // never handed a file
        in.close();
        if (err_reader.joinable()) err_reader.join();
    }

    void start(const std::string& exe, HANDLE job) {
        OwnedHandle in_read, out_write, err_write;
        if (!CreatePipe(&in_read.h, &in.h, nullptr, 0) || !CreatePipe(&out.h, &out_write.h, nullptr, 0) ||
            !CreatePipe(&err.h, &err_write.h, nullptr, 0)) {
            not_started = windows_error("CreatePipe");
            return;
        }
        std::string command = "\"" + exe + "\" --" + kind_of(Op::TestWorker).name;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in_read.h;
        startup.hStdOutput = out_write.h;
        startup.hStdError = err_write.h;
        PROCESS_INFORMATION info{};
        {
            const std::lock_guard<std::mutex> hold(inheritance);
            for (HANDLE h : {in_read.h, out_write.h, err_write.h})
                SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
            const BOOL made = CreateProcessA(exe.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                                             nullptr, nullptr, &startup, &info);
            const DWORD code = GetLastError();
            in_read.close();
            out_write.close();
            err_write.close();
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
        if (ResumeThread(info.hThread) == DWORD(-1)) {
            not_started = windows_error("ResumeThread");
            return;
        }
        err_reader = std::thread([this] { read_all(err.h, err_text); });
    }
};

TestProcesses::TestProcesses(int jobs, size_t files) : to_start_(files), ahead_(size_t(jobs) + STARTED_AHEAD) {
    char exe[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    exe_ = n && n < sizeof exe ? std::string(exe, n) : std::string();
    // The processes end with this one, however it ends.
    job_ = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job_ && !SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job_);
        job_ = nullptr;
    }
    const size_t starters = std::min(ahead_, files);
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

WorkerRun TestProcesses::run(const std::vector<std::string>& args) {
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
    read_all(p->out.h, r.out);
    WaitForSingleObject(p->process.h, INFINITE);
    DWORD status = 0;
    r.exit = GetExitCodeProcess(p->process.h, &status) ? status : DWORD(-1);
    p->err_reader.join();
    r.err = std::move(p->err_text);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
    return r;
}

}  // namespace panelhost

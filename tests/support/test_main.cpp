// The main of every GoogleTest program here (built as GoogleTest's gtest_main).
//
// GoogleTest keeps its per-thread state on Windows with a watcher thread a
// thread, started the first time that thread reports a result or checks for
// a fatal failure: in a program whose last test does so first, right before
// the process ends. Wine faults ending a thread that has not yet finished
// starting (SIGSEGV in the thread's signal handler, status 139 after every
// test passed: 1 run in 100 of fake_dsound_selftest). So the main thread's
// watcher starts here, and the tests start once it is running, which its
// thread-attach notification (the callback below) says.
#include <windows.h>
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdio>

namespace {

HANDLE thread_attached = nullptr;

void NTAPI on_thread_notice(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH && thread_attached != nullptr) {
        SetEvent(thread_attached);
    }
}

// The main thread's watcher started and past its start. The event stays
// open: a thread starting later signals it too.
void start_main_thread_watcher() {
    thread_attached = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (thread_attached == nullptr) {
        std::fprintf(stderr, "test main: CreateEvent failed: %lu\n", GetLastError());
        return;
    }
    {
        testing::TestPartResultArray results;
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    }
    if (WaitForSingleObject(thread_attached, 10000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "test main: GoogleTest's thread watcher did not start within 10 s\n");
    }
}

}  // namespace

// Called by the loader for each thread of the process as it starts.
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK test_main_thread_notice =
    on_thread_notice;

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    start_main_thread_watcher();
    return RUN_ALL_TESTS();
}

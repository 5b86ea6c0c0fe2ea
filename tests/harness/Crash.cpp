// Crashes on purpose, the way a faulty test would: under the test prefix and
// the tests' main the process must end with a non-zero code at once, not hang
// on a crash dialog or pass. Like the real tests it has user32, gdi32 and ole32
// loaded and a window made before it crashes.
//
//   harness_crash.exe <null|stack|throw|hang|linger> <main|worker>
//
// Built with the tests' main (a gtest binary whose one test crashes) and
// without it (a plain program, as the tests' helper programs are). "hang"
// waits in the test far past its limit and "linger" keeps the process from ending
// after it: the tests' main bounds both.
#include "base/Handles.h"
#include "base/TextConvert.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#ifdef OV_CRASH_IN_GTEST
#include "tests/harness/TestProgress.h"

#include <gtest/gtest.h>
#endif

namespace {

const char* g_mode = "null";

// "hang" and "linger" outlast every bound of the tests' main by far; should
// that main fail to end them, they end by themselves, well after the harness
// has counted the case as failed.
constexpr DWORD kOutlastMs = 60000;
constexpr int kOutlastedCode = 3;
const char* g_thread = "main";

// Endless recursion that the compiler cannot turn into a loop.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int Recurse(int depth)
{
    volatile char pad[1024];
    pad[depth % sizeof pad] = static_cast<char>(depth);
    return Recurse(depth + 1) + pad[0];
}
#pragma GCC diagnostic pop

// Stands for a thread that is never told to stop, joined at exit.
struct Lingerer {
    ~Lingerer()
    {
        if (armed) Sleep(kOutlastMs);
    }
    bool armed = false;
} g_lingerer;

void CrashNow()
{
    std::fputs("about to crash\n", stderr);
    std::fflush(stderr);
    if (std::strcmp(g_mode, "hang") == 0) {
#ifdef OV_CRASH_IN_GTEST
        ov_test::NoteTestProgress("waiting for nothing");
#endif
        Sleep(kOutlastMs);
        std::fputs("the hang was not ended\n", stderr);
        std::_Exit(kOutlastedCode);
    } else if (std::strcmp(g_mode, "linger") == 0) {
        g_lingerer.armed = true;
    } else if (std::strcmp(g_mode, "stack") == 0) {
        Recurse(0);
    } else if (std::strcmp(g_mode, "throw") == 0) {
        throw std::runtime_error("thrown on purpose");
    } else {
        volatile int* p = nullptr;
        *p = 1;
    }
}

void LoadLikeTheTests()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    {
        const base::WindowDc screen(nullptr);
        const base::UniqueBrush brush(CreateSolidBrush(RGB(1, 2, 3)));
    }
    CreateWindowExW(0, L"STATIC", L"crash", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleW(nullptr),
                    nullptr);
}

void ReadArguments()
{
    static std::string mode;
    static std::string thread;
    int argc = 0;
    const base::UniqueLocalMemory<LPWSTR*> argv(CommandLineToArgvW(GetCommandLineW(), &argc));
    if (argc > 1) {
        mode = base::Utf8FromWide(argv.get()[1]);
        g_mode = mode.c_str();
    }
    if (argc > 2) {
        thread = base::Utf8FromWide(argv.get()[2]);
        g_thread = thread.c_str();
    }
}

void CrashAsAsked()
{
    ReadArguments();
    LoadLikeTheTests();
    if (std::strcmp(g_thread, "worker") == 0) {
        // The worker's exception escapes its thread function: that ends the
        // process as well, and so does a fault there.
        std::thread worker([] { CrashNow(); });
        worker.join();
    } else if (std::strcmp(g_mode, "throw") == 0) {
        // gtest turns an exception in a test body into a failure; one thrown
        // outside of it ends the program.
        struct NoExcept {
            static void Call() noexcept { CrashNow(); }
        };
        NoExcept::Call();
    } else {
        CrashNow();
    }
}

}  // namespace

#ifdef OV_CRASH_IN_GTEST
TEST(Crash, Crashes)
{
    CrashAsAsked();
}
#else
int main()
{
    CrashAsAsked();
    return 0;
}
#endif

// The main of every test binary. Besides running the tests it makes a crash
// end the process at once with a non-zero code and a line naming the test:
// left to the system, a crash in a process with windows can wait on a crash
// dialog nobody sees, an abort in a GUI-subsystem binary opens a message box,
// and a stack overflow on a worker thread ends that thread alone.
//
// A watchdog bounds every test (OV_TEST_LIMIT_S seconds; 110 by default, just
// inside ctest's 120 s time-out of a test case) and
// the exit after the last one (OV_TEST_EXIT_LIMIT_S, 20): a test that waits for something that
// never comes, or a thread or window that keeps the process from ending,
// fails with a line naming it instead of running into ctest's time-out.
#include "tests/harness/TestProgress.h"

#include "base/Handles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

// The running test's name, kept in a fixed buffer so that the crash handler
// reads it without allocating or locking.
char g_currentTest[512] = "(no test running)";

// The test's own note of where it is (NoteTestProgress), empty until it
// makes one.
char g_progress[256] = "";

template <size_t N> void CopyText(char (&to)[N], const char* text)
{
    size_t i = 0;
    for (; text[i] != '\0' && i + 1 < N; ++i) to[i] = text[i];
    to[i] = '\0';
}

void CopyName(const char* text)
{
    CopyText(g_currentTest, text);
    g_progress[0] = '\0';
}

[[noreturn]] void EndProcess(const char* what, unsigned long code);

// Ends the process when the armed deadline passes. Plain Win32 objects: the
// thread is never joined, it ends with the process.
class Watchdog {
public:
    Watchdog()
    {
        InitializeCriticalSection(&lock_);
        wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        const base::UniqueHandle thread(CreateThread(nullptr, 64 * 1024, &Watchdog::Loop, this, 0, nullptr));
    }
    void Arm(DWORD ms, const char* what)
    {
        EnterCriticalSection(&lock_);
        deadline_ = GetTickCount64() + ms;
        what_ = what;
        LeaveCriticalSection(&lock_);
        SetEvent(wake_);
    }
    void Disarm()
    {
        EnterCriticalSection(&lock_);
        deadline_ = 0;
        LeaveCriticalSection(&lock_);
        SetEvent(wake_);
    }

private:
    static DWORD WINAPI Loop(void* self)
    {
        auto* dog = static_cast<Watchdog*>(self);
        for (;;) {
            EnterCriticalSection(&dog->lock_);
            const ULONGLONG deadline = dog->deadline_;
            const char* what = dog->what_;
            LeaveCriticalSection(&dog->lock_);
            const ULONGLONG now = GetTickCount64();
            if (deadline != 0 && now >= deadline) EndProcess(what, WAIT_TIMEOUT);
            const DWORD wait = deadline == 0 ? INFINITE : static_cast<DWORD>(deadline - now);
            WaitForSingleObject(dog->wake_, wait);
        }
    }

    CRITICAL_SECTION lock_;
    HANDLE wake_;
    ULONGLONG deadline_ = 0;
    const char* what_ = "";
};

DWORD LimitMs(const char* variable, long fallbackSeconds)
{
    const char* text = std::getenv(variable);
    const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
    return static_cast<DWORD>(seconds > 0 ? seconds : fallbackSeconds) * 1000;
}

class CurrentTestTracker : public ::testing::EmptyTestEventListener {
public:
    explicit CurrentTestTracker(Watchdog& watchdog) : watchdog_(watchdog) {}

private:
    void OnTestStart(const ::testing::TestInfo& info) override
    {
        std::string name = std::string(info.test_suite_name()) + "." + info.name();
        CopyName(name.c_str());
        watchdog_.Arm(limitMs_, "the test did not end within its time limit");
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        watchdog_.Disarm();
        CopyName("(between tests)");
    }

    Watchdog& watchdog_;
    const DWORD limitMs_ = LimitMs("OV_TEST_LIMIT_S", 110);
};

// Writes straight to the standard error handle: the C runtime's locks may be
// held by the thread that crashed.
void WriteError(const char* text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(lstrlenA(text)), &written, nullptr);
}

[[noreturn]] void EndProcess(const char* what, unsigned long code)
{
    char line[1024];
    if (g_progress[0] != '\0')
        wsprintfA(line, "\nFATAL: %s (0x%08lX) in thread %lu during %s (%s)\n", what, code, GetCurrentThreadId(),
                  g_currentTest, g_progress);
    else
        wsprintfA(line, "\nFATAL: %s (0x%08lX) in thread %lu during %s\n", what, code, GetCurrentThreadId(),
                  g_currentTest);
    WriteError(line);
    TerminateProcess(GetCurrentProcess(), code);
    // Only if that was refused: the orderly end, which may run other code.
    ExitProcess(code);
}

// A stack overflow is met first thing, while some stack is left: Wine ends
// the thread silently, not the process, once the rest is used up, so the
// frame walk to the unhandled-exception filter would be too late.
LONG WINAPI OnStackOverflow(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW) return EXCEPTION_CONTINUE_SEARCH;
    static const char kLine[] = "\nFATAL: stack overflow (0xC00000FD) during ";
    DWORD written = 0;
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    WriteFile(err, kLine, sizeof kLine - 1, &written, nullptr);
    WriteFile(err, g_currentTest, static_cast<DWORD>(lstrlenA(g_currentTest)), &written, nullptr);
    WriteFile(err, "\n", 1, &written, nullptr);
    TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
    return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info)
{
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    // Where: module and offset, for addr2line on the test binary.
    char what[MAX_PATH + 160];
    char module[MAX_PATH] = "?";
    HMODULE base = nullptr;
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(record->ExceptionAddress), &base))
        GetModuleFileNameA(base, module, sizeof module);
    const auto offset = reinterpret_cast<ULONG_PTR>(record->ExceptionAddress) - reinterpret_cast<ULONG_PTR>(base);
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2)
        wsprintfA(what, "unhandled exception: %s of %p at %s+0x%p", record->ExceptionInformation[0] ? "write" : "read",
                  reinterpret_cast<void*>(record->ExceptionInformation[1]), module, reinterpret_cast<void*>(offset));
    else
        wsprintfA(what, "unhandled exception at %s+0x%p", module, reinterpret_cast<void*>(offset));
    EndProcess(what, record->ExceptionCode);
}

[[noreturn]] void OnTerminate()
{
    const char* what = "std::terminate (uncaught C++ exception)";
    char line[512];
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            wsprintfA(line, "uncaught C++ exception: %.400s", e.what());
            what = line;
        } catch (...) {
            what = "uncaught C++ exception of a non-standard type";
        }
    }
    EndProcess(what, 3);
}

}  // namespace

void ov_test::NoteTestProgress(const char* text)
{
    CopyText(g_progress, text);
}

int main(int argc, char** argv)
{
    // No system dialogs for faults, critical errors or missing files.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    _set_error_mode(_OUT_TO_STDERR);
    SetUnhandledExceptionFilter(OnUnhandledException);
    AddVectoredExceptionHandler(1, OnStackOverflow);
    std::set_terminate(OnTerminate);

    ::testing::InitGoogleTest(&argc, argv);
    Watchdog& watchdog = *new Watchdog;  // never destroyed: its thread runs to the end
    ::testing::UnitTest::GetInstance()->listeners().Append(new CurrentTestTracker(watchdog));
    const int result = RUN_ALL_TESTS();
    CopyName("the exit after the last test");
    watchdog.Arm(LimitMs("OV_TEST_EXIT_LIMIT_S", 20), "the process did not end (a thread or window keeps it)");
    return result;
}

#include "app/ProcessLauncher.h"
#include "base/TextConvert.h"
#include "tests/app/TestChildPath.h"
#include "base/Handles.h"

#include <gtest/gtest.h>

#include <string>

using app_test::ChildPath;

namespace {

// Runs the child through a launcher whose standard output is a pipe, and
// returns what the child wrote once the launcher (waiting in its destructor)
// is gone.
struct Captured {
    int result = 0;
    std::wstring commandLine;
    std::string output;
};

Captured RunCaptured(const std::wstring& application, const std::wstring& path,
                     const std::vector<std::wstring>& arguments)
{
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    base::UniqueHandle read, write;
    CreatePipe(read.put(), write.put(), &inheritable, 1 << 20);
    SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, 0);
    Captured captured;
    {
        CProcessLauncher launcher;
        launcher.SetStdHandles(nullptr, write.get());
        captured.result =
            application.empty() ? launcher.Run(path, arguments) : launcher.Run(application, path, arguments);
        captured.commandLine = launcher.CommandLine();
    }
    write.reset();  // the child's copy is then the only writer: reading ends with it
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(read.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) captured.output.append(buffer, n);
    return captured;
}

Captured RunCaptured(const std::wstring& path, const std::vector<std::wstring>& arguments)
{
    return RunCaptured(std::wstring(), path, arguments);
}

std::string Utf8(const std::wstring& text)
{
    return base::Utf8FromWide(text);
}

}  // namespace

TEST(ProcessLauncher, ArgumentsAreJoinedBySingleBlanks)
{
    Captured c = RunCaptured(ChildPath(), {L"cmdline", L"x", L"y"});
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.commandLine, ChildPath() + L" cmdline x y");
    EXPECT_EQ(c.output, Utf8(ChildPath() + L" cmdline x y"));
}

TEST(ProcessLauncher, NoArgumentsGivesJustThePath)
{
    EXPECT_EQ(CProcessLauncher::BuildCommandLine(L"C:\\a.exe", {}), L"C:\\a.exe");
    Captured c = RunCaptured(ChildPath(), {});
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.commandLine, ChildPath());
}

TEST(ProcessLauncher, ResultCodes)
{
    EXPECT_EQ(kLaunchFileNotFound, -23);
    EXPECT_EQ(kLaunchFailed, -22);
    CProcessLauncher launcher;
    EXPECT_EQ(launcher.Run(L"C:\\windows\\KrSetupLoading-missing.exe", {L"--pid", L"1"}), kLaunchFileNotFound);
    // A file that is found but is no program.
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    std::wstring notProgram = std::wstring(folder) + app_test::UniqueName(L"text") + L".exe";
    {
        const base::UniqueFileHandle file(
            CreateFileW(notProgram.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(file.get(), "just text", 9, &n, nullptr));
    }
    EXPECT_EQ(launcher.Run(notProgram, {}), kLaunchFailed);
    DeleteFileW(notProgram.c_str());
    EXPECT_EQ(launcher.Process(), nullptr);
}

// The line is sized from itself: lines far beyond 8,199 characters start, and
// only one of 32,768 characters or more (the trailing blank counted) is refused.
TEST(ProcessLauncher, LongCommandLines)
{
    const std::wstring path = ChildPath();
    const size_t fixed = path.size() + std::wstring(L" cmdline ").size();
    struct Case {
        size_t total;  // characters of the joined line
        int result;
    } cases[] = {{9000, 0}, {20000, 0}, {32766, 0}, {32767, kLaunchFailed}, {40000, kLaunchFailed}};
    for (const Case& c : cases) {
        std::wstring filler(c.total - fixed, L'q');
        Captured captured = RunCaptured(path, {L"cmdline", filler});
        EXPECT_EQ(captured.result, c.result) << "length " << c.total;
        if (c.result == 0) {
            EXPECT_EQ(captured.commandLine.size(), c.total);
            EXPECT_EQ(captured.output.size(), c.total);
        }
    }
}

TEST(ProcessLauncher, DestructorWaitsForTheProgram)
{
    base::UniqueHandle process;
    {
        CProcessLauncher launcher;
        ASSERT_EQ(launcher.Run(ChildPath(), {L"exit", L"4"}), 0);
        process = app_test::DuplicateProcess(launcher.Process());
    }
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 4u);
}

// The application-name form starts the file named by full path and hands it
// the command line exactly as built, with the bare program name first.
TEST(ProcessLauncher, ApplicationNameKeepsTheCommandLine)
{
    Captured c = RunCaptured(ChildPath(), L"KrSetupLoading.exe", {L"cmdline", L"--pid", L"7"});
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.commandLine, L"KrSetupLoading.exe cmdline --pid 7");
    EXPECT_EQ(c.output, "KrSetupLoading.exe cmdline --pid 7");

    CProcessLauncher launcher;
    EXPECT_EQ(launcher.Run(L"C:\\windows\\no-such-folder\\KrSetupLoading.exe", L"KrSetupLoading.exe", {}),
              kLaunchFileNotFound);
    EXPECT_EQ(launcher.Process(), nullptr);
}

// A program that does not end is let go after the bound: the destructor
// returns and the program runs on.
TEST(ProcessLauncher, DestructorLetsAProgramGoAfterItsBound)
{
    base::UniqueHandle process;
    ULONGLONG start = 0;
    {
        CProcessLauncher launcher;
        launcher.SetReleaseWait(300);
        ASSERT_EQ(launcher.Run(ChildPath(), {L"hang"}), 0);
        process = app_test::DuplicateProcess(launcher.Process());
        // The destructor's wait alone, not the start of the program, which
        // a busy machine may make take seconds.
        start = GetTickCount64();
    }
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_GE(elapsed, 250u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the program still runs";
    TerminateProcess(process.get(), 0);
    EXPECT_EQ(WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0);
}

// The start-up animation against our stand-in of KrSetupLoading.exe, copied
// into a scratch program folder per test, on a pipe and a job of its own.
#include "UI/startup/SetupLoading.h"
#include "tests/fakes/TestScratch.h"
#include "tests/fakes/ToolCopy.h"
#include "app/ToolLocator.h"
#include "base/Handles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// A bound of the animation's waits that only a hang reaches.
constexpr DWORD kHangOnlyMs = 60000;

SetupLoadingOptions UniqueNames()
{
    SetupLoadingOptions options;
    options.pipeName = L"\\\\.\\pipe\\" + ov_test::UniqueName(L"loading");
    options.jobName = ov_test::UniqueName(L"loadingjob");
    return options;
}

// The tool's folder as the program folder of the locator.
struct ProgramFolder {
    explicit ProgramFolder(const std::wstring& folder) : scoped({folder, L"", L"", L""}) {}
    tool_locator::ScopedToolFoldersForTesting scoped;
};

std::vector<std::string> LinesRead(const ov_test::ToolCopy& tool)
{
    std::vector<std::string> lines;
    for (const auto& entry : tool.Calls())
        if (entry.contains("line")) lines.push_back(entry["line"]);
    return lines;
}

std::string EndOf(const ov_test::ToolCopy& tool)
{
    for (const auto& entry : tool.Calls())
        if (entry.contains("end")) return entry["end"];
    return "";
}

DWORD ExitCodeWithin(HANDLE process, DWORD ms)
{
    if (WaitForSingleObject(process, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    return code;
}

}  // namespace

TEST(SetupLoadingLines, OneLineEach)
{
    EXPECT_EQ(CSetupLoading::StateLine("加载中..."), "state:\xE5\x8A\xA0\xE8\xBD\xBD\xE4\xB8\xAD...\n");
    const struct {
        int value;
        const char* line;
    } cases[] = {{-5, "progress:0\n"}, {0, "progress:0\n"}, {30, "progress:30\n"}, {100, "progress:100\n"}};
    for (const auto& c : cases) EXPECT_EQ(CSetupLoading::ProgressLine(c.value), c.line) << c.value;
}

// Started by full path with the bare name on its command line; greets; gets
// every line whole and in order, also when several arrive together; ends on
// "exit:" well within the bound.
TEST(SetupLoading, GreetsReadsLinesAndEndsOnExit)
{
    ov_test::ToolCopy tool(L"KrSetupLoading.exe");
    ProgramFolder folder(tool.Folder());
    SetupLoadingOptions options = UniqueNames();
    // Bounds that only a hang reaches, so that a start slowed by a busy
    // machine still greets, and an Exit that waited for its bound instead of
    // the animation's end shows as one (the bounds have tests of their own).
    options.helloBudgetMs = kHangOnlyMs;
    options.exitWaitMs = kHangOnlyMs;
    CSetupLoading loading(options);
    ASSERT_NE(loading.Pipe(), INVALID_HANDLE_VALUE);
    ASSERT_EQ(loading.Start(), 0);
    EXPECT_TRUE(loading.Greeted());
    const std::wstring expected = L"KrSetupLoading.exe --pipename " + options.pipeName + L" --pid " +
        std::to_wstring(GetCurrentProcessId()) + L" --resoure_dir loading_uires";
    EXPECT_EQ(loading.CommandLine(), expected);

    loading.SetState("加载中...");
    loading.SetProgress(-5);
    loading.SetProgress(30);
    loading.SetProgress(60);
    const ULONGLONG start = GetTickCount64();
    loading.Exit();
    EXPECT_LT(GetTickCount64() - start, kHangOnlyMs / 2) << "ended on exit:, not by the bound";
    ASSERT_TRUE(tool.WaitForEntry("end", "", 5000));
    EXPECT_EQ(LinesRead(tool),
              (std::vector<std::string>{"state:加载中...", "progress:0", "progress:30", "progress:60", "exit:"}));
    EXPECT_EQ(EndOf(tool), "exit_line");
    ASSERT_FALSE(tool.Calls().empty());
    EXPECT_EQ(tool.Calls()[0]["cmd"], ov_test::ToUtf8(expected)) << "the command line as the program built it";
}

// The hello wait: no hello ends in termination with 1 after the budget; a
// late hello within it ends the wait when it comes. The late hello's budget
// outlasts any slow start of the animation, so that its case shows the wait
// ending at the hello, far short of the budget, on a busy machine too.
TEST(SetupLoading, HelloWait)
{
    const struct {
        const char* mode;
        DWORD budgetMs;
        bool greeted;
        ULONGLONG minMs, maxMs;
    } cases[] = {
        {R"({"hello":"none"})", SetupLoadingOptions{}.helloBudgetMs, false, 4800, 9000},
        {R"({"hello_delay_ms":1500})", kHangOnlyMs, true, 1300, kHangOnlyMs / 2},
    };
    for (const auto& c : cases) {
        ov_test::ToolCopy tool(L"KrSetupLoading.exe");
        tool.SetMode(c.mode);
        ProgramFolder folder(tool.Folder());
        SetupLoadingOptions options = UniqueNames();
        options.helloBudgetMs = c.budgetMs;
        CSetupLoading loading(options);
        const ULONGLONG start = GetTickCount64();
        ASSERT_EQ(loading.Start(), 0) << c.mode;
        const ULONGLONG elapsed = GetTickCount64() - start;
        EXPECT_EQ(loading.Greeted(), c.greeted) << c.mode;
        EXPECT_GE(elapsed, c.minMs) << c.mode;
        EXPECT_LT(elapsed, c.maxMs) << c.mode;
        if (!c.greeted) {
            EXPECT_EQ(ExitCodeWithin(loading.Process(), 5000), 1u) << "terminated with 1";
        } else {
            EXPECT_EQ(WaitForSingleObject(loading.Process(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "still runs";
            loading.Exit();
        }
    }
}

TEST(SetupLoading, ExitWaitIsBounded)
{
    ov_test::ToolCopy tool(L"KrSetupLoading.exe");
    tool.SetMode(R"({"ignore_exit":true})");
    ProgramFolder folder(tool.Folder());
    SetupLoadingOptions options = UniqueNames();
    options.exitWaitMs = 1500;
    CSetupLoading loading(options);
    ASSERT_EQ(loading.Start(), 0);
    const ULONGLONG start = GetTickCount64();
    loading.Exit();
    const ULONGLONG elapsed = GetTickCount64() - start;
    EXPECT_GE(elapsed, 1400u);
    EXPECT_LT(elapsed, 5000u);
    EXPECT_EQ(WaitForSingleObject(loading.Process(), 5000), WAIT_OBJECT_0) << "ended after the bound";
    EXPECT_EQ(LinesRead(tool), std::vector<std::string>{"exit:"});
}

TEST(SetupLoading, MissingProgramIsReportedAndLinesAreLost)
{
    ov_test::ScratchDir empty(L"noanim");
    ProgramFolder folder(empty.Path());
    CSetupLoading loading(UniqueNames());
    EXPECT_EQ(loading.Start(), kLaunchFileNotFound);
    EXPECT_EQ(loading.Process(), nullptr);
    const ULONGLONG start = GetTickCount64();
    loading.SetState("x");
    loading.SetProgress(80);
    loading.Exit();
    EXPECT_LT(GetTickCount64() - start, 3000u);
}

// A process that started the animation and then dies takes the animation
// with it through the job, even one that does not watch --pid.
TEST(SetupLoading, AnimationEndsWithTheProgram)
{
    ov_test::ToolCopy tool(L"KrSetupLoading.exe");
    tool.SetMode(R"({"ignore_pid":true})");
    base::UniqueHandle child, childThread;
    ASSERT_TRUE(ov_test::StartBesideTest(L"ui_loading_child.exe",
                                         L"\"" + tool.Folder() + L"\" \\\\.\\pipe\\" + ov_test::UniqueName(L"loading") +
                                             L" " + ov_test::UniqueName(L"loadingjob"),
                                         child, childThread));
    childThread.reset();
    ASSERT_TRUE(tool.WaitForEntry("event", "hello", 15000));
    // The child reports the animation's process id once Start has returned.
    const std::wstring pidFile = tool.Folder() + L"\\child_started.txt";
    const ULONGLONG deadline = GetTickCount64() + 15000;
    while (!ov_test::FileExists(pidFile) && GetTickCount64() < deadline) Sleep(20);
    const DWORD animationPid = std::stoul(ov_test::ReadFileBytes(pidFile));
    const base::UniqueHandle animation(
        OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, animationPid));
    ASSERT_TRUE(animation);
    EXPECT_EQ(WaitForSingleObject(animation.get(), 300), static_cast<DWORD>(WAIT_TIMEOUT));
    TerminateProcess(child.get(), 9);
    WaitForSingleObject(child.get(), 10000);
    child.reset();
    const DWORD ended = WaitForSingleObject(animation.get(), 10000);
    if (ended != WAIT_OBJECT_0) TerminateProcess(animation.get(), 0);
    EXPECT_EQ(ended, WAIT_OBJECT_0) << "the job ended the animation";
}

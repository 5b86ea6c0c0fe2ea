#include "app/CommandInteractor.h"
#include "app/CommandLineQuote.h"
#include "tests/app/TestChildPath.h"
#include "base/Handles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace command_interaction;
using app_test::ChildPath;
using app_test::ChildPathAnsi;
using app_test::DuplicateProcess;
using app_test::UniqueName;

namespace {

std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out.push_back(static_cast<char>(c));
    return out;
}

// The child's command line for a mode: the quoted path, then the arguments.
std::string ChildLine(const std::string& arguments)
{
    return QuoteArgument(ChildPathAnsi()) + " " + arguments;
}

// The users' loop: everything the child writes, until the record is done.
std::string ReadAll(CommandInteractor& runner, ProcessRecord* record)
{
    std::string all;
    while (runner.WaitOutput(record, 30000)) all += runner.TakeOutput(record);
    return all;
}

std::string Pattern(size_t n)
{
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i) data[i] = static_cast<char>('a' + i % 26);
    return data;
}

struct Event {
    std::wstring name;
    base::UniqueHandle owner;
    HANDLE handle;
    explicit Event(const wchar_t* stem, BOOL manual = TRUE)
        : name(UniqueName(stem)), owner(CreateEventW(nullptr, manual, FALSE, name.c_str())), handle(owner.get())
    {
    }
    std::string Name() const { return Narrow(name); }
};

}  // namespace

TEST(CommandInteractor, OutputArrivesWhileTheChildRuns)
{
    Event next(L"steps", FALSE);
    CommandInteractor runner;
    ProcessRecord* record = runner.Run(ChildLine("steps " + next.Name() + " 3"));
    ASSERT_NE(record, nullptr);
    for (int step = 1; step <= 3; ++step) {
        ASSERT_TRUE(runner.WaitOutput(record, 30000)) << "step " << step;
        EXPECT_EQ(runner.TakeOutput(record), "step " + std::to_string(step) + "\n");
        if (step < 3) {
            // The child waits for us before its next line: it is still running.
            EXPECT_EQ(WaitForSingleObject(record->process.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
            SetEvent(next.handle);
        }
    }
    EXPECT_FALSE(runner.WaitOutput(record, 30000));
    EXPECT_TRUE(runner.WaitExit(record));
    EXPECT_EQ(record->exitCode, 0u);
}

// A tool that writes and exits at once must not lose its last lines, however
// much it wrote (the pipe holds 4,096 bytes, so most of it is still in the
// pipe when the child has ended).
TEST(CommandInteractor, OutputWrittenJustBeforeExitIsAllRead)
{
    for (size_t size : {size_t{10}, size_t{4096}, size_t{4097}, size_t{100000}}) {
        CommandInteractor runner;
        ProcessRecord* record = runner.Run(ChildLine("bytes " + std::to_string(size)));
        ASSERT_NE(record, nullptr);
        std::string all = ReadAll(runner, record);
        EXPECT_EQ(all.size(), size);
        EXPECT_EQ(all, Pattern(size)) << "size " << size;
        EXPECT_TRUE(runner.WaitExit(record));
        EXPECT_EQ(record->exitCode, 0u);
    }
}

// The documented pattern of waiting for the exit first and taking the output
// afterwards also gets everything.
TEST(CommandInteractor, WaitExitLeavesTheLastOutputInTheRecord)
{
    CommandInteractor runner;
    ProcessRecord* record = runner.Run(ChildLine("bytes 50000"));
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(runner.WaitExit(record));
    std::string all = runner.TakeOutput(record);
    EXPECT_EQ(all, Pattern(50000));
    EXPECT_FALSE(runner.WaitOutput(record, 0));
}

TEST(CommandInteractor, ExitCodesArePassedThrough)
{
    for (DWORD code : {0u, 1u, 3u, 255u, 1000u, 0xC0000005u}) {
        CommandInteractor runner;
        ProcessRecord* record = runner.Run(ChildLine("exit " + std::to_string(code)));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(ReadAll(runner, record), "");
        EXPECT_TRUE(runner.WaitExit(record));
        EXPECT_EQ(record->exitCode, code);
        // The process handle stays open for the caller.
        DWORD fromHandle = 0;
        EXPECT_TRUE(GetExitCodeProcess(record->process.get(), &fromHandle));
        EXPECT_EQ(fromHandle, code);
    }
}

TEST(CommandInteractor, SilentChildEndsTheWaitAndLeavesNoOutput)
{
    CommandInteractor runner;
    ProcessRecord* record = runner.Run(ChildLine("exit 0"));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(runner.WaitOutput(record, INFINITE));
    EXPECT_EQ(runner.TakeOutput(record), "");
    EXPECT_EQ(WaitForSingleObject(record->process.get(), 0), WAIT_OBJECT_0);
}

TEST(CommandInteractor, OutputIsCutAtTheFirstZeroByte)
{
    CommandInteractor runner;
    ProcessRecord* record = runner.Run(ChildLine("zero"));
    ASSERT_NE(record, nullptr);
    runner.WaitExit(record);
    EXPECT_EQ(runner.TakeOutput(record), "ab");
}

// A zero-byte write completes a read with no data; the child goes on and its
// later output and real exit code must still arrive.
TEST(CommandInteractor, ZeroByteWriteDoesNotEndTheChild)
{
    Event go(L"zerowrite");
    CommandInteractor runner;
    ProcessRecord* record = runner.Run(ChildLine("zerowrite " + go.Name()));
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(runner.WaitOutput(record, 300));
    SetEvent(go.handle);
    EXPECT_EQ(ReadAll(runner, record), "after\n");
    runner.WaitExit(record);
    EXPECT_EQ(record->exitCode, 5u);
}

TEST(CommandInteractor, ArgumentVectorIsJoinedAfterTwoBlanks)
{
    CommandInteractor runner;
    ProcessRecord* record = runner.Run(ChildPathAnsi(), std::vector<std::string>{"cmdline", "a", "b"});
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(ReadAll(runner, record), "  cmdline a b");
}

TEST(CommandInteractor, QuotedArgumentsReachTheChildIntact)
{
    const std::vector<std::string> arguments = {"plain", "with blank", "C:\\Program Files\\x\\", "say \"hi\"", ""};
    std::vector<std::string> line = {"argv"};
    for (const std::string& a : arguments) line.push_back(QuoteArgument(a));
    CommandInteractor runner;
    ProcessRecord* record = runner.Run(ChildPathAnsi(), line);
    ASSERT_NE(record, nullptr);
    std::string expected;
    for (const std::string& a : arguments) expected += "[" + a + "]\n";
    EXPECT_EQ(ReadAll(runner, record), expected);
}

TEST(CommandInteractor, ApplicationNameAndCommandLineForm)
{
    CommandInteractor runner;
    ProcessRecord* record = runner.Run(ChildPathAnsi(), "child print one");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(ReadAll(runner, record), "one\n");
}

TEST(CommandInteractor, MissingProgramGivesNoRecordAndTheReason)
{
    CommandInteractor runner;
    SetLastError(0);
    EXPECT_EQ(runner.Run("C:\\no\\such\\program.exe /x"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(runner.Launch(L"C:\\no\\such\\program.exe", L"x"), nullptr);
}

TEST(CommandInteractor, DestroyingTheRunnerEndsARunningChildWithCodeZero)
{
    base::UniqueHandle process;
    {
        CommandInteractor runner;
        ProcessRecord* record = runner.Run(ChildLine("hang"));
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(runner.WaitOutput(record, 30000));
        EXPECT_EQ(runner.TakeOutput(record), "hanging\n");
        process = DuplicateProcess(record->process.get());
    }
    ASSERT_EQ(WaitForSingleObject(process.get(), 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.get(), &code);
    EXPECT_EQ(code, 0u);
}

// A runner made with its task's cancel check ends the child it waits for
// once the check says true, whichever wait it is in and whether the child
// is silent or writes without pause: the wait returns, the child is gone
// with the cancel's code. The check first answers false a few times, so the
// cancel comes while the wait runs.
TEST(CommandInteractor, ACancelledTaskEndsTheChildItsWaitIsFor)
{
    // The child runs for two minutes unless it is ended: a wait that the
    // cancel ends returns long before that on any machine, one that the
    // cancel does not end comes to the loop's bound or the child's end.
    constexpr DWORD kCancelEndsWithinMs = 30000;
    enum class Wait { Exit, Output };
    const struct {
        const char* what;
        const char* mode;
        Wait wait;
    } cases[] = {
        {"a silent child, WaitExit", "hang", Wait::Exit},
        {"a silent child, the output loop", "hang", Wait::Output},
        {"a child that writes without pause, the output loop", "chatter", Wait::Output},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int asked = 0;
        CommandInteractor runner([&asked] { return ++asked > 3; });
        ProcessRecord* record = runner.Run(ChildLine(c.mode));
        ASSERT_NE(record, nullptr);
        const base::UniqueHandle process = DuplicateProcess(record->process.get());
        const DWORD start = GetTickCount();
        if (c.wait == Wait::Exit) {
            EXPECT_TRUE(runner.WaitExit(record));
        } else {
            // Bounded, so that a wait the cancel does not end fails the
            // time check below instead of holding the suite; the child
            // outlasts the bound, so only such a wait comes near it.
            constexpr DWORD kBoundMs = 2 * kCancelEndsWithinMs;
            for (DWORD elapsed;
                 (elapsed = GetTickCount() - start) < kBoundMs && runner.WaitOutput(record, kBoundMs - elapsed);)
                runner.TakeOutput(record);
            EXPECT_TRUE(runner.WaitExit(record));
        }
        EXPECT_LT(GetTickCount() - start, kCancelEndsWithinMs);
        EXPECT_GT(asked, 3);
        EXPECT_EQ(WaitForSingleObject(process.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0)) << "the child is gone";
        EXPECT_EQ(record->exitCode, kCancelledExitCode);
    }
}

// Once its task is cancelled the runner starts nothing more.
TEST(CommandInteractor, ARunnerOfACancelledTaskStartsNothing)
{
    CommandInteractor runner([] { return true; });
    SetLastError(0);
    EXPECT_EQ(runner.Run(ChildLine("print never")), nullptr);
    EXPECT_EQ(GetLastError(), kCancelledExitCode);
    EXPECT_EQ(runner.Launch(ChildPath(), L"child print never"), nullptr);
}

// Without a cancel, or before it comes, a child's own end and code stand.
TEST(CommandInteractor, ACancelCheckThatStaysFalseChangesNothing)
{
    Event next(L"steps", FALSE);
    CommandInteractor runner([] { return false; });
    ProcessRecord* record = runner.Run(ChildLine("steps " + next.Name() + " 2"));
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(runner.WaitOutput(record, 30000));
    EXPECT_EQ(runner.TakeOutput(record), "step 1\n");
    // Past several polls of the check, the child still waits for the event.
    EXPECT_FALSE(runner.WaitOutput(record, 350));
    SetEvent(next.handle);
    EXPECT_EQ(ReadAll(runner, record), "step 2\n");
    EXPECT_TRUE(runner.WaitExit(record));
    EXPECT_EQ(record->exitCode, 0u);
}

// A grandchild that inherited the output pipe keeps it open after the child
// has ended; the record must still finish with the child.
TEST(CommandInteractor, GrandchildHoldingThePipeDoesNotHoldTheRecord)
{
    Event release(L"grandchild");
    CommandInteractor runner;
    ProcessRecord* record = runner.Run(ChildLine("spawn 1 " + release.Name()));
    ASSERT_NE(record, nullptr);
    std::string output = ReadAll(runner, record);
    std::vector<base::UniqueHandle> grandchildren = app_test::OpenSpawned(output);
    ASSERT_EQ(grandchildren.size(), 1u) << output;
    EXPECT_TRUE(runner.WaitExit(record));
    EXPECT_EQ(record->exitCode, 0u);
    // The grandchild still runs and holds the pipe.
    EXPECT_EQ(WaitForSingleObject(grandchildren[0].get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    app_test::ReleaseSpawned(release.handle, grandchildren);
}

TEST(CommandInteractor, SeveralChildrenUnderOneRunner)
{
    CommandInteractor runner;
    ProcessRecord* a = runner.Run(ChildLine("print first"));
    ProcessRecord* b = runner.Run(ChildLine("bytes 9000"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ReadAll(runner, b), Pattern(9000));
    EXPECT_EQ(ReadAll(runner, a), "first\n");
}

TEST(CommandInteractorPipes, NamesCountUpPerProcess)
{
    EXPECT_EQ(MakePipeName(0x1a2b, 1), L"\\\\.\\Pipe\\RemoteExeAnon.00001a2b.00000001");

    // Find the serial the next pipe takes: a live one-instance pipe answers a
    // second client with "busy", a free name with "not found".
    auto exists = [](uint32_t serial) {
        const base::UniqueFileHandle h(CreateFileW(MakePipeName(GetCurrentProcessId(), serial).c_str(), GENERIC_WRITE,
                                                   0, nullptr, OPEN_EXISTING, 0, nullptr));
        return h || GetLastError() == ERROR_PIPE_BUSY;
    };
    base::UniqueHandle r1, w1, r2, w2;
    ASSERT_TRUE(CreateOverlappedPipe(r1.put(), w1.put(), nullptr, FILE_FLAG_OVERLAPPED, 0));
    ASSERT_TRUE(CreateOverlappedPipe(r2.put(), w2.put(), nullptr, 0, FILE_FLAG_OVERLAPPED));
    uint32_t first = 0;
    for (uint32_t serial = 1; serial < 1000 && !first; ++serial)
        if (exists(serial) && exists(serial + 1)) first = serial;
    EXPECT_NE(first, 0u);
    EXPECT_FALSE(exists(first + 2));
}

TEST(CommandInteractorPipes, OnlyTheOverlappedFlagIsAccepted)
{
    HANDLE r = nullptr, w = nullptr;
    for (auto [readFlags, writeFlags] : {std::pair<DWORD, DWORD>{FILE_FLAG_WRITE_THROUGH, 0},
                                         {0, FILE_FLAG_NO_BUFFERING},
                                         {FILE_FLAG_OVERLAPPED | 1, 0}}) {
        SetLastError(0);
        EXPECT_FALSE(CreateOverlappedPipe(&r, &w, nullptr, readFlags, writeFlags));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        EXPECT_EQ(r, nullptr);
    }
}

TEST(CommandInteractorPipes, BytesWrittenAreRead)
{
    base::UniqueHandle r, w;
    ASSERT_TRUE(CreateOverlappedPipe(r.put(), w.put(), nullptr, 0, 0));
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(w.get(), "xyz", 3, &n, nullptr));
    char buffer[8] = {};
    ASSERT_TRUE(ReadFile(r.get(), buffer, sizeof buffer, &n, nullptr));
    EXPECT_EQ(std::string(buffer, n), "xyz");
}

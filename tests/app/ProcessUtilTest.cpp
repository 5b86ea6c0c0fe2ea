/*
 * Checks starting a program as the console user, waiting for all the processes it started by way
 * of a job, listing the processes of a job, and reading the system's version and bitness. The
 * start is tested with FakeConsole, which replaces the system calls and records their arguments,
 * and also with the real calls. The processes are real runs of a child program whose first
 * argument picks its behaviour, such as exiting with a code or hanging. Named events decide when
 * children start and end, so that the order of steps does not rest on timing.
 */
#include "app/ProcessUtil.h"
#include "tests/app/TestChildPath.h"
#include "base/Handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using app_test::ChildPath;
using app_test::DuplicateProcess;
using app_test::UniqueName;

namespace {

// The program path is quoted so that blanks in it do not split it; the arguments are added as they
// are.
std::wstring ChildLine(const std::wstring& arguments)
{
    return L"\"" + ChildPath() + L"\" " + arguments;
}

// Waits (bounded) until the process has been put into some job.
bool InAJobSoon(HANDLE process)
{
    auto end = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < end) {
        BOOL inJob = FALSE;
        // A null job handle asks whether the process is in any job at all, so the test needs no
        // access to the job made inside the wait.
        if (IsProcessInJob(process, nullptr, &inJob) && inJob) return true;
        Sleep(5);
    }
    return false;
}

// What the fake system calls were asked.
struct FakeConsole {
    // The three switches choose which call fails. The functions read them when called, so a test
    // may set them at any time before the start.
    bool giveToken = true;
    bool giveEnvironment = true;
    bool startSucceeds = true;
    // After the start this is only a number to compare with, since the handle it names is closed
    // by then.
    HANDLE userToken = nullptr;
    std::vector<HANDLE> tokensUsed;
    std::vector<void*> environmentsUsed;
    std::vector<DWORD> flagsUsed;
    // An environment block ends with an extra zero after the last string, hence "A=" followed by
    // two zeros.
    wchar_t environmentBlock[4] = {L'A', L'=', 0, 0};

    // The functions hold a pointer to this object, so it must outlive the returned api.
    ConsoleUserApi Api()
    {
        ConsoleUserApi api;
        // A fixed session number keeps the tests independent of who is logged on to the machine.
        api.activeConsoleSessionId = [] { return DWORD{1}; };
        api.queryUserToken = [this](ULONG, HANDLE* token) {
            if (!giveToken) {
                SetLastError(ERROR_PRIVILEGE_NOT_HELD);
                return FALSE;
            }
            base::UniqueHandle own;
            // This process's own token is the source, and a primary duplicate is handed out
            // because starting a process needs a primary token. The source handle closes by itself
            // at the end of the function.
            OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, own.put());
            // The product closes the token it is given.
            DuplicateTokenEx(own.get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &userToken);
            *token = userToken;
            return TRUE;
        };
        api.createEnvironmentBlock = [this](void** environment, HANDLE, BOOL) {
            if (!giveEnvironment) return FALSE;
            *environment = environmentBlock;
            return TRUE;
        };
        // The block is a member array, so there is nothing to free.
        api.destroyEnvironmentBlock = [](void*) { return TRUE; };
        api.createProcessAsUser = [this](HANDLE token, wchar_t* line, DWORD flags, void* environment,
                                         STARTUPINFOW* startup, PROCESS_INFORMATION* info) {
            // The arguments are recorded before the outcome is chosen, so failed attempts are
            // counted as well.
            tokensUsed.push_back(token);
            environmentsUsed.push_back(environment);
            flagsUsed.push_back(flags);
            if (!startSucceeds) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;
            }
            // The child starts under the current user with the inherited environment. The token,
            // flags and block are only recorded, which lets the test run without the rights a
            // start as another user needs.
            return CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, startup, info);
        };
        return api;
    }
};

}  // namespace

TEST(CreateProcessAsConsoleUser, RunsWithTheConsoleUsersOwnTokenAndEnvironment)
{
    FakeConsole console;
    const base::UniqueHandle process(CreateProcessAsConsoleUser(ChildLine(L"exit 0"), console.Api()));
    ASSERT_TRUE(process);
    // This stops the test if nothing was recorded, since the checks below read the first element.
    ASSERT_EQ(console.tokensUsed.size(), 1u);
    EXPECT_EQ(console.tokensUsed[0], console.userToken);  // not a linked token
    EXPECT_EQ(console.environmentsUsed[0], static_cast<void*>(console.environmentBlock));
    EXPECT_EQ(console.flagsUsed[0], static_cast<DWORD>(CREATE_UNICODE_ENVIRONMENT | NORMAL_PRIORITY_CLASS));
    DWORD flags = 0;
    // The query fails on a closed handle, which shows that the token was not leaked.
    EXPECT_FALSE(GetHandleInformation(console.userToken, &flags)) << "the user token is closed afterwards";
    EXPECT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
}

TEST(CreateProcessAsConsoleUser, FallsBackToThisProgramsUserWithoutTokenOrEnvironment)
{
    // The first round has no token; the second has one but no environment. In both the start must
    // use neither, so a token without its environment is not used alone.
    for (bool token : {false, true}) {
        FakeConsole console;
        console.giveToken = token;
        console.giveEnvironment = false;
        const base::UniqueHandle process(CreateProcessAsConsoleUser(ChildLine(L"exit 0"), console.Api()));
        ASSERT_TRUE(process);
        ASSERT_EQ(console.tokensUsed.size(), 1u);
        EXPECT_EQ(console.tokensUsed[0], nullptr);
        EXPECT_EQ(console.environmentsUsed[0], nullptr);
        EXPECT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
    }
}

TEST(CreateProcessAsConsoleUser, FailureWithTheUserTokenIsNotRetried)
{
    FakeConsole console;
    console.startSucceeds = false;
    // Clearing the code first makes sure that the error read below comes from this call.
    SetLastError(0);
    EXPECT_EQ(CreateProcessAsConsoleUser(ChildLine(L"exit 0"), console.Api()), nullptr);
    // The start error must still be there after the token has been cleaned up.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    // One recorded attempt means that there was no second try without the token, unlike the
    // fallback for a missing token.
    EXPECT_EQ(console.tokensUsed.size(), 1u);
}

TEST(CreateProcessAsConsoleUser, SystemCallsStartAProgramAndRefuseAMissingOne)
{
    EXPECT_EQ(CreateProcessAsConsoleUser(L"C:\\windows\\no-such-tool-here.exe"), nullptr);
    const base::UniqueHandle process(CreateProcessAsConsoleUser(ChildLine(L"exit 6")));
    ASSERT_TRUE(process);
    ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    // The unusual exit code shows that the child really ran and received its arguments.
    EXPECT_EQ(code, 6u);
}

TEST(WaitProcessTreeInJob, NullHandleGivesFalse)
{
    EXPECT_FALSE(WaitProcessTreeInJob(nullptr, [] { return true; }));
}

// The tool starts processes and exits; the wait lasts until they have ended
// too, also when there are more of them than the first id list holds.
TEST(WaitProcessTreeInJob, WaitsForEveryProcessTheToolStarted)
{
    for (int count : {1, 20}) {
        SCOPED_TRACE(count);
        std::wstring goName = UniqueName(L"go");
        std::wstring releaseName = UniqueName(L"release");
        // The tool waits on the first event before starting children, and the children wait on the
        // second before ending. Both are manual-reset, so one signal frees all 20 children and not
        // just one.
        const base::UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, goName.c_str()));
        const base::UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
        HANDLE process = CreateProcessAsConsoleUser(
            ChildLine(L"spawn " + std::to_wstring(count) + L" " + releaseName + L" " + goName));
        ASSERT_NE(process, nullptr);
        // The original handle is given to the wait, so the test watches the tool through a
        // duplicate of its own.
        const base::UniqueHandle tool = DuplicateProcess(process);
        std::atomic<int> questions{0};
        // The wait blocks until the whole tree has ended, so it runs on another thread while the
        // test drives the events.
        auto wait = std::async(std::launch::async, [&] {
            return WaitProcessTreeInJob(process, [&] {
                ++questions;
                return true;
            });
        });
        // Children join the job of their parent when they are created. Any started before the tool
        // was in the job would stay outside it and not be waited for.
        ASSERT_TRUE(InAJobSoon(tool.get()));
        SetEvent(go.get());  // only now does the tool start its children, inside the job
        ASSERT_EQ(WaitForSingleObject(tool.get(), 30000), WAIT_OBJECT_0);
        // The tool has ended but its children are still held, so a finished wait here would mean
        // that only the tool was watched.
        EXPECT_EQ(wait.wait_for(400ms), std::future_status::timeout) << "the wait ended with the children running";

        SetEvent(release.get());
        ASSERT_EQ(wait.wait_for(60s), std::future_status::ready);
        EXPECT_TRUE(wait.get());
    }
}

TEST(WaitProcessTreeInJob, GivingUpEndsTheTool)
{
    HANDLE process = CreateProcessAsConsoleUser(ChildLine(L"hang"));
    ASSERT_NE(process, nullptr);
    const base::UniqueHandle tool = DuplicateProcess(process);
    std::atomic<int> questions{0};
    EXPECT_FALSE(WaitProcessTreeInJob(process, [&] {
        ++questions;
        return false;
    }));
    // The first answer of false must end the wait at once, without a second question.
    EXPECT_EQ(questions.load(), 1);
    EXPECT_EQ(WaitForSingleObject(tool.get(), 30000), WAIT_OBJECT_0) << "closing the job ends the tool";
}

TEST(GetJobProcessIds, ListsAllProcessesOfABigJob)
{
    std::wstring releaseName = UniqueName(L"release");
    const base::UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, releaseName.c_str()));
    const base::UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    std::vector<DWORD> started;
    std::vector<base::UniqueHandle> processes;
    // Whatever happens below, the children must end: a child left waiting
    // keeps the test's output pipe open and ctest waiting for it.
    struct ReleaseChildren {
        HANDLE release;
        // The vector is held by reference, so children added later are covered. The object is
        // declared after the event and the vector, so its destructor runs while both still exist,
        // also when an assertion leaves the test early.
        std::vector<base::UniqueHandle>& processes;
        ~ReleaseChildren() { app_test::ReleaseSpawned(release, processes); }
    } releaseChildren{release.get(), processes};
    for (int i = 0; i < 20; ++i) {
        // CreateProcessW may write into the command line, so it needs a changeable string of its
        // own.
        std::wstring line = ChildLine(L"wait " + releaseName);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(
            CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si, &pi))
            << "child " << i << ", error " << GetLastError();
        const base::UniqueHandle thread(pi.hThread);
        // The handle is stored before anything else is done with the child, so the cleanup object
        // can already reach it.
        processes.emplace_back(pi.hProcess);
        AssignProcessToJobObject(job.get(), pi.hProcess);
        // The child was created suspended and runs only now, after it was put into the job.
        ResumeThread(thread.get());
        started.push_back(pi.dwProcessId);
    }
    std::vector<uint32_t> ids;
    int count = GetJobProcessIds(job.get(), ids);
    // A lower bound is enough, because the test needs its own 20 children in the list and not a
    // job free of others. Each of their ids is looked up below.
    EXPECT_GE(count, 20);
    // The list must be cut to the ids really returned, with no unused room left at its end.
    EXPECT_EQ(ids.size(), static_cast<size_t>(count));
    for (DWORD id : started) EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;

    SetEvent(release.get());
    for (const base::UniqueHandle& h : processes) EXPECT_EQ(WaitForSingleObject(h.get(), 30000), WAIT_OBJECT_0);
}

TEST(OsProbes, VersionAndBitness)
{
    EXPECT_EQ(GetOsMajorVersion(), 10);  // the test prefix is Windows 10
    EXPECT_EQ(GetOsBitness(), 64);
    // The mapping takes the architecture as a parameter, so values other than that of the running
    // machine can be tested. An unknown architecture counts as 32 bits.
    struct {
        WORD architecture;
        int bits;
    } cases[] = {{PROCESSOR_ARCHITECTURE_AMD64, 64}, {PROCESSOR_ARCHITECTURE_IA64, 64},
                 {PROCESSOR_ARCHITECTURE_INTEL, 32}, {PROCESSOR_ARCHITECTURE_ARM64, 32},
                 {PROCESSOR_ARCHITECTURE_ARM, 32},   {PROCESSOR_ARCHITECTURE_UNKNOWN, 32}};
    for (auto c : cases) EXPECT_EQ(BitnessOfArchitecture(c.architecture), c.bits) << c.architecture;
}

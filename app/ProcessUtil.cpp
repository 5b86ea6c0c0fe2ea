/*
 * Launches a command line as the console user and watches a process tree through a job object. The
 * launch tries the console user's token and environment first and falls back to the program's own
 * user when either cannot be had; a launch that fails with both in hand is reported, not retried.
 * The handle it returns is what WaitProcessTreeInJob consumes: the process goes into a
 * kill-on-close job, whose id list GetJobProcessIds reads on every poll. The session, token,
 * environment and launch calls go through the ConsoleUserApi passed in, while the job calls are
 * made directly.
 */
#include "app/ProcessUtil.h"

#include "app/Log.h"
#include "app/RegistryEx.h"
#include "app/ScopeGuard.h"
#include "app/WindowsVersion.h"
#include "app/Wow64RedirectionOff.h"
#include "base/Handles.h"
#include "base/SubsystemLog.h"

#include <userenv.h>
#include <wtsapi32.h>

#include <cstddef>
#include <memory>

namespace {

constexpr DWORD kPollMs = 100;
constexpr int kPollsPerQuestion = 10;
// In a 64-bit build the list's two counters take 8 bytes and each id another 8, so 17 ids give 8 +
// 17 * 8 = 144.
constexpr DWORD kIdsAtFirst = 17;  // the 144-byte list
constexpr int kListGrowTries = 4;

// Reads the error before logging, which may overwrite it, and puts it back so that the caller
// finds the launch's own code in GetLastError.
HANDLE StartFailed(const char* how)
{
    DWORD error = GetLastError();
    OV_LOG_WARN("CreateProcessAsUserW {} failed: error {}", how, error);
    OV_LOG_WIN32_CODE(app, warn, "CreateProcessAsUserW", how, error);
    SetLastError(error);
    return nullptr;
}

}  // namespace

const ConsoleUserApi& SystemConsoleUserApi()
{
    static const ConsoleUserApi api{
        [] { return WTSGetActiveConsoleSessionId(); },
        [](ULONG session, HANDLE* token) { return WTSQueryUserToken(session, token); },
        [](void** environment, HANDLE token, BOOL inherit) {
            return CreateEnvironmentBlock(environment, token, inherit);
        },
        [](void* environment) { return DestroyEnvironmentBlock(environment); },
        [](HANDLE token, wchar_t* commandLine, DWORD flags, void* environment, STARTUPINFOW* startup,
           PROCESS_INFORMATION* info) {
            return CreateProcessAsUserW(token, nullptr, commandLine, nullptr, nullptr, FALSE, flags, environment,
                                        nullptr, startup, info);
        },
    };
    return api;
}

HANDLE CreateProcessAsConsoleUser(const std::wstring& commandLine)
{
    return CreateProcessAsConsoleUser(commandLine, SystemConsoleUserApi());
}

HANDLE CreateProcessAsConsoleUser(const std::wstring& commandLine, const ConsoleUserApi& api)
{
    CWow64RedirectionOff redirectionOff;
    // CreateEnvironmentBlock yields a Unicode block, which CreateProcessAsUserW would misread
    // without CREATE_UNICODE_ENVIRONMENT.
    const DWORD flags = CREATE_UNICODE_ENVIRONMENT | NORMAL_PRIORITY_CLASS;
    DWORD session = api.activeConsoleSessionId();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring line = commandLine;  // the call may write into it

    // The console user's own token: the tool is to run as that user sits
    // there, not with the user's elevated linked token.
    base::UniqueHandle userToken;
    if (api.queryUserToken(session, userToken.put()) && userToken) {
        void* environment = nullptr;
        if (api.createEnvironmentBlock(&environment, userToken.get(), FALSE) && environment) {
            // On a failed launch this runs after StartFailed has set the last error, so that code
            // is saved and restored around the cleanup call.
            CScopeGuard destroyEnvironment([&] {
                DWORD error = GetLastError();
                api.destroyEnvironmentBlock(environment);
                SetLastError(error);
            });
            if (!api.createProcessAsUser(userToken.get(), line.data(), flags, environment, &startup, &info))
                return StartFailed("as the console user");
            base::UniqueHandle thread(info.hThread);
            return info.hProcess;
        }
    }
    // No console user to be had: this program's own user and environment.
    if (!api.createProcessAsUser(nullptr, line.data(), flags, nullptr, &startup, &info))
        return StartFailed("as this program's user");
    base::UniqueHandle thread(info.hThread);
    return info.hProcess;
}

int GetJobProcessIds(HANDLE job, std::vector<uint32_t>& ids)
{
    // The list grows to the number of processes the job reports, so that a
    // busy tree is never taken for an empty one.
    DWORD room = kIdsAtFirst;
    for (int attempt = 0; attempt < kListGrowTries; ++attempt) {
        const size_t bytes = offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList) + room * sizeof(ULONG_PTR);
        // Rounding up to whole ULONG_PTR units keeps the list aligned: 144 bytes become 18 units
        // of 8. The trailing () zeroes them, so the counters read 0 if the query writes nothing.
        std::unique_ptr<ULONG_PTR[]> storage(new ULONG_PTR[(bytes + sizeof(ULONG_PTR) - 1) / sizeof(ULONG_PTR)]());
        auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(storage.get());
        BOOL ok = QueryInformationJobObject(job, JobObjectBasicProcessIdList, list, static_cast<DWORD>(bytes), nullptr);
        // A query can succeed and still list fewer ids than are assigned, so both outcomes are
        // checked.
        bool tooSmall =
            ok ? list->NumberOfAssignedProcesses > list->NumberOfProcessIdsInList : GetLastError() == ERROR_MORE_DATA;
        if (tooSmall) {
            DWORD assigned = list->NumberOfAssignedProcesses;
            // The 16 extra entries leave room for processes that start before the next query: 40
            // assigned with room for 17 asks for 56. A count not above the room doubles it
            // instead, 17 * 2 + 16 = 50.
            room = (assigned > room ? assigned : room * 2) + 16;
            continue;
        }
        if (!ok) return 0;
        for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i)
            ids.push_back(static_cast<uint32_t>(list->ProcessIdList[i]));
        return static_cast<int>(list->NumberOfAssignedProcesses);
    }
    return 0;
}

bool WaitProcessTreeInJob(HANDLE process, const std::function<bool()>& keepWaiting)
{
    if (!process) return false;
    // Declared before the job, so on return the job closes first and this handle last; the raw
    // handle stays usable for the assignment below.
    const base::UniqueHandle owned(process);  // the caller hands the handle over
    // Closing the job on the way out ends whatever is still in it.
    base::UniqueHandle job(CreateJobObjectW(nullptr, nullptr));
    if (!job) {
        OV_LOG_LAST_ERROR(app, warn, "CreateJobObjectW", "process tree");
        return false;
    }

    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    OV_WIN32_BOOL(app, warn, "process tree",
                  SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits));
    OV_WIN32_BOOL(app, warn, "process tree", AssignProcessToJobObject(job.get(), process));

    for (;;) {
        for (int poll = 0; poll < kPollsPerQuestion; ++poll) {
            std::vector<uint32_t> ids;
            if (GetJobProcessIds(job.get(), ids) == 0) return true;
            Sleep(kPollMs);
        }
        // An empty keepWaiting counts as a no, so the wait then gives up after one round of ten
        // 100 ms polls.
        if (!keepWaiting || !keepWaiting()) return false;
    }
}

int GetOsMajorVersion()
{
    return LoadOsVersionInfo() ? static_cast<int>(OsVersionInfo().dwMajorVersion) : 0;
}

int BitnessOfArchitecture(WORD processorArchitecture)
{
    return processorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 || processorArchitecture == PROCESSOR_ARCHITECTURE_IA64
        ? 64
        : 32;
}

int GetOsBitness()
{
    // The native architecture is asked for, so a 32-bit build on 64-bit AMD64 Windows still gets
    // 64.
    return BitnessOfArchitecture(NativeProcessorArchitecture());
}

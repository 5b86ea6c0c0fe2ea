#include "UI/startup/SetupLoading.h"

#include "app/PathUtil.h"
#include "app/ToolLocator.h"
#include "base/SubsystemLog.h"

#include <cstring>
#include <vector>

namespace {

constexpr wchar_t kAnimationName[] = L"KrSetupLoading.exe";
constexpr DWORD kPipeBufferBytes = 10240;
// A line the animation does not read within this time is given up: the
// UI thread must not hang on a full pipe.
constexpr DWORD kWriteWaitMs = 1000;

}  // namespace

CSetupLoading* CSetupLoading::Instance()
{
    static CSetupLoading instance;
    return &instance;
}

CSetupLoading::CSetupLoading(SetupLoadingOptions options) : options_(std::move(options))
{
    pipe_.reset(
        ::CreateNamedPipeW(options_.pipeName.c_str(),
                           PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | WRITE_DAC | FILE_FLAG_OVERLAPPED,
                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                           kPipeBufferBytes, kPipeBufferBytes, 0, nullptr));
    if (!pipe_) OV_LOG_LAST_ERROR(ui, warn, "CreateNamedPipeW", options_.pipeName);
    launcher_.SetReleaseWait(options_.exitWaitMs);
}

CSetupLoading::~CSetupLoading()
{
    job_.reset();
    if (HANDLE process = launcher_.Process()) ::TerminateProcess(process, 1);
    pipe_.reset();
    // The launcher waits for the process (bounded) and closes its handles.
}

int CSetupLoading::Start()
{
    // Only the program's own folder: a copy found elsewhere could be planted.
    const std::optional<std::wstring> path = tool_locator::LocateTool(kAnimationName, tool_locator::kProgramFolder);
    if (!path) return kLaunchFileNotFound;
    const std::vector<std::wstring> arguments = {L"--pipename",    options_.pipeName,
                                                 L"--pid",         std::to_wstring(::GetCurrentProcessId()),
                                                 L"--resoure_dir", L"loading_uires"};
    // By full path from the program's folder; the command line keeps the
    // bare name the animation expects.
    const int result = launcher_.Run(*path, kAnimationName, arguments);
    if (result != 0 || launcher_.Process() == nullptr) return result;

    // The budget is kept by the clock, not by the sleeps: each look costs
    // time of its own, which at a short poll would stretch the bound.
    const ULONGLONG deadline = ::GetTickCount64() + options_.helloBudgetMs;
    for (;;) {
        if (::WaitForSingleObject(launcher_.Process(), 0) == WAIT_OBJECT_0) {
            DWORD code = 0;
            ::GetExitCodeProcess(launcher_.Process(), &code);
            break;
        }
        if (PollHello()) {
            greeted_ = true;
            break;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) {
            ::TerminateProcess(launcher_.Process(), 1);
            break;
        }
        ::Sleep(static_cast<DWORD>(deadline - now < options_.pollMs ? deadline - now : options_.pollMs));
    }

    job_.reset(::CreateJobObjectW(nullptr, options_.jobName.c_str()));
    if (job_) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        OV_WIN32_BOOL(ui, warn, options_.jobName,
                      ::SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits));
        OV_WIN32_BOOL(ui, warn, options_.jobName, ::AssignProcessToJobObject(job_.get(), launcher_.Process()));
    } else {
        OV_LOG_LAST_ERROR(ui, warn, "CreateJobObjectW", options_.jobName);
    }
    return 0;
}

bool CSetupLoading::PollHello()
{
    if (!pipe_) return false;
    char peek[1024];
    DWORD read = 0, available = 0;
    if (!::PeekNamedPipe(pipe_.get(), peek, sizeof peek, &read, &available, nullptr)) return false;
    if (available != 5 || read != 5 || std::memcmp(peek, "hello", 5) != 0) return false;
    // Only the process this program started may end the wait.
    ULONG client = 0;
    if (!::GetNamedPipeClientProcessId(pipe_.get(), &client) || client != ::GetProcessId(launcher_.Process()))
        return false;
    const base::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD got = 0;
    // The five bytes are there already (peeked): the read ends at once.
    if (!::ReadFile(pipe_.get(), peek, 5, &got, &overlapped) && ::GetLastError() == ERROR_IO_PENDING)
        ::GetOverlappedResult(pipe_.get(), &overlapped, &got, TRUE);
    return true;
}

std::string CSetupLoading::StateLine(const std::string& utf8Text)
{
    return "state:" + utf8Text + "\n";
}

std::string CSetupLoading::ProgressLine(int value)
{
    return "progress:" + std::to_string(value < 0 ? 0 : value) + "\n";
}

void CSetupLoading::SetState(const std::string& utf8Text)
{
    WriteLine(StateLine(utf8Text));
}

void CSetupLoading::SetProgress(int value)
{
    WriteLine(ProgressLine(value));
}

void CSetupLoading::WriteLine(const std::string& line)
{
    if (!pipe_) return;
    const base::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    OVERLAPPED overlapped{};
    overlapped.hEvent = event.get();
    DWORD written = 0;
    if (!::WriteFile(pipe_.get(), line.data(), static_cast<DWORD>(line.size()), &written, &overlapped) &&
        ::GetLastError() == ERROR_IO_PENDING) {
        if (::WaitForSingleObject(overlapped.hEvent, kWriteWaitMs) != WAIT_OBJECT_0) {
            ::CancelIoEx(pipe_.get(), &overlapped);
        }
        ::GetOverlappedResult(pipe_.get(), &overlapped, &written, TRUE);
    }
}

void CSetupLoading::Exit()
{
    WriteLine("exit:\n");
    base::LogText(base::Subsystem::ui, spdlog::level::info, OV_SOURCE_LOC, L"等待启动动画退出\n",
                  base::LogTarget::fileAndDebugger);
    if (HANDLE process = launcher_.Process()) {
        // Bounded: an animation that ignores "exit:" must not hold the UI
        // thread; it is terminated below in any case.
        ::WaitForSingleObject(process, options_.exitWaitMs);
        DWORD code = 0;
        ::GetExitCodeProcess(process, &code);
    }
    base::LogText(base::Subsystem::ui, spdlog::level::info, OV_SOURCE_LOC, L"动画退出成功\n",
                  base::LogTarget::fileAndDebugger);
    job_.reset();
    if (HANDLE process = launcher_.Process()) ::TerminateProcess(process, 1);
}

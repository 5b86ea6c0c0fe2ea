#include "app/ProcessLauncher.h"

#include "app/FileUtil.h"
#include "base/SubsystemLog.h"

namespace {

// CreateProcessW takes at most 32,767 characters with the terminating zero.
constexpr size_t kMaxCommandLine = 32768;

}  // namespace

CProcessLauncher::~CProcessLauncher()
{
    Release();
}

void CProcessLauncher::SetStdHandles(HANDLE input, HANDLE output)
{
    stdInput_ = input;
    stdOutput_ = output;
}

std::wstring CProcessLauncher::BuildCommandLine(const std::wstring& path, const std::vector<std::wstring>& arguments)
{
    std::wstring line = path;
    for (const std::wstring& argument : arguments) {
        line += L' ';
        line += argument;
    }
    return line;
}

int CProcessLauncher::Run(const std::wstring& path, const std::vector<std::wstring>& arguments)
{
    return Run(std::wstring(), path, arguments);
}

int CProcessLauncher::Run(const std::wstring& applicationPath, const std::wstring& path,
                          const std::vector<std::wstring>& arguments)
{
    // The buffer is sized from the line itself; the limit counts the
    // trailing blank that a joined line with a separator after every part has.
    std::wstring line = BuildCommandLine(path, arguments);
    if (line.size() + 1 >= kMaxCommandLine) return kLaunchFailed;
    commandLine_ = line;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    startup.hStdInput = stdInput_;
    startup.hStdOutput = stdOutput_;
    startup.hStdError = stdOutput_;
    PROCESS_INFORMATION info{};
    // A program deeper than MAX_PATH starts by its short path.
    const std::wstring startable = ToFittingPath(applicationPath);
    const wchar_t* application = applicationPath.empty() ? nullptr : startable.c_str();
    if (!OV_WIN32_BOOL(
            app, warn, applicationPath.empty() ? path : applicationPath,
            CreateProcessW(application, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info))) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? kLaunchFileNotFound : kLaunchFailed;
    }

    // A second Run replaces the first program; that one is let go unwaited.
    process_.reset(info.hProcess);
    thread_.reset(info.hThread);
    return 0;
}

void CProcessLauncher::Release()
{
    if (process_) {
        // A program that does not end within the bound is let go: the
        // caller (start-up, shut-down) must never hang on it.
        WaitForSingleObject(process_.get(), releaseWaitMs_);
        process_.reset();
    }
    thread_.reset();
}

#include "app/NetshRunner.h"

#include "app/CommandInteractor.h"
#include "app/ToolLocator.h"

std::wstring DefaultNetshPath()
{
    if (std::optional<std::wstring> found = tool_locator::LocateTool(L"netsh.exe", tool_locator::kSystem32))
        return *found;
    const std::wstring system = tool_locator::CurrentToolFolders().system32;
    return system.empty() ? std::wstring() : system + L"\\netsh.exe";
}

NetshRunResult RunNetsh(command_interaction::CommandInteractor& runner, const std::wstring& arguments,
                        const NetshOptions& options)
{
    NetshRunResult result;
    const std::wstring exe = options.exePath.empty() ? DefaultNetshPath() : options.exePath;
    if (exe.empty()) {
        // Without an application name the runner would search the path.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return result;
    }
    command_interaction::ProcessRecord* record = runner.Launch(exe, L"netsh " + arguments);
    if (!record) return result;  // the runner left the reason as the last error
    result.started = true;

    if (WaitForSingleObject(record->process.get(), options.timeoutMs) != WAIT_OBJECT_0) {
        // EXIT POINT (hung): ended here; the runner would end it with exit
        // code 0, which would read as success.
        TerminateProcess(record->process.get(), ERROR_TIMEOUT);
        WaitForSingleObject(record->process.get(), 5000);
        result.timedOut = true;
        result.exitCode = ERROR_TIMEOUT;
        SetLastError(ERROR_TIMEOUT);
        return result;
    }
    DWORD code = 0;
    if (!GetExitCodeProcess(record->process.get(), &code)) code = GetLastError() ? GetLastError() : ERROR_GEN_FAILURE;
    result.exitCode = code;
    SetLastError(code);
    return result;
}

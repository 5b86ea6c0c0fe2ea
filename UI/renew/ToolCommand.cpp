/*
 * Finds a tool, starts it and waits for its end, with one result telling how far this got. The
 * outcome begins as NotFound, so the return after a failed lookup sets nothing, and the exit code
 * is read only after WaitExit.
 */
#include "UI/renew/ToolCommand.h"

#include "app/CommandInteractor.h"
#include "app/Log.h"
#include "app/StringUtil.h"
#include "app/ToolLocator.h"
#include "app/Wow64RedirectionOff.h"

ToolCommandResult RunToolCommand(command_interaction::CommandInteractor& runner, const std::wstring& exeName,
                                 unsigned folders, const std::string& commandLine)
{
    ToolCommandResult result;
    // Made before the lookup and held until the return, so that a 32-bit program finds and starts
    // the tool in the real System32, not in SysWOW64.
    CWow64RedirectionOff redirection;
    const std::optional<std::wstring> tool = tool_locator::LocateTool(exeName, folders);
    if (!tool) {
        OV_LOG_ERROR(L"找不到{}", exeName);
        return result;
    }
    command_interaction::ProcessRecord* record = runner.Launch(*tool, AnsiToWide(commandLine));
    if (!record) {
        result.outcome = ToolCommandResult::Outcome::NotStarted;
        // Read before the log call, which may change the last error.
        result.startError = GetLastError();
        // A cancelled task's runner starts nothing and has said so.
        if (result.startError != command_interaction::kCancelledExitCode)
            OV_LOG_ERROR(L"启动{}失败：{} 错误码：{}", *tool, AnsiToWide(commandLine), result.startError);
        return result;
    }
    runner.WaitExit(record);
    result.outcome = ToolCommandResult::Outcome::Ended;
    result.exitCode = record->exitCode;
    return result;
}

#include "UI/renew/SevenZip.h"

#include "app/FileUtil.h"
#include "app/PathUtil.h"
#include "app/ToolLocator.h"

namespace seven_zip {

bool IsBesideProgram(const std::wstring& programFolder)
{
    return !programFolder.empty() && PathExistsNoRedirect(JoinPath(programFolder, L"7z.exe"));
}

std::optional<std::string> AddFolderCommand(const std::string& archive, const std::string& folder)
{
    std::string line = "7z.exe a \"" + archive + "\" -o\\ \"" + folder + "\"";
    if (!FitsCommandBuffer(line, kCommandBufferBytes)) return std::nullopt;
    return line;
}

ToolCommandResult Run(command_interaction::CommandInteractor& runner, const std::string& commandLine)
{
    return RunToolCommand(runner, L"7z.exe",
                          tool_locator::kProgramFolder | tool_locator::kSystem32 | tool_locator::kWindowsFolder,
                          commandLine);
}

}  // namespace seven_zip

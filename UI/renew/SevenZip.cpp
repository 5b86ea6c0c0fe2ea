/*
 * Builds 7z.exe command lines, runs them and turns the output of an extraction into percentages.
 * The narrow-string builders only return text, made for Run, which waits through RunToolCommand
 * and reads no output. RunSevenZipExtract takes its own path: it quotes the paths, launches the
 * tool itself and hands each output chunk to ParseSevenZipProgress. The builders refuse a line
 * that is too long; the extraction line has no such limit.
 */
#include "UI/renew/SevenZip.h"

#include "app/FileUtil.h"
#include "app/PathUtil.h"
#include "app/CommandInteractor.h"
#include "app/Log.h"
#include "app/ToolLocator.h"
#include "app/Wow64RedirectionOff.h"

namespace seven_zip {

namespace {

constexpr unsigned kSevenZipFolders =
    tool_locator::kProgramFolder | tool_locator::kSystem32 | tool_locator::kWindowsFolder;
constexpr char kAllDone[] = "Everything is Ok";

// One byte of the buffer belongs to the terminating zero, so a line of 647 bytes still passes and
// one of 648 gives no command.
std::optional<std::string> Fitting(std::string line)
{
    if (!FitsCommandBuffer(line, kCommandBufferBytes)) return std::nullopt;
    return line;
}

}  // namespace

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
    return RunToolCommand(runner, L"7z.exe", kSevenZipFolders, commandLine);
}

std::optional<std::string> ExtractStartupScriptCommand(const std::string& wim, const std::string& folder)
{
    // -aoa overwrites an existing pecmd.ini without asking; a question could leave Run waiting,
    // since it sends no answer.
    return Fitting("7z.exe x \"" + wim + "\" -o\"" + folder + "\" \"Windows\\System32\\pecmd.ini\" -aoa");
}

std::optional<std::string> AddFolderContentsCommand(const std::string& wim, const std::string& folder)
{
    return Fitting("7z.exe a \"" + wim + "\" -o\\ \"" + folder + "\\*\"");
}

bool ParseSevenZipProgress(const std::string& chunk, const ProgressCallback& callback)
{
    if (chunk.size() >= 16 && chunk.find(kAllDone) != std::string::npos) return callback ? callback(100) : true;
    const size_t p = chunk.find('%');
    // Keeps the unsigned p - 3 from wrapping: in "45%" the sign is at place 2, so nothing is
    // reported.
    if (p == std::string::npos || p < 3) return true;
    // In "x 62%" p is 4 and place 1 is blank, so reading starts at 2 and gives 62; in "x100%"
    // place 1 holds the '1', so it starts there and gives 100.
    size_t at = chunk[p - 3] == ' ' ? p - 2 : p - 3;
    // White space as the C library counts it, in any mix, before the
    // number; the number ends at its first non-digit, which need not be
    // the '%' ("y3\t4%" reads 3).
    while (at < chunk.size() && (chunk[at] == ' ' || (chunk[at] >= '\t' && chunk[at] <= '\r'))) ++at;
    int value = 0;
    size_t digits = 0;
    // The '%' ends the number at the latest: three digits at most.
    for (; at < chunk.size() && chunk[at] >= '0' && chunk[at] <= '9'; ++at, ++digits)
        value = value * 10 + (chunk[at] - '0');
    // The digit count tells a missing number from a real zero: "  0%" reports 0, while "ab7%"
    // stops at the 'a' and reports nothing.
    if (digits == 0 || value > 100) return true;
    return callback ? callback(value) : true;
}

std::wstring QuoteEscaped(const std::wstring& path)
{
    std::wstring quoted = L"\"";
    for (wchar_t c : path) {
        if (c == L'\\' || c == L'"') quoted += L'\\';
        quoted += c;
    }
    return quoted + L"\"";
}

DWORD RunSevenZipExtract(const std::wstring& archive, const std::wstring& folder, const std::wstring& extra,
                         const ProgressCallback& callback, const std::function<bool()>& cancelled)
{
    // extra is joined on without a separator, so a non-empty one must begin with its own space.
    const std::wstring commandLine =
        L"7z.exe x " + QuoteEscaped(archive) + L" -o" + QuoteEscaped(folder) + L" -bsp1 -y" + extra;
    CWow64RedirectionOff redirection;
    const std::optional<std::wstring> tool = tool_locator::LocateTool(L"7z.exe", kSevenZipFolders);
    if (!tool) {
        OV_LOG_ERROR(L"找不到7z.exe：{}", commandLine);
        return ERROR_FILE_NOT_FOUND;
    }
    command_interaction::CommandInteractor runner(cancelled);
    command_interaction::ProcessRecord* record = runner.Launch(*tool, commandLine);
    if (!record) {
        const DWORD error = GetLastError();
        if (error != command_interaction::kCancelledExitCode)
            OV_LOG_ERROR(L"启动{}失败：{} 错误码：{}", *tool, commandLine, error);
        // Zero would read as a successful extraction, so a failed start never returns it.
        return error ? error : ERROR_FILE_NOT_FOUND;
    }
    // Reading stops at "Everything is Ok" or when the callback says so; the
    // exit code still comes from the process's own end.
    bool listening = true;
    while (listening && runner.WaitOutput(record, INFINITE)) {
        const std::string chunk = runner.TakeOutput(record);
        listening = ParseSevenZipProgress(chunk, callback);
        // Leaves the loop even when the callback, told 100, wants to go on. The text counts only
        // when it lies whole in one chunk, as nothing is carried over between chunks; split in
        // two, it is missed and reading goes on until WaitOutput returns false.
        if (chunk.size() > 15 && chunk.find(kAllDone) != std::string::npos) break;
    }
    runner.WaitExit(record);
    return record->exitCode;
}

DWORD RunSevenZipExtractAll(const std::wstring& archive, const std::wstring& folder, const ProgressCallback& callback,
                            const std::function<bool()>& cancelled)
{
    return RunSevenZipExtract(archive, folder, L"", callback, cancelled);
}

}  // namespace seven_zip

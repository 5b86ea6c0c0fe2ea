/*
 * Runs dism.exe to mount or unmount a WIM image and reports its progress while it works. Both
 * operations locate the tool, build a command line and share one loop, which reads the output in
 * chunks, extracts a percentage from each and passes it to the callback. The loop runs on the
 * caller's thread and ends only when the process has ended, whose exit code becomes the result. A
 * separate helper tests whether a UTF-8 path exists.
 */
#include "disk/boot/DismImage.h"

#include <windows.h>
#include <shlwapi.h>

#include <cctype>
#include <climits>
#include <stdexcept>

#include "app/CommandInteractor.h"
#include "app/StringUtil.h"
#include "app/ToolLocator.h"
#include "app/Wow64RedirectionOff.h"

namespace dism {

namespace {

// System32 first; SysWOW64 for a 32-bit system's layout.
std::string LocateDism()
{
    const std::optional<std::wstring> path =
        tool_locator::LocateTool(L"dism.exe", tool_locator::kSystem32 | tool_locator::kSysWow64);
    if (!path) throw std::runtime_error(WideToAnsi(std::wstring(L"找不到Dism.exe")));
    return WideToAnsi(*path);
}

// The unmount flag only changes which percentages reach the callback; starting, waiting and the
// exit code are the same for both operations.
int RunDism(const std::string& toolPath, const std::string& commandLine, bool unmount, const ProgressCallback& progress,
            const std::function<bool()>& cancelled)
{
    command_interaction::CommandInteractor runner(cancelled);
    command_interaction::ProcessRecord* record = runner.Run(toolPath, commandLine);
    if (!record) {
        // Nothing to wait for: the start's own error, never 0.
        const DWORD error = GetLastError();
        return static_cast<int>(error ? error : ERROR_GEN_FAILURE);
    }
    // The unmount saves the image first and unmounts second; only the second
    // phase counts, and its start shows as the first phase's 100.
    bool reporting = !unmount;
    for (;;) {
        // Polls without waiting, ahead of each wait for output. This is the loop's only way out,
        // and it supplies the final 100 even when the last chunk was never parsed.
        if (WaitForSingleObject(record->process.get(), 0) == WAIT_OBJECT_0) {
            // A dism ended for the task's cancel did not get there.
            if (progress && !(cancelled && cancelled())) progress(100);
            break;
        }
        if (!runner.WaitOutput(record, INFINITE)) continue;  // everything read: the process has ended
        const std::optional<int> percent = ReadDismPercent(runner.TakeOutput(record));
        if (!percent) continue;
        // With the output 50, 100, 20, 100 the callback gets 20 and then the 100 sent when the
        // process ends. The first 50 is held back, and neither printed 100 is passed on from here.
        if (unmount && *percent == 100) {
            reporting = true;
            continue;
        }
        if (reporting && progress) progress(*percent);
    }
    runner.WaitExit(record);
    const DWORD code = record->exitCode;
    SetLastError(code);
    return static_cast<int>(code);
}

}  // namespace

std::string MountCommandLine(const std::string& toolPath, const std::string& wimPath, const std::string& mountDir)
{
    return toolPath + " /mount-image /imagefile:\"" + wimPath + "\" /index:1 /mountdir:\"" + mountDir + "\"";
}

std::string UnmountCommandLine(const std::string& toolPath, const std::string& mountDir)
{
    // The commit makes dism write the changes into the WIM file before it unmounts, which is why
    // this run shows two rounds of percentages.
    return toolPath + " /unmount-image /mountdir:\"" + mountDir + "\" /commit";
}

int DismMountImage(const std::string& wimPath, const std::string& mountDir, const ProgressCallback& progress,
                   const std::function<bool()>& cancelled)
{
    CWow64RedirectionOff redirection;
    const std::string tool = LocateDism();
    return RunDism(tool, MountCommandLine(tool, wimPath, mountDir), false, progress, cancelled);
}

int DismUnmountImage(const std::string& mountDir, const ProgressCallback& progress,
                     const std::function<bool()>& cancelled)
{
    // Must outlive the run, since the lookup and the start of the tool both depend on it.
    CWow64RedirectionOff redirection;
    const std::string tool = LocateDism();
    return RunDism(tool, UnmountCommandLine(tool, mountDir), true, progress, cancelled);
}

std::optional<int> ReadDismPercent(const std::string& chunk)
{
    const size_t percent = chunk.find('%');
    // "100.0%" has exactly five characters in front of the sign and gives 100, while "5.0%" has
    // three and gives none.
    if (percent == std::string::npos || percent < 5) return std::nullopt;
    std::string digits = chunk.substr(percent - 5, 5);
    // For "==45.0%" the five characters are "=45.0"; without the "=" the number starts at once,
    // and reading stops at the point, giving 45.
    if (digits[0] == '=') digits.erase(0, 1);
    size_t i = 0;
    while (i < digits.size() && std::isspace(static_cast<unsigned char>(digits[i]))) ++i;
    bool negative = false;
    if (i < digits.size() && (digits[i] == '+' || digits[i] == '-')) negative = digits[i++] == '-';
    long long value = 0;
    const size_t first = i;
    while (i < digits.size() && digits[i] >= '0' && digits[i] <= '9') {
        value = value * 10 + (digits[i++] - '0');
        if (value > INT_MAX) return std::nullopt;
    }
    // A stretch of bar or blanks without digits is no percentage, which keeps it from being
    // reported as 0.
    if (i == first) return std::nullopt;
    return static_cast<int>(negative ? -value : value);
}

bool PathFileExistsUtf8(const std::string& utf8Path)
{
    std::wstring wide;
    // A failed conversion answers false without asking the file system. The query itself accepts
    // folders as well as files.
    if (!utf8Path.empty() && !Utf8ToWide(utf8Path, wide)) return false;
    return PathFileExistsW(wide.c_str()) != FALSE;
}

}  // namespace dism

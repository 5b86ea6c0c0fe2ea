// One run of an outside tool (bcdedit, dism's kin, 7z) with the command line
// as the workflows write it, waited for to its end, its exit code counted.
//
// The tool is found by the locator (app/ToolLocator.h) in the folders the
// caller names, never in the current folder or on the search path, and is
// started by that full path as the application name; the command line keeps
// the tool's bare name in front, as the tool expects to see it.
#pragma once

#include <windows.h>

#include <string>

namespace command_interaction {
class CommandInteractor;
}

struct ToolCommandResult {
    enum class Outcome { NotFound, NotStarted, Ended };
    Outcome outcome = Outcome::NotFound;
    DWORD exitCode = 0;    // once Ended
    DWORD startError = 0;  // the start's error when NotStarted
    bool Succeeded() const { return outcome == Outcome::Ended && exitCode == 0; }
};

// Runs `commandLine` (ANSI code page) with the located `exeName` (folders: a
// tool_locator::ToolFolder combination), with the WOW64 file-system
// redirection off, and waits without limit for it to end; a runner made with
// its task's cancel check ends the tool once the task is cancelled (exit code
// command_interaction::kCancelledExitCode).
ToolCommandResult RunToolCommand(command_interaction::CommandInteractor& runner, const std::wstring& exeName,
                                 unsigned folders, const std::string& commandLine);

// Whether a command line fits a buffer of `bufferBytes` bytes with its
// terminating zero. The workflows refuse a longer one rather than cut it: a
// cut path or switch would make the tool act on something else.
inline bool FitsCommandBuffer(const std::string& commandLine, size_t bufferBytes)
{
    return commandLine.size() < bufferBytes;
}

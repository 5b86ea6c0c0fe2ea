// 7-Zip as the workflows use it on WinPE images: "7z.exe" beside the program
// chooses it over DISM, and its command lines are the fixed formats of the
// workflows, refused when longer than their 648-byte buffer.
//
// A real 7-Zip build must be placed beside the program for this way; without
// it the images go through DISM.
#pragma once

#include "UI/renew/ToolCommand.h"

#include <optional>
#include <string>

namespace seven_zip {

inline constexpr size_t kCommandBufferBytes = 648;

// Whether <program folder>\7z.exe exists (WOW64 redirection off).
bool IsBesideProgram(const std::wstring& programFolder);

// "7z.exe a \"<archive>\" -o\ \"<folder>\"": adds the folder under its own
// name to the archive. Paths in the ANSI code page; none when the line does
// not fit the buffer.
std::optional<std::string> AddFolderCommand(const std::string& archive, const std::string& folder);

// Runs a 7-Zip command line with the 7z.exe the locator finds (program
// folder, System32, Windows folder) and waits for its end.
ToolCommandResult Run(command_interaction::CommandInteractor& runner, const std::string& commandLine);

}  // namespace seven_zip

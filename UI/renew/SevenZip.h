// 7-Zip as the workflows use it on WinPE images: "7z.exe" beside the program
// chooses it over DISM, and its command lines are the fixed formats of the
// workflows, refused when longer than their 648-byte buffer.
//
// A real 7-Zip build must be placed beside the program for this way; without
// it the images go through DISM.
#pragma once

#include "UI/renew/ToolCommand.h"

#include <windows.h>

#include <functional>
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

// The boot drive's two commands on the WinPE image:
// "7z.exe x \"<wim>\" -o\"<folder>\" \"Windows\System32\pecmd.ini\" -aoa"
// takes the start-up script out into the folder (with its folders), and
// "7z.exe a \"<wim>\" -o\\ \"<folder>\\*\"" adds the folder's children at the
// image's root. ANSI code page; none when the line does not fit the buffer.
std::optional<std::string> ExtractStartupScriptCommand(const std::string& wim, const std::string& folder);
std::optional<std::string> AddFolderContentsCommand(const std::string& wim, const std::string& folder);

// A percent of 7-Zip's progress output ("-bsp1"): told the percent, returns
// false to stop listening (7-Zip itself runs on to its end).
using ProgressCallback = std::function<bool(int percent)>;

// Reads one chunk of 7-Zip's output as it arrived from the pipe. A chunk of
// at least 16 bytes holding "Everything is Ok" reports 100; otherwise only
// the chunk's first '%' is read: the number that starts two places before
// it when a blank stands three places before it, else three places before
// it, after any white space, up to its first non-digit: " 45%" is 45,
// "  7%" is 7, "100%" is 100, "y3\t4%" is 3. A '%' at one of the first three
// places, no digits there or a number above 100 reports nothing. Returns the
// callback's answer, true when nothing was reported or there is no callback.
bool ParseSevenZipProgress(const std::string& chunk, const ProgressCallback& callback);

// A path inside double quotes with a backslash before every backslash and
// every double quote in it, as the unpack command line quotes its paths.
std::wstring QuoteEscaped(const std::wstring& path);

// "7z.exe x <archive> -o<folder> -bsp1 -y<extra>" with both paths quoted by
// QuoteEscaped, started with the 7z.exe the locator finds (program folder,
// System32, Windows folder); the output is read chunk by chunk into the
// callback until it says stop, the process ends or a chunk holds
// "Everything is Ok". Waits for the end and returns 7-Zip's exit code, the
// start's error when it could not be started, or ERROR_FILE_NOT_FOUND when
// no 7z.exe is found. Once `cancelled` (may be empty) says true, 7-Zip is
// ended and its code is command_interaction::kCancelledExitCode.
DWORD RunSevenZipExtract(const std::wstring& archive, const std::wstring& folder, const std::wstring& extra,
                         const ProgressCallback& callback, const std::function<bool()>& cancelled = {});
DWORD RunSevenZipExtractAll(const std::wstring& archive, const std::wstring& folder, const ProgressCallback& callback,
                            const std::function<bool()>& cancelled = {});

}  // namespace seven_zip

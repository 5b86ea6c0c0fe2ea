// Mounting image 1 of a WIM file into a folder and unmounting it with the
// changes committed, through the system's dism.exe, with its progress bar
// read as a whole-number percentage.
//
// dism.exe is taken from System32, else SysWOW64, through the tool locator
// (app/ToolLocator.h), with the WOW64 file-system redirection off; never from
// the current folder or the search path.
//
// Both calls block the calling thread until dism.exe has ended and return
// its exit code unchanged (callers treat non-zero as a failed mount or
// commit); the callback, called on that thread, has seen 100 by then. They
// throw std::runtime_error("找不到Dism.exe", ANSI code page) before starting
// anything when dism.exe is in neither folder. A dism.exe that cannot be
// started gives a non-zero code at once (the start's error), with no 100.
//
// The wait has no time limit, but it ends with the task: once `cancelled`
// says true, dism.exe is ended and the call returns its code
// (command_interaction::kCancelledExitCode), with no 100.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace dism {

// Called with each percentage; may be empty.
using ProgressCallback = std::function<void(int)>;

// Paths in the ANSI code page. `cancelled` may be empty (never cancelled).
int DismMountImage(const std::string& wimPath, const std::string& mountDir, const ProgressCallback& progress,
                   const std::function<bool()>& cancelled = {});
int DismUnmountImage(const std::string& mountDir, const ProgressCallback& progress,
                     const std::function<bool()>& cancelled = {});

// The command lines (tool path first, unquoted, as dism expects it).
std::string MountCommandLine(const std::string& toolPath, const std::string& wimPath, const std::string& mountDir);
std::string UnmountCommandLine(const std::string& toolPath, const std::string& mountDir);

// The percentage one chunk of dism's output shows: the five characters in
// front of its first "%" (a leading "=" of the bar dropped) read as a
// decimal integer; none when the chunk has no "%", fewer than five
// characters precede it, or they hold no number.
std::optional<int> ReadDismPercent(const std::string& chunk);

// PathFileExistsW of a UTF-8 path; false for text that is not UTF-8.
bool PathFileExistsUtf8(const std::string& utf8Path);

}  // namespace dism

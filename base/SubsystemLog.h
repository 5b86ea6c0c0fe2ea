#pragma once
// The program's one logging front: one logger per subsystem (named after
// it), all writing into the program's one log file, the debugger output
// for the lines that go there, and the one form in which a failing Windows
// call is reported. The file's line pattern puts the text right after
// "[file:line] ", so a line carries no subsystem tag: what it reads is
// what the code logged.
//
// Lines of text (OV_LOG_* in app/Log.h formats into these):
//
//     base::LogText(base::Subsystem::ui, spdlog::level::info, OV_SOURCE_LOC, text);
//     base::LogFormat(base::Subsystem::net, spdlog::level::warn, OV_SOURCE_LOC, L"{} of {}", done, total);
//
//
// A failing call is logged where it fails, with the call's text, the source
// line, the argument that matters (a path, key, drive or URL; never a
// secret), the code and the system's text:
//
//     if (!OV_WIN32_BOOL(app, warn, path, WriteFile(file.get(), data, size, &done, nullptr))) ...
//     const LSTATUS status = OV_WIN32_STATUS(app, warn, keyName, RegSetValueExW(key.get(), ...));
//     base::UniqueFileHandle file(CreateFileW(path.c_str(), ...));
//     if (!file) OV_LOG_LAST_ERROR(app, err, "CreateFileW", path);
//
// gives a line such as
//
//     [..][warning][ProductSettings.cpp:88] RegSetValueExW(...) failed on 'Software\X\Name': [0x00000005] Access is denied.
//
// Each statement keeps the thread's last error. Exceptions stop at C
// boundaries (window procedures, thread entries, library callbacks) with
//
//     catch (...) { OV_LOG_CAUGHT(kit, "window procedure"); }
//
// Until the program log is set up (SetProgramLogSinks) every line is dropped.

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <spdlog/spdlog.h>

#include <windows.h>

#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace base {

enum class Subsystem { app, disk, net, ui, kit, bll };

const char* SubsystemName(Subsystem subsystem) noexcept;

// The program log's sinks (the file); an empty list detaches every logger.
// Called by the program log's set-up and tear-down.
void SetProgramLogSinks(std::vector<spdlog::sink_ptr> sinks);

// The subsystem's logger on the program log's sinks, or null while there is
// no program log. The logger bears the subsystem's name (a sink whose
// pattern has "%n" shows it); the text goes out unchanged.
std::shared_ptr<spdlog::logger> SubsystemLogger(Subsystem subsystem);

// Where a line goes. The file gets the text without its trailing line
// break; the debugger output (OutputDebugStringW) gets the text exactly as
// given.
enum class LogTarget { file, debugger, fileAndDebugger };

// A line of the subsystem's own text, UTF-8 or UTF-16.
void LogText(Subsystem subsystem, spdlog::level::level_enum level, spdlog::source_loc where, std::string_view text,
             LogTarget target = LogTarget::file) noexcept;
void LogText(Subsystem subsystem, spdlog::level::level_enum level, spdlog::source_loc where, std::wstring_view text,
             LogTarget target = LogTarget::file) noexcept;

// A line made from an fmt format ("{}" placeholders, checked when the
// program is built): a narrow (UTF-8) format takes narrow arguments, a
// wide one wide arguments. Nothing is formatted while there is no log.
template <typename... Args>
void LogFormat(Subsystem subsystem, spdlog::level::level_enum level, spdlog::source_loc where,
               fmt::format_string<Args...> format, Args&&... args) noexcept
{
    if (!SubsystemLogger(subsystem)) return;
    try {
        LogText(subsystem, level, where, std::string_view(fmt::format(format, std::forward<Args>(args)...)));
    } catch (...) {
        // A log line must never take its caller down.
    }
}
template <typename... Args>
void LogFormat(Subsystem subsystem, spdlog::level::level_enum level, spdlog::source_loc where,
               fmt::wformat_string<Args...> format, Args&&... args) noexcept
{
    if (!SubsystemLogger(subsystem)) return;
    try {
        LogText(subsystem, level, where, std::wstring_view(fmt::format(format, std::forward<Args>(args)...)));
    } catch (...) {
    }
}

struct CallSite {
    Subsystem subsystem;
    spdlog::level::level_enum level;
    const char* call;  // the call's source text
    spdlog::source_loc where;
};

void LogFailedCall(const CallSite& site, std::string_view argument, DWORD code) noexcept;
void LogFailedCall(const CallSite& site, std::wstring_view argument, DWORD code) noexcept;

// The caller's place, for helpers that log on their caller's behalf (they
// take a std::source_location defaulted to std::source_location::current()).
inline spdlog::source_loc ToSourceLoc(const std::source_location& where) noexcept
{
    return spdlog::source_loc{where.file_name(), static_cast<int>(where.line()), where.function_name()};
}

// An address as the log may show it: scheme, host, port and path, without
// the user part, the query and the fragment (they may carry a secret).
std::wstring UrlForLog(std::wstring_view url);
std::string UrlForLog(std::string_view url);

// ShellExecuteW's answer as a number; one of 32 or below (0 or an SE_ERR_*
// value, numbers that only partly match the system's error codes) is logged
// with the file and the answer's name.
INT_PTR CheckShellExecuteAnswer(const CallSite& site, std::wstring_view file, INT_PTR answer) noexcept;

// For use inside a catch block: logs what was thrown and where it stopped.
void LogCaughtException(Subsystem subsystem, const char* boundary, spdlog::source_loc where) noexcept;

template <typename Argument>
DWORD CheckWin32Status(DWORD status, const CallSite& site, const Argument& argument) noexcept
{
    if (status != ERROR_SUCCESS) {
        LogFailedCall(site, argument, status);
        SetLastError(status);
    }
    return status;
}

}  // namespace base

#define OV_SOURCE_LOC                                                                                                  \
    ::spdlog::source_loc                                                                                               \
    {                                                                                                                  \
        __FILE__, __LINE__, static_cast<const char*>(__func__)                                                         \
    }
#define OV_CALL_SITE(subsystem, lvl, call)                                                                             \
    ::base::CallSite                                                                                                   \
    {                                                                                                                  \
        ::base::Subsystem::subsystem, ::spdlog::level::lvl, call, OV_SOURCE_LOC                                        \
    }

// Logs the thread's last error for a call that has failed.
#define OV_LOG_LAST_ERROR(subsystem, lvl, call, argument)                                                              \
    ::base::LogFailedCall(OV_CALL_SITE(subsystem, lvl, call), argument, ::GetLastError())
// Logs a code that a failed call returned or that was saved.
#define OV_LOG_WIN32_CODE(subsystem, lvl, call, argument, code)                                                        \
    ::base::LogFailedCall(OV_CALL_SITE(subsystem, lvl, call), argument, static_cast<DWORD>(code))
// Evaluates a call that reports failure as FALSE; yields true on success.
// The last error is read right after the call, before the argument.
#define OV_WIN32_BOOL(subsystem, lvl, argument, ...)                                                                   \
    ([&](const ::base::CallSite& site_) -> bool {                                                                      \
        const bool ok_ = static_cast<bool>(__VA_ARGS__);                                                               \
        if (!ok_) {                                                                                                    \
            const DWORD code_ = ::GetLastError();                                                                      \
            ::base::LogFailedCall(site_, argument, code_);                                                             \
        }                                                                                                              \
        return ok_;                                                                                                    \
    }(OV_CALL_SITE(subsystem, lvl, #__VA_ARGS__)))
// Evaluates a call that returns a Win32 code (LSTATUS, DWORD); yields it.
#define OV_WIN32_STATUS(subsystem, lvl, argument, ...)                                                                 \
    ::base::CheckWin32Status(static_cast<DWORD>(__VA_ARGS__), OV_CALL_SITE(subsystem, lvl, #__VA_ARGS__), argument)
// Evaluates ShellExecuteW; yields its answer as a number (above 32: the
// shell handed the file on).
#define OV_SHELL_EXECUTE(subsystem, lvl, file, ...)                                                                    \
    ::base::CheckShellExecuteAnswer(OV_CALL_SITE(subsystem, lvl, #__VA_ARGS__), file,                                  \
                                    reinterpret_cast<INT_PTR>(__VA_ARGS__))
#define OV_LOG_CAUGHT(subsystem, boundary)                                                                             \
    ::base::LogCaughtException(::base::Subsystem::subsystem, boundary, OV_SOURCE_LOC)

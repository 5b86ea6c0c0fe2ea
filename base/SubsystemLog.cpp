/*
 * Holds one logger per subsystem behind a mutex and turns texts, failed calls and caught
 * exceptions into log lines. The sinks must be set first; until then the lookup yields null and
 * file lines are dropped, while debugger output still works. The writers fetch their logger anew
 * for each line, so a change of sinks takes effect at the next one. They swallow exceptions and
 * put the thread's last error back, so a log statement can stand between a failed call and the
 * code that reads its error.
 */
#include "base/SubsystemLog.h"

#include "base/TextConvert.h"
#include "base/Win32Error.h"

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <string>

namespace base {

namespace {

// Kept in the enum's order and complete: the enum value itself is the index into the logger array,
// and this list gives that array its size.
constexpr std::array<Subsystem, 6> kSubsystems = {Subsystem::app, Subsystem::disk, Subsystem::net,
                                                  Subsystem::ui,  Subsystem::kit,  Subsystem::bll};

struct Loggers {
    std::mutex lock;
    std::array<std::shared_ptr<spdlog::logger>, kSubsystems.size()> bySubsystem;
};

Loggers& State()
{
    static Loggers* state = new Loggers;  // outlives every static destructor that may still log
    return *state;
}

size_t IndexOf(Subsystem subsystem)
{
    // A value outside the list shares slot 0, the app logger, instead of reading past the array.
    return static_cast<size_t>(subsystem) < kSubsystems.size() ? static_cast<size_t>(subsystem) : 0;
}

}  // namespace

const char* SubsystemName(Subsystem subsystem) noexcept
{
    switch (subsystem) {
    case Subsystem::app:
        return "app";
    case Subsystem::disk:
        return "disk";
    case Subsystem::net:
        return "net";
    case Subsystem::ui:
        return "ui";
    case Subsystem::kit:
        return "kit";
    case Subsystem::bll:
        return "bll";
    }
    return "app";
}

// Replaces all loggers under the lock. One that a caller still holds lives on with its old sinks
// until that caller lets go.
void SetProgramLogSinks(std::vector<spdlog::sink_ptr> sinks)
{
    Loggers& state = State();
    std::lock_guard guard(state.lock);
    for (Subsystem subsystem : kSubsystems) {
        auto& logger = state.bySubsystem[IndexOf(subsystem)];
        if (sinks.empty()) {
            logger.reset();
            continue;
        }
        // Not registered with spdlog: the program log drops spdlog's
        // registry when it goes, and these follow it through this call.
        logger = std::make_shared<spdlog::logger>(SubsystemName(subsystem), sinks.begin(), sinks.end());
        // The logger itself filters nothing and flushes after each line, so lines already written
        // do not wait in a buffer if the process dies.
        logger->set_level(spdlog::level::trace);
        logger->flush_on(spdlog::level::trace);
    }
}

// Returns a shared owner, so the lock is held only for the copy and not during the write, and a
// concurrent change of sinks cannot destroy the logger in use.
std::shared_ptr<spdlog::logger> SubsystemLogger(Subsystem subsystem)
{
    Loggers& state = State();
    std::lock_guard guard(state.lock);
    return state.bySubsystem[IndexOf(subsystem)];
}

namespace {

template <typename Char> std::basic_string_view<Char> WithoutLineEnd(std::basic_string_view<Char> text)
{
    while (!text.empty() && (text.back() == Char('\n') || text.back() == Char('\r'))) text.remove_suffix(1);
    return text;
}

bool ToFile(LogTarget target)
{
    return target == LogTarget::file || target == LogTarget::fileAndDebugger;
}

bool ToDebugger(LogTarget target)
{
    return target == LogTarget::debugger || target == LogTarget::fileAndDebugger;
}

void WriteFileLine(Subsystem subsystem, spdlog::level::level_enum level, spdlog::source_loc where,
                   std::string_view text)
{
    // The text goes in as an argument, not as the format, so braces in it are printed as they are.
    if (auto logger = SubsystemLogger(subsystem)) logger->log(where, level, "{}", WithoutLineEnd(text));
}

}  // namespace

void LogText(Subsystem subsystem, spdlog::level::level_enum level, spdlog::source_loc where, std::string_view text,
             LogTarget target) noexcept
{
    // Saved before any work, because conversion and file output may overwrite it.
    const DWORD lastError = GetLastError();
    try {
        if (ToFile(target)) WriteFileLine(subsystem, level, where, text);
        if (ToDebugger(target)) OutputDebugStringW(WideFromUtf8(text).c_str());
    } catch (...) {
        // A log line must never take its caller down.
    }
    SetLastError(lastError);
}

void LogText(Subsystem subsystem, spdlog::level::level_enum level, spdlog::source_loc where, std::wstring_view text,
             LogTarget target) noexcept
{
    const DWORD lastError = GetLastError();
    try {
        if (ToFile(target)) WriteFileLine(subsystem, level, where, Utf8FromWide(text));
        if (ToDebugger(target)) OutputDebugStringW(std::wstring(text).c_str());
    } catch (...) {
    }
    SetLastError(lastError);
}

void LogFailedCall(const CallSite& site, std::string_view argument, DWORD code) noexcept
{
    const DWORD lastError = GetLastError();
    try {
        if (auto logger = SubsystemLogger(site.subsystem)) {
            logger->log(site.where, site.level, "{} failed on '{}': {}", site.call, argument, Win32ErrorText(code));
        }
    } catch (...) {
    }
    SetLastError(lastError);
}

void LogFailedCall(const CallSite& site, std::wstring_view argument, DWORD code) noexcept
{
    const DWORD lastError = GetLastError();
    try {
        // The narrow overload does the logging; the outer try is for the conversion, which can
        // throw before that call begins.
        LogFailedCall(site, std::string_view(Utf8FromWide(argument)), code);
    } catch (...) {
    }
    SetLastError(lastError);
}

INT_PTR CheckShellExecuteAnswer(const CallSite& site, std::wstring_view file, INT_PTR answer) noexcept
{
    // Above 32 means success, so 33 returns silently and 2 is logged; the answer is handed back
    // unchanged either way.
    if (answer > 32) return answer;
    const DWORD lastError = GetLastError();
    try {
        if (auto logger = SubsystemLogger(site.subsystem)) {
            logger->log(site.where, site.level, "{} failed on '{}': answer {} ({})", site.call, Utf8FromWide(file),
                        static_cast<long long>(answer), ShellExecuteAnswerName(answer));
        }
    } catch (...) {
    }
    SetLastError(lastError);
    return answer;
}

namespace {

template <typename Char> std::basic_string<Char> UrlForLogOf(std::basic_string_view<Char> url)
{
    // Built by character because one literal cannot serve both widths; the closing 0 ends the
    // string for the search.
    const Char queryMarks[] = {Char('?'), Char('#'), Char(0)};
    url = url.substr(0, url.find_first_of(queryMarks));
    const Char schemeEnd[] = {Char(':'), Char('/'), Char('/'), Char(0)};
    const size_t scheme = url.find(schemeEnd);
    const size_t hostStart = scheme == url.npos ? 0 : scheme + 3;
    const size_t hostEnd = std::min(url.find(Char('/'), hostStart), url.size());
    // The last "@" before the path counts, so a user part that itself contains "@" goes
    // completely, while an "@" in the path stays.
    const size_t at = url.substr(0, hostEnd).rfind(Char('@'));
    std::basic_string<Char> shown(url.substr(0, hostStart));
    shown += url.substr(at == url.npos || at < hostStart ? hostStart : at + 1);
    return shown;
}

}  // namespace

std::wstring UrlForLog(std::wstring_view url)
{
    return UrlForLogOf(url);
}

std::string UrlForLog(std::string_view url)
{
    return UrlForLogOf(url);
}

void LogCaughtException(Subsystem subsystem, const char* boundary, spdlog::source_loc where) noexcept
{
    const DWORD lastError = GetLastError();
    try {
        std::string what = "an exception of unknown type";
        try {
            // Rethrows the exception being handled to learn its type. With none active this would
            // end the process, hence the call belongs inside a catch block.
            throw;
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        if (auto logger = SubsystemLogger(subsystem)) {
            logger->log(where, spdlog::level::err, "exception stopped at the {}: {}", boundary, what);
        }
    } catch (...) {
    }
    SetLastError(lastError);
}

}  // namespace base

// The program's file log.
//
// Usage (any thread, once the log is set up; before that every statement
// does nothing and costs one lock):
//
//     OV_LOG_TRACE(L"copied {} files to {}", count, target);   // wide format
//     OV_LOG_WARN("RegOpenKeyExW {} failed: {}", name, code);   // narrow (UTF-8) format
//     OV_LOG_ERROR(L"{}", text);                                 // a runtime text: never as the format
//     OV_LOG(spdlog::level::info, L"...", ...);                  // level given by value
//
// Levels: OV_LOG_TRACE (progress and success lines), OV_LOG_DEBUG, OV_LOG_INFO,
// OV_LOG_WARN, OV_LOG_ERROR, OV_LOG_CRITICAL. Formats are fmt "{}" formats,
// checked at compile time; wide formats take wide arguments, narrow formats
// narrow (UTF-8) ones. Every line carries the source file's base name, the
// line and (in spdlog's source location) the function, and goes through
// the subsystem logger of the library it is written in (base/SubsystemLog.h);
// the text follows "[file:line] " as it was logged. Each library names
// its subsystem with OV_LOG_SUBSYSTEM (see the top CMakeLists.txt). The
// file is written as UTF-8 with CR LF, flushed after every line.
//
// Set-up, first thing in wWinMain:
//
//     InitProgramLog();  // <program folder>\logs\OVLog.log
//
// or, spelled out: SetLogDirectory(folder); InitFileLogger(L"OVLog.log");
// Failure to create the folder or open the file leaves the program without a
// log: statements keep doing nothing, nothing fails.
#pragma once

#include "base/SubsystemLog.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace OVLogInit {
class COVLog;
}

// Default line pattern: local time with milliseconds, level, file:line, text.
inline constexpr char kDefaultLogPattern[] = "[%Y-%m-%d %H:%M:%S.%e][%l][%s:%#] %v";
// The program's only tag, 'ovtg' (first character in the most significant byte).
inline constexpr uint32_t kLogTag =
    (uint32_t('o') << 24) | (uint32_t('v') << 16) | (uint32_t('t') << 8) | uint32_t('g');
inline constexpr wchar_t kLogFolderName[] = L"logs";
inline constexpr wchar_t kLogFileName[] = L"OVLog.log";
inline constexpr size_t kLogMaxFileBytes = 52428800;  // 50 MiB per file
inline constexpr size_t kLogMaxFiles = 10;            // rotated files kept

struct LogTagEntry {
    std::wstring folder;  // ends in a backslash once set (unless empty)
    std::string pattern = kDefaultLogPattern;
    std::unique_ptr<OVLogInit::COVLog> logger;  // null until InitFileLogger
};

using LogRegistry = std::map<uint32_t, LogTagEntry>;

// The process-wide registry, created on first use and never destroyed. The
// functions below lock it; direct users must not race the set-up.
LogRegistry& GetLogRegistry();

// Creates the kLogTag entry with this folder (a backslash appended) unless it
// exists already; an existing entry keeps its folder.
void SetLogDirectory(const std::wstring& folder);
// Creates the entry's file logger (folder + name) once; a second call does
// nothing. Returns true.
bool InitFileLogger(const std::wstring& fileName);
// SetLogDirectory(<program folder>\logs) and InitFileLogger(L"OVLog.log").
bool InitProgramLog();

bool HasDefaultLogger();

// Tests only: empties the registry, closing the log file, as a fresh process
// has it. No other thread may be writing lines meanwhile.
void ResetLogRegistryForTests();
// The kLogTag entry's logger, possibly null or not initialised (an entry is
// created when absent). Test HasDefaultLogger first.
OVLogInit::COVLog* GetDefaultLogger();
// Flushes every sink of the default logger, if there is one.
void FlushDefaultLogger();

// Creates every missing level of the path; true when it exists afterwards.
bool CreateDirectoryChain(const std::wstring& path);
// Ten characters of A-Z and 0-9 from the C generator seeded with the time.
std::string MakeRandomLoggerSuffix();

namespace ovlog {

// The spdlog logger when the file log is ready, else null.
spdlog::logger* ReadyLogger();

}  // namespace ovlog

// The subsystem of the library being built; app where none is named.
#ifndef OV_LOG_SUBSYSTEM
#define OV_LOG_SUBSYSTEM app
#endif

#define OV_LOG(level, ...) ::base::LogFormat(::base::Subsystem::OV_LOG_SUBSYSTEM, level, OV_SOURCE_LOC, __VA_ARGS__)
#define OV_LOG_TRACE(...) OV_LOG(::spdlog::level::trace, __VA_ARGS__)
#define OV_LOG_DEBUG(...) OV_LOG(::spdlog::level::debug, __VA_ARGS__)
#define OV_LOG_INFO(...) OV_LOG(::spdlog::level::info, __VA_ARGS__)
#define OV_LOG_WARN(...) OV_LOG(::spdlog::level::warn, __VA_ARGS__)
#define OV_LOG_ERROR(...) OV_LOG(::spdlog::level::err, __VA_ARGS__)
#define OV_LOG_CRITICAL(...) OV_LOG(::spdlog::level::critical, __VA_ARGS__)

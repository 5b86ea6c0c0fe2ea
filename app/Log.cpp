/*
 * Sets up and hands out the file logger kept in one registry entry under kLogTag. SetLogDirectory
 * has to come before InitFileLogger, because the logger takes the entry's folder when it is
 * constructed. RegistryMutex guards the entry in the functions here, while GetLogRegistry itself
 * takes no lock.
 */
#include "app/Log.h"

#include "app/OVLog.h"
#include "app/PathUtil.h"

#include <spdlog/sinks/sink.h>

#include <windows.h>

#include <cstdlib>
#include <ctime>
#include <mutex>

namespace {

std::mutex& RegistryMutex()
{
    static std::mutex* mutex = new std::mutex;  // outlives every static destructor
    return *mutex;
}

// The caller holds RegistryMutex. An absent entry is created with an empty folder, which a later
// SetLogDirectory then leaves as it is.
LogTagEntry& EntryLocked()
{
    return GetLogRegistry()[kLogTag];
}

}  // namespace

LogRegistry& GetLogRegistry()
{
    // Never destroyed: lines may still be written while statics go away.
    static LogRegistry* registry = new LogRegistry;
    return *registry;
}

void SetLogDirectory(const std::wstring& folder)
{
    std::lock_guard lock(RegistryMutex());
    LogRegistry& registry = GetLogRegistry();
    auto it = registry.find(kLogTag);
    if (it == registry.end()) {
        it = registry.emplace(kLogTag, LogTagEntry{}).first;
        it->second.folder = folder;
    }
    std::wstring& dir = it->second.folder;
    // An empty folder stays empty, since a lone backslash would mean the root of the current
    // drive.
    if (!dir.empty() && dir.back() != L'\\') dir += L'\\';
}

bool InitFileLogger(const std::wstring& fileName)
{
    std::lock_guard lock(RegistryMutex());
    LogTagEntry& entry = EntryLocked();
    if (!entry.logger) {
        auto logger = std::make_unique<OVLogInit::FileLogger>(entry.folder);
        logger->SetFileName(fileName);
        // The outcome is not examined here; ReadyLogger tests IsInitialised before it hands the
        // logger out.
        logger->Init(entry.pattern);
        entry.logger = std::move(logger);
    }
    return true;
}

bool InitProgramLog()
{
    std::wstring dir;
    if (!GetModuleDir(dir)) return false;
    // No separator is added, so the folder from GetModuleDir has to end in a backslash.
    SetLogDirectory(dir + kLogFolderName);
    return InitFileLogger(kLogFileName);
}

bool HasDefaultLogger()
{
    std::lock_guard lock(RegistryMutex());
    return GetLogRegistry().count(kLogTag) != 0;
}

void ResetLogRegistryForTests()
{
    LogRegistry old;
    {
        std::lock_guard lock(RegistryMutex());
        old.swap(GetLogRegistry());
    }
    // The loggers close their files as `old` goes, outside of the lock.
}

OVLogInit::COVLog* GetDefaultLogger()
{
    std::lock_guard lock(RegistryMutex());
    return EntryLocked().logger.get();
}

void FlushDefaultLogger()
{
    std::lock_guard lock(RegistryMutex());
    LogRegistry& registry = GetLogRegistry();
    auto it = registry.find(kLogTag);
    if (it == registry.end() || !it->second.logger) return;
    if (spdlog::logger* logger = it->second.logger->logger()) {
        for (auto& sink : logger->sinks()) {
            // A sink that throws is passed over so that the remaining ones are still flushed.
            try {
                sink->flush();
            } catch (...) {
            }
        }
    }
}

bool CreateDirectoryChain(const std::wstring& path)
{
    // Separate from RegistryMutex, which is not recursive, so this can run while that one is held.
    static std::mutex* chainMutex = new std::mutex;
    std::lock_guard lock(*chainMutex);
    // For C:\a\b the loop tries C: and C:\a, and the full path follows after it. Failures on the
    // way are ignored; only the last check decides the result.
    for (size_t i = path.find(L'\\'); i != std::wstring::npos; i = path.find(L'\\', i + 1)) {
        if (i == 0) continue;
        const std::wstring prefix = path.substr(0, i);
        if (GetFileAttributesW(prefix.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(prefix.c_str(), nullptr);
    }
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(path.c_str(), nullptr);
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string MakeRandomLoggerSuffix()
{
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    std::string suffix;
    // 26 letters and 10 digits give indexes 0 to 35, so the terminating zero at 36 is never
    // picked.
    for (int i = 0; i < 10; ++i) suffix += kChars[std::rand() % 36];
    return suffix;
}

namespace ovlog {

spdlog::logger* ReadyLogger()
{
    std::lock_guard lock(RegistryMutex());
    LogRegistry& registry = GetLogRegistry();
    // A lookup with find creates no entry, so a line logged before set-up cannot make
    // SetLogDirectory ignore its folder.
    auto it = registry.find(kLogTag);
    if (it == registry.end() || !it->second.logger || !it->second.logger->IsInitialised()) return nullptr;
    // The logger lives until the process ends, so the pointer stays good.
    return it->second.logger->logger();
}

}  // namespace ovlog

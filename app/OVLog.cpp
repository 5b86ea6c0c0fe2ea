/*
 * Writes the program's log to a rotating file through spdlog. The caller chooses the path with
 * SetFileName and then calls Init, which opens the file and hands its sinks to the subsystem
 * loggers; the destructor takes those sinks back before it lets the logger go.
 */
#include "app/OVLog.h"

#include "app/Log.h"

#include "base/SubsystemLog.h"

#include <spdlog/sinks/rotating_file_sink.h>

#include <windows.h>

#include <wchar.h>

namespace OVLogInit {

COVLog::~COVLog()
{
    // The subsystem loggers write through this logger's sinks, so those are withdrawn first. An
    // object whose Init never succeeded installed none.
    if (initialised_) base::SetProgramLogSinks({});
    spdlog::drop_all();
    initialised_ = false;
    logger_.reset();
}

void COVLog::MakeTimeStampFileName()
{
    CreateDirectoryChain(folder_);
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    localtime_s(&local, &now);
    wchar_t name[64] = {};
    wcsftime(name, 64, L"%Y-%m-%d_%H-%M-%S.log", &local);
    filePath_ = folder_ + name;
    createdAt_ = static_cast<int64_t>(now);
}

FileLogger::FileLogger(const std::wstring& folder)
{
    folder_ = folder;
}

void FileLogger::SetFileName(const std::wstring& name)
{
    CreateDirectoryChain(folder_);
    // No separator is added here, so folder_ must end in one by now.
    filePath_ = folder_ + name;
}

void FileLogger::Init(const std::string& pattern)
{
    // A fresh name each time, so a repeated set-up never meets a name that
    // spdlog's registry already holds.
    loggerName_ = "rotat_logger_" + MakeRandomLoggerSuffix();
    try {
        logger_ = spdlog::rotating_logger_mt(loggerName_, filePath_, kLogMaxFileBytes, kLogMaxFiles, false);
        logger_->set_pattern(pattern);
        logger_->set_level(spdlog::level::trace);
        logger_->flush_on(spdlog::level::trace);
    } catch (const spdlog::spdlog_ex&) {
        // With a null logger_ the block below is skipped, so the subsystem sinks stay as they
        // were.
        logger_.reset();
    }
    if (logger_) {
        initialised_ = true;
        spdlog::flush_on(spdlog::level::trace);
        // The subsystem loggers write into this same file.
        base::SetProgramLogSinks(logger_->sinks());
    }
}

}  // namespace OVLogInit

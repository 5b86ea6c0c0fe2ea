// The logger objects behind the file log (see Log.h for the statements).
#pragma once

#include <spdlog/spdlog.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

namespace OVLogInit {

class COVLog {
public:
    COVLog() = default;
    COVLog(const COVLog&) = delete;
    COVLog& operator=(const COVLog&) = delete;
    // Removes every logger from spdlog's registry (the default one too).
    virtual ~COVLog();
    // Creates the folder and sets the file path to folder + local time
    // "%Y-%m-%d_%H-%M-%S.log"; the file logger does not use it.
    virtual void MakeTimeStampFileName();
    virtual void Init(const std::string& pattern) = 0;

    bool IsInitialised() const { return initialised_; }
    spdlog::logger* logger() const { return logger_.get(); }
    const std::wstring& filePath() const { return filePath_; }
    const std::string& loggerName() const { return loggerName_; }

protected:
    std::shared_ptr<spdlog::logger> logger_;
    int64_t createdAt_ = 0;
    bool initialised_ = false;
    std::string loggerName_;
    std::wstring filePath_;
    std::wstring folder_;
};

// Rotating UTF-8 file: 50 MiB per file, 10 rotated files, flushed per line.
class FileLogger : public COVLog {
public:
    explicit FileLogger(const std::wstring& folder);
    // Creates the folder; the file path becomes folder + name.
    void SetFileName(const std::wstring& name);
    // Opens the file; a failure leaves the logger uninitialised (swallowed).
    void Init(const std::string& pattern) override;
};

}  // namespace OVLogInit

// The one download core of both reinstall workflows: the reinstall
// resources over HTTP and the system image through the P2SP engine with an
// HTTP fallback, into the folders a workflow names, with resume, two
// attempts per transfer, MD5 checks, space and network classification,
// download records, percents and the log lines. The online and the USB
// download step (UI/online, UI/udisk) run it on their task's worker with
// their profile (DownloadProfile.h) and a reporter that turns a failure into
// their page; it runs headless as well, with a recording reporter.
//
// What is taken: a file is kept or accepted only when its size and its MD5
// are the ones the service named; anything else is deleted. A value of the
// service that is no plain name, MD5 or size ends the run before any file
// is touched (DownloadValueCheck.h).
//
// Notes on the ends of a run (each returns a DownloadOutcome):
// - kDone: every file is in place.
// - kFailed: one failure was reported (unless the task was cancelled) and
//   logged; the files in place so far stay for the next run.
// - kCancelled: the task's cancel flag was seen; "程序关闭，下载任务中断" is
//   logged where a transfer stops for it; no report.
// Exceptions (an address the HTTP client refuses, a free-space figure that
// cannot be read outside the P2SP part) leave the runs; RunGuarded turns
// them into the exception failure.
#pragma once

#include "BLL/RenewResources.h"
#include "BLL/SystemImageCatalog.h"
#include "UI/renew/DownloadProfile.h"
#include "UI/renew/MultiFileProgress.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace task_scheduler {
struct Context;
}
namespace async_http_client {
class HttpClient;
}

// The numbers a download page shows, written by the task and read by the
// page's timer.
struct DownloadCounters {
    std::atomic<int32_t> systemPercent{0};
    std::atomic<int32_t> filePercent{0};
    std::atomic<int32_t> systemCount{0};
    std::atomic<int32_t> fileCount{0};

    void Reset();
};

enum class DownloadFailure {
    kNeedSpace,           // a drive has too little free space: drive and needed size
    kNetworkUnavailable,  // a transfer failed and the network probe fails too
    kResourceFileCreate,  // a resource file cannot be opened
    kResourceDownload,    // a resource is unknown, unusable or failed twice
    kImageFileCreate,     // the image file cannot be opened, or its name is unusable
    kImageDownload,       // no intact image after the HTTP attempts
    kException,           // something threw
};

struct DownloadFailureReport {
    DownloadFailure kind = DownloadFailure::kException;
    wchar_t drive = 0;         // kNeedSpace: the drive letter
    std::wstring neededSpace;  // kNeedSpace: e.g. "1.25GB"
};

// Where a workflow shows a failure; called on the task's worker, once per
// failed run, never after the task was cancelled.
class IDownloadReporter {
public:
    virtual ~IDownloadReporter() = default;
    virtual void ReportFailure(const DownloadFailureReport& report) = 0;
};

enum class DownloadOutcome { kDone, kFailed, kCancelled };

struct ResourceFolders {
    std::wstring workFolder;   // holds "pe", "upgrades", "driver" (and "wifi_backup" online)
    std::wstring installRoot;  // the parent of the program folder: holds "x64" and "x86"
};

// How long a download may go without growing, and how long the engine is
// told to stop a task, before the attempt counts as failed: milliseconds of
// the program clock (app/ProgramClock.h).
struct DownloadLimits {
    long stallMs = 600000;
    long engineStopMs = 60000;
};
// The limits of the service settings in force.
DownloadLimits CurrentDownloadLimits();

// Writes one block into the open file; false leaves the Windows error as the
// thread's last error. The default is WriteFile; a test fills the disk.
using BlockWriter = std::function<bool(HANDLE file, const char* data, DWORD size)>;

inline constexpr int64_t kSpareBytes = 1073741824;  // what a drive keeps free besides the download

// What a drive needs free to take the rest of a file: size - downloaded +
// kSpareBytes, held at the int64 range instead of wrapping, so that no size a
// service names turns into "enough space".
int64_t SpaceNeeded(int64_t size, int64_t downloaded);

class DownloadCore {
public:
    DownloadCore(DownloadProfile profile, IDownloadReporter& reporter, DownloadCounters& counters,
                 std::shared_ptr<task_scheduler::Context> context);
    ~DownloadCore();
    DownloadCore(const DownloadCore&) = delete;
    DownloadCore& operator=(const DownloadCore&) = delete;

    void SetLimits(const DownloadLimits& limits) { limits_ = limits; }
    void SetBlockWriter(BlockWriter writer) { writeBlock_ = std::move(writer); }
    // The functions the HTTP client hands each block to: a workflow's own
    // write callbacks, which come back into WriteResourceChunk and
    // WriteImageChunk. Empty: those two directly.
    using ChunkSink = std::function<bool(const char* data, size_t size)>;
    void SetChunkSinks(ChunkSink resource, ChunkSink image)
    {
        resourceSink_ = std::move(resource);
        imageSink_ = std::move(image);
    }

    // Every resource of the map, in the map's (byte) order, into its folder;
    // the file percent and count follow each one.
    DownloadOutcome DownloadResources(const RenewResourceMap& resources, const ResourceFolders& folders);
    // The image into `imageFolder` as <mirror_md5>.<mirror_suffix>: an
    // intact one from an earlier run, else the P2SP engine (two attempts),
    // else the HTTP fallback.
    DownloadOutcome DownloadImage(const SystemImageMirror& image, const std::wstring& imageFolder);
    // The HTTP fallback alone (two attempts, resuming a shorter file).
    DownloadOutcome DownloadImageOverHttp(const SystemImageMirror& image, const std::wstring& imageFolder);

    // The write callbacks of the transfer in progress: true goes on.
    bool WriteResourceChunk(const char* data, size_t size);
    bool WriteImageChunk(const char* data, size_t size);

    // Runs `body`; anything it throws is logged ("发生未知异常") and ends as
    // the exception failure (kFailed), or kCancelled once cancelled.
    DownloadOutcome RunGuarded(const std::function<DownloadOutcome()>& body);

    bool Cancelled() const;

private:
    struct Transfer;
    struct HttpFile;
    struct HttpFetch;
    struct TransferResult {
        int curlCode = 0;
        bool refusedStatus = false;
    };
    struct EngineRun {
        bool started = false;
        bool finished = false;  // state 8 or 9 came, and the task stopped within the bound
        uint64_t downloaded = 0;
    };
    enum class Check { kIntact, kMissing, kDeleted, kCancelled };

    DownloadOutcome FetchResource(const RenewResourceInfo& resource, const std::wstring& folder, bool daemon,
                                  bool& foundComplete);
    // The resumable HTTP transfer of one file, for a resource and the image
    // alike: resume, two attempts, MD5 check, space and network pages.
    HttpFetch FetchOverHttp(const HttpFile& file);
    Check ResumePoint(const HttpFile& file, int64_t& offset);
    bool BeginTransfer(const HttpFile& file, int64_t offset);
    bool ShortTransferEndsRun(const HttpFile& file, const TransferResult& result, int64_t downloaded);
    DownloadOutcome DownloadImageOverP2sp(const SystemImageMirror& image, const std::wstring& imageFolder,
                                          const std::wstring& target, const std::string& fileName);
    DownloadOutcome CompleteP2sp(const SystemImageMirror& image, const std::wstring& imageFolder,
                                 const std::wstring& target, const std::string& fileName, const std::string& url,
                                 int64_t taskId, int64_t startTime);
    EngineRun RunEngineTask(int64_t taskId, const std::string& fileName, const std::string& url, int64_t size);
    void TidyImageFolder(const std::wstring& imageFolder, const std::wstring& target, const std::string& fileName,
                         int64_t size);

    TransferResult RunTransfer(const std::string& url, int64_t offset, bool image);
    bool OpenTarget(const std::wstring& path);
    bool WriteBlock(const char* data, size_t size);
    bool AcceptReply();
    bool WriteFailed(const std::string& tag, bool testSpace);
    // A resumed transfer the server could not continue: its part is deleted
    // (true) for the next attempt to start over.
    bool CannotContinue(const HttpFile& file, const TransferResult& result, int64_t offset);

    // The file at `path` against size and MD5: kIntact keeps it; a complete
    // file with another MD5 is deleted (kDeleted) unless the task was
    // cancelled meanwhile.
    Check CheckComplete(const std::wstring& path, int64_t size, const std::string& md5);
    void DeleteLogged(const std::wstring& path);
    void DropIfEmpty(const std::wstring& path);
    int64_t FreeBytesOrThrow(const std::wstring& folder);
    void ReportNeedSpace(const std::wstring& folder, int64_t need);
    void Fail(const DownloadFailureReport& report);
    DownloadOutcome Interrupted();

    DownloadProfile profile_;
    IDownloadReporter& reporter_;
    DownloadCounters& counters_;
    std::shared_ptr<task_scheduler::Context> context_;
    DownloadLimits limits_;
    BlockWriter writeBlock_;
    ChunkSink resourceSink_;
    ChunkSink imageSink_;
    MultiFileProgress progress_;
    std::unique_ptr<Transfer> transfer_;
};

// winsock2.h must come before windows.h, and curl's headers pull it in.
#include <winsock2.h>

#include "UI/renew/DownloadCore.h"

#include "BLL/DownloadLogHelper.h"
#include "BLL/RequestSigning.h"
#include "UI/renew/DownloadValueCheck.h"
#include "app/ByteSize.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/PathSeam.h"
#include "app/PathUtil.h"
#include "app/ProgramClock.h"
#include "app/ServiceSettings.h"
#include "app/TaskScheduler.h"
#include "app/WifiProfiles.h"
#include "base/Handles.h"
#include "base/SubsystemLog.h"
#include "base/TextConvert.h"
#include "base/Win32Error.h"
#include "net/HttpClient.h"
#include "net/NetworkProbe.h"
#include "net/XlEngineApi.h"
#include "net/XlTaskTable.h"
#include "net/engine/XLDownloaderHelper.h"

#include <cwctype>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Covers only the making of the connection; a server that connects and then falls silent is caught
// by the stall limit in RunTransfer.
constexpr long kConnectTimeoutMs = 3000;
// A real sleep between two looks at the engine, while the settle time below is waited on the
// program clock.
constexpr DWORD kEnginePollMs = 100;
// Waited twice for each started engine task, before and after it is stopped, so a started attempt
// costs at least 6 s of program clock.
constexpr DWORD kEngineSettleMs = 3000;
constexpr DWORD kResourcePauseMs = 1000;
// Stands in an image address where the CDN path goes: the engine's address gets that path, the
// plain HTTP address gets nothing in its place.
constexpr char kCdnPlaceholder[] = "{sp}";

// The path the file system is asked for (a test's folder for a drive).
std::wstring OnDisk(const std::wstring& path)
{
    return path_seam::ResolvePath(path);
}

std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    // Adds a separator only where one is missing: "D:\w" and "D:\w\" both give "D:\w\pe" for "pe".
    if (folder.empty()) return name;
    const wchar_t last = folder.back();
    return (last == L'\\' || last == L'/') ? folder + name : folder + L"\\" + name;
}

// Addresses may carry a secret in their query: the log shows the rest.
std::string ForLog(const std::string& url)
{
    return base::UrlForLog(url);
}

int64_t Now()
{
    // Wall-clock seconds, for the start and end times of the uploaded download log; the limits
    // below do not use it.
    return static_cast<int64_t>(std::time(nullptr));
}

// The stall and stop limits count on the program clock: a test moves it on
// while what a limit waits for (a silent server or engine) is going on, so
// that no limit passes because a busy machine was slow.
bool LimitPassed(uint64_t since, long limitMs)
{
    // With a start of 1000 and a limit of 500, tick 1499 is still within it and tick 1500 is past
    // it. A limit of zero or less has passed at once.
    return ClockTickCount() - since >= static_cast<uint64_t>(limitMs > 0 ? limitMs : 0);
}

// Compares MD5 texts, whose hex digits may come in either case. The cast to unsigned char keeps a
// byte above 127 from turning into a negative value for towlower.
bool SameText(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(static_cast<unsigned char>(a[i])) != std::towlower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Ignores case as Windows file names do, so that TidyImageFolder recognises the target itself and
// does not treat it as a renamed copy.
bool SameName(const std::wstring& a, const std::wstring& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    return true;
}

// Works on its own copy of the text. Only the first match is replaced, and a text without one
// comes back unchanged.
std::string ReplaceFirst(std::string text, const std::string& what, const std::string& with)
{
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// The empty result for a value outside the enumeration matters: DownloadResources takes an empty
// folder as "no place for this file" and fails the run.
std::wstring FolderOf(ResourceFolder folder, const ResourceFolders& folders)
{
    switch (folder) {
    case ResourceFolder::kPe:
        return Join(folders.workFolder, L"pe");
    case ResourceFolder::kUpgrades:
        return Join(folders.workFolder, L"upgrades");
    case ResourceFolder::kDriver:
        return Join(folders.workFolder, L"driver");
    case ResourceFolder::kDaemonX64:
        return Join(folders.installRoot, L"x64");
    case ResourceFolder::kDaemonX86:
        return Join(folders.installRoot, L"x86");
    }
    return {};
}

std::wstring NeedText(int64_t need)
{
    return SizeWithUnit::ToText(ChooseSizeUnit(SizeInBytes(static_cast<uint64_t>(need))));
}

std::string ErrorText(DWORD code)
{
    return base::Win32ErrorText(code);
}

// Caps the value before the cast: a count above the signed maximum would turn negative and look
// like a full drive in the comparisons with the need.
int64_t FreeAsInt64(uint64_t bytes)
{
    constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    return static_cast<int64_t>(bytes > kMax ? kMax : bytes);
}

}  // namespace

// The transfer in progress: what its write callback writes into and counts.
struct DownloadCore::Transfer {
    // Closed explicitly before the file is checked or deleted, and otherwise when the Transfer
    // goes.
    base::UniqueFileHandle file;
    std::string tag;    // the source tag of its log lines
    std::wstring path;  // as the workflow names it (for the log)
    std::wstring folder;
    std::string fileName;
    std::string url;
    int64_t expected = 0;
    // Also decides which HTTP status is accepted: 206 when it is above 0, otherwise 200.
    int64_t offset = 0;      // where this transfer started (a resume)
    int64_t downloaded = 0;  // the resume offset included
    // Points to RunTransfer's local client and is set only while that transfer runs.
    async_http_client::HttpClient* client = nullptr;
    // The status is judged once, at the first block; refusedStatus keeps the verdict for later
    // blocks and for the caller.
    bool replyChecked = false;
    bool refusedStatus = false;
    bool spaceReported = false;  // the write callback has shown the need-space page
    // Set by the abort check and read after the transfer, to tell a stall from other aborts in the
    // log.
    bool stalled = false;
    uint64_t lastGrowth = 0;  // on the program clock
};

// One file over HTTP: what the resumable transfer needs of it.
struct DownloadCore::HttpFile {
    std::string tag;  // the source tag of its log lines
    std::wstring path;
    std::wstring folder;  // the drive whose free space counts
    std::string fileName;
    std::string url;
    std::string md5;
    int64_t size = 0;
    bool image = false;        // the image's write callback; the engine's side files go
    bool neverResume = false;  // a shorter file is deleted instead of continued
    std::wstring savePath;     // what the line of a file that cannot be opened names
    DownloadFailure openFailure = DownloadFailure::kResourceFileCreate;
};

// How the transfer of one file ended.
struct DownloadCore::HttpFetch {
    DownloadOutcome outcome = DownloadOutcome::kFailed;
    bool foundIntact = false;    // kDone without a transfer: an earlier run's file
    bool attemptsSpent = false;  // kFailed and not reported yet: no attempt left an intact file
    int64_t downloaded = 0;      // what the last transfer had, the resume offset included
};

// What the drive must still hold: the bytes not yet there plus kSpareBytes. A file of 1000 bytes
// with 400 present needs 600 plus the spare. Negative arguments count as 0.
int64_t SpaceNeeded(int64_t size, int64_t downloaded)
{
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    if (size < 0) size = 0;
    if (downloaded < 0) downloaded = 0;
    // Both at least 0: their difference cannot wrap; the sum can.
    const int64_t rest = size - downloaded;
    // The comparison comes before the addition, so a sum past the 64-bit maximum is capped there
    // instead of overflowing.
    return rest > kMax - kSpareBytes ? kMax : rest + kSpareBytes;
}

void DownloadCounters::Reset()
{
    // Each counter is atomic by itself, not the four together: a reader on another thread may see
    // some of them reset and others not yet.
    systemPercent.exchange(0);
    filePercent.exchange(0);
    systemCount.exchange(0);
    fileCount.exchange(0);
}

DownloadLimits CurrentDownloadLimits()
{
    const ServiceSettings settings = CurrentServiceSettings();
    DownloadLimits limits;
    limits.stallMs = settings.downloadStallLimitMs;
    limits.engineStopMs = settings.engineStopLimitMs;
    return limits;
}

// The limits are read once here, so a later change of the settings does not reach a running
// download. The reporter and the counters stay the caller's and must outlive this object; a null
// context is allowed.
DownloadCore::DownloadCore(DownloadProfile profile, IDownloadReporter& reporter, DownloadCounters& counters,
                           std::shared_ptr<task_scheduler::Context> context)
    : profile_(std::move(profile)), reporter_(reporter), counters_(counters), context_(std::move(context)),
      limits_(CurrentDownloadLimits())
{
}

// Defined here because Transfer is a complete type only in this file, and destroying the pointer
// to it needs that.
DownloadCore::~DownloadCore() = default;

bool DownloadCore::Cancelled() const
{
    // Without a context the download cannot be cancelled.
    return context_ && context_->IsCancelled();
}

void DownloadCore::Fail(const DownloadFailureReport& report)
{
    // A cancelled run shows no failure page. As failures are reported through this method, the
    // other methods need not test for a cancel before they report.
    if (!Cancelled()) reporter_.ReportFailure(report);
}

DownloadOutcome DownloadCore::Interrupted()
{
    OV_LOG_TRACE("程序关闭，下载任务中断");
    return DownloadOutcome::kCancelled;
}

// Turns an exception from the body into an outcome, so none derived from std::exception or of
// another type gets past this method. A cancel outranks the failure: it returns kCancelled and
// shows no page.
DownloadOutcome DownloadCore::RunGuarded(const std::function<DownloadOutcome()>& body)
{
    try {
        return body();
    } catch (const std::exception& e) {
        OV_LOG_ERROR("发生未知异常：{}", e.what());
    } catch (...) {
        OV_LOG_ERROR("发生未知异常");
    }
    // An exception may have left a transfer open; dropping it closes its file handle.
    transfer_.reset();
    if (Cancelled()) return DownloadOutcome::kCancelled;
    Fail({DownloadFailure::kException});
    return DownloadOutcome::kFailed;
}

// --- files ---------------------------------------------------------------------

void DownloadCore::DeleteLogged(const std::wstring& path)
{
    // The real path is deleted, while the log names the path as the workflow knows it. A failure
    // is only logged, so callers must allow for the file still being there.
    const int code = ShellDeletePath(OnDisk(path));
    if (code != 0) OV_LOG_ERROR("删除文件：{} 失败，错误码：{}", base::Utf8FromWide(path), code);
}

// Compares the size first, as hashing a large image takes long. kMissing covers both no file and
// one of another size, which is left in place; a file of the right size whose hash is wrong or
// cannot be computed is deleted.
DownloadCore::Check DownloadCore::CheckComplete(const std::wstring& path, int64_t size, const std::string& md5)
{
    const std::wstring disk = OnDisk(path);
    if (!PathExistsNoRedirect(disk) || static_cast<int64_t>(GetFileSizeByPath(disk)) != size) return Check::kMissing;
    std::string hex;
    const bool hashed = Md5FileWithProgress(disk, hex, [this](int64_t, int64_t) { return !Cancelled(); });
    if (hashed && SameText(hex, md5)) return Check::kIntact;
    // Must come before the deletion: a cancel also breaks off the hashing, and a file that may
    // well be intact would otherwise be lost.
    if (Cancelled()) return Check::kCancelled;
    DeleteLogged(path);
    return Check::kDeleted;
}

void DownloadCore::DropIfEmpty(const std::wstring& path)
{
    // A transfer that wrote nothing leaves no empty file behind.
    const std::wstring disk = OnDisk(path);
    if (PathExistsNoRedirect(disk) && GetFileSizeByPath(disk) == 0) DeleteFileNoRedirect(disk);
}

int64_t DownloadCore::FreeBytesOrThrow(const std::wstring& folder)
{
    const DriveFreeBytes free = GetDriveFreeBytes(folder);
    // An unknown value cannot be compared with the need, so this throws. During the engine
    // download that leads to the HTTP fallback; from an HTTP transfer it goes up to the caller.
    if (!free.ok)
        throw std::runtime_error("the free space of " + base::Utf8FromWide(folder.substr(0, 3)) + " cannot be read");
    return FreeAsInt64(free.bytes);
}

void DownloadCore::ReportNeedSpace(const std::wstring& folder, int64_t need)
{
    DownloadFailureReport report{DownloadFailure::kNeedSpace};
    // The drive is the first letter of the folder's path, or 0 when there is no folder.
    report.drive = folder.empty() ? 0 : folder[0];
    report.neededSpace = NeedText(need);
    Fail(report);
}

bool DownloadCore::OpenTarget(const std::wstring& path)
{
    // Shared for reading and writing, as the engine and a virus scanner may
    // look at it; written at its end.
    transfer_->file.reset(CreateFileW(OnDisk(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!transfer_->file) return false;
    LARGE_INTEGER zero = {};
    // OPEN_ALWAYS keeps what the file holds, so the pointer must move to its end: a resumed
    // transfer would otherwise overwrite the part already there.
    if (!SetFilePointerEx(transfer_->file.get(), zero, nullptr, FILE_END)) {
        const DWORD error = GetLastError();
        transfer_->file.reset();
        // Closing the handle may change the last error, which BeginTransfer reads for its log
        // line, so it is put back.
        SetLastError(error);
        return false;
    }
    return true;
}

bool DownloadCore::WriteBlock(const char* data, size_t size)
{
    if (size == 0) return true;
    const HANDLE file = transfer_->file.get();
    while (size > 0) {
        // WriteFile takes a 32-bit length, so a block goes out in pieces of at most 1 GiB: 2.5 GiB
        // becomes 1, 1 and 0.5 GiB.
        const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        // A replacement writer reports no byte count: true has to mean the whole piece, and on
        // false WriteFailed reads the last error.
        if (writeBlock_) {
            if (!writeBlock_(file, data, piece)) return false;
        } else {
            DWORD written = 0;
            if (!WriteFile(file, data, piece, &written, nullptr)) return false;
            if (written != piece) {
                // A short write succeeds without an error code of its own; this gives WriteFailed
                // one to log.
                SetLastError(ERROR_WRITE_FAULT);
                return false;
            }
        }
        data += piece;
        size -= piece;
    }
    return true;
}

// --- one HTTP transfer -------------------------------------------------------------

bool DownloadCore::AcceptReply()
{
    Transfer& t = *transfer_;
    // Later blocks get the verdict of the first one, without a second log line.
    if (t.replyChecked) return !t.refusedStatus;
    t.replyChecked = true;
    // An error page or a whole file where a part was asked for must not be
    // appended to what is there.
    const long status = t.client ? t.client->ResponseStatus() : 0;
    const long wanted = t.offset > 0 ? 206 : 200;
    if (status == wanted) return true;
    t.refusedStatus = true;
    OV_LOG_ERROR("{} 下载失败：文件={} URL={} HTTP状态={} 原因=服务器应答异常", t.tag, t.fileName, ForLog(t.url),
                 status);
    return false;
}

DownloadCore::TransferResult DownloadCore::RunTransfer(const std::string& url, int64_t offset, bool image)
{
    Transfer& t = *transfer_;
    async_http_client::HttpClient client(url);
    client.SetConnectTimeout(kConnectTimeoutMs);
    if (offset > 0) client.SetResumeFrom(offset);
    // Lets the write callback read the reply's status. It points to a local object, hence the
    // reset to null once the transfer is over.
    t.client = &client;
    t.offset = offset;
    // Set before the request goes out, so the time spent waiting for the first byte counts towards
    // the stall limit.
    t.lastGrowth = ClockTickCount();
    // A transfer that receives nothing (a silent server) ends on a cancel at
    // once and after the stall limit otherwise.
    client.SetAbortCheck([this] {
        // Comes before the stall test, so that a cancelled transfer is not marked and logged as
        // stalled.
        if (Cancelled()) return true;
        Transfer& current = *transfer_;
        if (LimitPassed(current.lastGrowth, limits_.stallMs)) {
            current.stalled = true;
            return true;
        }
        return false;
    });
    async_http_client::HttpResult result =
        client.GetToCallback(MakeServiceRequestHeaders(url), [this, image](const char* data, size_t size) {
            const ChunkSink& sink = image ? imageSink_ : resourceSink_;
            // A sink takes the block in place of the write methods: unless it calls them itself,
            // nothing is counted or written and the status is not judged.
            if (sink) return sink(data, size);
            return image ? WriteImageChunk(data, size) : WriteResourceChunk(data, size);
        });
    t.client = nullptr;
    // A stall is only logged here. It is no result of its own: FetchOverHttp sees the short byte
    // count and decides whether to try again.
    if (t.stalled)
        OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 原因=下载停滞", t.tag, t.fileName,
                     ForLog(url), t.downloaded, t.expected);
    return TransferResult{result.curl_code, t.refusedStatus};
}

bool DownloadCore::WriteFailed(const std::string& tag, bool testSpace)
{
    Transfer& t = *transfer_;
    // Read first, because the space query and the logging below may change it.
    const DWORD error = GetLastError();
    // No page is shown here. While the count is short of the full size, ShortTransferEndsRun
    // measures the drive afterwards and shows the need-space page if it applies.
    if (error == ERROR_DISK_FULL) {
        OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 原因=磁盘空间不足(写入失败)", tag,
                     t.fileName, ForLog(t.url), t.downloaded, t.expected);
        return false;
    }
    if (testSpace) {
        const DriveFreeBytes free = GetDriveFreeBytes(t.folder);
        const int64_t need = SpaceNeeded(t.expected, t.downloaded);
        if (free.ok && FreeAsInt64(free.bytes) < need) {
            OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 可用空间={} bytes 需求空间={} "
                         "bytes 原因=磁盘空间不足",
                         tag, t.fileName, ForLog(t.url), t.downloaded, t.expected, free.bytes, need);
            // Tells FetchOverHttp that the page is up, so that it ends the run without measuring
            // and reporting the space again.
            t.spaceReported = true;
            ReportNeedSpace(t.folder, need);
            return false;
        }
    }
    OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 错误码=0x{:X} 错误信息={}", tag,
                 t.fileName, ForLog(t.url), t.downloaded, t.expected, error, ErrorText(error));
    return false;
}

bool DownloadCore::WriteResourceChunk(const char* data, size_t size)
{
    // The status test comes before the count and the write, so no byte of a refused reply reaches
    // the file or moves the progress.
    if (!transfer_ || !AcceptReply()) return false;
    Transfer& t = *transfer_;
    t.downloaded += static_cast<int64_t>(size);
    if (size > 0) t.lastGrowth = ClockTickCount();
    if (!WriteBlock(data, size)) return WriteFailed(profile_.resourceTag, profile_.resourceWriteTestsSpace);
    // Whole percent of this file: 150 of 600 bytes gives 25. GetTotalPercent then turns it into
    // the figure for the whole set of resources. An unknown size counts as 0 and avoids a division
    // by zero.
    const uint64_t own = t.expected > 0 ? static_cast<uint64_t>(t.downloaded * 100 / t.expected) : 0;
    counters_.filePercent.exchange(static_cast<int32_t>(progress_.GetTotalPercent(own)));
    // False ends the transfer, so a cancel takes effect at the next block without waiting for the
    // abort check.
    return size > 0 && !Cancelled();
}

bool DownloadCore::WriteImageChunk(const char* data, size_t size)
{
    if (!transfer_ || !AcceptReply()) return false;
    Transfer& t = *transfer_;
    t.downloaded += static_cast<int64_t>(size);
    if (size > 0) t.lastGrowth = ClockTickCount();
    if (!WriteBlock(data, size)) return WriteFailed(profile_.imageTag, profile_.imageWriteTestsSpace);
    double percent = t.expected > 0 ? static_cast<double>(t.downloaded) * 100.0 / static_cast<double>(t.expected) : 0;
    if (profile_.lowerHttpImagePercent) percent -= 1;
    // Kept between 0 and 99, so this callback does not show a finished image before its hash has
    // been checked. 50.7 shows as 50, or as 49 when the profile lowers it by one; the last block
    // shows 99 either way.
    int32_t shown = static_cast<int32_t>(percent < 0 ? 0 : percent > 99 ? 99 : percent);
    counters_.systemPercent.exchange(shown);
    return size > 0 && !Cancelled();
}

bool DownloadCore::CannotContinue(const HttpFile& file, const TransferResult& result, int64_t offset)
{
    // A server without byte ranges answers a resume with the whole file,
    // which libcurl refuses: the part here can never be continued, so the
    // next attempt fetches the file from its start.
    if (offset == 0 || result.curlCode != CURLE_RANGE_ERROR) return false;
    OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 原因=服务器不支持断点续传", file.tag,
                 file.fileName, ForLog(file.url), offset, file.size);
    // With the part gone, ResumePoint finds no file in the next attempt and returns offset 0,
    // which asks for the whole file.
    DeleteLogged(file.path);
    return true;
}

DownloadCore::Check DownloadCore::ResumePoint(const HttpFile& file, int64_t& offset)
{
    // What an earlier run left: a file of the full size is checked, a
    // shorter one continued from its end, anything else deleted.
    offset = 0;
    const std::wstring disk = OnDisk(file.path);
    if (!PathExistsNoRedirect(disk)) return Check::kMissing;
    const int64_t present = static_cast<int64_t>(GetFileSizeByPath(disk));
    // A wrong hash has already deleted the file here, and offset is still 0, so the caller starts
    // afresh.
    if (present == file.size) return CheckComplete(file.path, file.size, file.md5);
    if (present > file.size || file.neverResume) {
        DeleteLogged(file.path);
    } else if (present > 0) {
        offset = present;
        OV_LOG_INFO("文件：{} 继续下载，偏移量：{}", base::Utf8FromWide(file.path), offset);
    }
    // Means "a transfer is needed"; offset says from where.
    return Check::kMissing;
}

bool DownloadCore::BeginTransfer(const HttpFile& file, int64_t offset)
{
    transfer_ = std::make_unique<Transfer>();
    Transfer& t = *transfer_;
    t.tag = file.tag;
    t.path = file.path;
    t.folder = file.folder;
    t.fileName = file.fileName;
    t.url = file.url;
    t.expected = file.size;
    // Starts at the offset, so that the progress, the space still needed and the comparison with
    // the full size refer to the whole file and not to this transfer's share.
    t.downloaded = offset;
    if (!OpenTarget(file.path)) {
        // Saved before the logging and the reset, which may change it.
        const DWORD error = GetLastError();
        OV_LOG_ERROR("{} 下载失败：文件={} URL={} 保存路径={} 原因=无法创建文件 系统错误=0x{:X}", file.tag,
                     file.fileName, ForLog(file.url), base::Utf8FromWide(file.savePath), error);
        transfer_.reset();
        // The failure is reported here, so the caller only returns kFailed and must not report it
        // again.
        Fail({file.openFailure});
        return false;
    }
    if (file.image) {
        // What the engine left beside the file belongs to another transfer.
        for (const char* suffix : {kXlPartialSuffix, kXlPartialConfigSuffix}) {
            const std::wstring side = OnDisk(file.path) + base::WideFromUtf8(suffix);
            if (PathExistsNoRedirect(side)) DeleteFileNoRedirect(side);
        }
    }
    return true;
}

// Decides what follows a transfer that ended short. True means that a page has been shown and the
// run is over; false leaves room for another attempt, which can continue from the part on disk.
bool DownloadCore::ShortTransferEndsRun(const HttpFile& file, const TransferResult& result, int64_t downloaded)
{
    const int64_t free = FreeBytesOrThrow(file.folder);
    // Only the rest counts, since the part already written no longer needs free space.
    const int64_t need = SpaceNeeded(file.size, downloaded);
    if (free < need) {
        OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 可用空间={} bytes 需求空间={} "
                     "bytes 原因=磁盘空间不足",
                     file.tag, file.fileName, ForLog(file.url), downloaded, file.size, free, need);
        ReportNeedSpace(file.folder, need);
        return true;
    }
    const DWORD error = GetLastError();
    OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 错误码=0x{:X} 错误信息={}", file.tag,
                 file.fileName, ForLog(file.url), downloaded, file.size, error, ErrorText(error));
    // A refused status came from a server that answered: an HTTP failure
    // for the next attempt, whatever the probe says.
    if (result.curlCode != 0 && !result.refusedStatus && !IsNetworkAvailable()) {
        OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes CURL错误={} 原因=本地网络不可用",
                     file.tag, file.fileName, ForLog(file.url), downloaded, file.size, result.curlCode);
        Fail({DownloadFailure::kNetworkUnavailable});
        return true;
    }
    return false;
}

// Makes at most two attempts, each of which looks at the file on disk, transfers what is missing
// and checks the result. If the first stops at 400 of 1000 bytes with space and network in order,
// the second resumes at 400. A failure that is already reported returns at once; only
// attemptsSpent asks the caller to report one.
DownloadCore::HttpFetch DownloadCore::FetchOverHttp(const HttpFile& file)
{
    HttpFetch fetch;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Cancelled()) return {Interrupted()};
        int64_t offset = 0;
        const Check found = ResumePoint(file, offset);
        if (found == Check::kIntact) return {DownloadOutcome::kDone, true};
        // The second test catches a cancel that came while an unusable file was being deleted.
        if (found == Check::kCancelled || Cancelled()) return {Interrupted()};
        if (!BeginTransfer(file, offset)) return {DownloadOutcome::kFailed};

        const TransferResult result = RunTransfer(file.url, offset, file.image);
        Transfer& t = *transfer_;
        // Closed before anything else touches the file: the handle was opened without delete
        // sharing, so the deletions below would fail while it is open.
        t.file.reset();
        DropIfEmpty(file.path);
        // The count and the space flag are copied out first, because the reset destroys the object
        // that `t` refers to.
        fetch.downloaded = t.downloaded;
        const bool spaceReported = t.spaceReported;
        transfer_.reset();
        if (Cancelled()) return {Interrupted()};
        // Uses up an attempt: after a refused resume in the first one, the second fetches the
        // whole file.
        if (CannotContinue(file, result, offset)) continue;

        // Compares the counted bytes, not the file: CheckComplete then tests what is really on
        // disk.
        if (fetch.downloaded >= file.size) {
            const Check check = CheckComplete(file.path, file.size, file.md5);
            if (check == Check::kIntact) return {DownloadOutcome::kDone};
            if (check == Check::kCancelled) return {Interrupted()};
            OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 原因=文件校验失败", file.tag,
                         file.fileName, ForLog(file.url), fetch.downloaded, file.size);
            // kMissing with a file present means that its size on disk is wrong. It is deleted, or
            // the next attempt would resume from bytes that do not belong together.
            if (check == Check::kMissing && PathExistsNoRedirect(OnDisk(file.path))) DeleteLogged(file.path);
            continue;
        }
        // The write callback has shown the need-space page already.
        if (spaceReported || ShortTransferEndsRun(file, result, fetch.downloaded)) return {DownloadOutcome::kFailed};
    }
    fetch.attemptsSpent = true;
    return fetch;
}

// --- the resources -----------------------------------------------------------------

DownloadOutcome DownloadCore::DownloadResources(const RenewResourceMap& resources, const ResourceFolders& folders)
{
    // The progress is shared by the whole set, so it must know the number of files before the
    // first block arrives.
    progress_.Reset();
    progress_.SetTotal(resources.size());
    if (profile_.announceFiles) OV_LOG_INFO("正在下载必要文件...");
    for (const auto& [name, resource] : resources) {
        // Waited before every file, the first included. The cancel test follows the pause, so a
        // cancel during it starts no transfer.
        ClockWait(kResourcePauseMs);
        progress_.NextFile();
        const int64_t start = Now();
        if (Cancelled()) return Interrupted();

        const auto target = profile_.targets.find(name);
        // The resource's name in the map, not its file name, selects the folder. A name that the
        // profile does not list gets an empty folder and fails the run below.
        std::wstring folder = target == profile_.targets.end() ? std::wstring() : FolderOf(target->second, folders);
        // A name that could leave its folder is no name this table knows.
        if (!IsUsableResource(resource, profile_.refuseBlankInNames)) folder.clear();
        if (folder.empty()) {
            OV_LOG_ERROR("{} 下载失败：文件={} URL={} 目标目录={} 原因=无法定位存放目录", profile_.resourceTag,
                         resource.file_name, ForLog(resource.url), base::Utf8FromWide(folder));
            Fail({DownloadFailure::kResourceDownload});
            return DownloadOutcome::kFailed;
        }
        // Reading the target is valid here: a name without an entry has an empty folder and has
        // returned above.
        const bool daemon =
            target->second == ResourceFolder::kDaemonX64 || target->second == ResourceFolder::kDaemonX86;
        // Only the Daemon folders are made here, under the install root; the folders under the
        // work folder are expected to exist.
        if (daemon && !IsDirectoryNoRedirect(OnDisk(folder))) MakeDirectories(OnDisk(folder));
        if (profile_.announceFiles) OV_LOG_INFO("正在下载文件：{}", resource.file_name);

        bool foundComplete = false;
        const DownloadOutcome outcome = FetchResource(resource, folder, daemon, foundComplete);
        // The failure has been reported inside, and the first one ends the run, leaving the
        // remaining files untouched.
        if (outcome != DownloadOutcome::kDone) return outcome;

        OV_LOG_INFO("文件：{} 下载完成", resource.file_name);
        // Skips the upload only for a file found on disk under a profile that announces files;
        // under other profiles a found file is uploaded as well.
        if (!(foundComplete && profile_.announceFiles))
            UploadDownloadLog(resource.url, "http", static_cast<uint64_t>(resource.file_size), start, Now(),
                              static_cast<uint64_t>(resource.file_size), 200);
        // Sets this file's share to full, which also moves the progress on for a file that needed
        // no transfer.
        counters_.filePercent.exchange(static_cast<int32_t>(progress_.GetTotalPercent(100)));
        if (profile_.exportWifiAfterEachResource) ExportWifiProfiles(Join(folders.workFolder, kWifiBackupFolderName));
        // Raised last, so the count covers only files that are in place with their follow-up work
        // done.
        counters_.fileCount.fetch_add(1);
    }
    return DownloadOutcome::kDone;
}

// Maps a resource onto the shared HTTP fetch and adds what that leaves open: the note that the
// file was already there, and the failure page once both attempts are spent.
DownloadOutcome DownloadCore::FetchResource(const RenewResourceInfo& resource, const std::wstring& folder, bool daemon,
                                            bool& foundComplete)
{
    HttpFile file;
    file.tag = profile_.resourceTag;
    file.path = Join(folder, base::WideFromUtf8(resource.file_name));
    file.folder = folder;
    file.fileName = resource.file_name;
    file.url = resource.url;
    file.md5 = resource.file_md5;
    file.size = resource.file_size;
    // A Daemon program is never resumed: a part of an older build would be
    // joined to the new one.
    file.neverResume = daemon;
    file.savePath = file.path;
    file.openFailure = DownloadFailure::kResourceFileCreate;
    const HttpFetch fetch = FetchOverHttp(file);
    if (fetch.foundIntact) {
        if (profile_.announceFiles) OV_LOG_INFO("文件：{} 已经存在，跳过下载", resource.file_name);
        foundComplete = true;
    }
    // Done, cancelled or already reported: nothing is left to show.
    if (!fetch.attemptsSpent) return fetch.outcome;
    OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 原因=文件不完整或校验失败", file.tag,
                 resource.file_name, ForLog(resource.url), fetch.downloaded, file.size);
    Fail({DownloadFailure::kResourceDownload});
    return DownloadOutcome::kFailed;
}

// --- the image ---------------------------------------------------------------------

DownloadOutcome DownloadCore::DownloadImage(const SystemImageMirror& image, const std::wstring& imageFolder)
{
    // The image is stored under its hash: "ab12" with the suffix "esd" gives "ab12.esd". A
    // leftover of another image therefore has another name.
    const std::string fileName = image.mirror_md5 + "." + image.mirror_suffix;
    const std::wstring target = Join(imageFolder, base::WideFromUtf8(fileName));
    // Tested before the name is used on disk. The error code in the log line is 0 because no
    // system call has failed.
    if (!IsUsableImage(image, profile_.refuseBlankInNames)) {
        OV_LOG_ERROR("{} 下载失败：文件={} URL={} 保存路径={} 原因=无法创建文件 系统错误=0x{:X}", profile_.imageTag,
                     fileName, ForLog(image.mirror_url), base::Utf8FromWide(imageFolder), 0);
        Fail({DownloadFailure::kImageFileCreate});
        return DownloadOutcome::kFailed;
    }
    // A failed page (space, network) ends the run here; an engine that
    // leaves no intact image, or a standard exception on the way, leads to
    // the HTTP fallback.
    try {
        return DownloadImageOverP2sp(image, imageFolder, target, fileName);
    } catch (const std::exception& e) {
        OV_LOG_ERROR("{} 迅雷下载未完成，改用HTTP下载：{}", profile_.imageTag, e.what());
    }
    // Reached only through the catch above. What the engine left under the target's name is judged
    // anew by ResumePoint.
    return DownloadImageOverHttp(image, imageFolder);
}

// Downloads through the engine in up to two attempts. Returning an outcome ends the run; throwing
// asks DownloadImage for the HTTP fallback, so an added early exit must choose between the two
// with care.
DownloadOutcome DownloadCore::DownloadImageOverP2sp(const SystemImageMirror& image, const std::wstring& imageFolder,
                                                    const std::wstring& target, const std::string& fileName)
{
    const std::string& tag = profile_.imageTag;
    const int64_t size = image.mirror_size;
    const std::string cdn = base::Utf8FromWide(GetDownloadCdnPath());

    const std::wstring disk = OnDisk(target);
    if (PathExistsNoRedirect(disk)) {
        const int64_t present = static_cast<int64_t>(GetFileSizeByPath(disk));
        if (present == size) {
            const Check check = CheckComplete(target, size, image.mirror_md5);
            // Other results need no branch: a wrong hash has deleted the file, and a cancel is
            // caught at the top of the loop.
            if (check == Check::kIntact) return DownloadOutcome::kDone;
        } else if (present > size || !profile_.keepShortImage) {
            DeleteLogged(target);
        }
    }

    const int64_t start = Now();
    int64_t logged = 0;
    std::string url;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (Cancelled()) return Interrupted();
        url = ReplaceFirst(image.mirror_url, kCdnPlaceholder, cdn);
        // The engine writes into the folder itself: it gets the folder the
        // file system has.
        const int64_t taskId = XLDownloaderHelper::GetTaskID(base::Utf8FromWide(OnDisk(imageFolder)), fileName, url);
        const EngineRun run = RunEngineTask(taskId, fileName, url, size);
        if (Cancelled()) return DownloadOutcome::kCancelled;
        // A task that did not start has no count, so the figure of an earlier attempt stays for
        // the log.
        if (run.started) logged = static_cast<int64_t>(run.downloaded);
        // RunEngineTask counts a failed state as finished too, so the percentage has to confirm
        // the full download. It is cut to whole numbers: 999 of 1000 bytes gives 99 and goes on to
        // the checks below.
        if (run.finished && counters_.systemPercent.load() == 100)
            return CompleteP2sp(image, imageFolder, target, fileName, url, taskId, start);

        const int64_t free = FreeBytesOrThrow(imageFolder);
        // Asks for room for the whole image, without deducting what the engine has stored so far.
        const int64_t need = SpaceNeeded(size, 0);
        if (free < need) {
            OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 可用空间={} bytes 需求空间={} "
                         "bytes 原因=磁盘空间不足",
                         tag, fileName, ForLog(url), logged, size, free, need);
            ReportNeedSpace(imageFolder, need);
            return DownloadOutcome::kFailed;
        }
        const DWORD error = GetLastError();
        OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 错误码=0x{:X} 错误信息={}", tag,
                     fileName, ForLog(url), logged, size, error, ErrorText(error));
        if (!IsNetworkAvailable()) {
            OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 原因=本地网络不可用", tag,
                         fileName, ForLog(url), logged, size);
            Fail({DownloadFailure::kNetworkUnavailable});
            return DownloadOutcome::kFailed;
        }
    }
    // Both attempts ended without a confirmed finish, yet the file may be whole; the hash settles
    // it before the fallback is chosen.
    const Check check = CheckComplete(target, size, image.mirror_md5);
    if (check == Check::kIntact) return DownloadOutcome::kDone;
    if (check == Check::kCancelled) return DownloadOutcome::kCancelled;
    OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 原因=迅雷下载不完整", tag, fileName,
                 ForLog(url), logged, size);
    throw std::runtime_error("Download not complete");
}

// Starts one engine task, follows it until it ends, stalls or is cancelled, and then stops it. It
// shows no page and judges no file: the caller works from the returned facts and from
// systemPercent.
DownloadCore::EngineRun DownloadCore::RunEngineTask(int64_t taskId, const std::string& fileName, const std::string& url,
                                                    int64_t size)
{
    EngineRun run;
    const XlEngineFunctions* engine = XLDownloaderHelper::Engine();
    // No engine, no task or a refused start returns at once with started false, without the
    // settling waits, since there is nothing to stop.
    if (engine == nullptr || taskId == 0 || engine->start_task(taskId) != 0) return run;
    run.started = true;

    bool ended = false;
    bool stalled = false;
    uint64_t lastBytes = 0;
    uint64_t lastGrowth = ClockTickCount();
    while (!Cancelled()) {
        XlTaskState state = {};
        engine->get_task_state(taskId, &state);
        const uint64_t total = XlStateTotal(state);
        const uint64_t downloaded = XlStateDownloaded(state);
        // A total of 0 would be a division by zero, so the percentage stays as it was until the
        // engine gives a size.
        if (total != 0)
            counters_.systemPercent.exchange(
                static_cast<int32_t>(static_cast<double>(downloaded) * 100.0 / static_cast<double>(total)));
        run.downloaded = downloaded;
        const uint8_t code = XlStateCode(state);
        if (code == kXlStateDone || code == kXlStateFailed) {
            ended = true;
            break;
        }
        // An engine that stops moving would keep the page for ever: after
        // the stall limit the attempt has failed.
        if (downloaded != lastBytes) {
            lastBytes = downloaded;
            lastGrowth = ClockTickCount();
        } else if (LimitPassed(lastGrowth, limits_.stallMs)) {
            stalled = true;
            OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 原因=下载停滞",
                         profile_.imageTag, fileName, ForLog(url), downloaded, size);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kEnginePollMs));
    }

    // A cancel comes this way too, so that the task is stopped before the method returns and does
    // not go on writing to the folder.
    ClockWait(kEngineSettleMs);
    bool stopped = true;
    const uint64_t stopAsked = ClockTickCount();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kEnginePollMs));
        XlTaskState state = {};
        // Looks before it stops: a task that has already ended, or whose state cannot be read,
        // gets no stop call. One that is still running is asked again in every round until the
        // limit.
        if (engine->get_task_state(taskId, &state) != 0 || XlStateCode(state) != kXlStateRunning) break;
        engine->stop_task(taskId);
        if (LimitPassed(stopAsked, limits_.engineStopMs)) {
            stopped = false;
            OV_LOG_ERROR("{} 下载失败：文件={} URL={} 目标大小={} bytes 原因=下载任务无法停止", profile_.imageTag,
                         fileName, ForLog(url), size);
            break;
        }
    }
    ClockWait(kEngineSettleMs);
    // Stays false for a cancel, a stall or a task that would not stop; in the last case the engine
    // may still be writing to the file.
    run.finished = ended && !stalled && stopped;
    return run;
}

void DownloadCore::TidyImageFolder(const std::wstring& imageFolder, const std::wstring& target,
                                   const std::string& fileName, int64_t size)
{
    // The engine may leave the image under another name beside it; that
    // name, not the folder above it, must hold the stem.
    const std::wstring stem = base::WideFromUtf8(fileName.substr(0, fileName.rfind('.')));
    const std::wstring targetName = base::WideFromUtf8(fileName);
    std::vector<std::wstring> entries;
    EnumeratePaths(OnDisk(imageFolder), entries, 1, L"*");
    for (const std::wstring& entry : entries) {
        const size_t slash = entry.find_last_of(L"\\/");
        const std::wstring name = slash == std::wstring::npos ? entry : entry.substr(slash + 1);
        if (name.find(stem) == std::wstring::npos || IsDirectoryNoRedirect(entry)) continue;
        const std::wstring shown = Join(imageFolder, name);
        // Size decides the fate of each match. A full-size file under another name takes the
        // target's place, one under the target's own name stays, and every other size is deleted,
        // the target included.
        if (static_cast<int64_t>(GetFileSizeByPath(entry)) == size) {
            if (SameName(name, targetName)) continue;
            // Clears the target's name for the move. If the move then fails, CompleteP2sp finds no
            // file there and turns to the fallback.
            DeleteLogged(target);
            if (!ShellMovePath(entry, OnDisk(target)))
                OV_LOG_ERROR("移动文件：{} 到 {} 失败", base::Utf8FromWide(shown), base::Utf8FromWide(target));
        } else {
            DeleteLogged(shown);
        }
    }
}

// Finishes a download that the engine reports as full: it removes the task's record, brings the
// file to its expected name and only then checks the hash, which needs the file under that name.
DownloadOutcome DownloadCore::CompleteP2sp(const SystemImageMirror& image, const std::wstring& imageFolder,
                                           const std::wstring& target, const std::string& fileName,
                                           const std::string& url, int64_t taskId, int64_t startTime)
{
    const int64_t size = image.mirror_size;
    {
        SqliteConnection table;
        const std::wstring data = XLDownloaderHelper::DataFolder();
        const bool open = data.empty() ? OpenTaskDatabase(table) : OpenTaskDatabase(table, data);
        // Sends the image to the HTTP fallback, like the throw at the end.
        if (!open) throw std::runtime_error("the download task table cannot be opened");
        DeleteTaskRecord(table, taskId);
    }
    TidyImageFolder(imageFolder, target, fileName, size);
    UploadDownloadLog(url, "xl", static_cast<uint64_t>(size), startTime, Now(), static_cast<uint64_t>(size), 8);
    const Check check = CheckComplete(target, size, image.mirror_md5);
    if (check == Check::kIntact) return DownloadOutcome::kDone;
    if (check == Check::kCancelled) return DownloadOutcome::kCancelled;
    // A wrong hash gets a line of its own before the general one; a missing file or a wrong size
    // gets only the general one.
    if (check == Check::kDeleted)
        OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 原因=文件校验失败",
                     profile_.imageTag, fileName, ForLog(url), size, size);
    OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 原因=迅雷下载不完整", profile_.imageTag,
                 fileName, ForLog(url), size, size);
    throw std::runtime_error("Download not complete");
}

// Fetches the image over plain HTTP with the same two attempts as a resource. It tests the image's
// names itself and so does not rely on DownloadImage having done so.
DownloadOutcome DownloadCore::DownloadImageOverHttp(const SystemImageMirror& image, const std::wstring& imageFolder)
{
    HttpFile file;
    file.tag = profile_.imageTag;
    file.fileName = image.mirror_md5 + "." + image.mirror_suffix;
    file.path = Join(imageFolder, base::WideFromUtf8(file.fileName));
    if (!IsUsableImage(image, profile_.refuseBlankInNames)) {
        OV_LOG_ERROR("{} 下载失败：文件={} URL={} 保存路径={} 原因=无法创建文件 系统错误=0x{:X}", file.tag,
                     file.fileName, ForLog(image.mirror_url), base::Utf8FromWide(imageFolder), 0);
        Fail({DownloadFailure::kImageFileCreate});
        return DownloadOutcome::kFailed;
    }
    file.folder = imageFolder;
    file.url = ReplaceFirst(image.mirror_url, kCdnPlaceholder, "");
    file.md5 = image.mirror_md5;
    file.size = image.mirror_size;
    // Selects the image's write callback, and with it systemPercent as the counter that moves.
    file.image = true;
    file.savePath = imageFolder;
    file.openFailure = DownloadFailure::kImageFileCreate;
    const int64_t start = Now();
    const HttpFetch fetch = FetchOverHttp(file);
    // Only a real transfer is uploaded; an image found intact on disk is not.
    if (fetch.outcome == DownloadOutcome::kDone && !fetch.foundIntact)
        UploadDownloadLog(file.url, "http", static_cast<uint64_t>(file.size), start, Now(),
                          static_cast<uint64_t>(file.size), 200);
    if (!fetch.attemptsSpent) return fetch.outcome;
    int64_t logged = fetch.downloaded;
    const std::wstring disk = OnDisk(file.path);
    // The log prefers the size on disk to the transfer's count, and keeps the count when the file
    // has been deleted.
    if (PathExistsNoRedirect(disk)) logged = static_cast<int64_t>(GetFileSizeByPath(disk));
    OV_LOG_ERROR("{} 下载失败：文件={} URL={} 已下载={} bytes 目标大小={} bytes 原因=HTTP下载不完整", file.tag,
                 file.fileName, ForLog(file.url), logged, file.size);
    Fail({DownloadFailure::kImageDownload});
    return DownloadOutcome::kFailed;
}

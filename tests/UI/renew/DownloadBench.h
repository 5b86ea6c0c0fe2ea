// What a headless run of the download core needs, built once per test: a
// letter D: on a scratch folder (the path seam) with the work folder's
// subfolders, an installation root for x64 and x86, D:'s free space from a
// virtual disk (through the source start-up installs), the emulator's
// services with the token rule, the account's server values, the program
// clock (its pauses recorded, its ticks the system's unless the test moves
// them on), the download engine stand-in, the file log, a reporter that
// records and a task context to cancel.
#pragma once

#include "BLL/RenewResources.h"
#include "BLL/SystemImageCatalog.h"
#include "UI/renew/DownloadCore.h"
#include "app/FileUtil.h"
#include "app/PathSeam.h"
#include "app/ServiceSettings.h"
#include "app/TaskScheduler.h"
#include "tests/disk/VirtualDisk.h"
#include "app/ToolLocator.h"
#include "tests/fakes/FakeNetsh.h"
#include "tests/fakes/TestScratch.h"

#include <nlohmann/json.hpp>

#include <windows.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace renew_test {

inline constexpr uint64_t kGiB = 1ull << 30;

class RecordingReporter : public IDownloadReporter {
public:
    void ReportFailure(const DownloadFailureReport& report) override;
    std::vector<DownloadFailureReport> Reports() const;

private:
    mutable std::mutex lock_;
    std::vector<DownloadFailureReport> reports_;
};

struct BenchOptions {
    bool https = true;          // the files over https (the emulator's "localhost")
    bool listLocalhost = true;  // "localhost" among the token's hosts
    bool startEngine = true;    // the download engine stand-in loaded and started
    nlohmann::json knobs = nlohmann::json::object();
    uint64_t freeBytes = 50 * kGiB;  // D:'s free space
    long stallMs = 600000;
    long engineStopMs = 60000;
};

class DownloadBench {
public:
    explicit DownloadBench(const BenchOptions& options = {});
    ~DownloadBench();
    DownloadBench(const DownloadBench&) = delete;
    DownloadBench& operator=(const DownloadBench&) = delete;

    // D:\$$OVSysRefitTeluroLy$$ and its folders as the product names them.
    std::wstring WorkFolder() const { return L"D:\\$$OVSysRefitTeluroLy$$"; }
    std::wstring ImageFolder() const { return WorkFolder() + L"\\image"; }
    ResourceFolders Folders() const { return {WorkFolder(), installRoot_.Path()}; }
    std::wstring InstallRoot() const { return installRoot_.Path(); }
    // A product path where the file system has it.
    std::wstring OnDisk(const std::wstring& path) const { return path_seam::ResolvePath(path); }
    // The whole scratch tree (to see that nothing outside it changed).
    std::wstring Root() const { return root_.Path(); }

    // A resource record for a fixture file, as the resource service sends it.
    RenewResourceInfo Resource(const std::string& name, const std::string& file) const;
    // The record the emulator's resource service answers for `name`.
    RenewResourceInfo Requested(const std::string& name) const;
    // The catalogue's first image (with "{sp}" in its address).
    SystemImageMirror Image() const;
    std::string FileMd5Of(const std::string& file) const;
    int64_t FileSizeOf(const std::string& file) const;
    // The bytes the emulator serves for a fixture file.
    std::string Bytes(const std::string& file) const;
    // Writes bytes to a product path (through the path seam).
    void Put(const std::wstring& path, const std::string& bytes) const;
    std::string Get(const std::wstring& path) const;
    bool Exists(const std::wstring& path) const;
    // Where the core puts a resource of this name (its folder \ file_name).
    std::wstring TargetOf(const RenewResourceInfo& resource) const;
    std::wstring ImagePath(const SystemImageMirror& image) const;

    // A core of the profile on this bench's reporter, counters and context.
    std::unique_ptr<DownloadCore> Core(const DownloadProfile& profile);

    void SetFreeBytes(uint64_t bytes);
    void SetKnobs(const nlohmann::json& knobs);
    std::string EngineLog() const;
    std::string Log() const;                      // the product's file log so far
    size_t Count(const std::string& text) const;  // occurrences in Log()
    std::vector<DWORD> Waits() const;             // the clock's pauses
    // Moves the program clock's tick count on (it is the system's, plus what
    // the test moved it on so far): the download limits count on it.
    void AdvanceClock(uint64_t ms);
    // The counters as each pause began: (file percent, file count).
    std::vector<std::pair<int32_t, int32_t>> FileCountersAtWaits() const;

    // netsh.exe of the Wi-Fi export: the fake, in the locator's System32.
    ov_test::FakeNetsh netsh;

    std::shared_ptr<task_scheduler::Context> context = std::make_shared<task_scheduler::Context>();
    RecordingReporter reporter;
    DownloadCounters counters;
    nlohmann::json fixture;

private:
    ov_test::ScratchDir root_{L"renew"};
    ov_test::ScratchDir installRoot_{L"install"};
    std::optional<path_seam::ScopedDriveFolders> letters_;
    std::optional<tool_locator::ScopedToolFoldersForTesting> tools_;
    disktest::VirtualDiskSystem disks_;
    disk::IDiskSystem* previousDisks_ = nullptr;
    DriveFreeBytesSource previousFreeBytes_;
    BenchOptions options_;
    const std::map<std::string, std::string>* bytes_ = nullptr;  // shared by the process's benches
    std::shared_ptr<std::atomic<uint64_t>> clockAhead_ = std::make_shared<std::atomic<uint64_t>>(0);
    mutable std::mutex waitsLock_;
    std::vector<DWORD> waits_;
    std::vector<std::pair<int32_t, int32_t>> countersAtWaits_;
};

// Moves the program clock on while what a download limit waits for is going
// on (the engine sits on a whole file, the emulator keeps silent), so that
// the limit passes then, and only then: counted on the real clock, a short
// limit also passes when a busy machine pauses a sound transfer for that
// long. The script runs on a thread of its own while the test's thread runs
// the download; its waits end when the download has returned (Finish), and
// one that a hang alone could reach fails the test and cancels the download.
class ClockDriver {
public:
    using Script = std::function<void(ClockDriver&)>;
    ClockDriver(DownloadBench& bench, Script script);
    ~ClockDriver();  // Finish
    ClockDriver(const ClockDriver&) = delete;
    ClockDriver& operator=(const ClockDriver&) = delete;

    // Until `seen` holds; false when the download has returned, or when the
    // bound has passed (`what` names the event in the failure).
    bool WaitFor(const std::function<bool()>& seen, const std::string& what);
    // Moves the clock on by `ms`, again and again, until `seen` holds; false
    // as WaitFor.
    bool MoveOnUntil(uint64_t ms, const std::function<bool()>& seen, const std::string& what);
    // The download has returned: the script's waits end, the thread is
    // joined and a wait that ran out is reported.
    void Finish();

private:
    DownloadBench& bench_;
    std::atomic<bool> finished_{false};
    std::string missed_;  // the event whose wait ran out, written by the script's thread
    std::thread thread_;
};

// Every file below `folder` with its bytes' MD5, relative names sorted.
std::vector<std::pair<std::wstring, std::string>> TreeDigest(const std::wstring& folder);
std::string Md5OfFile(const std::wstring& path);

}  // namespace renew_test

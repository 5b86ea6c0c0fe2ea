/*
 * Downloads driver packages for the machine's network adapters, so that they are at hand for the
 * system being installed. For each adapter the hardware ids are widened into a candidate list, the
 * driver server is asked once with that list, and its packages are tried from the first candidate
 * on until one is kept. A failure at one adapter moves on to the next. One CancelRelay serves the
 * whole run and passes the host's cancel flag to the transfer under way.
 */
#include "UI/online/NetworkDriverBackup.h"

#include "BLL/DriverList.h"
#include "BLL/InstallSystemConfig.h"
#include "BLL/ServiceAccount.h"
#include "UI/startup/ProgramEnvironment.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/StringUtil.h"
#include "base/SubsystemLog.h"
#include "net/HttpDownloadFile.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <condition_variable>
#include <cwctype>
#include <exception>
#include <mutex>
#include <thread>

namespace driver_backup {

// Each id is followed by its shorter forms, so an exact match is tried before a general one.
// PCI\VEN_8086&DEV_15B8&SUBSYS_0001&REV_31 yields itself, then the text up to SUBSYS_0001, then
// PCI\VEN_8086&DEV_15B8. With three parts only the two-part form is added, with two parts nothing.
std::vector<std::wstring> HardwareIdCandidates(const std::vector<std::wstring>& hardwareIds)
{
    std::vector<std::wstring> candidates;
    auto add = [&candidates](const std::wstring& id) {
        // Ids of one adapter often share their short forms; the first position is kept, because
        // the order is the priority.
        if (std::find(candidates.begin(), candidates.end(), id) == candidates.end()) candidates.push_back(id);
    };
    for (const std::wstring& id : hardwareIds) {
        if (id.empty()) continue;
        add(id);
        std::vector<std::wstring> parts;
        SplitAndTrim(id, L"&", parts);
        if (parts.size() >= 4) add(parts[0] + L"&" + parts[1] + L"&" + parts[2]);
        if (parts.size() >= 3) add(parts[0] + L"&" + parts[1]);
    }
    return candidates;
}

// Yields "6.1x86", "6.1x64", "10.0x86" or "10.0x64"; any system type other than 1 counts as 10.0,
// any architecture other than 1 as x64.
std::wstring DriverSystemText(const SelectedSystemImageInfo& image)
{
    const std::wstring system = GetInstallSystemType(image.system_val) == 1 ? L"6.1" : L"10.0";
    return system + (GetArchType(image.mirror.arch) == 1 ? L"x86" : L"x64");
}

// The text also becomes a file name in DownloadPackage; allowing hex digits only keeps path
// separators and dots out of it.
bool IsMd5Text(const std::wstring& text)
{
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](wchar_t c) { return std::iswxdigit(c); });
}

}  // namespace driver_backup

namespace {

bool IsHttps(const std::wstring& url)
{
    // The length must exceed 8, so the bare scheme with nothing after it does not pass; letter
    // case is ignored.
    return url.size() > 8 && CompareStringOrdinal(url.c_str(), 8, L"https://", 8, TRUE) == CSTR_EQUAL;
}

// A driver download has no limit of its own: the task's cancel flag is
// handed to the transfer under way, so that a closing program does not wait
// for a stalled driver server.
class CancelRelay {
public:
    // The host is held by reference and must outlive the relay.
    explicit CancelRelay(const IPeJobHost& host)
        : thread_([this, &host] {
              std::unique_lock<std::mutex> lock(mutex_);
              while (!done_) {
                  // The flag is set under the mutex, so the task cannot go out of scope between
                  // the test and the write.
                  if (host.IsCancelled() && current_) current_->cancel = true;
                  wake_.wait_for(lock, std::chrono::milliseconds(50));
              }
          })
    {
    }
    // Setting done_ under the lock means the thread either sees it or is already waiting and gets
    // the wake-up, so the join need not sit out the 50 ms.
    ~CancelRelay()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Once Watch(nullptr) has returned, the thread no longer touches the former task, which may
    // then be destroyed. A new task is noticed at the next poll, within about 50 ms.
    void Watch(HttpDownloadTask* task)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = task;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    HttpDownloadTask* current_ = nullptr;
    // Declared last because members are initialised in this order: the thread uses the mutex and
    // flags as soon as it starts.
    std::thread thread_;
};

// Served means downloaded without an MD5 to compare; Matched means the MD5 agreed.
enum class PackageResult { Failed, Served, Matched };

PackageResult DownloadPackage(const DriverPackageInfo& package, const std::wstring& folder, CancelRelay& relay)
{
    std::wstring name;
    if (package.md5.empty()) {
        // Nothing to check its bytes against: only a TLS-checked server may
        // send it.
        if (!IsHttps(package.url)) {
            OV_LOG_WARN(L"驱动包没有MD5，不经由HTTP下载：{}", base::UrlForLog(package.url));
            return PackageResult::Failed;
        }
        // A fresh GUID as name keeps packages without an MD5 from overwriting each other.
        name = NewGuidText(L"%08X-%04X-%04X-%04X-%012llX") + L".zip";
    } else if (driver_backup::IsMd5Text(package.md5)) {
        name = package.md5 + L".zip";
    } else {
        OV_LOG_WARN(L"驱动包的MD5无效，跳过：{}", base::UrlForLog(package.url));
        return PackageResult::Failed;
    }
    HttpDownloadTask task;
    task.save_dir = folder;
    task.file_name = name;
    task.url = package.url;
    task.file_size = package.size > 0 ? static_cast<uint64_t>(package.size) : 0;
    std::wstring md5;
    relay.Watch(&task);
    // Stays -1 when the download throws, so an exception takes the same failure path as an error
    // code.
    int result = -1;
    try {
        result = HttpDownloadFile(task, md5);
    } catch (const std::exception& e) {
        OV_LOG_WARN("驱动包下载失败：{}", e.what());
    }
    // Must run before task leaves scope; catching the exception above makes sure this line is
    // reached then too.
    relay.Watch(nullptr);
    if (result != 0) {
        OV_LOG_INFO(L"         Download failed: {}({}).", task.error_text, result);
        return PackageResult::Failed;
    }
    if (package.md5.empty()) return PackageResult::Served;
    // Case is ignored because the server may write the hex digits in either case.
    if (StrCmpIW(md5.c_str(), package.md5.c_str()) == 0) return PackageResult::Matched;
    OV_LOG_WARN(L"驱动包MD5不符，已删除：{}", name);
    const std::wstring path = JoinPath(folder, name);
    if (!DeleteFileNoRedirect(path)) OV_LOG_LAST_ERROR(ui, warn, "DeleteFileW", path);
    return PackageResult::Failed;
}

}  // namespace

// False means that a cancel was seen. Every other outcome is true, including a failed adapter
// query or folder creation, so true does not prove that a driver was saved.
bool NetworkDriverBackup::BackupNetworkDrivers(const std::wstring& workDriver, const SelectedSystemImageInfo& image)
{
    std::vector<NetAdapterInfo> adapters;
    const uint32_t error = EnvironmentNetworkAdapters(adapters);
    if (error != 0) {
        OV_LOG_ERROR(L"Get network drive info is error. Error code: {}", error);
        return true;
    }
    if (adapters.empty()) {
        OV_LOG_INFO(L"Network drive is empty");
        return true;
    }
    std::wstring folder = JoinPath(workDriver, L"Network");
    // Packages left by an earlier run are removed, so the folder holds only what this run
    // downloads.
    if (PathExistsNoRedirect(folder)) ShellDeletePath(folder);
    const int made = MakeDirectories(folder);
    if (made != 0) {
        OV_LOG_ERROR(L"Failed to create download directory for network card driver. Error code: {}", made);
        return true;
    }
    EnsureTrailingSlash(folder);
    const std::wstring system = driver_backup::DriverSystemText(image);
    // Created after the early returns, so the polling thread runs only when there are adapters to
    // serve; its destructor stops it on each return below.
    CancelRelay relay(host_);

    for (const NetAdapterInfo& adapter : adapters) {
        if (host_.IsCancelled()) return false;
        if (adapter.hardwareIds.empty()) continue;
        OV_LOG_INFO(L"Network card {} HardwareIds: ", adapter.description);
        for (const std::wstring& id : adapter.hardwareIds)
            if (!id.empty()) OV_LOG_INFO(L"    HardwareId: {}", id);
        const std::vector<std::wstring> candidates = driver_backup::HardwareIdCandidates(adapter.hardwareIds);
        if (candidates.empty()) continue;

        DriverQuery query(AccountMachineId(), AccountVersionInfo());
        query.hardware_ids = candidates;
        query.SetSystem(system);
        DriverPackageMap packages;
        int result = -1;
        try {
            result = RequestDriverList(query, packages);
        } catch (const std::exception& e) {
            OV_LOG_ERROR("驱动列表请求异常：{}", e.what());
            continue;
        }
        if (result != 0) {
            OV_LOG_INFO(L"         Error. Error: {}({}).", query.error_text, result);
            continue;
        }
        if (packages.empty()) {
            OV_LOG_INFO(L"         Server no has Driver.");
            continue;
        }
        OV_LOG_INFO(L"         Get driver infos Success.");

        bool served = false;
        bool matched = false;
        for (const std::wstring& candidate : candidates) {
            const auto found = packages.find(candidate);
            if (found == packages.end() || found->second.empty()) continue;
            for (const DriverPackageInfo& package : found->second) {
                if (package.url.empty()) continue;
                const PackageResult got = DownloadPackage(package, folder, relay);
                // A cancelled transfer comes back as an ordinary result; without this check the
                // loop would go on to the next package.
                if (host_.IsCancelled()) return false;
                if (got == PackageResult::Matched) {
                    OV_LOG_INFO(L"         Success.");
                    matched = true;
                    break;
                }
                // An unverified package does not end the search: the remaining packages of this
                // candidate are still tried for an MD5 match, so both files may end up in the
                // folder.
                if (got == PackageResult::Served) served = true;
            }
            // Less specific candidates are tried only while nothing has been kept for this
            // adapter.
            if (matched || served) break;
        }
    }
    return true;
}

// winsock2.h must come before windows.h, and curl's headers pull it in.
#include <winsock2.h>

#include "tests/UI/renew/DownloadBench.h"

#include "BLL/ServiceAccount.h"
#include "UI/startup/ProgramStartup.h"
#include "app/Log.h"
#include "app/ProgramClock.h"
#include "app/StringUtil.h"
#include "base/TextConvert.h"
#include "disk/DiskSystem.h"
#include "net/HttpClient.h"
#include "net/TlsTrust.h"
#include "net/engine/XLDownloaderHelper.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace svc = test_service;

namespace renew_test {

namespace {

// Goes to both the service account and the engine's device info, so the two name the same machine.
constexpr char kMachineId[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

std::string FilesBase(bool https)
{
    return (https ? svc::HttpsUrl() : svc::HttpUrl()) + "/files/";
}

// What the emulator serves from its fixture: the fixture itself and each
// file's bytes. Its fixture stays as it started and it makes a file's bytes
// from the file's seed, the same on every request, so one fetch serves
// every bench of the process: a whole binary builds some 160 benches, and
// fetching the fixture and its 9 MiB of files for each took a fifth of its
// time.
struct ServedFixture {
    nlohmann::json fixture;
    std::map<std::string, std::string> bytes;
};

// Hands out a reference to one static object. A refetch refills that same object, so the map
// pointer each bench keeps stays valid.
const ServedFixture& Served()
{
    static ServedFixture served;
    static bool whole = false;
    if (whole) return served;
    served.fixture = svc::Fixture();
    served.bytes.clear();
    // Set before the loop and then and-ed with each file's size check, so a single short file
    // leaves it false and the next call fetches everything again.
    whole = true;
    for (const auto& [file, facts] : served.fixture.at("files").items()) {
        async_http_client::HttpClient client(svc::HttpUrl("/files/" + file));
        const async_http_client::HttpResult result = client.Get();
        std::string& bytes = served.bytes[file];
        // A request without a response counts as an empty body, which the size check below then
        // reports under the file's name.
        bytes = result.response ? result.response->body : std::string();
        const int64_t size = facts.at("size").get<int64_t>();
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), size) << file;
        // A fetch that fell short is made again by the next bench.
        whole = whole && static_cast<int64_t>(bytes.size()) == size;
    }
    // These requests are none of the test's.
    svc::Reset();
    return served;
}

}  // namespace

void RecordingReporter::ReportFailure(const DownloadFailureReport& report)
{
    std::lock_guard<std::mutex> guard(lock_);
    reports_.push_back(report);
}

// Returns a copy made under the lock, so a test can walk through it while another thread is still
// reporting.
std::vector<DownloadFailureReport> RecordingReporter::Reports() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return reports_;
}

// Installs the process-wide seams one by one and starts the engine last, when the paths, disk,
// clock, settings and account it may meet are in place. The destructor takes them down again, so
// two benches must not be alive at the same time.
DownloadBench::DownloadBench(const BenchOptions& options) : options_(options)
{
    svc::Reset();
    const ServedFixture& served = Served();
    fixture = served.fixture;
    bytes_ = &served.bytes;

    path_seam::DriveFolders letters;
    const std::wstring d = root_.Join(L"D");
    CreateDirectoryW(d.c_str(), nullptr);
    letters.letters[L'D'] = d;
    // Must come before the first OnDisk call below, which resolves D: through this mapping.
    letters_.emplace(letters);
    // The empty entry makes the work folder itself and has to stay first, because CreateDirectoryW
    // creates just the last level of a path.
    for (const wchar_t* sub : {L"", L"\\pe", L"\\image", L"\\upgrades", L"\\driver", L"\\wifi_backup"})
        CreateDirectoryW(OnDisk(WorkFolder() + sub).c_str(), nullptr);
    // The fake gets the same letter mapping as text, and its own folder then stands for System32
    // in the tool locator.
    netsh.SetMode(path_seam::FormatDriveFolders(letters));
    tool_locator::ToolFolders tools;
    tools.system32 = netsh.Dir().Path();
    tools_.emplace(tools);

    disks_.AddFixedDrive({'D', "NTFS", 200 * kGiB, options.freeBytes});
    // The previous disk system and free-space source are kept so that the destructor can put them
    // back.
    previousDisks_ = disk::SetDiskSystem(&disks_);
    previousFreeBytes_ = SetDriveFreeBytesSource(DiskSystemFreeBytes);

    SetLogDirectory(root_.Join(L"logs"));
    InitFileLogger(L"OVLog.log");
    ProgramClock clock;
    // The pause is recorded and returns at once, so a retry delay costs a test no real time. Both
    // lists grow under one lock, so entry i of one belongs to entry i of the other.
    clock.wait = [this](DWORD ms) {
        std::lock_guard<std::mutex> guard(waitsLock_);
        waits_.push_back(ms);
        countersAtWaits_.emplace_back(counters.filePercent.load(), counters.fileCount.load());
    };
    // The lambda shares ownership of the offset instead of capturing the bench, and the offset is
    // atomic because a ClockDriver moves it from its own thread.
    clock.tickCount = [ahead = clockAhead_] { return GetTickCount64() + ahead->load(); };
    SetProgramClock(clock);

    ServiceSettings settings;
    // The app and log services are given true whatever the options say; the resource and web
    // services follow options.https.
    settings.appService = svc::ServiceBase("app", true);
    settings.resourceService = svc::ServiceBase("res", options.https);
    settings.webService = svc::ServiceBase("web", options.https);
    settings.logService = svc::ServiceBase("log", true);
    settings.probeUrl = svc::ServiceBase("probe");
    settings.signingSalt = fixture.at("salt");
    settings.applicationKey = fixture.at("key");
    // When localhost is not listed, tokenHosts keeps the default of ServiceSettings.
    if (options.listLocalhost) settings.tokenHosts = {"localhost"};
    settings.downloadStallLimitMs = options.stallMs;
    settings.engineStopLimitMs = options.engineStopMs;
    SetServiceSettings(settings);
    async_http_client::SetTrustedCaFile(svc::CaFile());

    ServiceAccount account;
    account.machineId = [] { return std::wstring(base::WideFromUtf8(kMachineId)); };
    account.versionInfo = [] { return std::wstring(L"3.5.0.0_198"); };
    const std::wstring ua = base::WideFromUtf8(fixture.at("downloadUA").get<std::string>());
    const std::wstring token = base::WideFromUtf8(fixture.at("downloadToken").get<std::string>());
    // Captures both strings by value, since the account goes on using this function after the
    // constructor has returned. A key not listed here gives an empty string.
    account.serverValue = [ua, token](const std::wstring& key) {
        if (key == L"downloadUA") return ua;
        if (key == L"downloadToken") return token;
        if (key == L"ThunderDownloadSpeed") return std::wstring(L"downs-win-ue30xd");
        return std::wstring();
    };
    SetServiceAccount(account);

    if (options.startEngine) {
        // Written before Init, so that the knobs file is already in the engine's data folder when
        // the engine starts.
        SetKnobs(options.knobs);
        XlDownloaderOptions engine;
        engine.dll_path = GetExeDir() + L"\\dk.dll";
        engine.data_folder = root_.Path();
        engine.app_id = L"test-app-id";
        engine.device_info = [] { return XlDeviceInfo{kMachineId, "3.5.0.0_198"}; };
        XLDownloaderHelper::Init(engine);
    }
}

// The engine goes first, while the settings, clock and log it ran with still exist. The clock must
// be replaced here because its wait function captures this bench, and the scratch folders go last,
// as members.
DownloadBench::~DownloadBench()
{
    XLDownloaderHelper::ResetForTests();
    SetServiceAccount({});
    SetServiceSettings(DefaultServiceSettings());
    async_http_client::SetTrustedCaFile("");
    SetProgramClock({});
    ResetLogRegistryForTests();
    SetDriveFreeBytesSource(std::move(previousFreeBytes_));
    disk::SetDiskSystem(previousDisks_);
    tools_.reset();
    letters_.reset();
}

// Size and MD5 come from the fixture, so the record matches what the emulator serves; a test that
// wants a mismatch changes the returned copy. A file the fixture lacks makes at() throw.
RenewResourceInfo DownloadBench::Resource(const std::string& name, const std::string& file) const
{
    RenewResourceInfo r;
    r.name = name;
    r.url = FilesBase(options_.https) + file;
    r.file_name = file;
    r.file_size = FileSizeOf(file);
    r.file_md5 = FileMd5Of(file);
    return r;
}

RenewResourceInfo DownloadBench::Requested(const std::string& name) const
{
    RenewResourceMap map;
    const ResourceRequestResult result = RequestRenewResources({name}, map, {});
    EXPECT_EQ(result.failure, ResourceRequestFailure::None) << name;
    // If the answer holds no record of that name, operator[] adds an empty one and that is
    // returned.
    return map[name];
}

SystemImageMirror DownloadBench::Image() const
{
    SystemImageMirror m;
    m.mirror_val = "win10-22h2-pro";
    m.mirror_name = "专业版";
    m.arch = "amdx64";
    m.mirror_suffix = "iso";
    m.mirror_size = FileSizeOf("image.iso");
    m.mirror_md5 = FileMd5Of("image.iso");
    m.mirror_url = FilesBase(options_.https) + "{sp}/image.iso";
    return m;
}

std::string DownloadBench::FileMd5Of(const std::string& file) const
{
    return fixture.at("files").at(file).at("md5").get<std::string>();
}

int64_t DownloadBench::FileSizeOf(const std::string& file) const
{
    return fixture.at("files").at(file).at("size").get<int64_t>();
}

// Gives an empty string for an unknown file, whereas FileMd5Of and FileSizeOf throw.
std::string DownloadBench::Bytes(const std::string& file) const
{
    auto found = bytes_->find(file);
    return found == bytes_->end() ? std::string() : found->second;
}

void DownloadBench::Put(const std::wstring& path, const std::string& bytes) const
{
    ov_test::WriteFileBytes(OnDisk(path), bytes);
}

std::string DownloadBench::Get(const std::wstring& path) const
{
    return ov_test::ReadFileBytes(OnDisk(path));
}

bool DownloadBench::Exists(const std::wstring& path) const
{
    return ov_test::FileExists(OnDisk(path));
}

// The two daemon resources go below the installation root, the others below the work folder. For
// example, "boot" with file name a.bin gives the work folder plus \pe\a.bin.
std::wstring DownloadBench::TargetOf(const RenewResourceInfo& resource) const
{
    static const std::map<std::string, std::wstring> folders = {{"boot", L"pe"},
                                                                {"OVWinPE_v2.3_online", L"pe"},
                                                                {"OVWinPE_v2.3_udisk", L"pe"},
                                                                {"Devices_Win10x64_db", L"driver"},
                                                                {"Devices_Win10x64_7z", L"driver"},
                                                                {"win7-fix-KB4490628-x64", L"upgrades"}};
    const std::wstring name = base::WideFromUtf8(resource.file_name);
    if (resource.name == "DaemonX64_v1.1") return InstallRoot() + L"\\x64\\" + name;
    if (resource.name == "DaemonX86_v1.1") return InstallRoot() + L"\\x86\\" + name;
    auto found = folders.find(resource.name);
    // Windows allows no "?" in a file name, so a resource missing from the table gets a path that
    // cannot exist instead of a plausible wrong one.
    return WorkFolder() + L"\\" + (found == folders.end() ? L"?" : found->second) + L"\\" + name;
}

// The file is named after the image's MD5, not its display name: MD5 ab12 with suffix iso gives
// ab12.iso in the image folder.
std::wstring DownloadBench::ImagePath(const SystemImageMirror& image) const
{
    return ImageFolder() + L"\\" + base::WideFromUtf8(image.mirror_md5 + "." + image.mirror_suffix);
}

std::unique_ptr<DownloadCore> DownloadBench::Core(const DownloadProfile& profile)
{
    return std::make_unique<DownloadCore>(profile, reporter, counters, context);
}

void DownloadBench::SetFreeBytes(uint64_t bytes)
{
    disks_.AddFixedDrive({'D', "NTFS", 200 * kGiB, bytes});
}

// Replaces the whole file, so knobs from an earlier call that are not passed again are gone. The
// CA file is set last and wins over a ca_file among the knobs.
void DownloadBench::SetKnobs(const nlohmann::json& knobs)
{
    nlohmann::json all = knobs;
    all["ca_file"] = svc::CaFile();
    const std::wstring folder = root_.Join(L"xldl_conf");
    CreateDirectoryW(folder.c_str(), nullptr);
    ov_test::WriteFileBytes(folder + L"\\dk.standin.json", all.dump());
}

std::string DownloadBench::EngineLog() const
{
    return ov_test::ReadFileBytes(root_.Join(L"xldl_conf\\dk.standin.log"));
}

std::string DownloadBench::Log() const
{
    // Lines still buffered in the logger would otherwise be missing from the file read next.
    FlushDefaultLogger();
    return ov_test::ReadFileBytes(root_.Join(L"logs\\OVLog.log"));
}

size_t DownloadBench::Count(const std::string& text) const
{
    const std::string log = Log();
    size_t n = 0;
    // Moves on by one character after a match, so overlapping matches count too: "aa" occurs twice
    // in "aaa".
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

std::vector<DWORD> DownloadBench::Waits() const
{
    std::lock_guard<std::mutex> guard(waitsLock_);
    return waits_;
}

void DownloadBench::AdvanceClock(uint64_t ms)
{
    clockAhead_->fetch_add(ms);
}

std::vector<std::pair<int32_t, int32_t>> DownloadBench::FileCountersAtWaits() const
{
    std::lock_guard<std::mutex> guard(waitsLock_);
    return countersAtWaits_;
}

namespace {

// Far beyond what a transfer of the fixture's files takes on a busy machine.
constexpr auto kEventBound = std::chrono::seconds(60);
// Also sets how fast MoveOnUntil drives the clock: with 1000 ms a step and at most 50 steps a
// second, up to 50 s of program time pass in one real second.
constexpr auto kLookAgain = std::chrono::milliseconds(20);

}  // namespace

ClockDriver::ClockDriver(DownloadBench& bench, Script script) : bench_(bench)
{
    // Started in the constructor's body, when the members the script uses through this object are
    // already initialised.
    thread_ = std::thread([this, script = std::move(script)] { script(*this); });
}

ClockDriver::~ClockDriver()
{
    Finish();
}

bool ClockDriver::WaitFor(const std::function<bool()>& seen, const std::string& what)
{
    // A step of 0 leaves the program clock alone, so this merely watches.
    return MoveOnUntil(0, seen, what);
}

bool ClockDriver::MoveOnUntil(uint64_t ms, const std::function<bool()>& seen, const std::string& what)
{
    // Measured on the real steady clock, so moving the program clock on does not bring the bound
    // nearer.
    const auto deadline = std::chrono::steady_clock::now() + kEventBound;
    while (!finished_) {
        // Checked before the clock is moved, so an event that has already happened costs no
        // program time.
        if (seen()) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            missed_ = what;
            // Cancels the task so that the download on the test's thread can return and reach
            // Finish, where the missed event is reported.
            bench_.context->cancel = 1;
            return false;
        }
        if (ms > 0) bench_.AdvanceClock(ms);
        std::this_thread::sleep_for(kLookAgain);
    }
    return false;
}

void ClockDriver::Finish()
{
    // Has to be set before the join, or a script still waiting would hold the test until its bound
    // ran out.
    finished_ = true;
    if (thread_.joinable()) thread_.join();
    // Read after the join, which is why the string needs no lock. Clearing it afterwards lets the
    // destructor call Finish again without a second failure.
    if (!missed_.empty()) ADD_FAILURE() << "not seen within a minute: " << missed_;
    missed_.clear();
}

std::string Md5OfFile(const std::wstring& path)
{
    std::string hex;
    // A file that cannot be hashed gives an empty string, which no real MD5 equals.
    if (!Md5FileWithProgress(path, hex, nullptr)) return {};
    return hex;
}

std::vector<std::pair<std::wstring, std::string>> TreeDigest(const std::wstring& folder)
{
    std::vector<std::pair<std::wstring, std::string>> files;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::wstring path = it->path().wstring();
        // Keeps the leading separator: below C:\t, the file C:\t\a.txt is listed as \a.txt.
        const std::wstring relative = path.substr(folder.size());
        // Folders are listed with a marker, so an added or removed empty folder shows up as well.
        files.emplace_back(relative, it->is_directory() ? std::string("<dir>") : Md5OfFile(path));
    }
    // Directory iteration has no specified order; sorting lets two digests be compared directly.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace renew_test

// The USB tab's download step in the running program: the local work folder
// (the shared space rule, the system drive tried last, no BitLocker test,
// four subfolders) on drives of the virtual disk system whose files live in
// the letters' folders of the path seam; the resource names it asks the
// emulator for; each failure of those requests on its USB page; whole runs
// into the make page, again over files already in place; a start that waits
// for the run before it; and timer 59's two rows.
#include "tests/UI/usb/UsbPageFixture.h"

#include "UI/udisk/UDiskRenewPages.h"
#include "app/ProgramClock.h"
#include "app/StringUtil.h"
#include "base/TextConvert.h"
#include "kit/controls/SProgress.h"
#include "kit/controls/STabCtrl.h"
#include "tests/service/TestService.h"

#include <atomic>
#include <mutex>
#include <stdexcept>

namespace usb_test {
namespace {

namespace svc = test_service;

constexpr uint64_t kGiB = 1ull << 30;
constexpr wchar_t kRoot[] = L"\\$$OVSysRefitTeluroLy$$";

class UsbDownloadTest : public UsbPageFixture {
protected:
    // The download step started from the drive page, as the make does.
    static bool StartDownload()
    {
        ShowUsbTab();
        return Usb().WorkTab()->SetCurSel(udisk_renew::kDownloadPage);
    }
    // A run of the download task has ended.
    static bool RunEnded()
    {
        bool idle = false;
        const task_scheduler::AddResult known =
            Usb().Download().Scheduler().IsTaskIdle(UDiskRenewDownloadHandler::kDownloadTaskId, idle);
        return known.Ok() && idle;
    }
    void File(const std::wstring& drivePath, uint64_t size)
    {
        const std::wstring real = letters_.Real(drivePath);
        for (size_t i = real.find(L'\\', 3); i != std::wstring::npos; i = real.find(L'\\', i + 1))
            CreateDirectoryW(real.substr(0, i).c_str(), nullptr);
        base::UniqueFileHandle f(
            CreateFileW(real.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(f);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        ASSERT_TRUE(SetFilePointerEx(f.get(), end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(f.get()));
    }
    DWORD Attributes(const std::wstring& drivePath) const
    {
        return GetFileAttributesW(letters_.Real(drivePath).c_str());
    }
    // The names the resource route was asked for, in order.
    static std::vector<std::string> AskedNames()
    {
        std::vector<std::string> names;
        for (const nlohmann::json& request : svc::RequestsForRoute("resource"))
            names.push_back(svc::QueryOf(request).value("val", ""));
        return names;
    }
};

TEST_F(UsbDownloadTest, TheWorkFolderTakesTheFirstNtfsDriveWithRoomTheSystemDriveLast)
{
    struct Drive {
        char letter;
        const char* fileSystem;
        uint64_t freeBytes;
    };
    struct Case {
        const char* what;
        std::vector<Drive> drives;
        std::vector<std::pair<std::wstring, uint64_t>> files;  // left by an earlier run
        wchar_t chosen;                                        // 0: none
    };
    const std::wstring image = std::wstring(kRoot) + L"\\image\\0123456789abcdef0123456789abcdef.iso";
    const Case cases[] = {
        {"only the system drive is NTFS",
         {{'C', "NTFS", 50 * kGiB}, {'D', "FAT32", 90 * kGiB}, {'E', "exFAT", 90 * kGiB}},
         {},
         L'C'},
        {"the other drives first, by letter",
         {{'C', "NTFS", 90 * kGiB}, {'D', "NTFS", 9 * kGiB}, {'E', "NTFS", 90 * kGiB}},
         {},
         L'D'},
        {"D too small: E", {{'C', "NTFS", 90 * kGiB}, {'D', "NTFS", 8 * kGiB}, {'E', "NTFS", 9 * kGiB}}, {}, L'E'},
        {"D and E too small: the system drive",
         {{'C', "NTFS", 9 * kGiB}, {'D', "NTFS", 7 * kGiB}, {'E', "ntfs", 8 * kGiB}},
         {},
         L'C'},
        {"an earlier image lowers the need",
         {{'C', "NTFS", 90 * kGiB}, {'D', "NTFS", 3 * kGiB + 1}, {'E', "NTFS", 90 * kGiB}},
         {{L"D:" + image, 5 * kGiB}},
         L'D'},
        {"FAT32 and exFAT never, whatever their room",
         {{'C', "NTFS", 7 * kGiB}, {'D', "FAT32", 90 * kGiB}, {'E', "exFAT", 90 * kGiB}},
         {},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OfferImage(5 * static_cast<int64_t>(kGiB));
        // The run ends at its first resource request, past the folder.
        svc::Fault("resource", {{"kind", "status"}, {"status", 500}, {"times", 0}});
        for (const Drive& d : c.drives) vds_.AddFixedDrive({d.letter, d.fileSystem, 100 * kGiB, d.freeBytes});
        for (const auto& [path, size] : c.files) File(path, size);
        std::wstring chosen;
        int page = -1, kind = -1;
        EXPECT_EQ(Run(L"",
                      {Started(), [] { return StartDownload(); }, [] { return RunEnded(); },
                       [&] {
                           chosen = Usb().Download().GetWorkSpaceDir();
                           page = WorkPage();
                           kind = Usb().Error().Kind();
                           PostQuitMessage(0);
                           return true;
                       }}),
                  0);
        EXPECT_FALSE(timedOut_);
        if (c.chosen) {
            const std::wstring root = std::wstring(1, c.chosen) + L":" + kRoot;
            EXPECT_EQ(chosen, root);
            EXPECT_EQ(Attributes(root), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
            for (const wchar_t* sub : {L"pe", L"image", L"upgrades", L"driver"})
                EXPECT_EQ(Attributes(root + L"\\" + sub), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY))
                    << ov_test::ToUtf8(sub);
            for (const wchar_t* sub : {L"main", L"config", L"guid", L"wifi_backup"})
                EXPECT_EQ(Attributes(root + L"\\" + sub), INVALID_FILE_ATTRIBUTES) << ov_test::ToUtf8(sub);
            EXPECT_EQ(page, udisk_renew::kErrorPage);
            EXPECT_EQ(kind, udisk_renew::kCommonError);
            EXPECT_EQ(AskedNames().size(), 1u);
        } else {
            EXPECT_EQ(page, udisk_renew::kErrorPage);
            EXPECT_EQ(kind, udisk_renew::kWorkspaceError);
            EXPECT_TRUE(AskedNames().empty());
        }
        // The other drives keep no folder.
        for (const Drive& d : c.drives)
            if (d.letter != c.chosen && c.files.empty()) {
                EXPECT_EQ(Attributes(std::wstring(1, d.letter) + L":" + kRoot), INVALID_FILE_ATTRIBUTES) << d.letter;
            }
        for (const Drive& d : c.drives) ov_test::RemoveTree(letters_.Root(d.letter) + kRoot);
    }
}

// The names asked for, in order, by the image's family and architecture.
TEST_F(UsbDownloadTest, TheResourceNamesFollowTheImage)
{
    vds_.AddFixedDrive({'D', "NTFS", 100 * kGiB, 90 * kGiB});
    const struct {
        const char* family;
        const char* arch;
        std::vector<std::string> names;
    } cases[] = {
        {"win10",
         "amdx64",
         {"boot", "OVWinPE_v2.3_udisk", "Devices_Win10x64_db", "Devices_Win10x64_7z", "DaemonX64_v1.1",
          "DaemonX86_v1.1"}},
        // The catalogue leaves images whose arch is exactly "x86" out of
        // the proposal; the name list reads the architecture without case.
        {"win7",
         "X86",
         {"boot", "OVWinPE_v2.3_udisk", "win7-fix-KB4490628-x86", "Windows6.1-KB2990941-v3-x86",
          "Windows6.1-KB3087873-v2-x86", "win7-fix-KB4474419-v3-x86", "Devices_Win7x86_db", "Devices_Win7x86_7z",
          "DaemonX64_v1.1", "DaemonX86_v1.1"}},
        {"win10", "arm64", {"boot", "OVWinPE_v2.3_udisk", "DaemonX64_v1.1", "DaemonX86_v1.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.family) + " " + c.arch);
        OfferImage(5 * static_cast<int64_t>(kGiB), c.family, c.arch);
        // The downloads that follow end at the first file.
        svc::Fault("files", {{"kind", "status"}, {"status", 404}, {"times", 0}});
        EXPECT_EQ(Run(L"",
                      {Started(), [] { return StartDownload(); }, [] { return RunEnded(); },
                       [] {
                           PostQuitMessage(0);
                           return true;
                       }}),
                  0);
        EXPECT_EQ(AskedNames(), c.names);
    }
}

// Each way a request can fail ends on its USB page: a refused status or a
// service code other than 200 on the common page with "请求网络数据失败",
// an unreadable reply with "解析网络数据失败", and a refused status while
// the network probe fails on the network page, not the common one.
TEST_F(UsbDownloadTest, EachRequestFailureEndsOnItsPage)
{
    vds_.AddFixedDrive({'D', "NTFS", 100 * kGiB, 90 * kGiB});
    const struct {
        const char* what;
        nlohmann::json fault;
        bool networkDown;
        int kind;
        const wchar_t* text;
    } cases[] = {
        {"status 500", {{"kind", "status"}, {"status", 500}}, false, udisk_renew::kCommonError, L"请求网络数据失败"},
        {"code as text", {{"kind", "code_text"}}, false, udisk_renew::kCommonError, L"请求网络数据失败"},
        {"no JSON", {{"kind", "non_json"}}, false, udisk_renew::kCommonError, L"解析网络数据失败"},
        {"status 500, network down", {{"kind", "status"}, {"status", 500}}, true, udisk_renew::kNetworkError, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OfferImage(5 * static_cast<int64_t>(kGiB));
        nlohmann::json fault = c.fault;
        fault["skip"] = 1;  // the first name ("boot") goes through
        svc::Fault("resource", fault);
        const ServiceSettings saved = env_.services;
        if (c.networkDown) env_.services.probeUrl = svc::RefusedUrl("/probe/");
        int page = -1, kind = -1;
        std::wstring text;
        EXPECT_EQ(Run(L"",
                      {Started(!c.networkDown), [] { return StartDownload(); }, [] { return RunEnded(); },
                       [&] {
                           page = WorkPage();
                           kind = Usb().Error().Kind();
                           text = TextOf(L"text_common_error");
                           PostQuitMessage(0);
                           return true;
                       }}),
                  0);
        env_.services = saved;
        EXPECT_EQ(page, udisk_renew::kErrorPage);
        EXPECT_EQ(kind, c.kind);
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
        EXPECT_EQ(AskedNames().size(), 2u) << "the run ends at the first failure";
    }
}

// The download records the service received, oldest first.
std::vector<nlohmann::json> Records()
{
    std::vector<nlohmann::json> out;
    for (const nlohmann::json& r : svc::RequestsForRoute("download_log")) {
        const nlohmann::json outer = nlohmann::json::parse(svc::RecordedBody(r));
        out.push_back(nlohmann::json::parse(outer.at("data").get<std::string>()));
    }
    return out;
}

// A whole run: the resources into the work folder and beside the program
// folder, the image into "image"; the counters full as the three seconds
// begin, then the make page. A second run finds every file in place: nothing
// is fetched again, yet each resource is logged as downloaded and sends its
// record, and the make page follows as before.
TEST_F(UsbDownloadTest, ARunEndsOnTheMakePageAndASecondOneKeepsTheFilesInPlace)
{
    vds_.AddFixedDrive({'D', "NTFS", 100 * kGiB, 90 * kGiB});
    const nlohmann::json files = svc::Fixture().at("files");
    const std::wstring work = std::wstring(L"D:") + kRoot;
    const std::wstring install = install_.Path();
    const std::vector<std::pair<std::string, std::wstring>> placed = {
        {"boot.sdi", letters_.Real(work + L"\\pe\\boot.sdi")},
        {"OVWinPE_Plus_udisk.7z", letters_.Real(work + L"\\pe\\OVWinPE_Plus_udisk.7z")},
        {"Devices_Win10x64.db", letters_.Real(work + L"\\driver\\Devices_Win10x64.db")},
        {"Devices_Win10x64.7z", letters_.Real(work + L"\\driver\\Devices_Win10x64.7z")},
        {"DaemonX64.exe", install + L"\\x64\\DaemonX64.exe"},
        {"DaemonX86.exe", install + L"\\x86\\DaemonX86.exe"},
        {"win10-22h2-pro.iso",
         letters_.Real(work + L"\\image\\" + base::WideFromUtf8(files["win10-22h2-pro.iso"]["md5"].get<std::string>()) +
                       L".iso")},
    };

    struct Counters {
        int system, systemCount, file, fileCount;
        bool operator==(const Counters& o) const
        {
            return system == o.system && systemCount == o.systemCount && file == o.file && fileCount == o.fileCount;
        }
    };
    std::mutex lock;
    std::vector<Counters> atLongPauses;  // as each pause of 3 s began
    const ProgramClock recording = env_.clock;
    env_.clock = ProgramClock{[&, recording](DWORD ms) {
                                  if (ms == 3000 && Main()) {
                                      UDiskRenewDownloadHandler& step = Usb().Download();
                                      std::lock_guard<std::mutex> guard(lock);
                                      atLongPauses.push_back({step.SystemPercent(), step.SystemCount(),
                                                              step.FilePercent(), step.FileCount()});
                                  }
                                  recording.wait(ms);
                              },
                              recording.tickCount};

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        OfferServedImage("win10-22h2-pro.iso");
        {
            std::lock_guard<std::mutex> guard(lock);
            atLongPauses.clear();
        }
        Counters shown{};
        EXPECT_EQ(Run(L"",
                      {Started(), [] { return StartDownload(); }, [] { return WorkPage() == udisk_renew::kMakePage; },
                       [&] {
                           UDiskRenewDownloadHandler& step = Usb().Download();
                           shown = {step.SystemPercent(), step.SystemCount(), step.FilePercent(), step.FileCount()};
                           PostQuitMessage(0);
                           return true;
                       }}),
                  0);
        EXPECT_FALSE(timedOut_);
        EXPECT_EQ(shown, (Counters{100, 1, 100, 6}));
        {
            std::lock_guard<std::mutex> guard(lock);
            ASSERT_FALSE(atLongPauses.empty());
            EXPECT_EQ(atLongPauses.back(), (Counters{100, 1, 100, 6}));
        }
        for (const auto& [file, path] : placed) {
            SCOPED_TRACE(file);
            WIN32_FILE_ATTRIBUTE_DATA data{};
            ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data));
            EXPECT_EQ((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                      files[file]["size"].get<uint64_t>());
        }
        const std::vector<nlohmann::json> records = Records();
        if (run == 0) {
            EXPECT_FALSE(svc::RequestsForRoute("files").empty());
            EXPECT_EQ(records.size(), 7u) << "six resources and the image";
        } else {
            EXPECT_TRUE(svc::RequestsForRoute("files").empty()) << "nothing is fetched again";
            ASSERT_EQ(records.size(), 6u) << "the resources found complete, not the image";
            for (const nlohmann::json& r : records) {
                EXPECT_EQ(r.value("download_mode", ""), "http");
                EXPECT_EQ(r.value("status", ""), "200");
            }
        }
    }
    const std::string log = ProgramLog();
    for (const char* file : {"boot.sdi", "OVWinPE_Plus_udisk.7z", "Devices_Win10x64.db", "Devices_Win10x64.7z",
                             "DaemonX64.exe", "DaemonX86.exe"}) {
        const std::string line = std::string("文件：") + file + " 下载完成";
        size_t count = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
        EXPECT_EQ(count, 2u) << file;
    }
}

// A start waits for the download task before it under the fixed id: once
// that task ends, the new run goes on (here to its first request, which the
// service refuses); an exception that task left ends on the exception page.
TEST_F(UsbDownloadTest, AStartWaitsForTheTaskBeforeItAndShowsWhatThatTaskThrew)
{
    vds_.AddFixedDrive({'D', "NTFS", 100 * kGiB, 90 * kGiB});
    std::atomic<bool> launchPaused{false};
    const ProgramClock recording = env_.clock;
    env_.clock = ProgramClock{[&, recording](DWORD ms) {
                                  // The launch's half second before it waits for the task.
                                  if (ms == 500) launchPaused = true;
                                  recording.wait(ms);
                              },
                              recording.tickCount};
    const struct {
        const char* what;
        bool throws;
        const wchar_t* text;
        size_t asked;
    } cases[] = {
        {"the task before ends", false, L"请求网络数据失败", 1},
        {"the task before throws", true, L"资源下载失败，请重试！", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OfferImage(5 * static_cast<int64_t>(kGiB));
        svc::Fault("resource", {{"kind", "status"}, {"status", 500}, {"times", 0}});
        launchPaused = false;
        std::atomic<bool> heldSawLaunch{false};
        std::wstring text;
        EXPECT_EQ(Run(L"",
                      {Started(),
                       [&] {
                           const task_scheduler::AddResult added = Usb().Download().Scheduler().Add(
                               task_scheduler::MakeTopTask(UDiskRenewDownloadHandler::kDownloadTaskId,
                                                           [&](const std::shared_ptr<task_scheduler::Context>&) {
                                                               for (int i = 0; i < 10000 && !launchPaused; ++i)
                                                                   Sleep(1);
                                                               heldSawLaunch = launchPaused.load();
                                                               if (c.throws)
                                                                   throw std::runtime_error("left by the task before");
                                                               return 0;
                                                           }));
                           EXPECT_TRUE(added.Ok());
                           return StartDownload();
                       },
                       [] { return WorkPage() == udisk_renew::kErrorPage && RunEnded(); },
                       [&] {
                           text = TextOf(L"text_common_error");
                           PostQuitMessage(0);
                           return true;
                       }}),
                  0);
        EXPECT_FALSE(timedOut_);
        EXPECT_TRUE(heldSawLaunch);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(AskedNames().size(), c.asked);
    }
}

// Timer 59 shows the counters: the resources' sign turns into its tick at
// 100, the image's only once the resources are done; the bars and the four
// figures follow; at both 100 the timer stops. Other timers are not its own.
TEST_F(UsbDownloadTest, TimerFiftyNineShowsTheTwoRowsFromTheCounters)
{
    const struct Case {
        int file, system, fileCount, systemCount;
        bool fileSign, fileTick, systemSign, systemTick, timerLeft;
    } cases[] = {
        {40, 0, 1, 0, true, false, false, false, true},  // the image's row keeps what it had
        {100, 60, 6, 0, false, true, true, false, true},
        {100, 100, 6, 1, false, true, false, true, false},
    };
    struct Seen {
        bool fileSign, fileTick, systemSign, systemTick, timerLeft;
        int fileBar, systemBar;
        std::wstring figures;
    };
    std::vector<Seen> seen;
    bool otherTimerTaken = true;
    const auto bar = [](const wchar_t* name) {
        auto* p = dynamic_cast<SOUI::SProgress*>(UsbChild(name));
        return p ? p->GetValue() : -1;
    };
    EXPECT_EQ(
        Run(L"",
            {Started(false),
             [&] {
                 DownloadCounters& counters = Usb().Download().Counters();
                 const HWND main = Main()->m_hWnd;
                 for (const Case& c : cases) {
                     counters.filePercent = c.file;
                     counters.systemPercent = c.system;
                     counters.fileCount = c.fileCount;
                     counters.systemCount = c.systemCount;
                     SetTimer(main, udisk_renew::kDownloadTimerId, 100000, nullptr);
                     LRESULT result = 0;
                     Usb().HandleMessage(main, WM_TIMER, udisk_renew::kDownloadTimerId, 0, result);
                     const bool left = KillTimer(main, udisk_renew::kDownloadTimerId) != FALSE;
                     seen.push_back(
                         {VisibleInPage(L"textanimate_download_file"), VisibleInPage(L"icon_success_download_file"),
                          VisibleInPage(L"textanimate_download_system"), VisibleInPage(L"icon_success_download_system"),
                          left, bar(L"pg_download_file"), bar(L"pg_download_system"),
                          TextOf(L"text_download_file_percent") + L"|" + TextOf(L"text_download_system_percent") +
                              L"|" + TextOf(L"text_download_file_count") + L"|" +
                              TextOf(L"text_download_system_count")});
                 }
                 otherTimerTaken = Usb().Download().OnTimer(udisk_renew::kMakeTimerId);
                 PostQuitMessage(0);
                 return true;
             }}),
        0);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const Seen& s = seen[i];
        EXPECT_EQ(s.fileSign, c.fileSign);
        EXPECT_EQ(s.fileTick, c.fileTick);
        EXPECT_EQ(s.systemSign, c.systemSign);
        EXPECT_EQ(s.systemTick, c.systemTick);
        EXPECT_EQ(s.timerLeft, c.timerLeft);
        EXPECT_EQ(s.fileBar, c.file);
        EXPECT_EQ(s.systemBar, c.system);
        EXPECT_EQ(s.figures,
                  std::to_wstring(c.file) + L"|" + std::to_wstring(c.system) + L"|" + std::to_wstring(c.fileCount) +
                      L"|" + std::to_wstring(c.systemCount));
    }
    EXPECT_FALSE(otherTimerTaken);
}

}  // namespace
}  // namespace usb_test

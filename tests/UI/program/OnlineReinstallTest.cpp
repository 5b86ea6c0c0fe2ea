// The online reinstall from end to end in the running program, against the
// service emulator (tests/service/fixtures/reinstall.json: a WinPE package
// of the fakes' kind, a driver for the fixture's adapter, two small images),
// a computer made of seams (system disk C:, a second NTFS drive D:, both on
// folders of the test through the path seam; BIOS or UEFI firmware with an
// EFI system partition on a folder) and the fake tools in the locator's
// folders: the proposal, the chooser's other edition, "btn_renew", the
// environment test, the confirmation, the downloads, the WinPE
// preparation, the boot entry, the restart page and "立即重启". What the
// computer would boot is read back: the boot store of the fake bcdedit, the
// PE folder with its WIM, the work folder. Failures on the way end on error
// page 12 without a boot entry.
#include "tests/UI/program/ProgramFixture.h"
#include "tests/UI/program/OnlinePageSupport.h"

#include "UI/online/OnlineRenewDownloadHandler.h"
#include "UI/online/OnlineRenewEnvTestHandler.h"
#include "UI/online/OnlineRenewPages.h"
#include "app/ServiceSettings.h"
#include "app/FileUtil.h"
#include "app/StringUtil.h"
#include "kit/controls/STileView.h"
#include "kit/host/SHostDialog.h"

#include "tests/UI/online/EnvMachine.h"
#include "tests/UI/winpe/WinPeTestSupport.h"
#include "tests/fakes/FakeFirmware.h"
#include "tests/fakes/FakeTools.h"
#include "tests/fakes/RecordingClock.h"
#include "tests/service/TestService.h"

#include <algorithm>
#include <cctype>
#include <cwctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace svc = test_service;
using namespace online_test;

namespace {

constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";
constexpr wchar_t kProtocol[] = L"LAYOUT:XML_DLG_PROTOCOL";
constexpr wchar_t kChooser[] = L"LAYOUT:XML_DLG_SELECT_SYSTEM";
constexpr wchar_t kWork[] = L"D:\\$$OVSysRefitTeluroLy$$";
constexpr wchar_t kPe[] = L"C:\\$$OVSysRefitTeluroLyPE$$";
constexpr char kWinPe[] = "OVWinPE_v2.3_online.wim";
// Ticks of timer 50 from the first row's first text to the last row's
// first text: 22 + 3 + 3 + 1.
constexpr int kTicksToLastRow = 29;

using Store = winpe_test::BcdStore;

OnlineRenewEnvTestHandler& EnvTest()
{
    return Online().GetEnvTestHandler();
}

OnlineRenewDownloadHandler& Download()
{
    return Online().Main().Download();
}

bool TakeEnvTimer()
{
    return KillTimer(Main()->m_hWnd, online_renew::kEnvTestTimerId) != FALSE;
}

void TickByHand()
{
    EnvTest().OnTimer(online_renew::kEnvTestTimerId);
    TakeEnvTimer();
}

// The twelve commands of the one-time entry, written here from their
// formats: P the store prefix, R and L the two entries, S the system drive.
std::vector<std::wstring> TwelveCommands(const std::string& p, const std::string& l, const std::string& r,
                                         const std::string& bootFile, const std::string& winPeFile)
{
    const char* folder = "$$OVSysRefitTeluroLyPE$$";
    const char s = 'C';
    char buffer[1040];
    std::vector<std::wstring> out;
    auto add = [&](int written) {
        EXPECT_GT(written, 0);
        out.push_back(ov_test::FromUtf8(buffer));
    };
    const char* pc = p.c_str();
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/delete %s /f", pc, r.c_str()));
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/create %s /d \"Osvin PE Online Install Mode\" /device", pc,
                      r.c_str()));
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/set %s ramdisksdidevice partition=%c:", pc, r.c_str(), s));
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/set %s ramdisksdipath \\%s\\%s", pc, r.c_str(), folder,
                      bootFile.c_str()));
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/create %s /d \"Osvin Windows PE\" /application osloader", pc,
                      l.c_str()));
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/set %s device ramdisk=[%c:]\\%s\\%s,%s", pc, l.c_str(), s,
                      folder, winPeFile.c_str(), r.c_str()));
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/set %s osdevice ramdisk=[%c:]\\%s\\%s,%s", pc, l.c_str(), s,
                      folder, winPeFile.c_str(), r.c_str()));
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/set %s systemroot \\windows", pc, l.c_str()));
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/set %s detecthal Yes", pc, l.c_str()));
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/set %s winpe Yes", pc, l.c_str()));
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/set %s ems No", pc, l.c_str()));
    add(std::snprintf(buffer, sizeof buffer, "bcdedit %s/bootsequence %s", pc, l.c_str()));
    return out;
}

std::vector<std::wstring> CommandLines(const ov_test::FakeToolCopy& tool)
{
    std::vector<std::wstring> lines;
    for (const ov_test::ToolCall& call : tool.Calls()) lines.push_back(call.commandLine);
    return lines;
}

// The names in a folder (files and folders), sorted.
std::set<std::wstring> Names(const std::wstring& folder)
{
    std::set<std::wstring> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder), error))
        names.insert(entry.path().filename().wstring());
    return names;
}

// The MD5 of a file in lower case, as the service writes it.
std::string Md5Of(const std::wstring& path)
{
    std::string hex = Md5HexOfBytes(ov_test::ReadFileBytes(path));
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return hex;
}

// The program's own requests for the image, not the engine's (which come
// without the service's User-Agent).
size_t ProgramImageRequests()
{
    size_t count = 0;
    for (const nlohmann::json& r : svc::RequestsForRoute("files")) {
        const std::vector<std::string> agent = svc::HeaderValues(r, "User-Agent");
        if (r.dump().find("win10-22h2-home.esd") != std::string::npos && !agent.empty() &&
            agent[0].rfind("Mozilla/5.0", 0) == 0)
            ++count;
    }
    return count;
}

bool IsBracedGuid(const std::wstring& text)
{
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash != (text[i] == L'-') || (!dash && !std::iswxdigit(text[i]))) return false;
    }
    return true;
}

class OnlineReinstallTest : public program_test::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        svc::Reset();
        fixture_ = svc::Fixture();
        const std::wstring ini = program_.Join(L"service.ini");
        ASSERT_TRUE(ov_test::WriteFileBytes(ini, svc::ServiceIniText()));
        env_.services = LoadServiceSettingsFile(ini);
        WriteServerIni("downloadUA=" + fixture_.at("downloadUA").get<std::string>() +
                       "\r\ndownloadToken=" + fixture_.at("downloadToken").get<std::string>() + "\r\n");
        answers_ = {{kWelcome, L"btn_confirm"}, {kProtocol, L"", 1}, {kChooser, L"", 0, {}, ChooseHomeEdition}};
        env_.clock = clock_.Clock();
        env_.diskSystem = &machine_.disks;
        env_.driveFolders = machine_.letters.Map();
        env_.machine = machine_.Facts();
        env_.firmware = &firmware_;
        firmware_.type = 1;
        tool_locator::ToolFolders tools = machine_.tools.Folders();
        tools.program = program_.Path();
        env_.toolFolders = tools;

        // The installation beside the program folder, as the installer
        // leaves it: the WinPE-side program of each architecture.
        for (const wchar_t* arch : {L"x64", L"x86"})
            ASSERT_TRUE(CreateDirectoryW(install_.Join(arch).c_str(), nullptr));
        ASSERT_TRUE(ov_test::WriteFileBytes(install_.Join(L"x64\\OVSysRefitPE.exe"), winpe_test::kProgramX64));
        ASSERT_TRUE(ov_test::WriteFileBytes(install_.Join(L"x86\\OVSysRefitPE.exe"), winpe_test::kProgramX86));
        ASSERT_TRUE(ov_test::WriteFileBytes(data_.Join(L"appset.ini"), "\xFF\xFE"));

        const tool_locator::ToolFolders& folders = machine_.tools.Folders();
        dism_ = std::make_unique<ov_test::FakeToolCopy>(machine_.tools.AddDism(folders.system32));
        bcdedit_ = std::make_unique<ov_test::FakeToolCopy>(machine_.tools.AddBcdedit(folders.system32));
        shutdown_ = std::make_unique<ov_test::FakeToolCopy>(ov_test::AddFakeShutdown(program_.Path()));
        netsh_ = std::make_unique<ov_test::FakeToolCopy>(folders.system32, L"netsh.exe", ov_test::BuiltFakeNetshPath(),
                                                         L"netsh");
        SetToolModes("");

        // Copies in the current folder and on PATH, which no run may reach.
        for (const auto& [exe, built, stem] :
             {std::tuple{L"bcdedit.exe", ov_test::BuiltFakeBcdeditPath(), L"bcdedit"},
              std::tuple{L"dism.exe", ov_test::BuiltFakeDismPath(), L"dism"},
              std::tuple{L"7z.exe", ov_test::BuiltFake7zPath(), L"7z"},
              std::tuple{L"shutdown.exe", ov_test::BuiltFakeShutdownPath(), L"shutdown"},
              std::tuple{L"netsh.exe", ov_test::BuiltFakeNetshPath(), L"netsh"}}) {
            decoys_.emplace_back(currentFolder_.Path(), exe, built, stem);
            decoys_.emplace_back(pathFolder_.Path(), exe, built, stem);
        }
        wchar_t current[MAX_PATH] = {};
        GetCurrentDirectoryW(MAX_PATH, current);
        savedCurrent_ = current;
        ASSERT_TRUE(SetCurrentDirectoryW(currentFolder_.Path().c_str()));
        std::vector<wchar_t> path(32767);
        GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size()));
        savedPath_ = path.data();
        SetEnvironmentVariableW(L"PATH", (pathFolder_.Path() + L";" + savedPath_).c_str());
    }
    void TearDown() override
    {
        SetCurrentDirectoryW(savedCurrent_.c_str());
        SetEnvironmentVariableW(L"PATH", savedPath_.c_str());
        SetServiceSettings(DefaultServiceSettings());
        ProgramFixture::TearDown();
    }

    // The drive letters' folders for every fake, and the mode lines of each.
    void SetToolModes(const std::string& dism, const std::string& bcdedit = "", const std::string& sevenZip = "")
    {
        const std::string map = machine_.letters.ModeLines();
        dism_->SetMode(map + dism);
        netsh_->SetMode(map + "profiles=HomeNet\n");
        bcdedit_->SetMode(map + espMap_ + bcdedit);
        if (sevenZip_) sevenZip_->SetMode(map + sevenZip);
    }
    void UseSevenZip()
    {
        sevenZip_ = std::make_unique<ov_test::FakeToolCopy>(machine_.tools.Add7z(program_.Path()));
        SetToolModes("");
    }
    // A UEFI machine whose EFI system partition (no letter) holds a store.
    void UseUefi()
    {
        firmware_.type = 2;
        for (const wchar_t* folder : {L"EFI", L"EFI\\Microsoft", L"EFI\\Microsoft\\Boot"})
            ASSERT_TRUE(CreateDirectoryW(esp_.Join(folder).c_str(), nullptr));
        ASSERT_TRUE(ov_test::WriteFileBytes(esp_.Join(L"EFI\\Microsoft\\Boot\\bootmgfw.efi"), "MZ"));
        ASSERT_TRUE(ov_test::WriteFileBytes(esp_.Join(L"EFI\\Microsoft\\Boot\\BCD"), ""));
        firmware_.volumes = {ov_test::EspVolume(esp_.Path())};
        machine_.SetSystemDisk(true, false);
        espMap_ = "map:" + ov_test::ToUtf8(firmware_.volumes[0].name) + "=" + ov_test::ToUtf8(esp_.Path()) + "\n";
        SetToolModes("");
    }
    void SetEngineKnobs(nlohmann::json knobs)
    {
        knobs["ca_file"] = svc::CaFile();
        const std::wstring folder = data_.Join(L"xldl_conf");
        CreateDirectoryW(folder.c_str(), nullptr);
        ASSERT_TRUE(ov_test::WriteFileBytes(folder + L"\\dk.standin.json", knobs.dump()));
    }

    // The chooser, once its catalogue is shown: the tile of "家庭版" (not the
    // proposal), then "确定".
    static bool ChooseHomeEdition(SOUI::ModalDialog& d)
    {
        SOUI::SWindow* root = d.Host() ? d.Host()->GetRoot() : nullptr;
        SOUI::SWindow* header = root ? root->FindChildByName(L"wnd_header") : nullptr;
        auto* tiles = d.Host() ? d.Host()->FindChildByName2<SOUI::STileView>(L"tv_system_image") : nullptr;
        if (!header || !header->IsVisible(false) || !tiles || !tiles->GetAdapter()) return true;
        for (int i = 0; i < tiles->GetAdapter()->GetCount(); ++i) {
            SOUI::SWindow* tile = tiles->GetItemPanel(i);
            if (!tile || TextOf(tile->FindChildByName(L"text_display_name")) != L"家庭版") continue;
            ClickIn(tile, L"btn_system_image");
            d.Press(L"btn_confirm");
            return false;
        }
        return true;
    }

    static bool ReadyWithProposal()
    {
        return Ready() && !Online().GetSelectWorkHandler().ChosenImage().system_name.empty();
    }

    // The road from the proposal to the end of the download step: the
    // steps that a run takes, ending with `atEnd` once the work tab shows
    // the restart page (3) or an error page (4).
    std::vector<Step> Road(std::function<bool()> atEnd)
    {
        return {[] { return ReadyWithProposal(); },
                [this] {
                    // The chooser is modal: opened from the loop.
                    Defer([] { Click(L"btn_select_system"); });
                    return true;
                },
                [] { return Online().GetSelectWorkHandler().ChosenImage().mirror.mirror_val == "win10-22h2-home"; },
                [] {
                    Click(L"btn_renew");
                    // The animation moves by hand from here, with no tick of
                    // the main window's own between.
                    TakeEnvTimer();
                    TickByHand();
                    return true;
                },
                [] { return EnvTest().Passed(); },
                [this] {
                    for (int i = 1; i < kTicksToLastRow; ++i) TickByHand();
                    // The last tick opens the confirmation: from the loop,
                    // so that its modal loop lets the steps go on.
                    Defer([] { EnvTest().OnTimer(online_renew::kEnvTestTimerId); });
                    return true;
                },
                [] { return WorkPage() == online_renew::kDownloadPage; },
                [] { return WorkPage() == online_renew::kStartRenewPage || WorkPage() == online_renew::kErrorPage; },
                std::move(atEnd)};
    }

    std::string FileMd5(const std::string& name) const { return fixture_.at("files").at(name).at("md5"); }

    // What the road left, the same on both machines: the twelve commands
    // with the prefix, the boot store, the PE folder and its WIM, the work
    // folder, the restart.
    void ExpectReinstallReady(const std::string& prefix, const std::wstring& storeFile)
    {
        const std::vector<std::wstring> lines = CommandLines(*bcdedit_);
        ASSERT_EQ(lines.size(), 12u);
        const std::wstring& last = lines.back();
        const std::wstring loader = last.substr(last.rfind(L' ') + 1);
        const std::wstring& first = lines.front();
        const size_t at = first.find(L"/delete ") + 8;
        const std::wstring ramdisk = first.substr(at, first.find(L' ', at) - at);
        EXPECT_TRUE(IsBracedGuid(loader)) << ov_test::ToUtf8(loader);
        EXPECT_TRUE(IsBracedGuid(ramdisk)) << ov_test::ToUtf8(ramdisk);
        EXPECT_NE(loader, ramdisk);
        EXPECT_EQ(lines, TwelveCommands(prefix, ov_test::ToUtf8(loader), ov_test::ToUtf8(ramdisk), "boot.sdi", kWinPe));
        std::vector<std::wstring> kept;
        for (const std::string& c : keptCommands_) kept.push_back(AnsiToWide(c));
        EXPECT_EQ(kept, lines);
        const std::vector<ov_test::ToolCall> calls = bcdedit_->Calls();
        for (size_t i = 1; i < calls.size(); ++i) EXPECT_EQ(calls[i].exitCode, 0) << i;

        // What the next start boots.
        const Store store = winpe_test::ReadBcdStore(storeFile);
        EXPECT_EQ(store.at(L"{bootmgr}").at(L"bootsequence"), loader);
        EXPECT_EQ(store.at(ramdisk).at(L"ramdisksdipath"), L"\\$$OVSysRefitTeluroLyPE$$\\boot.sdi");
        EXPECT_EQ(store.at(ramdisk).at(L"ramdisksdidevice"), L"partition=C:");
        const std::wstring device = L"ramdisk=[C:]\\$$OVSysRefitTeluroLyPE$$\\OVWinPE_v2.3_online.wim," + ramdisk;
        EXPECT_EQ(store.at(loader).at(L"device"), device);
        EXPECT_EQ(store.at(loader).at(L"osdevice"), device);
        EXPECT_EQ(store.at(loader).at(L"winpe"), L"Yes");

        // The PE folder on C: holds what the entries name.
        const std::wstring pe = machine_.letters.Real(kPe);
        EXPECT_EQ(Names(pe), (std::set<std::wstring>{L"boot.sdi", L"OVWinPE_v2.3_online.wim", L"guid"}));
        EXPECT_EQ(Md5Of(pe + L"\\boot.sdi"), FileMd5("boot.sdi"));
        const std::set<std::wstring> markers = Names(pe + L"\\guid");
        ASSERT_EQ(markers.size(), 1u);
        const std::wstring marker = *markers.begin();
        EXPECT_TRUE(IsBracedGuid(marker));

        const std::map<std::string, std::string> wim = winpe_test::ImageFiles(pe + L"\\OVWinPE_v2.3_online.wim");
        EXPECT_EQ(wim.count("Windows/System32/winpeshl.ini"), 1u) << "the package's own files stay";
        ASSERT_EQ(wim.count("Program Files/OVPE/identifier"), 1u);
        const nlohmann::json identifier = winpe_test::DecodeIdentifier(wim.at("Program Files/OVPE/identifier"));
        const std::string imageMd5 = FileMd5("win10-22h2-home.esd");
        EXPECT_EQ(identifier,
                  (nlohmann::json{{"Guid", ov_test::ToUtf8(marker)},
                                  {"ArchType", 2},
                                  {"ImageIndex", 1},
                                  {"SystemVersion", 19045},
                                  {"SystemFileType", 2},
                                  {"InstallSystemType", 2},
                                  {"WinPERunType", 1},
                                  {"SystemDisplayName", "win10"},
                                  {"VersionDisplayName", "家庭版"},
                                  {"ImagePath", imageMd5 + ".esd"},
                                  {"ProductSellID", "001"}}));
        EXPECT_EQ(wim.at("Program Files/OVPE/OVSysRefitPE.exe"), winpe_test::kProgramX64);
        for (const char* picture : {"Windows/Web/Wallpaper/Windows/img0.jpg", "Windows/Web/Wallpaper/Windows/img1.jpg"})
            EXPECT_EQ(winpe_test::PngSize(wim.count(picture) ? wim.at(picture) : ""), std::make_pair(1920u, 1080u))
                << picture;

        // The work folder on D:.
        const std::wstring work = machine_.letters.Real(kWork);
        EXPECT_EQ(Names(work + L"\\guid"), std::set<std::wstring>{marker});
        EXPECT_EQ(Names(work + L"\\main"), Names(install_.Path()));
        EXPECT_TRUE(ov_test::FileExists(work + L"\\main\\program\\service.ini"));
        EXPECT_EQ(Names(work + L"\\config"), (std::set<std::wstring>{L"appset.ini", L"config.ini"}));
        EXPECT_TRUE(SawDialog(kChooser));
        // The Wi-Fi profiles, exported by the netsh of System32.
        EXPECT_EQ(Names(work + L"\\wifi_backup"), std::set<std::wstring>{L"Wi-Fi-HomeNet.xml"});
        const std::string exports = ov_test::ReadFileBytes(netsh_->File(L"netsh_calls.txt"));
        EXPECT_NE(exports.find("wlan export profile key=clear folder=D:\\$$OVSysRefitTeluroLy$$\\wifi_backup"),
                  std::string::npos)
            << exports;
        const std::string appset = ov_test::ReadFileBytes(data_.Join(L"appset.ini"));
        EXPECT_GT(appset.size(), 2u) << "the chooser's choice is saved";
        EXPECT_EQ(ov_test::ReadFileBytes(work + L"\\config\\appset.ini"), appset);
        EXPECT_EQ(Names(work + L"\\driver\\Network"),
                  std::set<std::wstring>{ov_test::FromUtf8(FileMd5("e1000-net.zip")) + L".zip"});
        EXPECT_EQ(Md5Of(work + L"\\image\\" + ov_test::FromUtf8(imageMd5) + L".esd"), imageMd5);
        EXPECT_EQ(Md5Of(work + L"\\pe\\OVWinPE_v2.3_online.wim"), FileMd5("OVWinPE_v2.3_online.wim"))
            << "the download stays as it came";
        EXPECT_EQ(ov_test::ReadFileBytes(install_.Join(L"x64\\DaemonX64.exe")).size(), 8192u);

        EXPECT_TRUE(SawDialog(kProtocol));
        // "立即重启": three seconds on the program clock, then the restart.
        EXPECT_EQ(waitsAfterClick_, std::vector<DWORD>{3000});
        const std::vector<ov_test::ToolCall> restart = shutdown_->Calls();
        ASSERT_EQ(restart.size(), 1u);
        EXPECT_EQ(restart[0].commandLine, L"shutdown /r /f /t 0");

        // Every tool ran from its copy in the locator's folders.
        for (const ov_test::FakeToolCopy& decoy : decoys_)
            EXPECT_TRUE(decoy.Calls().empty()) << ov_test::ToUtf8(decoy.ExePath());
    }

    // The road's last step on the restart page: "立即重启".
    bool RestartNow()
    {
        page_ = WorkPage();
        keptCommands_ = Download().BcdCommandList();
        if (page_ == online_renew::kErrorPage) errorTexts_ = VisibleTexts(Child(L"wnd_download_error_common"));
        if (page_ == online_renew::kStartRenewPage) {
            const size_t before = clock_.Waits().size();
            Click(L"btn_restart");
            const std::vector<DWORD> waits = clock_.Waits();
            waitsAfterClick_.assign(waits.begin() + static_cast<ptrdiff_t>(before), waits.end());
        }
        return Quit();
    }

    nlohmann::json fixture_;
    env_test::EnvMachine machine_;
    ov_test::RecordingClock clock_;
    ov_test::FakeFirmware firmware_;
    ov_test::ScratchDir esp_{L"esp"};
    std::string espMap_;
    std::unique_ptr<ov_test::FakeToolCopy> dism_, bcdedit_, shutdown_, sevenZip_, netsh_;
    // The program log's error and warning lines, for a road that ended on
    // an error page.
    std::string ErrorLines() const
    {
        std::istringstream in(ProgramLog());
        std::string lines;
        for (std::string line; std::getline(in, line);)
            if (line.find("][error][") != std::string::npos || line.find("][warning][") != std::string::npos)
                lines += line + "\n";
        return lines;
    }

    ov_test::ScratchDir currentFolder_{L"cwd"};
    ov_test::ScratchDir pathFolder_{L"onpath"};
    std::vector<ov_test::FakeToolCopy> decoys_;
    std::wstring savedCurrent_, savedPath_;
    int page_ = -1;
    std::wstring errorTexts_;
    std::vector<DWORD> waitsAfterClick_;
    std::vector<std::string> keptCommands_;  // the download step's list at the end
};

// A BIOS machine with 7z.exe beside the program: the engine brings the
// image, 7-Zip customises the WIM (DISM never runs), the entries go into
// the system store.
TEST_F(OnlineReinstallTest, OnABiosMachineTheRoadEndsInTheRestartIntoWinPe)
{
    UseSevenZip();
    SetEngineKnobs(nlohmann::json::object());
    const int code = Run(L"", Road([this] { return RestartNow(); }), 100000);

    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(page_, online_renew::kStartRenewPage) << ov_test::ToUtf8(errorTexts_) << "\n" << ErrorLines();
    ExpectReinstallReady("", bcdedit_->File(L"bcdedit_store.txt"));

    const std::vector<std::wstring> archives = CommandLines(*sevenZip_);
    ASSERT_EQ(archives.size(), 2u);
    EXPECT_NE(archives[0].find(L"\\Program Files\""), std::wstring::npos);
    EXPECT_NE(archives[1].find(L"\\Windows\""), std::wstring::npos);
    EXPECT_TRUE(dism_->Calls().empty());
    const std::string engine = ov_test::ReadFileBytes(data_.Join(L"xldl_conf\\dk.standin.log"));
    EXPECT_NE(engine.find("xl_dl_start_task"), std::string::npos);
    EXPECT_EQ(ProgramImageRequests(), 0u) << "the engine brought the image";
}

// A UEFI machine without 7z.exe: the engine refuses the task and HTTP
// brings the image, DISM mounts and commits the WIM, and every command
// names the EFI system partition's store.
TEST_F(OnlineReinstallTest, OnAUefiMachineTheEntriesGoIntoTheEfiSystemPartitionsStore)
{
    UseUefi();
    SetEngineKnobs({{"refuse_start", true}});
    const int code = Run(L"", Road([this] { return RestartNow(); }), 100000);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(page_, online_renew::kStartRenewPage) << ov_test::ToUtf8(errorTexts_) << "\n" << ErrorLines();
    const std::string store = "/store " + ov_test::ToUtf8(firmware_.volumes[0].name) + "EFI\\Microsoft\\Boot\\BCD ";
    ExpectReinstallReady(store, esp_.Join(L"EFI\\Microsoft\\Boot\\BCD"));
    EXPECT_FALSE(ov_test::FileExists(bcdedit_->File(L"bcdedit_store.txt"))) << "the system store is not touched";
    EXPECT_GT(ProgramImageRequests(), 0u) << "HTTP brought the image";

    const std::vector<std::wstring> dism = CommandLines(*dism_);
    ASSERT_EQ(dism.size(), 2u);
    EXPECT_NE(dism[0].find(L"/mount-image"), std::wstring::npos);
    EXPECT_NE(dism[1].find(L"/unmount-image"), std::wstring::npos);
    EXPECT_NE(dism[1].find(L"/commit"), std::wstring::npos);
}

// Failures after the downloads, one after another in one program: each
// ends on page 12 with its text, and none leaves a boot entry. The 7-Zip
// and DISM exit codes, a job that throws and a missing resource entry run
// no bcdedit at all; bcdedit failing at its seventh command takes this
// run's entries away again; an image that cannot be fetched ends the task
// only once the WinPE preparation beside it has ended. The first case ends
// the road; each further one starts the download step again over the files
// already there.
TEST_F(OnlineReinstallTest, FailuresEndOnPage12AndLeaveNoBootEntry)
{
    UseSevenZip();
    SetEngineKnobs(nlohmann::json::object());
    struct Case {
        const char* what;
        std::function<void()> setup;
        const wchar_t* text;
        bool withoutBoot = false;    // the resource map lacks "boot"
        bool untilPrepared = false;  // recorded once the preparation has ended
    };
    const Case cases[] = {
        {"7-Zip exits with 2", [this] { SetToolModes("", "", "exit=2\n"); }, L"修改PE内部数据失败！"},
        {"DISM's mount fails",
         [this] {
             DeleteFileW(sevenZip_->ExePath().c_str());
             SetToolModes("fail_match=/mount-image\n");
         },
         L"修改PE内部数据失败！"},
        {"DISM's commit fails", [this] { SetToolModes("fail_match=/unmount-image\n"); }, L"修改PE内部数据失败！"},
        {"no dism.exe: the job throws", [this] { DeleteFileW(dism_->ExePath().c_str()); }, L"资源下载失败，请重试！"},
        {"no boot file among the resources", [] {}, L"资源下载失败，请重试！", true},
        {"bcdedit fails at command 7",
         [this] {
             machine_.tools.AddDism(machine_.tools.Folders().system32);
             SetToolModes("", "fail_match= osdevice \n");
         },
         L"BCDEdit命令执行失败"},
        {"the image fails while the preparation runs",
         [this] {
             UseSevenZip();
             SetToolModes("", "", "pause_ms=300\n");
             SetEngineKnobs({{"refuse_start", true}});
             svc::Fault("files", {{"kind", "status"}, {"status", 500}, {"times", 0}});
             const std::wstring image = machine_.letters.Real(kWork) + L"\\image\\" +
                 ov_test::FromUtf8(FileMd5("win10-22h2-home.esd")) + L".esd";
             ASSERT_TRUE(DeleteFileW(image.c_str()));
         },
         L"系统镜像下载失败，请重试", false, true},
    };
    constexpr size_t kBcdeditCase = 5;
    struct Seen {
        int page = -1;
        std::wstring texts;
        std::vector<std::wstring> bcdedit;
    };
    std::vector<Seen> seen;
    auto record = [&] {
        seen.push_back({WorkPage(), VisibleTexts(Child(L"wnd_download_error_common")), CommandLines(*bcdedit_)});
        return true;
    };
    cases[0].setup();
    std::vector<Step> steps = Road(record);
    for (size_t i = 1; i < std::size(cases); ++i) {
        steps.push_back([&, i] {
            ov_test::WriteFileBytes(bcdedit_->File(L"bcdedit_calls.txt"), "");
            cases[i].setup();
            if (!cases[i].withoutBoot) {
                SelectTab(L"tabctrl_page_online_renew_work", online_renew::kDownloadPage);
                return true;
            }
            OnlineDownloadInputs inputs;
            inputs.image = Online().GetSelectWorkHandler().ChosenImage();
            inputs.workFolder = EnvTest().GetWorkSpaceDir();
            inputs.peFolder = EnvTest().GetPEDir();
            inputs.resources = EnvTest().GetResourceMap();
            inputs.resources.erase("boot");
            // Away from page 4, so that the task's error page shows anew.
            SelectTab(L"tabctrl_page_online_renew_work", 0);
            Download().StartDownloads(inputs);
            return true;
        });
        steps.push_back([&, i] {
            if (WorkPage() != online_renew::kErrorPage) return false;
            if (!cases[i].untilPrepared) return true;
            const std::string log = ProgramLog();
            const size_t begin = log.rfind("===BEGIN===  在线重装 资源下载 开始 ===BEGIN===");
            return begin != std::string::npos && log.find("PE准备完成", begin) != std::string::npos;
        });
        steps.push_back(record);
    }
    steps.push_back([] { return Quit(); });
    const int code = Run(L"", steps, 100000);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(seen[i].page, online_renew::kErrorPage);
        EXPECT_EQ(seen[i].texts, std::wstring(L"重装文件下载：失败|") + cases[i].text + L"|回到首页");
        if (i != kBcdeditCase) {
            EXPECT_TRUE(seen[i].bcdedit.empty());
        }
    }
    // bcdedit's case: seven commands, then this run's two entries deleted.
    const std::vector<std::wstring>& lines = seen[kBcdeditCase].bcdedit;
    ASSERT_EQ(lines.size(), 9u);
    const std::wstring loader = lines[4].substr(lines[4].find(L"/create ") + 8, 38);
    const std::wstring ramdisk = lines[1].substr(lines[1].find(L"/create ") + 8, 38);
    EXPECT_EQ(lines[7], L"bcdedit /delete " + loader + L" /f");
    EXPECT_EQ(lines[8], L"bcdedit /delete " + ramdisk + L" /f");
    const Store store = winpe_test::ReadBcdStore(bcdedit_->File(L"bcdedit_store.txt"));
    EXPECT_EQ(store.count(loader), 0u);
    EXPECT_EQ(store.count(ramdisk), 0u);
    EXPECT_TRUE(!store.count(L"{bootmgr}") || !store.at(L"{bootmgr}").count(L"bootsequence"));
    EXPECT_TRUE(shutdown_->Calls().empty());

    // The image's case: its run ended after the preparation had.
    const std::string log = ProgramLog();
    const size_t begin = log.rfind("===BEGIN===  在线重装 资源下载 开始 ===BEGIN===");
    ASSERT_NE(begin, std::string::npos);
    const size_t failed = log.find("[在线系统镜像] 下载失败", begin);
    const size_t prepared = log.find("PE准备完成", begin);
    const size_t end = log.find("===END===  在线重装 资源下载 结束 ===END===", begin);
    ASSERT_NE(failed, std::string::npos);
    ASSERT_NE(prepared, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(failed, prepared) << "the image failed first";
    EXPECT_LT(prepared, end);
}

}  // namespace

// The first start after a reinstall ("/success") against the service
// emulator: the success dialog with the video advert or its two fallback
// images, the program's end when the advert did not load, the network-error
// dialog and the device report over the adapters' seam, and the page that
// the server setting "Toolbox" picks.
#include "tests/UI/program/ProgramFixture.h"

#include "UI/dialogs/DlgSuccess.h"
#include "UI/main/MainDlg.h"
#include "app/MainThreadDispatcher.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "tests/service/TestService.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SWindow.h"
#include "base/Handles.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <sstream>

namespace {

using program_test::DialogAnswer;
using program_test::Joined;

constexpr wchar_t kSuccess[] = L"LAYOUT:XML_DLG_SUCCESS";
constexpr wchar_t kNetworkError[] = L"LAYOUT:XML_DLG_ERROR_NETWORK";
constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";

SOUI::SDlgSuccess* SuccessDialog(SOUI::ModalDialog& d)
{
    return dynamic_cast<SOUI::SDlgSuccess*>(d.Host());
}

bool Visible(SOUI::SDlgSuccess* dlg, const wchar_t* name)
{
    SOUI::SWindow* w = dlg ? dlg->FindChildByName(name) : nullptr;
    return w && w->IsVisible(true);
}

// The advert area once the first load notification has decided it.
struct AdvertArea {
    int loaded = -1;
    bool page = false;
    bool image1 = false;
    bool image2 = false;
};

std::vector<std::string> ReportLines(const std::wstring& dataFolder)
{
    std::istringstream in(ov_test::ReadFileBytes(dataFolder + L"\\vip_events.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("report\t", 0) == 0) lines.push_back(line.substr(7));
    return lines;
}

class SuccessStartTest : public program_test::ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        test_service::Reset();
        UseScratchFirstStart();
        ASSERT_TRUE(ov_test::WriteFileBytes(program_.Join(L"service.ini"), test_service::ServiceIniText()));
        env_.services = LoadServiceSettings(program_.Path());
        // The engine stand-in trusts no test CA: the advert page over HTTP.
        env_.services.webService = test_service::ServiceBase("web");
    }

    // The success dialog is answered with "btn_ok" once its advert area is
    // decided; `area` gets what it showed then, and `also` runs just before.
    DialogAnswer AnswerSuccess(AdvertArea& area, std::function<void(SOUI::ModalDialog&)> also = nullptr)
    {
        DialogAnswer answer{kSuccess};
        answer.handle = [&area, also](SOUI::ModalDialog& d) {
            SOUI::SDlgSuccess* dlg = SuccessDialog(d);
            if (!dlg || (dlg->AdLoaded() != 1 && !Visible(dlg, L"btn_ad1"))) return true;
            area.loaded = dlg->AdLoaded();
            area.page = Visible(dlg, L"ui_ad");
            area.image1 = Visible(dlg, L"btn_ad1");
            area.image2 = Visible(dlg, L"btn_ad2");
            if (also) also(d);
            d.Press(L"btn_ok");
            return false;
        };
        return answer;
    }

    bool SuccessEnded() const
    {
        const program_test::SeenDialog* d = LastDialog(kSuccess);
        return d && d->result != 0;
    }

    // A "/success" start until its success dialog has ended; the program
    // ends then by itself after a failed advert, else the run quits it.
    int RunUntilSuccessEnded()
    {
        return Run(L"/success",
                   {[&] { return SuccessEnded(); },
                    [] {
                        PostQuitMessage(0);
                        return true;
                    }},
                   60000);
    }
};

// The advert page from the emulator shows and the program goes on with its
// main window; a failed page shows the two images and the program ends when
// the dialog closes. Either way the start is reported with the new system.
TEST_F(SuccessStartTest, TheAdvertDecidesWhetherTheProgramGoesOn)
{
    // The new system as the registry names it.
    {
        base::UniqueRegKey version;
        ASSERT_EQ(RegCreateKeyExW(machine_.Handle(), L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, version.put(), nullptr),
                  ERROR_SUCCESS);
        for (const auto& [name, value] :
             {std::pair{L"CurrentBuildNumber", L"22621"}, std::pair{L"DisplayVersion", L"23H2"}})
            RegSetValueExW(version.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                           static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    }

    const struct {
        const char* name;
        bool fail;
        AdvertArea expected;
        bool goesOn;
    } cases[] = {
        {"loaded", false, {1, true, false, false}, true},
        {"failed", true, {0, false, true, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_service::Reset();
        if (c.fail) test_service::Fault("video_ad", {{"kind", "status"}, {"status", 500}});
        seen_.clear();
        AdvertArea area;
        answers_ = {AnswerSuccess(area), {kNetworkError, L"btn_close"}};
        bool mainAfterwards = false;
        bool targetIsMain = false;
        const int code = Run(L"/success",
                             {[&] { return SuccessEnded(); },
                              [&] {
                                  CMainDlg* main = CMainDlg::Existing();
                                  mainAfterwards = main && IsWindowVisible(main->m_hWnd);
                                  targetIsMain =
                                      main && CMainThreadDispatcher::Instance()->TargetWindow() == main->m_hWnd;
                                  PostQuitMessage(0);
                                  return true;
                              }},
                             60000);
        EXPECT_EQ(code, 0);
        EXPECT_FALSE(timedOut_);
        EXPECT_EQ(area.loaded, c.expected.loaded);
        EXPECT_EQ(area.page, c.expected.page);
        EXPECT_EQ(area.image1, c.expected.image1);
        EXPECT_EQ(area.image2, c.expected.image2);
        EXPECT_EQ(mainAfterwards, c.goesOn) << "the program goes on only after a loaded advert";
        if (c.goesOn) {
            EXPECT_TRUE(targetIsMain) << "UI-thread work goes to the main window again after the dialog";
        }
        EXPECT_FALSE(SawDialog(kWelcome)) << "no welcome after a reinstall";

        const std::vector<nlohmann::json> requests = test_service::RequestsForRoute("video_ad");
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["verdict"], "ok") << requests[0].dump();
        const nlohmann::json query = test_service::QueryOf(requests[0]);
        EXPECT_EQ(query.value("dev", ""), "soui");
        EXPECT_EQ(query.value("theme", ""), "default");
        EXPECT_EQ(query.value("style", ""), "4");
        EXPECT_EQ(query.value("order", ""), "1");
    }
    // One result report per start, each naming the new system.
    int reports = 0;
    for (const std::string& line : ReportLines(data_.Path())) {
        const auto tab = line.find('\t');
        const nlohmann::json record = nlohmann::json::parse(line.substr(tab + 1), nullptr, false);
        if (!record.is_object() || record.value("type", "") != "process") continue;
        ++reports;
        EXPECT_EQ(record["ext_data"]["renew_result"], "1");
        EXPECT_EQ(record["ext_data"]["system"].get<std::string>().rfind("win11 23H2 ", 0), 0u) << record.dump();
    }
    EXPECT_EQ(reports, 2);
}

// The two recommendations open their store pages on the web service and
// leave the dialog open; "btn_ok" then closes it with 8.
TEST_F(SuccessStartTest, TheRecommendationsOpenTheirStorePages)
{
    test_service::Fault("video_ad", {{"kind", "status"}, {"status", 500}});
    AdvertArea area;
    bool openAfterClicks = false;
    answers_ = {AnswerSuccess(area,
                              [&](SOUI::ModalDialog& d) {
                                  d.Press(L"btn_ad1");
                                  d.Press(L"btn_ad2");
                                  openAfterClicks = IsWindow(d.Info().hwnd) && IsWindowVisible(d.Info().hwnd);
                              }),
                {kNetworkError, L"btn_close"}};
    EXPECT_EQ(RunUntilSuccessEnded(), 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_TRUE(openAfterClicks);
    const std::wstring web = Utf8ToWide(env_.services.webService);
    EXPECT_EQ(opened_,
              (std::vector<std::wstring>{web + L"soft/show/appid/600001420", web + L"soft/show/appid/600002496"}));
    const program_test::SeenDialog* dialog = LastDialog(kSuccess);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->result, 8);
}

// The adapters' seam decides both the network-error dialog before the
// success dialog and the device report once the start-up is done.
TEST_F(SuccessStartTest, NetworkAdaptersDecideTheErrorDialogAndTheDeviceReport)
{
    test_service::Fault("video_ad", {{"kind", "status"}, {"status", 500}});
    const auto adapter = [](const wchar_t* description, std::vector<std::wstring> ids) {
        NetAdapterInfo a;
        a.description = description;
        a.hardwareIds = std::move(ids);
        return a;
    };
    const struct {
        const char* name;
        uint32_t result;
        std::vector<NetAdapterInfo> adapters;
        bool errorDialog;
        const char* deviceReport;  // null: none
    } cases[] = {
        {"enumeration fails", 5, {adapter(L"Ignored", {L"PCI\\VEN_1"})}, true, nullptr},
        {"no adapter", 0, {}, true, nullptr},
        {"two adapters",
         0,
         {adapter(L"Intel(R) 网卡", {L"PCI\\VEN_8086&DEV_100E", L"PCI\\VEN_8086"}), adapter(L"Virtual", {})},
         false,
         R"({"button":"","ext_data":{"event_type":"device","network_1":"Intel(R) 网卡",)"
         R"("network_1_Id":"PCI\\VEN_8086&DEV_100E","network_2":"Virtual"},"type":"user_device","window":"MainWnd"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileW(data_.Join(L"vip_events.log").c_str());
        seen_.clear();
        env_.enumNetworkAdapters = [&c](std::vector<NetAdapterInfo>& out) {
            out = c.adapters;
            return c.result;
        };
        AdvertArea area;
        answers_ = {AnswerSuccess(area), {kNetworkError, L"btn_close"}};
        EXPECT_EQ(RunUntilSuccessEnded(), 0);
        EXPECT_FALSE(timedOut_);
        const program_test::SeenDialog* error = LastDialog(kNetworkError);
        EXPECT_EQ(error != nullptr, c.errorDialog);
        if (error) {
            EXPECT_NE(Joined(error->texts).find(L"网卡驱动安装失败"), std::wstring::npos)
                << ov_test::ToUtf8(Joined(error->texts));
            EXPECT_NE(Joined(error->texts).find(L"请扫码查看解决方法"), std::wstring::npos);
            EXPECT_EQ(error->result, 8);
            ASSERT_FALSE(seen_.empty());
            EXPECT_EQ(seen_.front().layout, kNetworkError) << "the warning comes before the success dialog";
        }
        EXPECT_TRUE(SawDialog(kSuccess)) << "the success dialog shows either way";
        std::vector<std::string> device;
        for (const std::string& line : ReportLines(data_.Path()))
            if (line.find("\"user_device\"") != std::string::npos) device.push_back(line);
        if (c.deviceReport) {
            ASSERT_EQ(device.size(), 1u);
            EXPECT_EQ(device[0], std::string("1\t") + c.deviceReport);
        } else {
            EXPECT_TRUE(device.empty()) << device[0];
        }
    }
}

// "Toolbox" "1" starts a "/success" run on the toolbox page; "0" hides its
// button once the start-up is done; empty leaves the online page and the
// button.
TEST_F(SuccessStartTest, ToolboxSettingPicksThePage)
{
    test_service::Fault("video_ad", {{"kind", "status"}, {"status", 500}});
    const struct {
        const char* setting;
        int page;
        bool toolboxChecked;
        bool toolboxShown;
    } cases[] = {{"1", 2, true, true}, {"0", 0, false, false}, {"", 0, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        WriteServerIni(std::string("Toolbox=") + c.setting + "\r\n");
        seen_.clear();
        int page = -1;
        bool checked = false, shown = false, onlineChecked = true;
        AdvertArea area;
        const auto readMain = [&](SOUI::ModalDialog&) {
            CMainDlg* main = CMainDlg::Existing();
            auto* tab = main->FindChildByName2<SOUI::STabCtrl>(L"tabctrl_main");
            page = tab ? tab->GetCurSel() : -1;
            SOUI::SWindow* toolbox = main->FindChildByName(L"btn_navigation_toolbox");
            checked = toolbox && toolbox->IsChecked();
            shown = toolbox && toolbox->IsVisible(true);
            SOUI::SWindow* online = main->FindChildByName(L"btn_navigation_online_renew");
            onlineChecked = online && online->IsChecked();
        };
        answers_ = {AnswerSuccess(area, readMain), {kNetworkError, L"btn_close"}};
        EXPECT_EQ(RunUntilSuccessEnded(), 0);
        EXPECT_FALSE(timedOut_);
        EXPECT_EQ(page, c.page);
        EXPECT_EQ(checked, c.toolboxChecked);
        EXPECT_EQ(onlineChecked, !c.toolboxChecked);
        EXPECT_EQ(shown, c.toolboxShown);
    }
}

}  // namespace

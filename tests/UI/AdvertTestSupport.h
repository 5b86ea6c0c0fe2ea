// What the bottom-bar and advert-panel tests share: the kit application of
// the dialog tests, the engine stand-in, a part host, and the stand-ins'
// logs read as JSON.
#pragma once

#include "tests/UI/AccountTestFixture.h"
#include "tests/fakes/StandinFolder.h"
#include "app/StringUtil.h"
#include "uikit/Wke/SWkeWebkit.h"
#include "tests/service/TestService.h"
#include "uikit/WkeEngine.h"

#include "tests/uikit/dialog/DialogTestEnv.h"
#include "app/MainThreadDispatcher.h"
#include "app/PathUtil.h"
#include "kit/core/SUrlOpener.h"
#include "uikit/dialog/SDlgBaseWnd.h"
#include "uikit/part/SCtrlPart.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace advert_test {

// Decodes UTF-8, so text outside ASCII keeps its characters.
inline std::wstring Wide(const std::string& text)
{
    return Utf8ToWide(text);
}

// A host window with the parts of its layout; WM_COMMAND ids it receives are
// kept.
class PartHost : public SOUI::SDlgBaseWnd {
public:
    explicit PartHost(LPCWSTR layout) : SDlgBaseWnd(layout) {}
    std::vector<WPARAM> commands;

protected:
    // Records the id and then marks the message as not handled, so that it travels on to the base
    // class. Without that step the dialog would never see its own commands.
    LRESULT OnCommandMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
    {
        commands.push_back(wParam);
        SetMsgHandled(FALSE);
        return 0;
    }
    // The recording handler stands before the chain to the base class; in the other order a
    // command handled there would not be recorded.
    BEGIN_MSG_MAP_EX(PartHost)
    MESSAGE_HANDLER_EX(WM_COMMAND, OnCommandMessage)
    CHAIN_MSG_MAP(SDlgBaseWnd)
    END_MSG_MAP()
};

class AdvertFixture : public account_test::AccountModuleFixture {
protected:
    // Runs once per suite. The engine is loaded from the module's own folder, and both window
    // classes are registered before a layout that names them is created.
    static void SetUpTestSuite()
    {
        std::wstring folder;
        GetModuleDir(folder);
        ASSERT_EQ(wke_engine::LoadFrom(JoinPath(folder, kWkeEngineFileName), nullptr, nullptr), 1);
        dlg_test::App().RegisterWindowClass<SOUI::SWkeWebkit>();
        dlg_test::App().RegisterWindowClass<SOUI::SCtrlPart>();
    }
    void SetUp() override
    {
        AccountModuleFixture::SetUp();
        // The opener keeps each address instead of opening it and reports success. It captures
        // this fixture, so it must not outlive the test.
        savedOpener_ = SOUI::SetUrlOpener([this](HWND owner, const std::wstring& url) {
            opened_.push_back({owner, url});
            return true;
        });
    }
    void TearDown() override
    {
        // The previous opener goes back first, while the fixture captured by the recording one
        // still exists.
        SOUI::SetUrlOpener(savedOpener_);
        AccountModuleFixture::TearDown();
    }
    void InitAccount(const std::string& serverIni)
    {
        // The given lines land under the [Server] heading, and the file is written before Init.
        // The manage site refuses connections, so the settings come from this file.
        account_test::WriteText(dir_ / L"vip_server.ini", "[Server]\r\n" + serverIni);
        ASSERT_TRUE(InitOnSites(Wide(test_service::HttpUrl("/acct/")), Wide(test_service::RefusedUrl("/mgmt/")),
                                Wide(test_service::HttpUrl("/page/"))));
    }
    std::vector<nlohmann::json> Log(const wchar_t* name) const
    {
        std::vector<nlohmann::json> entries;
        // Each log line must be a JSON document of its own; parse throws on anything else, which
        // fails the test.
        for (const std::string& line : standins_.LogLines(name)) entries.push_back(nlohmann::json::parse(line));
        return entries;
    }
    // The scripts the engine stand-in ran, in order.
    std::vector<std::string> Scripts() const
    {
        std::vector<std::string> scripts;
        // Every entry of this log needs a script member holding a string.
        for (const auto& entry : Log(L"node")) scripts.push_back(entry["script"]);
        return scripts;
    }
    // The calls the advert stand-in received, as "call:arg|arg".
    std::vector<std::string> AdvCalls() const
    {
        std::vector<std::string> calls;
        for (const auto& entry : Log(L"adv")) {
            std::string text = entry["call"];
            std::string args;
            // Joins string arguments with bars: OnAdClick with u, a2 and a3 becomes
            // "OnAdClick:u|a2|a3", while a call without arguments stays a bare name with no colon.
            for (const auto& arg : entry["args"]) args += (args.empty() ? "" : "|") + arg.get<std::string>();
            calls.push_back(args.empty() ? text : text + ":" + args);
        }
        return calls;
    }
    // Runs the script in the engine view behind the control, so the control must already have its
    // view.
    static jsValue Run(SOUI::SWkeWebkit* view, const std::wstring& script)
    {
        return wkeRunJSW(view->GetView(), script.c_str());
    }

    ov_test::StandinFolder standins_;
    // Owner window and address of each opened link, in the order of the calls.
    std::vector<std::pair<HWND, std::wstring>> opened_;
    SOUI::UrlOpener savedOpener_;
};

}  // namespace advert_test

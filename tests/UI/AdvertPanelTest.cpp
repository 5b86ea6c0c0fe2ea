// The web advert panel over two browser controls: the page functions, the
// recommend task's statuses in the page (the engine stand-in's log), the
// task keys, the load states, the fallback address, and page calls after a
// panel is gone.
#include "tests/UI/AdvertTestSupport.h"
#include "UI/modules/AdScriptText.h"
#include "UI/modules/BLLWkeWebAd.h"
#include "UI/common/ProductSite.h"
#include "tests/fakes/ScopedServiceSettings.h"

#include <algorithm>
#include <memory>

namespace {

using namespace SOUI;

class AdvertPanelTest : public advert_test::AdvertFixture {
protected:
    void SetUp() override
    {
        AdvertFixture::SetUp();
        CBLLWkeWebAd::ResetTaskKeysForTests();  // task keys count from adv1, as in a fresh process
        dlg_test::AddLayout(L"LAYOUT", L"panel_host",
                            L"<SOUI><root><wkeWebkit name='web1' pos='0,0' size='300,100'/>"
                            L"<wkeWebkit name='web2' pos='0,100' size='300,100'/></root></SOUI>");
        InitAccount("");
        ASSERT_TRUE(host_.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 0, 300, 200));
        CMainThreadDispatcher::Instance()->SetTargetWindow(host_.m_hWnd);
        web1_ = host_.FindChildByName2<SWkeWebkit>(L"web1");
        web2_ = host_.FindChildByName2<SWkeWebkit>(L"web2");
        ASSERT_NE(web1_->GetView(), nullptr);
    }
    void TearDown() override
    {
        if (host_.IsWindow()) host_.DestroyWindow();
        AdvertFixture::TearDown();
    }
    std::vector<std::string> StatusScriptsIn(int view) const
    {
        std::vector<std::string> scripts;
        for (const auto& entry : Log(L"node"))
            if (entry["view"] == view && entry["script"].get<std::string>().rfind("adStatus", 0) == 0)
                scripts.push_back(entry["script"]);
        return scripts;
    }
    int ViewId(SWkeWebkit* web)
    {
        Run(web, L"call NoSuchFunction");
        return Log(L"node").back()["view"];
    }
    std::string WkeInfo(SWkeWebkit* web)
    {
        const jsValue value = Run(web, L"call GetWkeInfo");
        const wchar_t* text = jsToStringW(nullptr, value);
        return text ? WideToUtf8(text) : "";
    }
    // Runs a task from the page and waits until it has ended.
    void ClickAndWait(CBLLWkeWebAd& panel, SWkeWebkit* web, const std::wstring& call, std::vector<int>& kinds)
    {
        panel.SetStatusCallback([&kinds](int kind) { kinds.push_back(kind); });
        Run(web, call);
        ASSERT_TRUE(dlg_test::PumpUntil([&] { return std::count(kinds.begin(), kinds.end(), 2) > 0; }, 15000));
    }

    advert_test::PartHost host_{L"LAYOUT:panel_host"};
    SWkeWebkit* web1_ = nullptr;
    SWkeWebkit* web2_ = nullptr;
};

TEST(AdvertPanelPool, HalfTheHardwareThreadsAtLeastOne)
{
    const struct {
        unsigned hardware;
        uint32_t workers;
    } cases[] = {{8, 4}, {1, 1}, {0, 1}, {2, 1}, {3, 1}, {16, 8}, {5, 2}};
    for (const auto& c : cases) EXPECT_EQ(CBLLWkeWebAd::PoolSizeFor(c.hardware), c.workers) << c.hardware;
}

TEST_F(AdvertPanelTest, GetWkeInfoDefaultThenTheCallback)
{
    CBLLWkeWebAd panel(web1_);
    EXPECT_EQ(WkeInfo(web1_), "{\"width\": 720, \"height\": 180, \"index\": 1 }");
    panel.SetSizeCallback([] { return std::wstring(L"{\"width\": 300, \"宽\": 1}"); });
    EXPECT_EQ(WkeInfo(web1_), "{\"width\": 300, \"宽\": 1}");
}

// Task 7 from the page: waiting, each text of the module, then finish with
// the module's answer; the entry of statusScripts lives until the end.
TEST_F(AdvertPanelTest, TaskStatusesReachThePage)
{
    const struct {
        const char* knobs;
        const char* finish;
    } cases[] = {
        {R"({"statuses":["downloading"]})", "adStatus('7;finish;打开成功')"},
        {R"({"statuses":["downloading"],"open_result":false})", "adStatus('7;finish;打开失败')"},
    };
    const int view = ViewId(web1_);
    for (const auto& c : cases) {
        standins_.SetKnobs(L"adv", c.knobs);
        const size_t before = StatusScriptsIn(view).size();
        CBLLWkeWebAd panel(web1_);
        std::vector<int> kinds;
        ClickAndWait(panel, web1_, L"call adClick 7 \"https://127.0.0.1:9/app\" \"a2\" \"a3\"", kinds);
        EXPECT_EQ(kinds, (std::vector<int>{0, 1, 1, 2})) << c.knobs;
        std::vector<std::string> scripts = StatusScriptsIn(view);
        scripts.erase(scripts.begin(), scripts.begin() + static_cast<long>(before));
        EXPECT_EQ(scripts, (std::vector<std::string>{"adStatus('7;waiting')", "adStatus('7;downloading')", c.finish}));
        EXPECT_TRUE(panel.StatusScripts().empty());
        EXPECT_EQ(panel.AdId(), 7);
    }
    // The task's calls, in order, with the panel's arguments and the user.
    const std::string uid = WideToUtf8(account_->GetUser()->GetUserId());
    const std::vector<std::string> calls = AdvCalls();
    const std::vector<std::string> first(calls.begin(), calls.begin() + 8);
    EXPECT_EQ(first,
              (std::vector<std::string>{"get2", "SetSwitch:true", "AddObserver", "SetUserId:" + uid,
                                        "OnAdClick:https://127.0.0.1:9/app|a2|a3", "status:downloading",
                                        "OnAdClickDone:true", "release2"}));
    // Each click is reported with the panel's position.
    EXPECT_NE(account_test::ReadText(dir_ / L"vip_events.log").find("\"click_position\":\"1\""), std::string::npos);
}

// Keys count across panels: adv1 for the first task of the process, adv2
// for the next, made by a later panel.
TEST_F(AdvertPanelTest, TaskKeysContinueAcrossPanels)
{
    EXPECT_EQ(CBLLWkeWebAd::NextTaskKeyForTests(), L"adv1");
    {
        CBLLWkeWebAd panel(web1_);
        std::vector<int> kinds;
        ClickAndWait(panel, web1_, L"call adClick 1 \"a\"", kinds);
    }
    EXPECT_EQ(CBLLWkeWebAd::NextTaskKeyForTests(), L"adv2");
    CBLLWkeWebAd later(web2_);
    std::vector<int> kinds;
    ClickAndWait(later, web2_, L"call adClick 1 \"a\"", kinds);
    EXPECT_EQ(CBLLWkeWebAd::NextTaskKeyForTests(), L"adv3");
}

TEST_F(AdvertPanelTest, LoadStatesDecideTheOwnersButton)
{
    CBLLWkeWebAd panel(web1_);
    panel.position = L"2";
    std::vector<int> seen;
    panel.SetLoadStateCallback([&seen](EventWkeNotify::NotifyNum kind) { seen.push_back(kind); });
    auto fire = [&](EventWkeNotify::NotifyNum kind) {
        EventWkeNotify event(web1_);
        event.kind = kind;
        web1_->FireEvent(event);
    };
    EXPECT_EQ(panel.Loaded(), 0);
    panel.OnAdButtonClick(L"https://127.0.0.1:9/fallback");
    fire(EventWkeNotify::NotifyLoadingFinish);
    EXPECT_EQ(panel.Loaded(), 1);
    fire(EventWkeNotify::NotifyLoadTimeout);
    EXPECT_EQ(panel.Loaded(), 1) << "a time-out changes nothing";
    fire(EventWkeNotify::NotifyLoadUrlFail);
    EXPECT_EQ(panel.Loaded(), 0);
    EXPECT_EQ(seen, (std::vector<int>{1, 7, 2}));

    ov_test::ScopedServiceSettings settings([](ServiceSettings& s) { s.productPage = "https://127.0.0.1:9/product"; });
    panel.OnAdButtonClick(L"file:///C:/windows/notepad.exe");
    panel.OnAdButtonClick(L"");
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0].second, L"https://127.0.0.1:9/fallback");
    EXPECT_EQ(opened_[0].first, GetDesktopWindow());
    EXPECT_EQ(opened_[1].second, L"https://127.0.0.1:9/product") << "not the file, the product page";

    // Loaded: the button starts a task with the stored arguments instead.
    fire(EventWkeNotify::NotifyLoadingFinish);
    Run(web1_, L"call SetBtnUrl 9 \"https://127.0.0.1:9/btn\" \"x\" \"y\"");
    std::vector<int> kinds;
    panel.SetStatusCallback([&kinds](int kind) { kinds.push_back(kind); });
    panel.OnAdButtonClick(L"https://127.0.0.1:9/fallback");
    ASSERT_TRUE(dlg_test::PumpUntil([&] { return std::count(kinds.begin(), kinds.end(), 2) > 0; }, 15000));
    EXPECT_EQ(opened_.size(), 2u);
    const std::vector<std::string> calls = AdvCalls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "OnAdClick:https://127.0.0.1:9/btn|x|y"), calls.end());
    const std::string events = account_test::ReadText(dir_ / L"vip_events.log");
    EXPECT_NE(events.find("\"click_position\":\"2\""), std::string::npos);
}

// The page functions reach the panel made last; once it is gone the one
// before it, and with none left a call does nothing.
TEST_F(AdvertPanelTest, PageCallsReachTheLastLivePanelOnly)
{
    auto first = std::make_unique<CBLLWkeWebAd>(web1_);
    auto second = std::make_unique<CBLLWkeWebAd>(web2_);
    Run(web1_, L"call SetBtnUrl 5 \"a\"");
    EXPECT_EQ(second->AdId(), 5);
    EXPECT_EQ(first->AdId(), 0);
    second.reset();
    Run(web1_, L"call SetBtnUrl 6 \"a\"");
    EXPECT_EQ(first->AdId(), 6);
    first.reset();
    const size_t before = AdvCalls().size();
    EXPECT_EQ(Run(web1_, L"call adClick 8 \"a\""), jsUndefined());
    EXPECT_EQ(Run(web2_, L"call GetWkeInfo"), jsUndefined());
    EXPECT_TRUE(dlg_test::PumpUntil([] { return false; }, 300) == false);
    EXPECT_EQ(AdvCalls().size(), before) << "no task started";
}

}  // namespace

namespace {

// A module's text can neither end the literal nor start a statement.
TEST(AdStatusScripts, TextsAreEscapedStringLiterals)
{
    const struct {
        std::wstring text;
        std::wstring script;
    } cases[] = {
        {L"downloading", L"adStatus('7;downloading')"},
        {L"finish;打开成功", L"adStatus('7;finish;打开成功')"},
        {L"');alert(1);('", L"adStatus('7;\\');alert(1);(\\'')"},
        {L"a\\b\"c", L"adStatus('7;a\\\\b\\\"c')"},
        {L"line\nnext\r", L"adStatus('7;line\\nnext\\r')"},
        {std::wstring(L"x\u2028y"), L"adStatus('7;x\\u2028y')"},
        {L"</script>", L"adStatus('7;\\u003c/script\\u003e')"},
        {std::wstring(1, L'\x01'), L"adStatus('7;\\u0001')"},
    };
    for (const auto& c : cases) EXPECT_EQ(AdTaskStatusScript(7, c.text), c.script) << WideToUtf8(c.text);
    EXPECT_EQ(AdStatusScript(L"it's"), L"adStatus('it\\'s')");
}

}  // namespace

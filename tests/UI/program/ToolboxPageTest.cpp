// The toolbox page in the running program against the service emulator: the
// tool list loaded once however often the tab is chosen, its failure states
// and the retry, the cards, sections and items built from a reply, the hover
// texts, and the click tasks with their usage reports.
#include "tests/UI/program/ProgramFixture.h"

#include "UI/modules/AccountModule.h"
#include "UI/main/MainDlg.h"
#include "UI/toolbox/ToolboxHandler.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "kit/controls/SProgress.h"
#include "kit/core/ISkinObj.h"
#include "kit/core/SWindow.h"
#include "uikit/CustomControls/SImageWndEx.h"
#include "tests/UI/ThisUserAsConsoleUser.h"
#include "tests/kit/render/ImageFixtures.h"
#include "tests/service/TestService.h"
#include "base/Handles.h"

#include <filesystem>
#include <fstream>

namespace {

using program_test::DialogAnswer;
namespace svc = test_service;

// Names the dialog that SetUp answers with btn_confirm, so a run gets past it without a person.
constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";

// Gives null while no main window exists, so a step that may run early has to test the result
// before using it.
CMainDlg* Main()
{
    return CMainDlg::Existing();
}

// Dereferences Main() unchecked. Callers make sure first that the window exists, as PageChild and
// Loaded do through their short-circuit tests.
ToolboxHandler& Page()
{
    return Main()->ToolboxPage();
}

// Null until both the main window and the page's root exist, which lets a waiting step poll for a
// control before the page has been built.
SOUI::SWindow* PageChild(const wchar_t* name)
{
    return Main() && Page().PageRoot() ? Page().PageRoot()->FindChildByName(name) : nullptr;
}

std::wstring TextOf(SOUI::SWindow* w)
{
    return w ? std::wstring(w->GetWindowText().c_str()) : L"<none>";
}

// A missing window and a window without a skin both give the empty name, which matches none of the
// expected skins.
std::wstring SkinOf(SOUI::SWindow* w)
{
    return w && w->GetSkin() ? std::wstring(w->GetSkin()->GetName()) : L"";
}

// Searches the whole main window, because the navigation buttons lie outside the page's root.
// FireCommand raises the command directly, without mouse input. A missing button is recorded as a
// failure but the result is still true, so the step counts as done and the run goes on instead of
// waiting for its timeout.
bool Click(const wchar_t* name)
{
    SOUI::SWindow* w = Main() ? Main()->FindChildByName(name) : nullptr;
    EXPECT_NE(w, nullptr) << ov_test::ToUtf8(name);
    if (w) w->FireCommand();
    return true;
}

// The sections of the page, each its heading and the ids of its items.
struct Section {
    std::wstring heading;
    // Becomes -1 when the section has no second child, so a missing grid differs from a grid whose
    // id is 0.
    int gridId = 0;
    std::vector<int> items;
};
// Walks the children of wnd_adv_body in window order. A section's first child is read as its
// heading and the next sibling as its grid, whose children's ids are the tool ids. Gives an empty
// list while the page is not built.
std::vector<Section> Sections()
{
    std::vector<Section> out;
    SOUI::SWindow* body = PageChild(L"wnd_adv_body");
    for (SOUI::SWindow* s = body ? body->GetFirstChild() : nullptr; s; s = s->GetNextSibling()) {
        Section section;
        SOUI::SWindow* heading = s->GetFirstChild();
        SOUI::SWindow* grid = heading ? heading->GetNextSibling() : nullptr;
        section.heading = TextOf(heading);
        section.gridId = grid ? grid->GetID() : -1;
        for (SOUI::SWindow* i = grid ? grid->GetFirstChild() : nullptr; i; i = i->GetNextSibling())
            section.items.push_back(i->GetID());
        out.push_back(section);
    }
    return out;
}

// The item of a tool in the grids (not its card).
SOUI::SWindow* ItemOf(int toolId)
{
    SOUI::SWindow* body = PageChild(L"wnd_adv_body");
    // Takes the section's last child as the grid and searches one level deep, so only the grid's
    // direct children can match the tool id and not controls inside an item. A tool listed in no
    // section gives null.
    for (SOUI::SWindow* s = body ? body->GetFirstChild() : nullptr; s; s = s->GetNextSibling())
        if (SOUI::SWindow* grid = s->GetLastChild())
            if (SOUI::SWindow* item = grid->FindChildByID(toolId, 1)) return item;
    return nullptr;
}

// Builds one entry of the reply's "tools". The description is the name plus a fixed ending, which
// the card test compares, and "order" falls as the id rises: id 21 gets 79, id 25 gets 75. The
// logo address stays empty unless a test sets it afterwards.
nlohmann::json ToolJson(int id, const std::string& name, int type, int clickType, const std::string& url, int recommend,
                        const std::string& config = "")
{
    return {{"id", id},
            {"tool_name", name},
            {"tool_type", type},
            {"logo_url", ""},
            {"click_type", clickType},
            {"click_url", url},
            {"is_recommend", recommend},
            {"description", name + "的说明"},
            {"order", 100 - id},
            {"config", config}};
}

// Runs the program against the emulator with its own service settings, temp folder and account
// answers. A test hands Run a list of steps. A step that returns false is tried again and one that
// returns true lets the next begin, so waiting conditions and actions have the same form.
class ToolboxPageTest : public program_test::ProgramFixture {
protected:
    void SetUp() override
    {
        // Goes first because the lines below use folders and the environment that the base fixture
        // holds.
        ProgramFixture::SetUp();
        // Drops the faults and recorded requests of an earlier test, without which the request
        // counts would start too high.
        svc::Reset();
        const std::wstring ini = program_.Join(L"service.ini");
        ASSERT_TRUE(ov_test::WriteFileBytes(ini, svc::ServiceIniText()));
        // Kept in env_ as the unchanged base from which the failure test derives each case's
        // settings and to which it returns.
        env_.services = LoadServiceSettingsFile(ini);
        // The tools' files are looked for in the "toolbox" folder below this one, so downloads
        // stay inside the scratch directory.
        env_.tempFolder = temp_.Path();
        // The account stand-in answers the request headers' settings from
        // its file.
        const nlohmann::json fixture = svc::Fixture();
        WriteServerIni("downloadUA=" + fixture.value("downloadUA", "") +
                       "\r\ndownloadToken=" + fixture.value("downloadToken", "") + "\r\n");
        answers_ = {DialogAnswer{kWelcome, L"btn_confirm"}};
    }
    void TearDown() override
    {
        // The settings are shared by the whole process and a test may have replaced them, so the
        // defaults come back before the next test starts.
        SetServiceSettings(DefaultServiceSettings());
        ProgramFixture::TearDown();
    }
    // Serves this "result" for every coming tool-list request.
    static void ServeResult(const nlohmann::json& result)
    {
        // Replaces just the "result" member and leaves the rest of the emulator's reply as it is.
        // The JSON is copied here, so changes made to it after the call are not served.
        svc::Fault("tools", {{"kind", "set"}, {"member", "result"}, {"value", result}, {"times", 0}});
    }
    // The usual first step. The null test comes first, so polling may begin before the main window
    // exists.
    static bool Ready() { return Main() && IsWindowVisible(Main()->m_hWnd) && Main()->EngineReady(); }
    // Needs the top row of cards to be visible as well as the page's own flag. The failure states
    // keep that row hidden, so this does not become true on a failed load.
    static bool Loaded()
    {
        return Main() && Page().Loaded() && PageChild(L"wnd_adv_top") && PageChild(L"wnd_adv_top")->IsVisible();
    }
    static bool Quit()
    {
        // Ends the message loop of the calling thread, so a step may call this only on the thread
        // that runs the program's windows.
        PostQuitMessage(0);
        return true;
    }
    size_t ToolRequests() const { return svc::RequestsForRoute("tools").size(); }
    // The usage events of the toolbox clicks that the account stand-in got.
    std::vector<nlohmann::json> ClickReports() const
    {
        std::vector<nlohmann::json> out;
        // The log is read anew on each call. Before the first event there may be no file, and the
        // loop then yields an empty list, so steps can poll for a count.
        std::ifstream in(std::filesystem::path(data_.Join(L"vip_events.log")), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            const size_t json = line.find('{');
            // The rfind with position 0 tests for a prefix: the line must start with "report" and
            // a tab. The JSON begins at the first brace, whatever stands between.
            if (line.rfind("report\t", 0) != 0 || json == std::string::npos) continue;
            // Parsing without exceptions turns a line that is still being written into a discarded
            // value. It fails the object test below and is picked up by a later call.
            const auto event = nlohmann::json::parse(line.substr(json), nullptr, false);
            if (event.is_object() && event.value("type", "") == "process") out.push_back(event);
        }
        return out;
    }
    // Belongs to the fixture object, so files from one test are not found by the next.
    ov_test::ScratchDir temp_{L"tbtemp"};
};

// Two switches to the tab while the first, slow load runs: one request; the
// page is built once and its top row shown again by the waiting tasks.
TEST_F(ToolboxPageTest, SwitchesDuringTheFirstLoadMakeOneRequest)
{
    // At 150 bytes a second the reply takes long enough for both tab switches to come while it is
    // still arriving.
    svc::Fault("tools", {{"kind", "rate"}, {"bytes_per_s", 150}});
    // Records whether the page was loaded just before each switch. Two false values prove that the
    // switches really met the first load; otherwise the single request would show nothing about
    // overlap.
    std::vector<bool> loadedAtSwitch;
    int starts = 0;
    const int code = Run(L"",
                         {[] { return Ready(); },
                          [&] {
                              loadedAtSwitch.push_back(Page().Loaded());
                              return Click(L"btn_navigation_toolbox");
                          },
                          [] { return Click(L"btn_navigation_online_renew"); },
                          [&] {
                              loadedAtSwitch.push_back(Page().Loaded());
                              return Click(L"btn_navigation_toolbox");
                          },
                          [] { return Loaded() && TextOf(PageChild(L"text_title")) == L"磁盘清理"; },
                          [&] {
                              // Taken before quitting, while the page still exists. The log check
                              // below needs the number of started tasks.
                              starts = Page().StartCount();
                              return Quit();
                          }},
                         60000);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(loadedAtSwitch, (std::vector<bool>{false, false})) << "both switches came during the first load";
    const std::vector<nlohmann::json> requests = svc::RequestsForRoute("tools");
    ASSERT_EQ(requests.size(), 1u) << requests.back().dump();
    EXPECT_EQ(requests[0].value("verdict", ""), "ok") << requests[0].dump();
    const nlohmann::json query = svc::QueryOf(requests[0]);
    EXPECT_EQ(query.value("dev", ""), "soui");
    EXPECT_EQ(query.value("theme", ""), "default");
    // Each start's task frames its lines, one task after the other.
    std::string frames;
    const std::string log = ProgramLog();
    // For each banner the characters just before it tell its kind: "BEGIN" gives B, "END" gives E,
    // anything else a question mark. Moving on by one byte keeps find from returning the same
    // match. Two tasks in turn give BEBE, while overlapping ones would give BBEE.
    for (size_t at = 0; (at = log.find("=== 工具箱页面 加载工具列表 ", at)) != std::string::npos; ++at)
        frames += log.compare(at - 5, 5, "BEGIN") == 0 ? "B" : (log.compare(at - 3, 3, "END") == 0 ? "E" : "?");
    // Built from the counted starts, so a wrong number of starts and a wrong nesting fail as
    // separate expectations.
    std::string expected;
    for (int i = 0; i < starts; ++i) expected += "BE";
    EXPECT_EQ(starts, 3) << "bound, then two switches";
    EXPECT_EQ(frames, expected);
}

// Replies without tools show one of the two failure states by the network
// probe; each next switch asks again, and a reply with tools ends it.
TEST_F(ToolboxPageTest, RepliesWithoutToolsShowAFailureAndTheNextSwitchAsksAgain)
{
    const struct Case {
        const char* what;
        nlohmann::json fault;
        bool probeUp;
        const wchar_t* skin;
        const wchar_t* text;
        // Defaults to true, so only the last case has to name it. That case has a null fault,
        // which arm recognises by its not being an object.
        bool serviceConfigured = true;
    } cases[] = {
        {"empty tools, probe up",
         {{"kind", "set"}, {"member", "result.tools"}, {"value", nlohmann::json::array()}},
         true,
         L"skin_icon_system_image_load_failed",
         L"加载失败，请稍后重试"},
        {"empty tools, probe refused",
         {{"kind", "set"}, {"member", "result.tools"}, {"value", nlohmann::json::array()}},
         false,
         L"skin_icon_system_image_network_unusable",
         L"加载失败，请检查电脑网络状态"},
        {"result a string",
         {{"kind", "set"}, {"member", "result"}, {"value", "tools"}},
         true,
         L"skin_icon_system_image_load_failed",
         L"加载失败，请稍后重试"},
        {"status 500",
         {{"kind", "status"}, {"status", 500}},
         true,
         L"skin_icon_system_image_load_failed",
         L"加载失败，请稍后重试"},
        {"no web service configured", nullptr, true, L"skin_icon_system_image_load_failed", L"加载失败，请稍后重试",
         false},
    };
    // What a case showed, collected inside the run where the windows exist and compared after it.
    struct Seen {
        std::wstring skin, text;
        bool topShown = true;
        size_t requests = 0;
    };
    std::vector<Seen> seen;
    // Prepares the emulator and the settings for one case. It starts from env_.services each time,
    // so a refused probe or an emptied service address does not carry over into the next case.
    auto arm = [this](const Case& c) {
        // Also clears the recorded requests, which is why each case can expect a count of its own
        // and not a running total.
        svc::Reset();
        if (c.fault.is_object()) {
            nlohmann::json fault = c.fault;
            // Zero keeps the fault active for however many requests come, so a repeated load
            // within the case would meet the same reply.
            fault["times"] = 0;
            svc::Fault("tools", fault);
        }
        ServiceSettings settings = env_.services;
        if (!c.probeUp) settings.probeUrl = svc::RefusedUrl("/probe/");
        // With no service address there is nowhere to ask, hence the expected count of 0 requests
        // for this case.
        if (!c.serviceConfigured) settings.webService.clear();
        SetServiceSettings(settings);
    };
    // Has to come before Run: the page loads its list when the program starts, and the first
    // case's failure is awaited without a click on the tab.
    arm(cases[0]);
    // Requires a text as well as a visible status. The recording step empties the text, so the
    // status left from the previous case does not count as the new failure.
    auto failureShown = [] {
        SOUI::SWindow* status = PageChild(L"wnd_status");
        return status && status->IsVisible() && !TextOf(PageChild(L"text_status")).empty();
    };
    // Two steps are added per case, a wait and a recording step. With five cases, the first step
    // and the two closing ones that makes 13.
    std::vector<Step> steps = {[] { return Ready(); }};
    for (size_t i = 0; i < std::size(cases); ++i) {
        steps.push_back(failureShown);
        // The index is captured by value because the loop has ended by the time the step runs. The
        // other captures are locals that outlive the call of Run.
        steps.push_back([&, i] {
            // Must be read before arm is called for the next case, since arm resets the emulator
            // and with it the request count.
            seen.push_back({SkinOf(PageChild(L"icon_status")), TextOf(PageChild(L"text_status")),
                            PageChild(L"wnd_adv_top")->IsVisible(), ToolRequests()});
            // The next case's reply, then away from the tab and back.
            if (i + 1 < std::size(cases))
                arm(cases[i + 1]);
            else {
                // After the last failure the emulator and the settings return to normal, so the
                // coming load can succeed.
                svc::Reset();
                SetServiceSettings(env_.services);
            }
            // Emptied before the click that starts the next load. Left in place, the old text
            // would satisfy failureShown at once and the old state would be recorded twice.
            PageChild(L"text_status")->SetWindowText(L"");
            // This click starts the load for the case just prepared. Going to the other tab right
            // after it makes a later click on the toolbox a switch again; the failure is then
            // awaited with the other tab in front.
            Click(L"btn_navigation_toolbox");
            return Click(L"btn_navigation_online_renew");
        });
    }
    bool statusHidden = false;
    steps.push_back([] { return Click(L"btn_navigation_toolbox"); });
    steps.push_back([&] {
        if (!Loaded()) return false;
        // Read only once the cards are up, so it tells whether a successful load takes the failure
        // display away again.
        statusHidden = !PageChild(L"wnd_status")->IsVisible();
        return Quit();
    });
    EXPECT_EQ(Run(L"", steps, 60000), 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(seen[i].skin, cases[i].skin);
        EXPECT_EQ(seen[i].text, cases[i].text);
        EXPECT_FALSE(seen[i].topShown);
        EXPECT_EQ(seen[i].requests, cases[i].serviceConfigured ? 1u : 0u) << "one request per switch";
    }
    EXPECT_TRUE(statusHidden) << svc::RequestsForRoute("tools").back().dump();
    const std::string log = ProgramLog();
    // The 500 comes from the fourth case. The log has to hold the served status and not just a
    // general failure.
    EXPECT_NE(log.find("GetToolList请求状态码: 500"), std::string::npos);
    EXPECT_NE(log.find("GetToolList请求状态码: 200"), std::string::npos);
}

// A reply with five recommended tools, three types of which two share a
// name, a tool of no type and one whose name is markup.
TEST_F(ToolboxPageTest, CardsSectionsAndItemsFollowTheReply)
{
    const std::string url = "https://127.0.0.1/page/";
    nlohmann::json result;
    // Types 7 and 9 share a name while 5 stands between them. A tool refers to its type by id, so
    // 21 and 27 name the first of the pair and 24 the second.
    result["types"] = {{{"id", 7}, {"name", "装机必备"}, {"module", 1}, {"order", 3}},
                       {{"id", 5}, {"name", "效率提升"}, {"module", 1}, {"order", 2}},
                       {{"id", 9}, {"name", "装机必备"}, {"module", 1}, {"order", 1}}};
    // Tools 21 to 25 are recommended, two more than the cards checked. Tool 23 names type 99,
    // which is not among the types. Tool 27 leaves out logo, address, recommendation, description
    // and config, so it shows what absent members turn into.
    result["tools"] = {ToolJson(21, "驱动精灵", 7, 1, url, 1),
                       ToolJson(22, "压缩工具", 5, 1, url, 1),
                       ToolJson(23, "无类型工具", 99, 1, url, 1),
                       ToolJson(24, "输入法", 9, 1, url, 1),
                       ToolJson(25, "浏览器", 5, 1, url, 1),
                       ToolJson(26, "A<B & \"C\"", 5, 3, "https://127.0.0.1/files/view.exe", 0),
                       {{"id", 27}, {"tool_name", "看图"}, {"tool_type", 7}, {"click_type", 1}}};

    // Installed: a "DisplayIcon" naming an existing program under the
    // scratch machine root.
    ov_test::ScratchDir installed(L"tbinstalled");
    // The extension is in capitals and still has to count as an installed program.
    const std::wstring exe = installed.Join(L"Zip.EXE");
    // Two bytes are enough, since the file only has to exist; this test does not start the tool.
    ASSERT_TRUE(ov_test::WriteFileBytes(exe, "MZ"));
    {
        // The inner scope closes the key before the program runs.
        base::UniqueRegKey key;
        // Opened below the fixture's scratch root, so the entry does not land among the machine's
        // real installed programs. The last part of the path is the name that the tool's config
        // gives.
        ASSERT_EQ(RegCreateKeyExW(machine_.Handle(),
                                  L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZipTool", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        // The size is in bytes and includes the terminating zero: a path of 10 characters would
        // give (10 + 1) * 2 = 22.
        RegSetValueExW(key.get(), L"DisplayIcon", 0, REG_SZ, reinterpret_cast<const BYTE*>(exe.c_str()),
                       static_cast<DWORD>((exe.size() + 1) * sizeof(wchar_t)));
    }
    // Index 1 is tool 22. Its config names the key written above, which ties the tool to the
    // installed program.
    result["tools"][1]["config"] = "ZipTool";
    // Logos: one the emulator serves (its address holds "&"), one that names
    // a file.
    const auto png = kittest::EncodePng(8, 8, std::vector<kittest::Rgba>(64, kittest::Rgba{0, 0, 255, 255}));
    const std::string logo = svc::HttpUrl(svc::BodyPath(std::string(png.begin(), png.end()), "image/png"));
    const std::string fileLogo = "file:///C:/windows/logo.png";
    result["tools"][0]["logo_url"] = logo;
    result["tools"][1]["logo_url"] = fileLogo;
    // Index 5 is tool 26, which is not recommended, so its logo is checked on an item without a
    // card.
    result["tools"][5]["logo_url"] = logo;
    // Stored: a ready program downloaded before, in the toolbox folder.
    ASSERT_TRUE(CreateDirectoryW(temp_.Join(L"toolbox").c_str(), nullptr));
    // The name is derived from the download address by the same function the toolbox uses. It must
    // be given exactly tool 26's click_url, or the file would not be recognised as that tool's.
    ASSERT_TRUE(ov_test::WriteFileBytes(
        temp_.Join(L"toolbox\\" + toolbox::ToolFileName("https://127.0.0.1/files/view.exe")), "MZ"));
    // Comes after the last change to the result, because the fault keeps a copy.
    ServeResult(result);

    std::vector<std::wstring> cardTitles, cardTexts;
    std::vector<int> cardIds;
    std::vector<Section> sections;
    std::wstring markupName, markupDescription, missingDescription;
    struct Hover {
        bool shown;
        std::wstring text;
        bool shownAfterLeave;
    };
    std::vector<Hover> hovers;
    // Tool 22 has a card and an item: downloading, installing, idle again.
    struct State {
        int cardProgress, itemProgress;
        bool itemEnabled, openShown, openEnabled;
        std::wstring openText;
        bool openShownAfterHoverAndLeave;
    };
    std::vector<State> states;
    // Puts tool 22 through three states by calling the page directly, without a download or an
    // installer, and reads the controls after each. It needs a loaded page, since the item is used
    // without a null test.
    auto ItemStates = [] {
        std::vector<State> out;
        ToolInfo tool;
        for (const ToolInfo& t : Page().Tools())
            if (t.id == 22) tool = t;
        // Cards are numbered from 0 in the order of the recommended tools, so number 1 belongs to
        // tool 22.
        SOUI::SWindow* card = PageChild(L"wnd_adv_top1");
        SOUI::SWindow* item = ItemOf(22);
        SOUI::SWindow* open = item->FindChildByName(L"btn_open");
        auto progress = [](SOUI::SWindow* w) {
            return w->FindChildByName2<SOUI::SProgress>(L"pg_download")->GetValue();
        };
        // Each row is percentage, installing, done, in the order in which SetToolItemState takes
        // them.
        const struct {
            int percent;
            bool installing, done;
        } steps[] = {{40, false, false}, {0, true, false}, {0, false, true}};
        for (const auto& step : steps) {
            Page().SetToolItemState(tool, step.percent, step.installing, step.done);
            // Read before the hover messages below, so these values come from the state change
            // alone. The last member is a placeholder until the pointer has come and gone.
            State st{progress(card), progress(item), !item->IsDisabled(), open->IsVisible(), !open->IsDisabled(),
                     TextOf(open),   false};
            // The messages go straight to the item, so the result does not depend on where the
            // real pointer is.
            item->SSendMessage(WM_MOUSEHOVER);
            item->SSendMessage(WM_MOUSELEAVE);
            st.openShownAfterHoverAndLeave = open->IsVisible();
            out.push_back(st);
        }
        return out;
    };
    // The picture controls of tool 21's card and item, 22's card and item,
    // and 26's item.
    auto logos = [] {
        // Tolerates a missing card, because the waiting step calls this before it knows that the
        // pictures are there.
        auto card = [](const wchar_t* name) {
            SOUI::SWindow* c = PageChild(name);
            return c ? c->FindChildByName2<SOUI::SImageWndEx>(L"img_icon") : nullptr;
        };
        auto item = [](int id) {
            // The picture is the item's first child. The cast gives null if another kind of
            // control stands there, and the waiting step then tries again.
            SOUI::SWindow* i = ItemOf(id);
            return i ? dynamic_cast<SOUI::SImageWndEx*>(i->GetFirstChild()) : nullptr;
        };
        // The waiting step and the expected addresses rely on this order: 0 and 1 are tool 21, 2
        // and 3 tool 22, 4 tool 26.
        return std::vector<SOUI::SImageWndEx*>{card(L"wnd_adv_top0"), item(21), card(L"wnd_adv_top1"), item(22),
                                               item(26)};
    };
    std::vector<std::wstring> logoUrls;
    const int code =
        Run(L"",
            {[] { return Ready(); }, [] { return Click(L"btn_navigation_toolbox"); }, [] { return Loaded(); },
             [&] {
                 // The served logos arrive.
                 const auto shown = logos();
                 // Waits only for the three controls with a served logo. Positions 2 and 3 have
                 // the file address and are expected to stay without one, so waiting for them
                 // would run into the timeout.
                 for (const size_t i : {size_t{0}, size_t{1}, size_t{4}})
                     if (!shown[i] || !shown[i]->GetHolder()->HasPicture()) return false;
                 for (SOUI::SImageWndEx* w : shown)
                     logoUrls.push_back(w ? std::wstring(w->GetUrl().c_str()) : L"<none>");
                 return true;
             },
             [&] {
                 for (const wchar_t* name : {L"wnd_adv_top0", L"wnd_adv_top1", L"wnd_adv_top2"}) {
                     SOUI::SWindow* card = PageChild(name);
                     cardTitles.push_back(TextOf(card->FindChildByName(L"text_title")));
                     cardTexts.push_back(TextOf(card->FindChildByName(L"text_content")));
                     cardIds.push_back(card->GetID());
                 }
                 sections = Sections();
                 SOUI::SWindow* markup = ItemOf(26);
                 // An item's children are picture, name and description in that order, so the
                 // siblings are counted from the first child.
                 markupName = markup ? TextOf(markup->GetFirstChild()->GetNextSibling()) : L"";
                 markupDescription = markup ? TextOf(markup->GetFirstChild()->GetNextSibling()->GetNextSibling()) : L"";
                 SOUI::SWindow* bare = ItemOf(27);
                 missingDescription =
                     bare ? TextOf(bare->GetFirstChild()->GetNextSibling()->GetNextSibling()) : L"<none>";
                 // One tool for each way to the button text: 22 is installed, 25 is neither
                 // installed nor stored, and 26 lies in the toolbox folder.
                 for (int id : {22, 25, 26}) {
                     SOUI::SWindow* item = ItemOf(id);
                     SOUI::SWindow* open = item->FindChildByName(L"btn_open");
                     item->SSendMessage(WM_MOUSEHOVER);
                     const bool shown = open->IsVisible();
                     const std::wstring text = TextOf(open);
                     item->SSendMessage(WM_MOUSELEAVE);
                     // The third value is read after the leave message and tells whether the
                     // button has gone again.
                     hovers.push_back({shown, text, open->IsVisible()});
                 }
                 // Comes after the hover checks because it changes the state of tool 22, which
                 // those checks expect to be idle.
                 states = ItemStates();
                 return Quit();
             }});
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    // The first three recommended tools, the one of no type among them.
    EXPECT_EQ(cardTitles, (std::vector<std::wstring>{L"驱动精灵", L"压缩工具", L"无类型工具"}));
    EXPECT_EQ(cardTexts, (std::vector<std::wstring>{L"驱动精灵的说明", L"压缩工具的说明", L"无类型工具的说明"}));
    EXPECT_EQ(cardIds, (std::vector<int>{21, 22, 23}));
    // Sections in reply order; both of one name exist, the later takes the
    // items of both; the tool of no type is in none.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].heading, L"装机必备");
    EXPECT_EQ(sections[1].heading, L"效率提升");
    EXPECT_EQ(sections[2].heading, L"装机必备");
    // The grid ids follow the section's place, 1888 for index 0 and 1890 for index 2, so two
    // sections with one heading still have different grids.
    EXPECT_EQ(sections[0].gridId, 1888);
    EXPECT_EQ(sections[2].gridId, 1890);
    EXPECT_TRUE(sections[0].items.empty());
    // The items keep the order of the reply, and recommended tools appear here as well as on their
    // cards.
    EXPECT_EQ(sections[1].items, (std::vector<int>{22, 25, 26}));
    EXPECT_EQ(sections[2].items, (std::vector<int>{21, 24, 27}));
    // The brackets, ampersand and quotes come back as plain text, so a name does not change the
    // structure of the item built from it.
    EXPECT_EQ(markupName, L"A<B & \"C\"");
    EXPECT_EQ(markupDescription, L"A<B & \"C\"的说明");
    // The served logo whole, on the card and the items; none from a file.
    const std::wstring served = Utf8ToWide(logo);
    EXPECT_EQ(logoUrls, (std::vector<std::wstring>{served, served, L"", L"", served}));
    EXPECT_EQ(missingDescription, L"");
    ASSERT_EQ(hovers.size(), 3u);
    EXPECT_TRUE(hovers[0].shown);
    EXPECT_EQ(hovers[0].text, L"打开") << "installed";
    EXPECT_EQ(hovers[1].text, L"添加") << "not installed";
    EXPECT_EQ(hovers[2].text, L"打开") << "stored in the toolbox folder";
    EXPECT_FALSE(hovers[0].shownAfterLeave);
    ASSERT_EQ(states.size(), 3u);
    // Downloading: both bars at the percentage, the button hidden.
    EXPECT_EQ(states[0].cardProgress, 40);
    EXPECT_EQ(states[0].itemProgress, 40);
    EXPECT_TRUE(states[0].itemEnabled);
    EXPECT_FALSE(states[0].openShown);
    EXPECT_FALSE(states[0].openShownAfterHoverAndLeave);
    // Installing: the item disabled, its button shown with "安装中", also
    // after the pointer has left.
    EXPECT_EQ(states[1].itemProgress, 0);
    EXPECT_FALSE(states[1].itemEnabled);
    EXPECT_TRUE(states[1].openShown);
    EXPECT_FALSE(states[1].openEnabled);
    EXPECT_EQ(states[1].openText, L"安装中");
    EXPECT_TRUE(states[1].openShownAfterHoverAndLeave);
    // Idle again.
    EXPECT_EQ(states[2].cardProgress, 0);
    EXPECT_TRUE(states[2].itemEnabled);
    EXPECT_FALSE(states[2].openShown);
    EXPECT_TRUE(states[2].openEnabled);
    EXPECT_EQ(ToolRequests(), 1u);
}

// A click runs one task per tool under its name and id; a second click
// while the download runs is refused; every click is reported once its task
// is done.
TEST_F(ToolboxPageTest, ClicksRunOneTaskPerToolAndAreReported)
{
    nlohmann::json result;
    result["types"] = {{{"id", 1}, {"name", "系统工具"}}};
    // The "{base}" part ends up as the emulator's own address: the stored file expected at the end
    // is named from ServiceBase. Click type 0 downloads only, and type 1 opens a page.
    result["tools"] = {ToolJson(12, "Foo", 1, 0, "{base}/files/disk-cleaner.exe", 0),
                       ToolJson(13, "官网", 1, 1, "https://127.0.0.1/page/product/", 0)};
    ServeResult(result);
    // Slow enough that a step can see the bar between 0 and 100: 64 KiB at 16 KiB a second takes
    // about four seconds.
    svc::Fault("files", {{"kind", "rate"}, {"bytes_per_s", 16384}, {"times", 0}});

    bool runningAsFoo12 = false;
    int percentSeen = 0;
    const int code =
        Run(L"",
            {[] { return Ready(); }, [] { return Click(L"btn_navigation_toolbox"); }, [] { return Loaded(); },
             [] {
                 ItemOf(12)->FireCommand();
                 return true;
             },
             [&] {
                 SOUI::SProgress* progress = ItemOf(12)->FindChildByName2<SOUI::SProgress>(L"pg_download");
                 // Waits for real progress, so the second click is sure to meet a running download
                 // and not one that is about to start.
                 if (!progress || progress->GetValue() == 0) return false;
                 percentSeen = progress->GetValue();
                 // Starts as true, so a query that fails or leaves the value alone does not pass
                 // for a running task. The task's name is the tool's name followed by its id,
                 // "Foo" and 12.
                 bool idle = true;
                 runningAsFoo12 = Page().Scheduler().IsTaskIdle("Foo12", idle).Ok() && !idle;
                 ItemOf(12)->FireCommand();  // refused: the download runs
                 // The button inside the item is a second way to start the tool and has to be
                 // refused in the same way.
                 ItemOf(12)->FindChildByName(L"btn_open")->FireCommand();
                 return true;
             },
             [&] { return ClickReports().size() == 1; },
             [] {
                 ItemOf(13)->FireCommand();
                 return true;
             },
             [&] { return ClickReports().size() == 2; }, [] { return Quit(); }},
            60000);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_TRUE(runningAsFoo12);
    EXPECT_GT(percentSeen, 0);
    EXPECT_LT(percentSeen, 100);
    const std::vector<nlohmann::json> reports = ClickReports();
    ASSERT_EQ(reports.size(), 2u);
    // The action is the tool's click type as text and ad_app is its id, so the two rows are tools
    // 12 and 13 in click order.
    const struct {
        const char* app;
        const char* action;
    } expected[] = {{"12", "0"}, {"13", "1"}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].app);
        EXPECT_EQ(reports[i].value("window", ""), "MainWnd");
        EXPECT_EQ(reports[i].value("button", ""), "");
        EXPECT_EQ(reports[i]["ext_data"].value("event_type", ""), "ad");
        EXPECT_EQ(reports[i]["ext_data"].value("ad_app", ""), expected[i].app);
        EXPECT_EQ(reports[i]["ext_data"].value("action", ""), expected[i].action);
    }
    // One probe and one transfer: the refused clicks asked nothing.
    EXPECT_EQ(svc::RequestsForRoute("files").size(), 2u);
    // Just the page of tool 13 was opened; the download of tool 12 leads to no browser call.
    EXPECT_EQ(opened_, (std::vector<std::wstring>{L"https://127.0.0.1/page/product/"}));
    EXPECT_TRUE(ov_test::FileExists(
        temp_.Join(L"toolbox\\" + toolbox::ToolFileName(svc::ServiceBase("files", true) + "disk-cleaner.exe"))))
        << "a download-only tool stays in the toolbox folder";
}

}  // namespace

namespace {

// Ending the program while a tool downloads: the click task is cancelled at
// its next progress report, the worker's sent updates are still answered, so
// the end is prompt, and the part that arrived is deleted.
TEST_F(ToolboxPageTest, EndingTheProgramStopsADownloadAndLeavesNoFile)
{
    nlohmann::json result;
    result["types"] = {{{"id", 1}, {"name", "系统工具"}}};
    // Recommended, so the tool also has a card and the click can start from there.
    result["tools"] = {ToolJson(12, "Foo", 1, 0, "{base}/files/disk-cleaner.exe", 1)};
    ServeResult(result);
    // One percent of 64 KiB is about 655 bytes and arrives in a third of a second, so the bar soon
    // leaves 0 while nearly the whole file is still to come.
    svc::Fault("files", {{"kind", "rate"}, {"bytes_per_s", 2048}, {"times", 0}});
    ULONGLONG quitAt = 0;
    const int code =
        Run(L"",
            {[] { return Ready(); }, [] { return Click(L"btn_navigation_toolbox"); }, [] { return Loaded(); },
             [] {
                 PageChild(L"wnd_adv_top0")->FireCommand();  // the card
                 return true;
             },
             [&] {
                 SOUI::SProgress* bar = PageChild(L"wnd_adv_top0")->FindChildByName2<SOUI::SProgress>(L"pg_download");
                 // Quitting before this would prove little: without progress there might be no
                 // partial file whose removal could be checked.
                 if (bar->GetValue() == 0) return false;
                 quitAt = GetTickCount64();
                 return Quit();
             }},
            60000);
    // Measured after Run has returned, so it covers the whole shutdown, including the wait for the
    // download's worker.
    const ULONGLONG ending = GetTickCount64() - quitAt;
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_LT(ending, 15000u) << "the 64 KiB at 2 KiB/s would take half a minute";
    // Built from the same address as the download, so the check looks at the very file that a
    // finished transfer would leave.
    const std::wstring file =
        temp_.Join(L"toolbox\\" + toolbox::ToolFileName(svc::ServiceBase("files", true) + "disk-cleaner.exe"));
    EXPECT_FALSE(ov_test::FileExists(file));
}

}  // namespace

namespace {

// The installer's calls file: (event, pid, rest) per line.
std::vector<std::vector<std::string>> InstallerCalls(const std::wstring& file)
{
    std::vector<std::vector<std::string>> calls;
    // A file that does not exist yet gives an empty list, so the steps can poll before the
    // installer has started.
    std::ifstream in(std::filesystem::path(file), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // The first two tabs split the line, and later tabs stay in the rest: "start", tab, "52",
        // tab, "x child" gives those three parts. A line with fewer than two tabs, such as one
        // still being written, is left out.
        const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b != std::string::npos)
            calls.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    return calls;
}

// A click on an installer (click type 2) over https: it runs as the console
// user without a trust check, and its item shows "安装中" while the
// installer runs, still after the installer has ended while the child it
// started runs, and goes back to idle only once both have ended.
TEST_F(ToolboxPageTest, AnInstallerShowsInstallingUntilItAndItsChildHaveEnded)
{
    nlohmann::json result;
    result["types"] = {{{"id", 1}, {"name", "装机必备"}}};
    result["tools"] = {ToolJson(31, "安装工具", 1, 2, "{base}/files/tool-installer.exe", 0)};
    ServeResult(result);
    int consoleStarts = 0, trustChecks = 0;
    // Counts the starts and returns the command line unchanged, so the real installer runs under
    // the account of the test.
    const ConsoleUserApi console = ov_test::ThisUserAsConsoleUser([&](wchar_t* line) -> std::wstring {
        ++consoleStarts;
        return line;
    });
    // The environment holds only a pointer, so the local object has to outlive the run.
    env_.consoleUser = &console;
    // Refuses whatever it is asked. If the page did consult it, both the count and the missing
    // installation would show it.
    env_.trustCheck = [&](const std::wstring&) {
        ++trustChecks;
        return false;
    };
    // The file is expected beside the downloaded installer, in the toolbox folder.
    const std::wstring calls = temp_.Join(L"toolbox\\tool_installer_calls.txt");
    // Counts the exits of the child or of the installer. The child's process id is taken from the
    // start line whose rest contains " child". With child id 52, an exit of 40 counts for false
    // and an exit of 52 for true. Until the child's start is known both counts are 0, since an
    // exit could not yet be assigned.
    auto exits = [&](bool child) {
        std::string childPid;
        for (const auto& c : InstallerCalls(calls))
            if (c[0] == "start" && c[2].find(" child") != std::string::npos) childPid = c[1];
        size_t n = 0;
        for (const auto& c : InstallerCalls(calls))
            n += c[0] == "exit" && !childPid.empty() && (c[1] == childPid) == child;
        return n;
    };
    // Requires the disabled item, the visible but disabled button and its text together, so a
    // half-changed item does not pass. A missing item gives false and lets the step be tried
    // again.
    auto installing = [] {
        SOUI::SWindow* item = ItemOf(31);
        SOUI::SWindow* open = item ? item->FindChildByName(L"btn_open") : nullptr;
        return open && item->IsDisabled() && open->IsVisible() && open->IsDisabled() && TextOf(open) == L"安装中";
    };
    bool installingWhileBothRan = false, installingAfterTheInstallerEnded = false;
    size_t installerExitsAtIdle = 0, childExitsAtIdle = 0;
    const int code =
        Run(L"",
            {[] { return Ready(); }, [] { return Click(L"btn_navigation_toolbox"); }, [] { return Loaded(); },
             [] {
                 ItemOf(31)->FireCommand();
                 return true;
             },
             [&] {
                 if (!installing()) return false;
                 // Records that the state appeared before the installer's exit was noted, not
                 // merely at some time during the task.
                 installingWhileBothRan = exits(false) == 0;
                 return true;
             },
             [&] {
                 // Until the installer has ended (or the item is idle already).
                 if (exits(false) == 0 && ItemOf(31)->IsDisabled()) return false;
                 // The important moment: the installer's exit is noted, the child's is not, and
                 // the item must still show the state. If the item was idle too early, the step
                 // goes on with false here instead of hanging.
                 installingAfterTheInstallerEnded = exits(false) == 1 && exits(true) == 0 && installing();
                 return true;
             },
             [&] {
                 if (ItemOf(31)->IsDisabled()) return false;
                 // Both counts are taken as soon as the item is seen enabled. An item freed before
                 // the child ended would give 0 for the child.
                 installerExitsAtIdle = exits(false);
                 childExitsAtIdle = exits(true);
                 return true;
             },
             [&] { return ClickReports().size() == 1; }, [] { return Quit(); }},
            60000);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_TRUE(installingWhileBothRan);
    EXPECT_TRUE(installingAfterTheInstallerEnded) << "the child still ran";
    EXPECT_EQ(installerExitsAtIdle, 1u);
    EXPECT_EQ(childExitsAtIdle, 1u) << "idle before the child had ended";
    // The installer starts its child itself, so that start does not pass through the console-user
    // call.
    EXPECT_EQ(consoleStarts, 1);
    EXPECT_EQ(trustChecks, 0) << "fetched over https";
    const std::vector<nlohmann::json> reports = ClickReports();
    ASSERT_EQ(reports.size(), 1u);
    // The report arrives after the item is idle again and carries the tool's id and its click type
    // 2.
    EXPECT_EQ(reports[0]["ext_data"].value("ad_app", ""), "31");
    EXPECT_EQ(reports[0]["ext_data"].value("action", ""), "2");
}

}  // namespace

// The bottom bar in a part host over the advert, account and engine
// stand-ins: the update button, the skins, the advert page and its adClick,
// the module's statuses as code-20002 records, the product site.
#include "tests/UI/AdvertTestSupport.h"
#include "UI/main/CopyDataRecord.h"
#include "UI/main/PartBottom.h"
#include "UI/common/ProductSite.h"
#include "tests/fakes/ScopedServiceSettings.h"
#include "tests/fakes/ToolCopy.h"

#include "kit/controls/SLink.h"
#include "kit/core/SXml.h"

#include <memory>
#include <optional>

namespace {

using namespace SOUI;
using advert_test::Wide;

const wchar_t kBottomLayout[] =
    L"<include>"
    L"<imgbtn name='btn_web' pos='0,0' size='20,20'/>"
    L"<imgbtn name='btn_customer' pos='30,0' size='20,20'/>"
    L"<imgbtn name='btn_update' pos='60,0' size='20,20'/>"
    L"<text name='version' pos='90,0' size='100,20'/>"
    L"<wkeWebkit name='ui_ad' pos='200,0' size='300,30' visible='0'/>"
    L"<link name='lnk_site' pos='520,0' size='60,20' href='https://127.0.0.1:9/site'/>"
    L"<link name='lnk_file' pos='590,0' size='60,20' href='file:///C:/windows/notepad.exe'/>"
    L"</include>";

// Tests go through Open() and then Init(), with any switches set in between. A test that opens
// several bars drops the bar and destroys the window itself before the next Open(), because the
// bar is built on that window's handle and on a control inside it.
class BottomBarTest : public advert_test::AdvertFixture {
protected:
    void SetUp() override
    {
        AdvertFixture::SetUp();
        // The part pulls the bar's layout in through LAYOUTGLOBAL, so both layouts have to be
        // registered before Open() creates the host.
        dlg_test::AddLayout(L"LAYOUT", L"bottom_host",
                            L"<SOUI><root><part name='part_bottom' pos='0,0,-0,-0' src='LAYOUTGLOBAL:test_bottom'/>"
                            L"</root></SOUI>");
        dlg_test::AddLayout(L"LAYOUTGLOBAL", L"test_bottom", kBottomLayout);
        // The skins differ in name and colour, but the tests compare names only. They must be
        // loaded before a bar is given one of these names.
        SXmlDoc skins;
        ASSERT_TRUE(skins.LoadText(L"<skins><colorrect name='skin_a' normal='#ff0000'/>"
                                   L"<colorrect name='skin_b' normal='#00ff00'/>"
                                   L"<colorrect name='skin_c' normal='#0000ff'/></skins>"));
        dlg_test::App().Context().LoadSkins(skins.Root().FirstChild());
    }
    void TearDown() override
    {
        // The bar goes first, while the window handle and the part it was built with still exist.
        // Tests that loop have already destroyed the window, which is why the handle is checked.
        bottom_.reset();
        if (host_.IsWindow()) host_.DestroyWindow();
        settings_.reset();
        AdvertFixture::TearDown();
    }
    // The part host with a bottom bar; the advert service on the loopback
    // server unless another base is given.
    void Open(const std::string& advertBase = "")
    {
        ASSERT_TRUE(host_.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 0, 700, 40));
        // The part belongs to the window's control tree. This plain pointer is valid only until
        // the host is destroyed, and each Open() looks it up again.
        part_ = host_.FindChildByName2<SCtrlPart>(L"part_bottom");
        ASSERT_NE(part_, nullptr);
        const std::string base = advertBase.empty() ? test_service::HttpUrl("/ad/") : advertBase;
        // The advert address is set before the bar is built. On a second Open(), emplace destroys
        // the earlier settings scope before it makes the new one, so scopes do not nest.
        settings_.emplace([&base](ServiceSettings& s) { s.advertService = base; });
        bottom_ = std::make_unique<SPartBottom>(host_.m_hWnd, part_);
    }
    // Does by hand what a dialog does when it starts: it connects the handler, lists the part and
    // calls OnInit. Being separate from Open(), it lets a test set the advert, update and skin
    // options on a bar that is not yet initialised.
    void Init()
    {
        part_->SetHandler(bottom_.get());
        host_.Parts() = {part_};
        bottom_->OnInit(WM_INITDIALOG, 0, 0);
    }
    SWindow* Child(const wchar_t* name) { return part_->FindChildByName(name); }
    SWkeWebkit* Advert() { return part_->FindChildByName2<SWkeWebkit>(L"ui_ad"); }
    // A control without a skin gives an empty text, so "no skin yet" can be compared like a name.
    static std::wstring SkinOf(SWindow* w) { return w->GetSkin() ? w->GetSkin()->GetName() : L""; }

    advert_test::PartHost host_{L"LAYOUT:bottom_host"};
    SCtrlPart* part_ = nullptr;
    std::unique_ptr<SPartBottom> bottom_;
    std::optional<ov_test::ScopedServiceSettings> settings_;
};

TEST_F(BottomBarTest, UpdateButtonShowsForANewerDottedVersion)
{
    // The cases behave as comparisons with 350, which the label shows as v3.5.0. Parts compare as
    // numbers: 4 is below 350 although "4" sorts after "350" as text, and 3.6 loses on its first
    // part, 3. In 350.1 the first parts are equal and the extra part makes it newer. An empty
    // value offers nothing, and in the last row the switch hides the button despite a newer
    // version.
    const struct {
        const char* latest;
        bool check;
        bool visible;
    } cases[] = {{"351", true, true},  {"350", true, false},  {"", true, false},    {"4", true, false},
                 {"3.6", true, false}, {"350.1", true, true}, {"351", false, false}};
    InitAccount("");
    for (const auto& c : cases) {
        // The account is set up once and its server file is rewritten for each case, before the
        // bar that depends on it is initialised.
        account_test::WriteText(dir_ / L"vip_server.ini",
                                std::string("[Server]\r\nLatestVersion=") + c.latest + "\r\n");
        Open();
        bottom_->SetLoadAdvert(false);
        bottom_->SetUpdateCheck(c.check);
        Init();
        EXPECT_EQ(Child(L"btn_update")->IsVisible(), c.visible) << c.latest << " " << c.check;
        EXPECT_EQ(std::wstring(Child(L"version")->GetWindowText().c_str()), L"版本号：v3.5.0");
        EXPECT_TRUE(bottom_->IsInitialised());
        // The bar is released before its window so that the next pass can open a new pair.
        bottom_.reset();
        host_.DestroyWindow();
    }
}

TEST_F(BottomBarTest, SkinsBeforeInitWaitAndAfterInitApplyAtOnce)
{
    InitAccount("");
    Open();
    bottom_->SetLoadAdvert(false);
    // The third skin is left empty here, so the later call is the first to give the update button
    // one.
    bottom_->SetButtonSkins(L"skin_a", L"skin_b", L"");
    EXPECT_EQ(SkinOf(Child(L"btn_web")), L"") << "stored only";
    Init();
    EXPECT_EQ(SkinOf(Child(L"btn_web")), L"skin_a");
    EXPECT_EQ(SkinOf(Child(L"btn_customer")), L"skin_b");
    bottom_->SetButtonSkins(L"", L"", L"skin_c");
    EXPECT_EQ(SkinOf(Child(L"btn_web")), L"skin_a") << "an empty text keeps the stored skin";
    EXPECT_EQ(SkinOf(Child(L"btn_update")), L"skin_c");
}

// The page's adClick hands the user id to the manager, and opens only with a
// first argument; the module's statuses, pushed from its own thread while
// it opens, come back into the page as adStatus scripts.
TEST_F(BottomBarTest, AdClickAndTheModuleStatuses)
{
    test_service::SetPage("/ad/Index/Ad/newClientAd", "<html><head><title>ad</title></head><body>广告</body></html>");
    // The second status holds an apostrophe, double quotes and a line feed, the characters that
    // would break a script literal if they were passed on unescaped.
    standins_.SetKnobs(L"adv", R"({"statuses":["downloading","it's \"done\"\n"]})");
    InitAccount("BottomAdEnabled=1\r\n");
    Open();
    Init();
    SWkeWebkit* advert = Advert();
    ASSERT_TRUE(dlg_test::PumpUntil([&] { return advert->IsVisible(); }, 15000)) << "shown once loaded";
    EXPECT_NE(std::string(WideToUtf8(advert->GetUrl().c_str())).find("/ad/Index/Ad/newClientAd?"), std::string::npos);

    const std::string uid = WideToUtf8(account_->GetUser()->GetUserId());
    // Three calls separate the two effects: a full one, one without arguments, and one whose first
    // argument is empty although the second is not. All three pass the user id on, but only the
    // first reaches OnAdClick.
    Run(advert, L"call adClick \"https://127.0.0.1:9/app\" \"b\" \"c\"");
    Run(advert, L"call adClick");
    Run(advert, L"call adClick \"\" \"x\"");
    // The order matters as well as the content. The user id is set before the click is handed
    // over, and both statuses fall between OnAdClick and OnAdClickDone, so they arrive while that
    // call is still running.
    EXPECT_EQ(
        AdvCalls(),
        (std::vector<std::string>{"get", "AddObserver", "SetUserId:" + uid, "OnAdClick:https://127.0.0.1:9/app|b|c",
                                  "status:downloading", "status:it's \"done\"\n", "OnAdClickDone:true",
                                  "SetUserId:" + uid, "SetUserId:" + uid}));
    std::vector<std::string> statuses;
    // rfind with position 0 tests for a prefix, which leaves out other scripts the page was given.
    for (const std::string& script : Scripts())
        if (script.rfind("adStatus", 0) == 0) statuses.push_back(script);
    EXPECT_EQ(statuses, (std::vector<std::string>{"adStatus('downloading')", "adStatus('it\\'s \\\"done\\\"\\n')"}))
        << "escaped as a string literal";
}

TEST_F(BottomBarTest, AdvertHiddenWhenSwitchedOffOrFailing)
{
    // The first case is refused by the server setting and uses the loopback address that Open()
    // fills in for an empty base. The second is allowed but its address refuses the connection.
    const struct {
        const char* server;
        std::string base;
    } cases[] = {{"BottomAdEnabled=0\r\n", ""}, {"BottomAdEnabled=1\r\n", test_service::RefusedUrl("/ad/")}};
    InitAccount("");
    for (const auto& c : cases) {
        account_test::WriteText(dir_ / L"vip_server.ini", std::string("[Server]\r\n") + c.server);
        Open(c.base);
        std::vector<int> kinds;
        // Subscribed before Init(), since the load starts there and an early failure would
        // otherwise be missed.
        Advert()->SubscribeEvent(EventWkeNotify::EventID, Subscriber([&](EventArgs* e) {
                                     kinds.push_back(static_cast<EventWkeNotify*>(e)->kind);
                                     return false;
                                 }));
        Init();
        // Only the refused address produces a load failure to wait for. With the advert switched
        // off, visibility is checked straight after Init().
        if (!c.base.empty()) {
            ASSERT_TRUE(dlg_test::PumpUntil(
                [&] { return std::count(kinds.begin(), kinds.end(), EventWkeNotify::NotifyLoadUrlFail) > 0; }, 15000));
        }
        EXPECT_FALSE(Advert()->IsVisible()) << c.server;
        bottom_.reset();
        host_.DestroyWindow();
    }
}

// Records of code 20002 run their script when this process registered the
// address for its send; anything else is left alone.
TEST_F(BottomBarTest, CopyDataRunsRegisteredBottomScriptsOnly)
{
    test_service::SetPage("/ad/Index/Ad/newClientAd", "<html><head><title>ad</title></head><body>x</body></html>");
    InitAccount("BottomAdEnabled=1\r\n");
    Open();
    Init();
    // A script needs a view to run in, so nothing is sent until the view exists.
    ASSERT_TRUE(dlg_test::PumpUntil([&] { return Advert()->GetView() != nullptr; }, 5000));
    // The code travels inside the record, not in dwData, which stays 0. SendMessage returns only
    // after the window has handled the message, so the record on the stack and the registration
    // both last for the whole send.
    auto send = [&](int32_t code, const wchar_t* script, bool registered, DWORD size) {
        CopyDataRecord record;
        record.code = code;
        record.script = script;
        COPYDATASTRUCT data{0, size, &record};
        std::unique_ptr<ScopedScriptAddress> registration;
        if (registered) registration = std::make_unique<ScopedScriptAddress>(script);
        return host_.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    const std::wstring ours = L"adStatus('ours')";
    const std::wstring foreign = L"adStatus('foreign')";
    const std::wstring caption = L"adStatus('caption')";
    const std::wstring small = L"adStatus('small')";
    // The first send meets every condition. Each of the others breaks exactly one: no
    // registration, the caption's code, or a size 8 bytes short of the record.
    send(kCopyDataRunBottomScript, ours.c_str(), true, sizeof(CopyDataRecord));
    send(kCopyDataRunBottomScript, foreign.c_str(), false, sizeof(CopyDataRecord));
    send(kCopyDataRunCaptionScript, caption.c_str(), true, sizeof(CopyDataRecord));
    send(kCopyDataRunBottomScript, small.c_str(), true, sizeof(CopyDataRecord) - 8);
    std::vector<std::string> run;
    for (const std::string& script : Scripts())
        if (script.rfind("adStatus", 0) == 0) run.push_back(script);
    EXPECT_EQ(run, std::vector<std::string>{"adStatus('ours')"});
}

// A status the module pushes after the click, while the bar is taken down
// (the stand-in pushes it once the release has begun, however slow the
// machine): the release waits for it without deadlock, and it reaches nobody.
TEST_F(BottomBarTest, ReleaseWithAStatusInFlight)
{
    test_service::SetPage("/ad/Index/Ad/newClientAd", "<html><head><title>ad</title></head><body>x</body></html>");
    standins_.SetKnobs(L"adv", R"({"statuses":[],"late_status":"late"})");
    InitAccount("BottomAdEnabled=1\r\n");
    Open();
    Init();
    ASSERT_TRUE(dlg_test::PumpUntil([&] { return Advert()->GetView() != nullptr; }, 5000));
    Run(Advert(), L"call adClick \"https://127.0.0.1:9/app\"");
    // Dropping the bar releases the module. The call list is read afterwards so that it includes
    // the release and anything pushed during it.
    bottom_.reset();
    const std::vector<std::string> calls = AdvCalls();
    ASSERT_FALSE(calls.empty());
    // With "release" last and "status:late" before it, the push had finished by the time the
    // release was recorded.
    EXPECT_EQ(calls.back(), "release");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "status:late"), calls.end()) << "the module did push it";
    for (const std::string& script : Scripts()) EXPECT_NE(script, "adStatus('late')");
}

TEST_F(BottomBarTest, ButtonsUpdateCustomerAndSite)
{
    InitAccount("ProductSite=https://127.0.0.1:9/product\r\n");
    Open();
    bottom_->SetLoadAdvert(false);
    Init();
    EXPECT_TRUE(bottom_->OnBtnUpdate());
    // The command is not expected at once: messages are pumped until the host has received it.
    ASSERT_TRUE(dlg_test::PumpUntil(
        [&] { return std::count(host_.commands.begin(), host_.commands.end(), SPartBottom::kUpdateCommandId) > 0; }));
    Child(L"btn_web")->FireCommand();
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].first, host_.m_hWnd);
    EXPECT_EQ(opened_[0].second, L"https://127.0.0.1:9/product");
    // Links of the layout use the same opener, for web addresses only.
    static_cast<SLink*>(Child(L"lnk_site"))->OnClick();
    static_cast<SLink*>(Child(L"lnk_file"))->OnClick();
    // Two clicks but only one new entry: the file link added nothing.
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[1].second, L"https://127.0.0.1:9/site");
    bottom_->OnBtnCustomer();
    EXPECT_NE(account_test::ReadText(dir_ / L"vip_events.log").find("pc_button"), std::string::npos);
}

TEST(ProductSite, OnlyWebAddressesOpen)
{
    // A web address from the server wins, otherwise the built-in one is used if it is a web
    // address, and if neither is, the result is empty. The last row shows that the scheme matches
    // in any letter case and that the address comes back unchanged.
    const struct {
        const wchar_t* server;
        const wchar_t* builtIn;
        const wchar_t* opened;
    } cases[] = {
        {L"https://a.example/", L"https://b.example/", L"https://a.example/"},
        {L"", L"https://b.example/", L"https://b.example/"},
        {L"file:///C:/windows/notepad.exe", L"https://b.example/", L"https://b.example/"},
        {L"C:\\windows\\notepad.exe", L"http://b.example/", L"http://b.example/"},
        {L"", L"ftp://b.example/", L""},
        {L"javascript:alert(1)", L"", L""},
        {L"HTTP://A.EXAMPLE/", L"", L"HTTP://A.EXAMPLE/"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProductSiteAddress(c.server, c.builtIn), c.opened) << c.server;
}

// Without adv.dll, or with one that lacks an export, a child shows the box
// and ends with 0 before anything else.
TEST(AdvertModuleLoader, MissingOrIncompleteModuleEndsTheProcess)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring bin = self;
    bin = bin.substr(0, bin.find_last_of(L'\\'));
    const struct {
        const wchar_t* copy;  // copied in as adv.dll, or nothing
        const wchar_t* text;
    } cases[] = {
        {nullptr, L"error:can't load adv,please reinstall"},
        {L"adv_partial.dll", L"error:can't get adv function,,please reinstall"},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, so the first one really has no adv.dll in it.
        ov_test::ScratchDir program(L"advprogram");
        if (c.copy) {
            ASSERT_TRUE(CopyFileW((bin + L"\\" + c.copy).c_str(), program.Join(L"adv.dll").c_str(), FALSE));
        }
        // The folder is quoted so that a path with spaces stays one argument.
        const unsigned long code = ov_test::RunBesideTest(L"ui_adv_child.exe", L"\"" + program.Path() + L"\"", 30000);
        EXPECT_EQ(code, 0u) << c.text;
        const std::wstring box = ov_test::FromUtf8(ov_test::ReadFileBytes(program.Join(L"box.txt")));
        // Exit code 0 alone would not show that the box appeared. A missing or empty record fails
        // here, because the prefix has to be at position 0.
        EXPECT_EQ(box.rfind(L"提示|system|", 0), 0u) << box;
        EXPECT_NE(box.find(std::wstring(L"|") + c.text), std::wstring::npos) << box;
    }
}

}  // namespace

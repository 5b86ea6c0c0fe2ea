// The browser control over our engine stand-in, against pages of the loopback
// test service: the load states posted to the host, the notifications, the
// time-out, cookies and local storage in their restricted folder, scaling
// and painting.
#include "uikit/Wke/SWkeWebkit.h"

#include "app/DpiScalePercent.h"
#include "app/PathUtil.h"
#include "app/WifiProfiles.h"
#include "tests/service/TestService.h"
#include "uikit/WkeEngine.h"
#include "uikit/Wke/WkePageServices.h"
#include "uikit/Wke/WkeScriptBindings.h"

#include "tests/fakes/TestScratch.h"
#include "tests/kit/host/HostTestUtil.h"
#include "kit/core/SResProvider.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostWnd.h"
#include "kit/render/IRenderTarget.h"
#include "kit/render/SRenderFactory_Skia.h"
#include "base/Handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace SOUI;

// Lets every message already queued (and what it queues at once) run.
void Drain()
{
    MSG msg;
    // The count of 50 ends the loop even if handlers keep posting new messages; an empty queue
    // ends it sooner.
    for (int round = 0; round < 50 && ::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++round) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// Gives back the raw bytes, or an empty string when the file can't be opened, so a caller sees a
// failed search in the text and not a separate error.
std::string ReadWholeFile(const std::wstring& path)
{
    std::string data;
    // Sharing for reading and writing lets the open succeed while another handle still has the
    // file open for writing.
    const base::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return data;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
    return data;
}

// Widens char by char without decoding, so the text has to be ASCII, as the service addresses here
// are. A UTF-8 character would end up as several wrong wide characters.
std::wstring Wide(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// Records what the control tells its host over two channels. Events reach the subscriber while the
// control is still running its own code, so `kinds` can be checked at once; page states are posted
// messages and reach `states` only after the queue has been pumped.
class PageHost : public SHostWnd {
public:
    explicit PageHost(LPCWSTR layout) : SHostWnd(layout) {}
    // Pairs of state code and lParam, in order of arrival. A test that loads several pages either
    // clears the list or waits for a higher total.
    std::vector<std::pair<int, LPARAM>> states;
    std::vector<int> kinds;
    std::vector<std::string> beganUrls;
    int captionMoves = 0;

    SWkeWebkit* Web() { return FindChildByName2<SWkeWebkit>(L"web"); }
    // Has to run after the window is created: the child is looked up by name and would be null
    // before that. Events fired during creation are therefore not in `kinds`.
    void Listen()
    {
        Web()->SubscribeEvent(EventWkeNotify::EventID, Subscriber([this](EventArgs* e) {
                                  auto* n = static_cast<EventWkeNotify*>(e);
                                  kinds.push_back(n->kind);
                                  if (n->kind == EventWkeNotify::NotifyLoadUrlBegin)
                                      beganUrls.emplace_back(n->url ? n->url : "");
                                  return false;
                              }));
    }
    bool HasKind(int kind) const { return std::count(kinds.begin(), kinds.end(), kind) > 0; }

    BEGIN_MSG_MAP_EX(PageHost)
    MESSAGE_HANDLER_EX(SWkeWebkit::kMsgPageState, OnPageState)
    MESSAGE_HANDLER_EX(WM_SYSCOMMAND, OnSysCommand)
    CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()

private:
    LRESULT OnPageState(UINT, WPARAM wParam, LPARAM lParam)
    {
        // The cast through INT_PTR keeps the sign, so a negative code packed into the unsigned
        // wParam comes back as the same negative int.
        states.emplace_back(static_cast<int>(static_cast<INT_PTR>(wParam)), lParam);
        return 0;
    }
    // The modal move loop of a real caption drag is not run here.
    LRESULT OnSysCommand(UINT, WPARAM wParam, LPARAM)
    {
        // Counts just the exact combination for a caption drag. Every system command ends here
        // with 0, so none of them reaches the base class.
        if (wParam == (SC_MOVE | HTCAPTION)) ++captionMoves;
        return 0;
    }
};

// Builds the surroundings in layers: the engine once per suite, the application for each test, and
// a host window whenever a test calls OpenHost. The script tests derive from it and add their
// bindings on top.
class WkeWebkitTest : public testing::Test {
protected:
    // Runs before the first test of each suite that uses the fixture, the derived one included, so
    // the load has to answer 1 when it is asked for again in the same process.
    static void SetUpTestSuite()
    {
        std::wstring folder;
        GetModuleDir(folder);
        ASSERT_EQ(wke_engine::LoadFrom(JoinPath(folder, kWkeEngineFileName), nullptr, nullptr), 1);
    }

    void SetUp() override
    {
        // The scale is a global that outlives a test. It is set here and again in TearDown, so a
        // test that changes it does not affect the next.
        DpiScalePercent = 100;
        factory_ = new SRenderFactory_Skia;
        app_ = std::make_unique<SApplication>(factory_, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
        // Gives back the reference from `new`. The application goes on using the factory through
        // its own reference, and `factory_` is a plain pointer from here on.
        factory_->Release();
        // Must come before any layout is opened, as the wkeWebkit element below can be created
        // only from a registered class.
        app_->RegisterWindowClass<SWkeWebkit>();
        auto* res = new SResProviderMem;
        // The control fills the 400x300 window from its origin, so host client coordinates and
        // control coordinates are the same in the mouse and pixel tests.
        res->AddText(L"LAYOUT", L"page",
                     L"<SOUI width='400' height='300'><root>"
                     L"<wkeWebkit name='web' pos='0,0' size='400,300'/>"
                     L"</root></SOUI>");
        app_->AddResProvider(res, nullptr);
        res->Release();
    }

    void TearDown() override
    {
        // The window goes before the application it was created under; the reverse order would
        // destroy it without its application.
        host_.reset();
        app_.reset();
        DpiScalePercent = 100;
    }

    // Each call replaces the host, so a reference from an earlier call in the same test is dead
    // afterwards. The scale has to be set before the call.
    PageHost& OpenHost()
    {
        host_ = std::make_unique<PageHost>(L"LAYOUT:page");
        EXPECT_NE(host_->Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
        host_->Listen();
        return *host_;
    }

    // Pumps messages until `states` holds at least `count` entries, or gives up and returns false.
    // The count is a total since the list was last cleared: after one load, waiting for the next
    // needs 2.
    bool WaitForState(PageHost& host, size_t count = 1)
    {
        return kit_test::PumpUntil([&] { return host.states.size() >= count; }, 10000);
    }

    // `extra` goes into the head. Markup that belongs elsewhere is appended to the result by the
    // caller.
    static std::string Page(const std::string& title, const std::string& extra = "")
    {
        return "<html><head><title>" + title + "</title>" + extra + "</head><body><p>页面正文</p></body></html>";
    }

    SRenderFactory_Skia* factory_ = nullptr;
    std::unique_ptr<SApplication> app_;
    std::unique_ptr<PageHost> host_;
};

TEST_F(WkeWebkitTest, LoadedPagePostsZeroToTheHostAndFiresItsNotifications)
{
    // The meta element makes the page report 320x240, which differs from the 400x300 control, so
    // the size checks below can't pass on the control's own size.
    test_service::SetPage("/acct/loaded", Page("账号页", "<meta name=\"standin-size\" content=\"320x240\">"));
    PageHost& host = OpenHost();
    SWkeWebkit* web = host.Web();
    ASSERT_NE(web, nullptr);
    ASSERT_NE(web->GetView(), nullptr);
    EXPECT_EQ(SWkeWebkit::FromView(web->GetView()), web);
    EXPECT_TRUE(web->IsFocusable());
    EXPECT_TRUE(host.states.empty()) << "creating the control loads the empty address: no state";

    const std::string url = test_service::HttpUrl("/acct/loaded?param=1");
    web->SetAttribute(L"url", Wide(url));
    ASSERT_TRUE(WaitForState(host));
    // The lParam carries the control's address, by which a host can tell which of its web views is
    // reporting.
    EXPECT_EQ(host.states[0], std::make_pair(0, reinterpret_cast<LPARAM>(web)));
    EXPECT_STREQ(wkeGetTitleW(web->GetView()), L"账号页");
    EXPECT_EQ(web->GetContentSize(), CSize(320, 240));
    EXPECT_EQ(web->GetDesiredSize(-1, -1), CSize(320, 240));
    EXPECT_EQ(host.beganUrls, std::vector<std::string>{url});
    // The request began and ended, the address changed, the page was painted
    // and then reported loaded.
    const std::vector<int> order = {EventWkeNotify::NotifyLoadUrlBegin, EventWkeNotify::NotifyLoadUrlEnd,
                                    EventWkeNotify::NotifyUrlChanged, EventWkeNotify::NotifyPaintUpdated,
                                    EventWkeNotify::NotifyLoadingFinish};
    // Keeps the five kinds of interest and folds direct repeats into one. Begin, End, UrlChanged,
    // Paint, Paint, Finish thus gives the five expected entries, while a kind that comes back
    // later is added again and breaks the comparison.
    std::vector<int> seen;
    for (int kind : host.kinds)
        if (std::find(order.begin(), order.end(), kind) != order.end() && (seen.empty() || seen.back() != kind))
            seen.push_back(kind);
    EXPECT_EQ(seen, order);
}

TEST_F(WkeWebkitTest, FailedPageAndFailingImageEachPostFailure)
{
    // The answer has a body but status 404: the status alone has to make the load count as failed.
    test_service::SetPage("/acct/missing", "<html><title>没有</title></html>", 404);
    test_service::SetPage("/acct/with-image", Page("有图", "") + "<img src=\"/acct/no-such-image.png\">");
    PageHost& host = OpenHost();
    SWkeWebkit* web = host.Web();

    web->SetAttribute(L"url", Wide(test_service::HttpUrl("/acct/missing")));
    ASSERT_TRUE(WaitForState(host));
    EXPECT_EQ(host.states[0].first, SWkeWebkit::kPageFailed);
    EXPECT_TRUE(host.HasKind(EventWkeNotify::NotifyLoadUrlFail));
    EXPECT_FALSE(host.HasKind(EventWkeNotify::NotifyLoadingFinish));

    // A refused connection fails the same way.
    host.states.clear();
    web->SetAttribute(L"url", Wide(test_service::RefusedUrl("/page")));
    ASSERT_TRUE(WaitForState(host));
    EXPECT_EQ(host.states[0].first, SWkeWebkit::kPageFailed);

    // The page itself loads, one image of it does not: failure, then loaded.
    host.states.clear();
    web->SetAttribute(L"url", Wide(test_service::HttpUrl("/acct/with-image")));
    // Waits for two states because this one load posts two, the image's failure and then the
    // page's success.
    ASSERT_TRUE(WaitForState(host, 2));
    EXPECT_EQ(host.states[0].first, SWkeWebkit::kPageFailed);
    EXPECT_EQ(host.states[1].first, SWkeWebkit::kPageLoaded);
}

TEST_F(WkeWebkitTest, HangingLoadIsStoppedAfter3100FramesAndItsLateReportSwallowed)
{
    test_service::SetPage("/acct/next", Page("下一页"));
    PageHost& host = OpenHost();
    SWkeWebkit* web = host.Web();
    // Headers and one byte, then the body waits at the gate.
    web->SetAttribute(L"url", Wide(test_service::HttpUrl("/bytes/100?hold=1&gate=hang")));
    // The frames are counted from the moment the load was armed; nothing is
    // pumped in between, so no real frame adds to them.
    // Nothing is pumped until the last frame either: the host's own frame
    // timer would add to the count.
    for (int frame = 1; frame < 3100; ++frame) web->OnNextFrame();
    // Looks for the state message without removing or dispatching anything. Pumping here would let
    // the host's timer add frames and spoil the count.
    MSG queued;
    EXPECT_FALSE(
        ::PeekMessageW(&queued, host.m_hWnd, SWkeWebkit::kMsgPageState, SWkeWebkit::kMsgPageState, PM_NOREMOVE))
        << "3,099 frames are 30.99 s: not yet";
    EXPECT_FALSE(host.HasKind(EventWkeNotify::NotifyLoadTimeout));
    // This is frame 3,100, which brings the time to 31.00 s. The notification fires inside the
    // call; the state is posted and needs the wait below.
    web->OnNextFrame();
    EXPECT_TRUE(host.HasKind(EventWkeNotify::NotifyLoadTimeout));
    ASSERT_TRUE(WaitForState(host));
    EXPECT_EQ(host.states[0].first, SWkeWebkit::kPageTimedOut);
    // Opens the gate so the service can finish the held answer. It comes after the time-out was
    // seen, as an earlier release would let the page load normally.
    test_service::Release("hang");

    // The engine reports the stopped load as finished; that report is
    // swallowed, and the next load is reported again.
    host.kinds.clear();
    web->SetAttribute(L"url", Wide(test_service::HttpUrl("/acct/next")));
    // `states` was not cleared, so entry 0 is still the time-out and the new page's report is
    // entry 1.
    ASSERT_TRUE(WaitForState(host, 2));
    EXPECT_EQ(host.states[1].first, SWkeWebkit::kPageLoaded);
    // Exactly one finish shows both rules: with the late report let through there would be two,
    // and with the next load's report swallowed as well there would be none.
    EXPECT_EQ(std::count(host.kinds.begin(), host.kinds.end(), int(EventWkeNotify::NotifyLoadingFinish)), 1);
}

TEST_F(WkeWebkitTest, OnlyWebAddressesAreTimed)
{
    PageHost& host = OpenHost();
    SWkeWebkit* web = host.Web();
    struct Case {
        const wchar_t* attribute;
        std::wstring value;
        bool timed;
    };
    std::wstring folder;
    GetModuleDir(folder);
    const std::wstring blackhole = Wide(test_service::BlackholeUrl("/page"));
    // The order matters: the html case relies on `url` still holding the web address set by the
    // case before it. The mixed-case file scheme checks that the scheme is recognised whatever its
    // case.
    const Case cases[] = {
        {L"url", L"FiLe:///" + folder + L"\\no-such-page.html", false},
        {L"url", L"", false},
        {L"url", blackhole, true},
        // HTML text is timed by the web address in url.
        {L"html", L"<title>文本</title>", true},
    };
    for (const Case& c : cases) {
        host.kinds.clear();
        web->SetAttribute(c.attribute, c.value);
        // Runs the full 3,100 frames without pumping, so every case gets the same count whatever
        // the host's frame timer does.
        for (int frame = 0; frame < 3100; ++frame) web->OnNextFrame();
        EXPECT_EQ(host.HasKind(EventWkeNotify::NotifyLoadTimeout), c.timed)
            << std::string(c.value.begin(), c.value.end());
    }
    // Switched off, as the web-page dialog does before a reload.
    host.kinds.clear();
    web->SetLoadTimeoutEnabled(false);
    web->SetAttribute(L"url", blackhole);
    // 4,000 frames are well past the limit of 3,100, so a count that was still running would have
    // fired.
    for (int frame = 0; frame < 4000; ++frame) web->OnNextFrame();
    EXPECT_FALSE(host.HasKind(EventWkeNotify::NotifyLoadTimeout));
}

TEST_F(WkeWebkitTest, LoadOnlyOnChangeComparesTheAddressExactly)
{
    // The two paths differ only in the case of one letter. A comparison that ignored case would
    // skip the second load.
    test_service::SetPage("/acct/Same", Page("一"));
    test_service::SetPage("/acct/same", Page("二"));
    PageHost& host = OpenHost();
    SWkeWebkit* web = host.Web();
    // The leading space is deliberate: the value still has to switch the option on.
    web->SetAttribute(L"url_changeLoad", L" 1");
    const std::wstring url = Wide(test_service::HttpUrl("/acct/Same"));
    web->SetAttribute(L"url", url);
    ASSERT_TRUE(WaitForState(host));
    web->SetAttribute(L"url", url);
    // Gives a load wrongly started by the repeated address the chance to run. The request count of
    // 1 below would then be 2.
    Drain();
    const std::wstring lower = Wide(test_service::HttpUrl("/acct/same"));
    web->SetAttribute(L"url", lower);
    ASSERT_TRUE(WaitForState(host, 2));
    EXPECT_EQ(test_service::RequestsFor("/acct/Same").size(), 1u);
    EXPECT_EQ(test_service::RequestsFor("/acct/same").size(), 1u);
    EXPECT_STREQ(wkeGetTitleW(web->GetView()), L"二");
}

// The file is the machine's one, which the web views of other test processes
// share: the test reads its own, under a folder of its own.
TEST_F(WkeWebkitTest, CookiesAndLocalStorageGoToTheOneFileInARestrictedFolder)
{
    const ov_test::ScratchDir commonAppData{L"appdata"};
    // Declared after the scratch folder and so destroyed first: the storage root is put back
    // before the folder it points to goes away.
    const ScopedWebStorageRootForTesting root(commonAppData.Path());
    const std::wstring path = WkeCookiePath();
    // rfind with start position 0 can match only at the beginning, so this is a test for the
    // prefix.
    EXPECT_EQ(path.rfind(commonAppData.Path() + L"\\", 0), 0u);
    ASSERT_FALSE(path.empty());
    EXPECT_NE(path.find(L"\\OVSysRefitTeluroLy\\"), std::wstring::npos);
    // Eleven characters are the backslash and the ten of the file name.
    EXPECT_EQ(path.substr(path.size() - 11), L"\\cookie.dat");

    // One page sets both kinds of data: the cookie through its response header and the storage
    // entry through the script line in its body.
    test_service::SetPage("/acct/set",
                          Page("登录") + "<script type=\"text/x-standin\">\nstorage token abc123\n</script>", 200,
                          {"session=s-42; Path=/; HttpOnly"});
    test_service::SetPage("/acct/again", Page("再次"));
    PageHost& host = OpenHost();
    SWkeWebkit* web = host.Web();
    web->SetAttribute(L"url", Wide(test_service::HttpUrl("/acct/set")));
    ASSERT_TRUE(WaitForState(host));
    Drain();
    web->SetAttribute(L"url", Wide(test_service::HttpUrl("/acct/again")));
    ASSERT_TRUE(WaitForState(host, 2));

    const auto again = test_service::RequestsFor("/acct/again");
    ASSERT_EQ(again.size(), 1u);
    // Only the name and value are sent back; Path and HttpOnly are instructions to the browser and
    // are not part of the request header.
    EXPECT_EQ(test_service::HeaderValues(again[0], "Cookie"), std::vector<std::string>{"session=s-42"});
    const std::string text = ReadWholeFile(path);
    const std::string origin = test_service::HttpUrl();
    // A storage entry is one line of four fields separated by tabs: the word storage, the origin,
    // the key and the value.
    EXPECT_NE(text.find("storage\t" + origin + "\ttoken\tabc123"), std::string::npos) << text;

    // Wine keeps no access lists on files, so the restriction can only be
    // seen to apply: WkeCookiePath gives a path only when it did.
    EXPECT_TRUE(RestrictToAdministrators(path.substr(0, path.rfind(L'\\'))));
}

// Every web view asks; the folder is made once and again only once it is gone.
TEST(WkeCookiePath, TheFolderIsMadeAgainWhenItIsGone)
{
    const ov_test::ScratchDir commonAppData{L"appdata"};
    const ScopedWebStorageRootForTesting root(commonAppData.Path());
    const std::wstring path = WkeCookiePath();
    ASSERT_FALSE(path.empty());
    const std::wstring folder = path.substr(0, path.rfind(L'\\'));
    // With the folder still there a second call gives the same path.
    EXPECT_EQ(WkeCookiePath(), path);
    // The result is ignored because the file may not exist. It has to be gone all the same, as
    // RemoveDirectoryW takes only an empty folder.
    DeleteFileW(path.c_str());
    ASSERT_TRUE(RemoveDirectoryW(folder.c_str()));
    EXPECT_EQ(WkeCookiePath(), path);
    // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit among them, so it must be
    // ruled out first or a missing folder would pass.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    EXPECT_TRUE(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
}

// Returns the colour as 0xRRGGBB, the order used in the page's markup. GetPixel gives 0x00BBGGRR,
// so 0xFF901E becomes 0x1E90FF. A point outside the bitmap gives CLR_INVALID, which comes out as
// white.
DWORD PixelAt(IRenderTarget* rt, int x, int y)
{
    HDC dc = rt->GetDC();
    const COLORREF c = ::GetPixel(dc, x, y);
    rt->ReleaseDC(dc);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

TEST_F(WkeWebkitTest, EngineViewFollowsTheSystemScaleAndIsPaintedIntoTheControl)
{
    struct Case {
        int systemScale;
        int viewWidth;
        int viewHeight;
    };
    test_service::SetPage("/acct/blue", Page("", "<meta name=\"standin-background\" content=\"#1E90FF\">"));
    // At 150 percent the engine view is 400 * 1.5 = 600 by 300 * 1.5 = 450, while the control
    // itself stays 400x300.
    for (const Case c : {Case{100, 400, 300}, Case{150, 600, 450}}) {
        // Set before the host is opened, so the control is created under this scale.
        DpiScalePercent = c.systemScale;
        PageHost& host = OpenHost();
        SWkeWebkit* web = host.Web();
        web->SetAttribute(L"url", Wide(test_service::HttpUrl("/acct/blue")));
        ASSERT_TRUE(WaitForState(host));
        EXPECT_EQ(wkeContentsWidth(web->GetView()), c.viewWidth);
        EXPECT_EQ(wkeContentsHeight(web->GetView()), c.viewHeight);
        EXPECT_EQ(web->GetContentSize(), CSize(400, 300)) << "in control pixels";
        IRenderTarget* rt = host.RenderNow();
        ASSERT_NE(rt, nullptr);
        // Equal scales blend the bitmap 1:1, others scale it through GDI+.
        EXPECT_EQ(PixelAt(rt, 200, 280), 0x1E90FFu) << c.systemScale;
        // A point close to the far corner shows that the page covers the whole control; a 1:1 copy
        // of a wrongly sized view would miss it or cut it off.
        EXPECT_EQ(PixelAt(rt, 395, 295), 0x1E90FFu) << c.systemScale;
    }
}

TEST_F(WkeWebkitTest, PressInTheCaptionBandDragsTheHostOtherPressesTakeFocusAndCapture)
{
    PageHost& host = OpenHost();
    SWkeWebkit* web = host.Web();
    // The move comes first so that the host knows which child is under the pointer before the
    // press. Height 20 lies inside the 40-pixel band.
    host.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 20));
    host.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 20));
    EXPECT_EQ(host.captionMoves, 1);
    EXPECT_EQ(host.GetFocus(), web->GetSwnd());
    // No capture in the band: the drag belongs to the host window, and the control must not hold
    // on to the mouse during it.
    EXPECT_EQ(host.OnGetSwndCapture(), 0u);
    host.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 20));

    host.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(100, 41));
    host.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 41));
    EXPECT_EQ(host.captionMoves, 1) << "41 is below the 40-pixel band";
    EXPECT_EQ(host.OnGetSwndCapture(), web->GetSwnd());
    host.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(100, 41));
    EXPECT_EQ(host.OnGetSwndCapture(), 0u);
}

TEST(WkeCursor, EngineCursorTypesMapToSystemCursors)
{
    // Several engine types share one cursor, such as 6 and 19 for the west-east arrows. The last
    // two, 28 and -1, check the fall back to the plain arrow.
    const std::pair<int, LPCWSTR> cases[] = {
        {0, IDC_ARROW},    {1, IDC_CROSS},     {2, IDC_HAND},     {3, IDC_IBEAM},     {4, IDC_WAIT},
        {5, IDC_HELP},     {6, IDC_SIZEWE},    {19, IDC_SIZEWE},  {7, IDC_SIZENS},    {18, IDC_SIZENS},
        {8, IDC_SIZENESW}, {16, IDC_SIZENESW}, {9, IDC_SIZENWSE}, {17, IDC_SIZENWSE}, {29, IDC_SIZEALL},
        {28, IDC_ARROW},   {-1, IDC_ARROW},
    };
    for (const auto& [type, cursor] : cases) EXPECT_EQ(WkeCursorForType(type), cursor) << type;
}

// ---- script functions, from pages in a browser control outside any dialog ----

class FakePageServices : public IWkePageServices {
public:
    // The base address that decides which pages may use the script functions; the fixture points
    // it at /acct/ on the test service.
    std::wstring appSite;
    std::wstring GetLoginUrl(int) override { return {}; }
    std::wstring GetUserCenterUrl() override { return {}; }
    std::wstring GetAboutUrl() override { return {}; }
    std::wstring GetFeedbackUrl() override { return {}; }
    std::wstring GetRegisterUrl(const std::wstring&) override { return {}; }
    std::wstring GetAppSiteBase() override { return appSite; }
    std::wstring GetFeedbackSite() override { return L"https://feedback.example.test/"; }
    std::wstring GetLocalSetting(const wchar_t*) override { return {}; }
    // A fixed text with characters outside ASCII, so the script test can compare what reaches the
    // page exactly.
    std::wstring GetSystemInfo() override { return L"{\"cpu\":\"四核\"}"; }
    void OpenCustomerService(const std::wstring&, const std::wstring&, const std::wstring&) override {}
    void ReportPageLoadFail(const std::wstring&) override {}
    void NotifyHotPlug(int) override {}
};

class WkeScriptTest : public WkeWebkitTest {
protected:
    void SetUp() override
    {
        WkeWebkitTest::SetUp();
        services_.appSite = Wide(test_service::HttpUrl("/acct/"));
        // Hands over the address of a member, so TearDown has to withdraw it before the fixture is
        // destroyed.
        SetWkePageServices(&services_);
        BindCommonScriptFunctions();
        for (int type : {1, 4, 5, 10}) BindPageScriptFunctions(type);
    }
    void TearDown() override
    {
        // Withdrawn before the base class closes the host, so a window going down no longer finds
        // the services.
        SetWkePageServices(nullptr);
        WkeWebkitTest::TearDown();
    }

    // Loads a page and runs one script line in it; the messages it posted
    // to the host window come back.
    std::vector<std::pair<UINT, INT_PTR>> RunIn(PageHost& host, const std::string& path, const std::wstring& line,
                                                jsValue* result = nullptr)
    {
        test_service::SetPage(path, Page("脚本"));
        host.states.clear();
        host.Web()->SetAttribute(L"url", Wide(test_service::HttpUrl(path)));
        EXPECT_TRUE(WaitForState(host));
        // Runs only after the load was reported, so the script works against the page just loaded
        // and its address, on which the permission depends.
        const jsValue value = wkeRunJSW(host.Web()->GetView(), line.c_str());
        if (result) *result = value;
        std::vector<std::pair<UINT, INT_PTR>> posted;
        MSG msg;
        // Takes the posted messages off the queue without dispatching them, so they are collected
        // here and the host does not act on them.
        while (::PeekMessageW(&msg, host.m_hWnd, WM_USER, 0x7FFF, PM_REMOVE))
            posted.emplace_back(msg.message, static_cast<INT_PTR>(msg.wParam));
        return posted;
    }

    FakePageServices services_;
};

TEST_F(WkeScriptTest, PagesOnTheProductSitesPostTheirCommandsToTheHost)
{
    PageHost& host = OpenHost();
    using Posted = std::vector<std::pair<UINT, INT_PTR>>;
    EXPECT_EQ(RunIn(host, "/acct/a", L"call ShowFeedbackWindow"), (Posted{{kMsgWkePageCommand, -7}}));
    EXPECT_EQ(RunIn(host, "/acct/b", L"call jsLoginDlgNotify -3"), (Posted{{kMsgWkePageCommand, -3}}));
    EXPECT_EQ(RunIn(host, "/acct/c", L"call UserinfoDlgNotify -2"), (Posted{{kMsgWkePageCommand, -2}}));
    EXPECT_EQ(RunIn(host, "/acct/d", L"call jsAboutDlgNotify 5"), Posted{}) << "code 5 does nothing";
    EXPECT_EQ(RunIn(host, "/acct/e", L"call jsAboutDlgNotify -1"), (Posted{{kMsgWkePageCommand, -1}}));
    // Functions that need a dialog do nothing in a plain host.
    EXPECT_EQ(RunIn(host, "/acct/f", L"call fb_close; call jsCommonTipDlg; call wc_UserLogin"), Posted{});
    jsValue info = 0;
    RunIn(host, "/acct/g", L"call jsGetSystemInfo", &info);
    EXPECT_STREQ(jsToStringW(nullptr, info), L"{\"cpu\":\"四核\"}");
}

TEST_F(WkeScriptTest, RegistrationPathChangesOnlyForATextAndTheCommandFollowsEitherWay)
{
    PageHost& host = OpenHost();
    // A global that the functions change. It is set to a known value here and put back at the end
    // of the test.
    WkeDlgRegisterPath = L"Index/UserLogin/DoRegister?";
    using Posted = std::vector<std::pair<UINT, INT_PTR>>;
    // An empty text leaves the path alone, yet the command is still posted.
    EXPECT_EQ(RunIn(host, "/acct/r1", L"call jsLoginDlgNotify 12 \"\""), (Posted{{kMsgWkePageCommand, 12}}));
    EXPECT_EQ(WkeDlgRegisterPath, L"Index/UserLogin/DoRegister?");
    EXPECT_EQ(RunIn(host, "/acct/r2", L"call jsLoginDlgNotify 12 \"Index/Reg/New\""),
              (Posted{{kMsgWkePageCommand, 12}}));
    // The question mark is added to the page's text, so Index/Reg/New becomes Index/Reg/New? and
    // parameters can follow it.
    EXPECT_EQ(WkeDlgRegisterPath, L"Index/Reg/New?");
    WkeDlgRegisterPath = L"Index/UserLogin/DoRegister?";
}

TEST_F(WkeScriptTest, ForeignPagesGetNothingDone)
{
    PageHost& host = OpenHost();
    std::vector<std::wstring> opened;
    // The opener holds a reference to the local `opened`, so it must be cleared before the test
    // returns.
    SetWkeUrlOpener([&](HWND, const std::wstring& url) {
        opened.push_back(url);
        return true;
    });
    using Posted = std::vector<std::pair<UINT, INT_PTR>>;
    // Both are near misses of the /acct/ base: the first agrees up to the missing slash, the
    // second has the folder but not at the start of its path.
    for (const char* path : {"/acctx/page", "/other/acct/page"}) {
        // Starts as 1 so that the undefined value checked below must have come from the script.
        jsValue info = 1;
        EXPECT_EQ(RunIn(host, path,
                        L"call ShowFeedbackWindow; call jsLoginDlgNotify -3; "
                        L"call jsLoginDlgNotify 11 \"https://127.0.0.1:9/x\"; call jsGetSystemInfo",
                        &info),
                  Posted{})
            << path;
        EXPECT_EQ(info, jsUndefined());
    }
    EXPECT_TRUE(opened.empty());
    SetWkeUrlOpener(nullptr);
}

TEST_F(WkeScriptTest, CopyTextPutsTheTextOnTheClipboard)
{
    PageHost& host = OpenHost();
    // The empty text comes second: it has to replace the first one on the clipboard and still
    // leave a text entry there.
    for (const std::wstring& text : {std::wstring(L"复制的文字 42"), std::wstring()}) {
        RunIn(host, "/acct/copy", L"call jsCopyTextData \"" + text + L"\"");
        ASSERT_TRUE(::OpenClipboard(nullptr));
        // The handle stays the clipboard's property, so it is unlocked but not freed. Closing the
        // clipboard lets the next round open it again.
        HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(::GlobalLock(data))), text);
        ::GlobalUnlock(data);
        ::CloseClipboard();
    }
}

}  // namespace

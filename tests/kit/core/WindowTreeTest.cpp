/*
 * Tests the window tree without a real native window: a fake host in the test environment records
 * relayout requests, capture, focus, accelerators, tips and destroyed windows. Windows are either
 * built by hand or created from XML layout text, and then driven with direct calls and mouse
 * messages. The tests cover linking and lookup, deferred destruction, includes and their limits,
 * style resolution, state flags, hit testing and clicks. Log lines are collected in one global
 * list, so the tests that look at the log install a capture object first and index into that list.
 */
#include "tests/kit/core/CoreTestUtil.h"

#include "kit/core/SKitLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace SOUI;
using kit_test::CoreEnv;

TEST(WindowTree, InsertRemoveAndFind)
{
    CoreEnv env;
    SWindow root;
    SWindow* a = new SWindow;
    SWindow* b = new SWindow;
    SWindow* c = new SWindow;
    a->SetName(L"a"), b->SetName(L"b"), c->SetName(L"c");
    root.InsertChild(a);
    root.InsertChild(c);
    // The second argument names the sibling to insert after; without it a child goes last. The
    // order is now a, b, c.
    root.InsertChild(b, a);  // after a
    EXPECT_EQ(a, root.GetFirstChild());
    EXPECT_EQ(b, a->GetNextSibling());
    EXPECT_EQ(c, root.GetLastChild());
    EXPECT_EQ(3u, root.GetChildrenCount());
    SWindow* deep = new SWindow;
    deep->SetName(L"deep");
    deep->SetID(77);
    b->InsertChild(deep);
    EXPECT_EQ(deep, root.FindChildByName(L"deep"));
    // A depth of 1 looks at direct children only, and "deep" is a grandchild.
    EXPECT_EQ(nullptr, root.FindChildByName(L"deep", 1));
    EXPECT_EQ(deep, root.FindChildByID(77));
    EXPECT_TRUE(deep->IsDescendantOf(&root));
    EXPECT_EQ(&root, deep->GetRoot());
    // Taking buttons out and inserting them again after the last child.
    EXPECT_TRUE(root.RemoveChild(a));
    // Removing only unlinks the window: the object stays alive and can be linked in again.
    root.InsertChild(a);
    EXPECT_EQ(b, root.GetFirstChild());
    EXPECT_EQ(a, root.GetLastChild());
    // c is still a child here, so inserting it again moves it: the order goes from b, c, a to c,
    // b, a.
    root.InsertChild(c, ICWND_FIRST);
    EXPECT_EQ(c, root.GetFirstChild());
}

TEST(WindowTree, DestroyDuringDispatchIsDeferred)
{
    CoreEnv env;
    SWindow root;
    // Set before the children are created, so that the host is told when they are destroyed.
    root.SetContainer(&env.host);
    root.CreateChildren(L"<window name=\"btn\"><window name=\"inner\"/></window>");
    SWindow* btn = root.FindChildByName(L"btn");
    // The handles and the live count are read up front, since btn is not to be used once the
    // dispatch below has returned.
    SWND swnd = btn->GetSwnd();
    SWND inner = root.FindChildByName(L"inner")->GetSwnd();
    size_t live = SWindowMgr::LiveCount();
    bool sawAlive = false;
    btn->SubscribeEvent(EVT_CMD, Subscriber([&](EventArgs* e) {
                            // Destroys the sender from inside its own event, which is the case
                            // where freeing it at once would pull the object from under the
                            // dispatcher.
                            static_cast<SWindow*>(e->sender)->DestroyWindow();
                            // Still a valid object for the rest of this dispatch, but gone from
                            // the tree and from handle lookups.
                            sawAlive = static_cast<SWindow*>(e->sender)->GetName() == L"btn";
                            return true;
                        }));
    btn->FireCommand();
    EXPECT_TRUE(sawAlive);
    EXPECT_EQ(nullptr, root.FindChildByName(L"btn"));
    EXPECT_EQ(nullptr, SWindowMgr::GetWindow(swnd));
    EXPECT_EQ(nullptr, SWindowMgr::GetWindow(inner));
    // The button and its inner window are both gone by the time FireCommand returns.
    EXPECT_EQ(live - 2, SWindowMgr::LiveCount());
    EXPECT_EQ(2u, env.host.destroyed.size());  // the host forgets both
}

TEST(WindowTree, NamedIdsFromTheTable)
{
    CoreEnv env;
    const SNamedID rows[] = {{L"_name_start", 65535}, {L"btn_close", 65536}, {L"btn_computer_diy", 10}};
    env.ctx.Named().SetNamedIds(rows, 3, true);
    auto root =
        env.Build(L"<window name=\"btn_close\"/><window name=\"btn_computer_diy\" id=\"10\"/>"
                  L"<window name=\"x\" id=\"IDOK\"/><window name=\"btn_close\" id=\"12\"/><window name=\"none\"/>",
                  100, 100);
    SWindow* w = root->GetFirstChild();
    // In sibling order: the name is found in the table; the explicit id is used; IDOK is 1; the
    // explicit 12 beats the table's 65536 for the same name; a name that isn't in the table gives
    // 0.
    int expected[] = {65536, 10, 1, 12, 0};
    for (int id : expected) {
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(id, w->GetID()) << w->GetName();
        w = w->GetNextSibling();
    }
}

TEST(WindowTree, UnknownElementsAndMissingIncludesCreateNothing)
{
    CoreEnv env;
    SAutoRefPtr<SResProviderMem> mem;
    mem.Attach(new SResProviderMem);
    // The outer include element is only a wrapper. Its two windows become direct children of the
    // including window, which is why the count below is 3: p1, p2 and upper.
    mem->AddText(L"LAYOUT", L"page", L"<include><window name=\"p1\"/><window name=\"p2\"/></include>");
    env.ctx.AddResProvider(mem);
    // "page" carries no type and is still found among the LAYOUT resources.
    auto root = env.Build(L"<bogus name=\"b\"/><template><window name=\"t\"/></template>"
                          L"<include src=\"page\"/><include src=\"LAYOUT:missing\"/><WINDOW name=\"upper\"/>",
                          100, 100);
    EXPECT_EQ(nullptr, root->FindChildByName(L"b"));
    EXPECT_EQ(nullptr, root->FindChildByName(L"t"));  // templates stay data
    EXPECT_NE(nullptr, root->FindChildByName(L"p1"));
    EXPECT_NE(nullptr, root->FindChildByName(L"p2"));
    EXPECT_NE(nullptr, root->FindChildByName(L"upper"));  // element names ignore case
    EXPECT_EQ(3u, root->GetChildrenCount());
    EXPECT_EQ(nullptr, root->CreateChildren(L"<window"));  // bad text: nothing
    EXPECT_EQ(3u, root->GetChildrenCount());
}

namespace {

// Global because the sink below captures nothing and so can't reach a member of the capture
// object.
std::vector<std::wstring> g_kitLines;

// Collects the kit's warnings while alive.
struct KitLogCapture {
    KitLogCapture()
    {
        g_kitLines.clear();
        // Installing a sink returns the one it replaces. The destructor puts that one back, so the
        // capture ends with the scope even if an ASSERT leaves the test early.
        previous = SetKitLogSink([](const wchar_t* line) { g_kitLines.push_back(line); });
    }
    ~KitLogCapture() { SetKitLogSink(previous); }
    KitLogSink previous;
};

// Counts matches in the whole subtree, depth first, without counting the root itself. Each name
// comparison adds 0 or 1.
int CountNamed(SWindow* root, const wchar_t* name)
{
    int n = 0;
    for (SWindow* w = root->GetFirstChild(); w; w = w->GetNextSibling())
        n += (w->GetName() == name) + CountNamed(w, name);
    return n;
}

}  // namespace

TEST(WindowTree, IncludeCyclesAndDeepChainsAreSkippedWithALogLine)
{
    CoreEnv env;
    SAutoRefPtr<SResProviderMem> mem;
    mem.Attach(new SResProviderMem);
    // The smallest self-including layout, two that include each other, and a
    // chain of distinct layouts far deeper than any real one.
    mem->AddText(L"LAYOUT", L"self", L"<window name=\"s\"><include src=\"LAYOUT:self\"/></window>");
    mem->AddText(L"LAYOUT", L"ping", L"<window name=\"ping\"><include src=\"LAYOUT:pong\"/></window>");
    // Refers back to "ping" in another case, so the cycle is only caught if type and name are
    // compared without regard to case.
    mem->AddText(L"LAYOUT", L"pong", L"<window name=\"pong\"><include src=\"layout:PING\"/></window>");
    // Each layout in the chain holds one window named "c" and an include of the next layout, so
    // the number of such windows tells how many levels were expanded.
    const int chain = 200;
    for (int i = 0; i < chain; ++i)
        mem->AddText(
            L"LAYOUT", (L"c" + std::to_wstring(i)).c_str(),
            (L"<window name=\"c\"><include src=\"LAYOUT:c" + std::to_wstring(i + 1) + L"\"/></window>").c_str());
    env.ctx.AddResProvider(mem);
    KitLogCapture log;

    auto self = env.Build(L"<include src=\"LAYOUT:self\"/>", 100, 100);
    // The first expansion succeeds and the include inside it is refused, which leaves exactly one
    // window.
    EXPECT_EQ(1, CountNamed(self.get(), L"s"));
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(1u, g_kitLines.size());
    EXPECT_NE(std::wstring::npos, g_kitLines[0].find(L"LAYOUT:self includes itself")) << g_kitLines[0].c_str();

    auto pair = env.Build(L"<include src=\"LAYOUT:ping\"/>", 100, 100);
    EXPECT_EQ(1, CountNamed(pair.get(), L"ping"));
    EXPECT_EQ(1, CountNamed(pair.get(), L"pong"));
    // The lines add up over the builds of this test: one from the self include, one from this pair
    // and a third from the chain below.
    EXPECT_EQ(2u, g_kitLines.size());

    auto deep = env.Build(L"<include src=\"LAYOUT:c0\"/>", 100, 100);
    const int made = CountNamed(deep.get(), L"c");
    EXPECT_GE(made, 8);  // real layouts nest a few levels; those all load
    // Fewer windows than layouts shows that the depth limit stopped the chain, not its missing
    // last target.
    EXPECT_LT(made, chain);
    ASSERT_EQ(3u, g_kitLines.size());
    EXPECT_NE(std::wstring::npos, g_kitLines[2].find(L"too deeply"));

    // Nothing of the refused expansions stays behind: the same include
    // loads again in full.
    auto again = env.Build(L"<include src=\"LAYOUT:ping\"/>", 100, 100);
    // Had the names from the refused run stayed marked as being expanded, this include would have
    // been rejected at once.
    EXPECT_EQ(1, CountNamed(again.get(), L"pong"));
}

TEST(WindowTree, StyleResolutionOrder)
{
    CoreEnv env;
    SXmlDoc uidef;
    ASSERT_TRUE(
        uidef.LoadText(L"<UIDEF><style><class name=\"c1\" colorText=\"#111111\" align=\"right\"/></style>"
                       L"<objattr><window colorText=\"#999999\" valign=\"top\" dotted=\"1\"/></objattr></UIDEF>"));
    env.ctx.LoadUiDef(uidef.FirstChild());
    SXmlDoc local;
    ASSERT_TRUE(local.LoadText(L"<style><class name=\"c1\" colorText=\"#222222\"/></style>"));
    SStylePool* pool = new SStylePool;
    pool->Init(local.FirstChild());
    // The pool must be in place before Build, because the class is applied while each window is
    // created.
    env.ctx.Styles().PushStylePool(pool);
    auto root = env.Build(L"<window name=\"a\" class=\"c1\"/><window name=\"b\" class=\"c1\" colorText=\"#333333\"/>"
                          L"<window name=\"c\"/>",
                          100, 100);
    // The windows keep the values they got at creation; taking the pool away changes nothing until
    // a class is set again.
    env.ctx.Styles().RemoveStylePool(pool);
    pool->Release();
    SWindow* a = root->FindChildByName(L"a");
    EXPECT_EQ(RGBA(0x22, 0x22, 0x22, 255), a->GetStyle().GetTextColor(0));  // window pool first
    // The window pool's class hides the global one whole; the defaults stay.
    EXPECT_EQ(UINT(DT_LEFT | DT_TOP | DT_SINGLELINE | DT_END_ELLIPSIS), a->GetStyle().GetTextAlign());
    // A window's own attribute wins over the one from its class.
    EXPECT_EQ(RGBA(0x33, 0x33, 0x33, 255), root->FindChildByName(L"b")->GetStyle().GetTextColor(0));
    // Without a class, the defaults for the element type apply.
    EXPECT_EQ(RGBA(0x99, 0x99, 0x99, 255), root->FindChildByName(L"c")->GetStyle().GetTextColor(0));
    // A class change at run time takes effect at once (global pool now).
    EXPECT_EQ(S_OK, a->SetAttribute(L"class", L"c1"));
    EXPECT_EQ(RGBA(0x11, 0x11, 0x11, 255), a->GetStyle().GetTextColor(0));
}

TEST(WindowTree, RuntimeAttributesRequestRelayoutAndRedraw)
{
    CoreEnv env;
    auto root = env.Build(L"<window name=\"w\" pos=\"10,10\" size=\"20,20\"/>", 200, 200);
    SWindow* w = root->FindChildByName(L"w");
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT hr;
        // Follows the result code: S_OK goes with a new layout, S_FALSE means the value was
        // accepted without one, and an error must not trigger anything.
        bool relayout;
    } cases[] = {
        {L"size", L"800,-1", S_OK, true},
        {L"pos", L"0,0,-0,-0", S_OK, true},
        {L"width", L"-2", S_OK, true},
        {L"visible", L"0", S_OK, true},
        {L"display", L"1", S_OK, true},
        {L"enable", L"1", S_FALSE, false},
        {L"colorText", L"#2786DF", S_FALSE, false},
        {L"interHeight", L"4", S_OK, true},
        {L"round", L"3,3", S_FALSE, false},
        {L"size", L"1", E_INVALIDARG, false},
        {L"pos", L"1,2,3", E_INVALIDARG, false},
        {L"nonsense", L"1", E_FAIL, false},
    };
    for (const auto& c : cases) {
        // Brings the layout up to date first, so that a rise in the counter comes from this row
        // and not from a request left over by the previous one.
        root->UpdateLayout();
        int before = env.host.relayouts;
        EXPECT_EQ(c.hr, w->SetAttribute(c.name, c.value)) << c.name << L"=" << c.value;
        EXPECT_EQ(c.relayout, env.host.relayouts > before) << c.name;
    }
}

TEST(WindowTree, StateFlagsAndIndex)
{
    CoreEnv env;
    SWindow w;
    // Old and new state of each change, in the order of the events.
    std::vector<std::pair<DWORD, DWORD>> changes;
    w.SubscribeEvent(EVT_STATECHANGED, Subscriber([&](EventArgs* e) {
                         auto* s = static_cast<EventSwndStateChanged*>(e);
                         changes.push_back({s->dwOldState, s->dwNewState});
                         return false;
                     }));
    EXPECT_EQ(kStateNormal, w.GetStateIndex());
    w.ModifyState(WndState_Hover, 0);
    EXPECT_EQ(kStateHover, w.GetStateIndex());
    w.SetCheck(true);
    // There is no index of its own for the checked state: it shows as pushed, and it wins over the
    // hover flag that is still set.
    EXPECT_EQ(kStatePushed, w.GetStateIndex());
    w.SetCheck(true);  // no change, no event
    w.EnableWindow(false);
    EXPECT_EQ(kStateDisabled, w.GetStateIndex());
    EXPECT_TRUE(w.IsDisabled());
    // Hover, check and disable give one event each. Disabling also clears hover, but reports both
    // in a single change.
    ASSERT_EQ(3u, changes.size());
    EXPECT_EQ(WndState_Hover | WndState_Check, changes[1].second);
    // Disabling clears hover and pushed.
    EXPECT_EQ(WndState_Check | WndState_Disable, changes[2].second);
    SWindow child;
    w.InsertChild(&child);
    EXPECT_FALSE(child.IsDisabled());
    // Without the argument only the window's own flag counts; with true the parents are included.
    // Visibility below works the same way.
    EXPECT_TRUE(child.IsDisabled(true));
    w.SetVisible(false);
    EXPECT_TRUE(child.IsVisible());
    EXPECT_FALSE(child.IsVisible(true));
    // The child lives on the stack, so it is taken out of the tree before the two objects end.
    w.RemoveChild(&child);
}

TEST(WindowTree, HitTestingSkipsHiddenAndTransparentWindows)
{
    CoreEnv env;
    // "pg" fills the whole card and lets messages through, so each point in the card falls on it
    // as well. The hidden button covers x from 60 to 100 in the top 40 pixels, and the disabled
    // window the lower left corner.
    auto root = env.Build(L"<window name=\"card\" pos=\"0,0\" size=\"100,100\">"
                          L"  <window name=\"pg\" pos=\"0,0\" size=\"-2,-2\" msgTransparent=\"1\"/>"
                          L"  <window name=\"btn\" pos=\"60,0\" size=\"40,40\" visible=\"0\"/>"
                          L"  <window name=\"dis\" pos=\"0,60\" size=\"40,40\" enable=\"0\"/>"
                          L"</window>",
                          200, 200);
    auto swndOf = [&](LPCWSTR n) { return root->FindChildByName(n)->GetSwnd(); };
    EXPECT_EQ(swndOf(L"card"), root->SwndFromPoint(CPoint(10, 10)));  // through the progress bar
    EXPECT_EQ(swndOf(L"card"), root->SwndFromPoint(CPoint(70, 10)));  // the hidden button is skipped
    EXPECT_EQ(swndOf(L"dis"), root->SwndFromPoint(CPoint(10, 70)));   // disabled windows still get hover
    EXPECT_EQ(root->GetSwnd(), root->SwndFromPoint(CPoint(150, 150)));
    // x = 250 lies outside the 200 wide root, and the answer is 0, not the root's handle.
    EXPECT_EQ(0u, root->SwndFromPoint(CPoint(250, 10)));
}

TEST(WindowTree, ClickNeedsPressAndReleaseInside)
{
    CoreEnv env;
    auto root = env.Build(L"<window name=\"b\" pos=\"0,0\" size=\"50,50\" focusable=\"1\"/>", 100, 100);
    // Counts the clicks by overriding the handler, so the test sees the window's own decision and
    // not an event.
    struct Btn : SWindow {
        int clicks = 0;
        void OnClick() override { ++clicks; }
    };
    Btn* b = new Btn;
    b->SetAttribute(L"pos", L"0,0", true);
    b->SetAttribute(L"size", L"50,50", true);
    root->InsertChild(b);
    // The release is judged against the window's rectangle, so the layout has to run before any
    // mouse message is sent.
    root->UpdateLayout();
    // Sent straight to the window, so hit testing plays no part, although the sibling "b" lies at
    // the same place.
    b->SSendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
    // The press takes the capture, which is what lets a window hear of a release outside its own
    // area.
    EXPECT_EQ(b->GetSwnd(), env.host.capture);
    EXPECT_TRUE(b->GetState() & WndState_PushDown);
    b->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(1, b->clicks);
    // The release gives the capture back.
    EXPECT_EQ(0u, env.host.capture);
    b->SSendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
    b->SSendMessage(WM_LBUTTONUP, 0, MAKELPARAM(80, 80));  // released outside
    // 80,80 lies outside the 50 by 50 window: the press is ended but no click is counted.
    EXPECT_EQ(1, b->clicks);
    SWindow* f = root->FindChildByName(L"b");
    f->SSendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(f->GetSwnd(), env.host.focus);  // focusable windows take the focus
}

TEST(WindowTree, AcceleratorsAndTipsGoToTheHost)
{
    CoreEnv env;
    auto root = env.Build(L"<window name=\"b\" accel=\"esc\" tip=\"关闭\"/>", 100, 100);
    SWindow* b = root->FindChildByName(L"b");
    // The accelerator was registered with the host while the window was created from its
    // attributes.
    ASSERT_EQ(1u, env.host.accels.size());
    EXPECT_EQ(DWORD(VK_ESCAPE), env.host.accels[0]);
    EXPECT_EQ(SStringW(L"关闭"), b->GetToolTipText());
    b->SetToolTipText(L"新");
    ASSERT_FALSE(env.host.tipChanges.empty());
    EXPECT_EQ(b, env.host.tipChanges.back());
    b->DestroyWindow();
    // Destroying the window must take its accelerator along, or the host would keep a key for a
    // window that no longer exists.
    EXPECT_TRUE(env.host.accels.empty());
}

// A skin name that no set defines draws nothing; the log says so, once per
// name however often it is asked for (names of this test only: the log is
// told once per process), and a defined one says nothing.
TEST(WindowTree, AnUndefinedSkinIsLoggedOncePerName)
{
    CoreEnv env;
    SXmlDoc skins;
    ASSERT_TRUE(skins.LoadText(L"<skin><colorrect name='sk_known' normal='#ff0000'/></skin>"));
    env.ctx.LoadSkins(skins.FirstChild());
    // Installed after the skins are loaded and before the build, since the lookups happen while
    // the windows are created.
    KitLogCapture log;

    auto root = env.Build(L"<window name='a' skin='sk_known'/><window name='b' skin='sk_tree_missing'/>"
                          L"<window name='c' skin='sk_tree_missing'/><window name='d' ncSkin='sk_tree_other'/>",
                          100, 100);
    EXPECT_NE(nullptr, root->FindChildByName(L"a")->GetSkin());
    EXPECT_EQ(nullptr, root->FindChildByName(L"b")->GetSkin());
    // Three uses of undefined names give two lines, because b and c share one. The name given
    // through "ncSkin" is reported in the same way.
    ASSERT_EQ(2u, g_kitLines.size());
    EXPECT_EQ(L"skin not defined: sk_tree_missing", g_kitLines[0]);
    EXPECT_EQ(L"skin not defined: sk_tree_other", g_kitLines[1]);
}

// Parts: children from their own layout resource, the host's forwarded
// messages reaching every part's handler, and the caption drag.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/uikit/dialog/DialogTestEnv.h"
#include "uikit/dialog/SDlgBaseWnd.h"
#include "uikit/part/SCaptionEx.h"
#include "uikit/part/SCtrlPart.h"

namespace {

using namespace SOUI;

// One logged handler call. a, b and c keep the arguments in their order of arrival: message,
// wParam, lParam for "init" and "message"; code, id, lParam for "command". An argument the
// callback lacks is stored as 0, so a timer with id 300 becomes {part, "timer", 0, 300, 0}.
struct Call {
    int part;
    std::string what;
    UINT a;
    UINT_PTR b;
    LPARAM c;
    bool operator==(const Call& o) const
    {
        return part == o.part && what == o.what && a == o.a && b == o.b && c == o.c;
    }
};

// gtest prints a Call through this when a comparison fails; without it the report would show raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Call& c)
{
    return os << c.part << ":" << c.what << "(" << c.a << "," << c.b << "," << c.c << ")";
}

// Handlers of different parts share one log, so the log shows the order between the parts as well
// as the calls of each. The log is only pointed to and must outlive the handler.
struct Handler : ISCtrlPartHandler {
    Handler(int part, std::vector<Call>* log) : part(part), log(log) {}
    int part;
    std::vector<Call>* log;
    void OnInit(UINT m, WPARAM w, LPARAM l) override { log->push_back({part, "init", m, w, l}); }
    void OnCommand(UINT code, UINT id, LPARAM l) override { log->push_back({part, "command", code, id, l}); }
    LRESULT OnMessage(UINT m, WPARAM w, LPARAM l) override
    {
        log->push_back({part, "message", m, w, l});
        // Not 0, so that the answer would show if the host passed it on to the sender.
        return 55;
    }
    LRESULT OnCopyData(WPARAM w, LPARAM l) override
    {
        log->push_back({part, "copydata", 0, w, l});
        return 1;
    }
    void OnTimer(UINT_PTR id) override { log->push_back({part, "timer", 0, id, 0}); }
};

// A host that keeps the caption's move request instead of running the
// system's move loop.
class PartHost : public SDlgBaseWnd {
public:
    PartHost() : SDlgBaseWnd(L"LAYOUT:part_host") {}
    // The whole wParam, with the hit-test code that the system carries in its low four bits.
    std::vector<WPARAM> sysCommands;

protected:
    LRESULT OnSysCommand(UINT, WPARAM wParam, LPARAM)
    {
        sysCommands.push_back(wParam);
        return 0;
    }
    // The own entry stands before the chain, so WM_SYSCOMMAND stops here while other messages go
    // on to the base.
    BEGIN_MSG_MAP_EX(PartHost)
    MESSAGE_HANDLER_EX(WM_SYSCOMMAND, OnSysCommand)
    CHAIN_MSG_MAP(SDlgBaseWnd)
    END_MSG_MAP()
};

class PartTest : public ::testing::Test {
protected:
    // The window classes and the layouts have to be known before host.Create, which builds the
    // part elements from them. The parts get no src here and so start without children; a test
    // that needs content sets it itself.
    void SetUp() override
    {
        dlg_test::App().RegisterWindowClass<SCtrlPart>();
        dlg_test::App().RegisterWindowClass<SCaptionEx>();
        dlg_test::AddLayout(L"LAYOUT", L"part_host",
                            L"<SOUI><root>"
                            L"<part name='part_caption' pos='0,0,-0,40'/>"
                            L"<part name='part_bottom' pos='0,-40,-0,-0'/>"
                            L"</root></SOUI>");
        dlg_test::AddLayout(L"LAYOUTGLOBAL", L"part_one",
                            L"<include><imgbtn name='btn_a' pos='0,0' size='20,20'/>"
                            L"<imgbtn name='btn_b' pos='30,0' size='20,20'/></include>");
        dlg_test::AddLayout(L"LAYOUT", L"part_two",
                            L"<include><imgbtn name='btn_c' pos='0,0' size='20,20'/></include>");
        // A resource whose name itself contains colons, for the case where the source cannot be
        // split into type and name.
        dlg_test::AddLayout(L"LAYOUT", L"A:B:C", L"<include><imgbtn name='btn_abc'/></include>");
        ASSERT_TRUE(host.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 100, 100, 300, 200));
        caption = host.FindChildByName2<SCtrlPart>(L"part_caption");
        bottom = host.FindChildByName2<SCtrlPart>(L"part_bottom");
        ASSERT_NE(caption, nullptr);
        ASSERT_NE(bottom, nullptr);
    }

    static std::vector<std::wstring> ChildNames(SWindow* w)
    {
        std::vector<std::wstring> out;
        for (SWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling()) out.push_back(c->GetName().c_str());
        return out;
    }

    PartHost host;
    // Found by name in the host's window tree, which they belong to; the fixture does not delete
    // them.
    SCtrlPart* caption = nullptr;
    SCtrlPart* bottom = nullptr;
    std::vector<Call> log;
};

// IsClass answers for the class itself and for its bases, here part, captionex, caption, window.
// The last check shows that the query does not run downwards.
TEST_F(PartTest, ClassQueriesFollowTheChain)
{
    EXPECT_TRUE(caption->IsClass(L"part"));
    EXPECT_TRUE(caption->IsClass(L"captionex"));
    EXPECT_TRUE(caption->IsClass(L"caption"));
    EXPECT_TRUE(caption->IsClass(L"window"));
    SCaptionEx ex;
    EXPECT_TRUE(ex.IsClass(L"captionex"));
    EXPECT_FALSE(ex.IsClass(L"part"));
}

TEST_F(PartTest, TheSourceNamesTheLayoutItsChildrenComeFrom)
{
    struct Case {
        const wchar_t* src;
        std::vector<std::wstring> children;
    };
    const std::vector<Case> cases = {
        {L"LAYOUTGLOBAL:part_one", {L"btn_a", L"btn_b"}},
        {L"part_two", {L"btn_c"}},       // a bare name is a LAYOUT
        {L"A:B:C", {L"btn_abc"}},        // three parts: a bare name too
        {L"LAYOUT:no_such_part", {}},    // missing: no children, no error
        {L"LAYOUTGLOBAL:part_two", {}},  // the type counts
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        // Each case gets a new part outside the host, so children left by an earlier case cannot
        // blur the result. Setting src is enough to load the children.
        SCtrlPart part;
        part.SetAttribute(L"src", c.src);
        // The source is kept as written even when no layout was found for it, as in the last two
        // cases.
        EXPECT_EQ(part.GetSource(), SStringW(c.src));
        EXPECT_EQ(ChildNames(&part), c.children);
    }
}

TEST_F(PartTest, ANewSourceRemovesOnlyTheFirstChildOfTheOldContent)
{
    caption->SetAttribute(L"src", L"LAYOUTGLOBAL:part_one");
    EXPECT_EQ(ChildNames(caption), (std::vector<std::wstring>{L"btn_a", L"btn_b"}));
    caption->SetAttribute(L"src", L"part_two");
    // btn_a is gone, btn_b stays, and btn_c from the new layout is appended behind it.
    EXPECT_EQ(ChildNames(caption), (std::vector<std::wstring>{L"btn_b", L"btn_c"}));
    caption->SetAttribute(L"src", L"");  // empty: ignored
    EXPECT_EQ(caption->GetSource(), SStringW(L"part_two"));
}

TEST_F(PartTest, ForwardedMessagesReachEveryPartsHandlerAndTheKit)
{
    Handler h1(1, &log), h2(2, &log);
    caption->SetHandler(&h1);
    bottom->SetHandler(&h2);
    // The order of this list is the order in which the handlers are called, hence 1 before 2 in
    // each expected pair.
    host.Parts() = {caption, bottom};

    // Sent to the caption itself and not through the host, so only handler 1 logs an "init".
    caption->SSendMessage(WM_INITDIALOG);
    host.PostMessage(WM_COMMAND, MAKEWPARAM(4, 0), 0);
    // The command was posted and arrives only by pumping: one init plus two commands make three
    // entries. Waiting here also keeps the command ahead of the messages sent next.
    ASSERT_TRUE(dlg_test::PumpUntil([&] { return log.size() >= 3; }));
    // The handlers' answers are not the host's.
    EXPECT_EQ(host.SendMessage(WM_USER + 9, 7, 8), 0);
    COPYDATASTRUCT cds{1, 0, nullptr};
    host.SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    // No timer with this id runs; the message alone has to reach the handlers with id 300.
    host.SendMessage(WM_TIMER, 300, 0);
    const std::vector<Call> expected = {
        {1, "init", WM_INITDIALOG, 0, 0},
        {1, "command", 0, 4, 0},
        {2, "command", 0, 4, 0},
        {1, "message", WM_USER + 9, 7, 8},
        {2, "message", WM_USER + 9, 7, 8},
        {1, "copydata", 0, 0, reinterpret_cast<LPARAM>(&cds)},
        {2, "copydata", 0, 0, reinterpret_cast<LPARAM>(&cds)},
        {1, "timer", 0, 300, 0},
        {2, "timer", 0, 300, 0},
    };
    // Comparing the whole log also shows that nothing beyond these nine calls was recorded.
    EXPECT_EQ(log, expected);
}

TEST_F(PartTest, APartWithoutAHandlerIgnoresThem)
{
    Handler h2(2, &log);
    bottom->SetHandler(&h2);
    // The part without a handler comes first, so the message has to get past it to reach the
    // second one.
    host.Parts() = {caption, bottom};
    host.SendMessage(WM_USER + 3, 1, 2);
    EXPECT_EQ(log, (std::vector<Call>{{2, "message", WM_USER + 3, 1, 2}}));
}

TEST_F(PartTest, PressingOnThePartsFreeAreaDragsTheHost)
{
    caption->SetAttribute(L"src", L"LAYOUTGLOBAL:part_one");
    // The buttons need their positions before a hit test: btn_a then covers 0 to 20 in both
    // directions, which contains (5,5).
    host.UpdateLayout();
    // On a button of the part: the button takes it.
    host.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    host.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    host.SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(host.sysCommands.empty());
    // On the free area: the system's move of the window.
    host.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(200, 20));
    // x = 200 lies beyond btn_b, which ends at 50, and y = 20 is inside the caption's 40 pixels.
    // The press alone starts the move; no button release is needed.
    host.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 20));
    ASSERT_EQ(host.sysCommands.size(), 1u);
    EXPECT_EQ(host.sysCommands[0], static_cast<WPARAM>(SC_MOVE | HTCAPTION));
}

}  // namespace

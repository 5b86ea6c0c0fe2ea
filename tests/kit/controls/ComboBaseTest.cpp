// The combo-box base in a real modal dialog: the popup opens below or above,
// closes on a choice, on a click outside or on the combo box, and on Esc;
// 19001 can refuse it; 19000 follows every selection; the wheel steps the
// selection. Geometry and the edit box are checked without a window.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/kit/controls/ControlTestUtil.h"
#include "kit/controls/SComboBase.h"
#include "kit/controls/SImageButton.h"
#include "kit/core/SResProvider.h"
#include "kit/host/SApplication.h"

namespace {

using namespace SOUI;
using kit_test::FixedSkin;
using kit_test::StepDialog;

// Two small subclasses give the combo-box base what it needs: TestCombo holds a TestList of rows
// kItemHeight pixels high and answers for count, text and selection. The modal tests run as steps
// in a StepDialog, where one step posts input and the next checks what it did. One list serves
// every opening: it moves into the popup's root when the popup is created and back out before the
// popup is gone. The geometry tests build the same combo box under a bare root window and call it
// directly.
constexpr int kItemHeight = 20;

// A list just rich enough for the base: press selects, release commands.
class TestList : public SWindow {
    SOUI_CLASS_NAME(TestList, SWindow, L"testlist")

public:
    std::vector<SStringW> items;
    // Index of the selected row, -1 for none. TestCombo keeps no copy, so this is the only record
    // of the selection.
    int sel = -1;
    // The press and the release are answered here with TRUE and don't reach SWindow; every other
    // message goes on to it.
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override
    {
        if (uMsg == WM_LBUTTONDOWN) {
            // The row comes from the distance to the list's top: with the top at 0, a click at y
            // 25 gives 25 / 20 = 1, the second row. HIWORD is unsigned, so the cast to short
            // restores the sign of a y above the window.
            const int idx = (short(HIWORD(lParam)) - GetWindowRect().top) / kItemHeight;
            if (idx >= 0 && idx < int(items.size())) {
                EventLBSelChanged evt(this);
                evt.nOldSel = sel;
                // The old index is saved and the new one stored before the event fires, so a
                // handler that asks the combo box for GetCurSel already gets the new row. Pressing
                // the selected row again fires the event too, with both indexes equal.
                evt.nNewSel = sel = idx;
                FireEvent(evt);
            }
            return TRUE;
        }
        if (uMsg == WM_LBUTTONUP) {
            // The release isn't tested against the rows, so one below the last entry fires the
            // command as well.
            FireCommand();
            return TRUE;
        }
        return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    }
};

// Owns its list from CreateListBox to the destructor. The popup only borrows it, between
// OnCreateDropDown and OnDestroyDropDown.
class TestCombo : public SComboBase {
    SOUI_CLASS_NAME(TestCombo, SComboBase, L"testcombo")

public:
    ~TestCombo() override
    {
        // The list isn't a child of the combo box, so it has to be destroyed here. It is null if
        // CreateListBox never ran.
        if (m_list) m_list->DestroyWindow();
    }
    TestList* List() const { return m_list; }
    int GetCurSel() const override { return m_list ? m_list->sel : -1; }
    // Takes -1 to clear the selection up to the last index: -1 to 2 for three entries. Writing sel
    // directly fires no list event, so OnSelChanged is called here to bring the base up to date. A
    // refused index changes nothing and reports nothing.
    BOOL SetCurSel(int index) override
    {
        if (!m_list || index < -1 || index >= GetCount()) return FALSE;
        m_list->sel = index;
        OnSelChanged();
        return TRUE;
    }
    int GetCount() const override { return m_list ? int(m_list->items.size()) : 0; }
    SStringW GetLBText(int index) const override
    {
        // An index out of range, such as the -1 of an empty selection, gives an empty string
        // instead of reading outside the vector.
        return index >= 0 && index < GetCount() ? m_list->items[index] : SStringW();
    }
    // The base goes first, then the list joins the popup's root and is stretched over it.
    void OnCreateDropDown(SDropDownWnd* dd) override
    {
        SComboBase::OnCreateDropDown(dd);
        auto* host = static_cast<SHostWnd*>(dd);
        host->GetRoot()->InsertChild(m_list);
        m_list->SetAttribute(L"pos", L"0,0,-0,-0", true);
        // The list came in after the popup was set up, so the layout runs again. Without it the
        // list would lack the rectangle that its row calculation starts from.
        host->UpdateLayout();
    }
    // Undoes OnCreateDropDown in reverse: the list leaves the popup's root before the base
    // finishes, so it outlives the popup and can be shown again.
    void OnDestroyDropDown(SDropDownWnd* dd) override
    {
        if (auto* host = static_cast<SHostWnd*>(dd); host->GetRoot()) host->GetRoot()->RemoveChild(m_list);
        // The popup was the list's container while open. Pointing the list back at the combo box's
        // own container keeps it from referring to a window that is going away.
        m_list->SetContainer(GetContainer());
        SComboBase::OnDestroyDropDown(dd);
    }

protected:
    // Reads the entries from the items node; without one the loop doesn't run and the list stays
    // empty.
    BOOL CreateListBox(SXmlNode node) override
    {
        m_list = new TestList;
        // With the combo box as owner, the list's events come to it first, even while the list
        // sits in the popup's tree.
        m_list->SetOwner(this);
        m_list->SetID(IDC_DROPDOWN_LIST);
        m_list->SetContainer(GetContainer());
        for (SXmlNode it = node.Child(L"items").Child(L"item"); it; it = it.NextSibling(L"item"))
            m_list->items.push_back(it.AttributeValue(L"text"));
        // Has to follow the loop, since the check needs the final count. An initial index past the
        // end leaves -1, and no selection event is fired for the initial entry.
        if (m_iInitSel >= 0 && m_iInitSel < GetCount()) m_list->sel = m_iInitSel;
        return TRUE;
    }
    // The height of all rows, limited by dropHeight: three rows need 60 and stay under a limit of
    // 200 pixels, while fifteen would need 300 and get 200. A limit of 0 or less means none.
    int GetListBoxHeight() override
    {
        const int h = GetCount() * kItemHeight;
        const int cap = m_nDropHeight.ToPixels(GetScale());
        return cap > 0 && h > cap ? cap : h;
    }

private:
    TestList* m_list = nullptr;
};

// A stand-in for the kit's edit box: only its text matters here.
class TestEdit : public SWindow {
    SOUI_CLASS_NAME(TestEdit, SWindow, L"edit")
};

// The combo box covers 10,10 to 130,34 and the button 200,150 to 260,180, so the tests' clicks at
// 20,20 and 220,160 land inside them. A change to these positions must be carried over to the
// clicks.
const wchar_t kLayout[] = L"<SOUI title='combo' width='320' height='200'><root>"
                          L"<testcombo name='cbx' pos='10,10' size='120,24' btnSkin='btn' curSel='0' dropHeight='200'>"
                          L"<items><item text='alpha'/><item text='beta'/><item text='gamma'/></items></testcombo>"
                          L"<imgbtn name='other' pos='200,150' size='60,30'/>"
                          L"</root></SOUI>";

class ComboBaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* res = new SResProviderMem;
        res->AddText(L"LAYOUT", L"combo", kLayout);
        app.AddResProvider(res, nullptr);
        // The provider is used long after this, so the application holds its own reference; this
        // gives up the one from new. The skin below is handled the same way.
        res->Release();
        // Both classes must be registered before a layout is loaded, or their element names
        // couldn't be turned into windows.
        app.Context().Factories().Register<TestCombo>();
        app.Context().Factories().Register<TestEdit>();
        auto* skin = new FixedSkin(L"btn", SIZE{16, 16});
        app.Context().Skins().AddSkin(skin);
        skin->Release();
    }
    // Looks the combo box up again on each call and gives null once the dialog's windows are gone.
    TestCombo* Combo(StepDialog& d) { return d.FindChildByName2<TestCombo>(L"cbx"); }
    // Window rectangles are in the host's client coordinates while the popup's is on the screen,
    // so both corners are converted before the two are compared.
    static CRect ScreenRect(StepDialog& d, SWindow* w)
    {
        CRect rc = w->GetWindowRect();
        POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
        ::ClientToScreen(d.m_hWnd, &tl);
        ::ClientToScreen(d.m_hWnd, &br);
        return CRect(tl.x, tl.y, br.x, br.y);
    }
    // Gives an empty rectangle while no popup is open.
    static CRect PopupRect(TestCombo* c)
    {
        RECT rc{};
        if (c->GetDropDownWnd()) ::GetWindowRect(c->GetDropDownWnd()->m_hWnd, &rc);
        return CRect(rc);
    }
    SApplication app{nullptr, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit"};
};

TEST_F(ComboBaseTest, OpensBelowAndAChoiceClosesWithTheNewSelection)
{
    StepDialog dlg(L"LAYOUT:combo");
    std::vector<int> selEvents;
    int dropEvents = 0;
    // The dialog first moves to 50,50, which leaves room for the popup below the combo box.
    dlg.steps = {[&](StepDialog& d) {
                     ::SetWindowPos(d.m_hWnd, nullptr, 50, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                     Combo(d)->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber([&](EventArgs* e) {
                                                  selEvents.push_back(static_cast<EventCBSelChange*>(e)->nCurSel);
                                                  return false;
                                              }));
                     Combo(d)->SubscribeEvent(EVT_CB_DROPDOWN, Subscriber([&](EventArgs*) {
                                                  ++dropEvents;
                                                  return false;
                                              }));
                     EXPECT_EQ(Combo(d)->GetWindowText(), L"alpha");
                     d.PostClick(20, 20);
                 },
                 [&](StepDialog& d) {
                     TestCombo* c = Combo(d);
                     ASSERT_TRUE(c->IsDroppedDown());
                     EXPECT_FALSE(c->IsDropUp());
                     EXPECT_EQ(c->GetDropBtnState(), 2);
                     const CRect combo = ScreenRect(d, c), popup = PopupRect(c);
                     EXPECT_EQ(popup, CRect(combo.left, combo.bottom, combo.right, combo.bottom + 3 * kItemHeight));
                     // Inside the popup, coordinates start again at 0,0, and the list fills it:
                     // 120 wide and 60 high when unscaled.
                     EXPECT_EQ(c->List()->GetWindowRect(), CRect(0, 0, combo.Width(), 3 * kItemHeight));
                     // Sent to the popup's own window: y 25 falls in the second row, so beta is
                     // chosen.
                     d.PostClick(5, kItemHeight + 5, c->GetDropDownWnd()->m_hWnd);
                 },
                 [&](StepDialog& d) {
                     TestCombo* c = Combo(d);
                     EXPECT_FALSE(c->IsDroppedDown());
                     EXPECT_EQ(c->GetCurSel(), 1);
                     EXPECT_EQ(c->GetWindowText(), L"beta");
                     EXPECT_EQ(c->GetDropBtnState(), 0);
                     // The list has gone back to the dialog's container, as OnDestroyDropDown
                     // arranges.
                     EXPECT_EQ(c->List()->GetContainer(), static_cast<ISwndContainer*>(&d));
                     d.EndDialog(IDOK);
                 }};
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    // A press and a release on one row make a single selection event.
    EXPECT_EQ(selEvents, std::vector<int>{1});
    EXPECT_EQ(dropEvents, 1);
    // The list's events stopped at the combo box: none reached the host.
    for (auto& e : dlg.hostEvents) EXPECT_NE(e.first, EVT_LB_SELCHANGED);
}

TEST_F(ComboBaseTest, OpensAboveWhenThePopupWouldPassTheMonitorBottom)
{
    StepDialog dlg(L"LAYOUT:combo");
    dlg.steps = {[&](StepDialog& d) {
                     RECT wr;
                     ::GetWindowRect(d.m_hWnd, &wr);
                     // GetMonitorInfoW fails unless the structure's size is filled in first.
                     MONITORINFO mi{sizeof(mi)};
                     ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(d.m_hWnd, MONITOR_DEFAULTTONEAREST), &mi));
                     // The combo box's bottom ends 20 px above the monitor's.
                     const CRect combo = ScreenRect(d, Combo(d));
                     // With a monitor bottom of 1080 and a combo bottom of 200, dy is 1060 - 200 =
                     // 860. The combo box then ends at 1060, and a popup of 60 below it would
                     // reach 1120, past the edge.
                     const int dy = (mi.rcMonitor.bottom - 20) - combo.bottom;
                     ::SetWindowPos(d.m_hWnd, nullptr, wr.left, wr.top + dy, 0, 0,
                                    SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                     d.PostClick(20, 20);
                 },
                 [&](StepDialog& d) {
                     TestCombo* c = Combo(d);
                     ASSERT_TRUE(c->IsDroppedDown());
                     EXPECT_TRUE(c->IsDropUp());
                     const CRect combo = ScreenRect(d, c), popup = PopupRect(c);
                     // The popup ends exactly at the combo box's top and is as wide as the combo
                     // box.
                     EXPECT_EQ(popup, CRect(combo.left, combo.top - 3 * kItemHeight, combo.right, combo.top));
                     c->CloseUp();
                 }};
    dlg.DoModal(nullptr);
}

TEST_F(ComboBaseTest, ADropDownHandlerCanRefuseThePopup)
{
    StepDialog dlg(L"LAYOUT:combo");
    int asked = 0;
    dlg.steps = {[&](StepDialog& d) {
                     Combo(d)->SubscribeEvent(EVT_CB_DROPDOWN, Subscriber([&](EventArgs* e) {
                                                  ++asked;
                                                  // The handler answers through the event's own field,
                                                  // which is read after the handlers have run.
                                                  static_cast<EventCBDropdown*>(e)->bDropDown = false;
                                                  return true;
                                              }));
                     d.PostClick(20, 20);
                 },
                 [&](StepDialog& d) {
                     EXPECT_FALSE(Combo(d)->IsDroppedDown());
                     // Opening by code asks the handler just as a click does, which makes the two
                     // questions counted at the end.
                     Combo(d)->DropDown();
                     EXPECT_FALSE(Combo(d)->IsDroppedDown());
                 }};
    dlg.DoModal(nullptr);
    EXPECT_EQ(asked, 2);
}

TEST_F(ComboBaseTest, ClicksOutsideCloseAndPassOnWhileAClickOnTheComboOnlyCloses)
{
    StepDialog dlg(L"LAYOUT:combo");
    // Counts the commands a named window has sent so far, so a step can check it while the dialog
    // is still running.
    auto commandsFrom = [&](const wchar_t* name) {
        int n = 0;
        for (auto& e : dlg.hostEvents) n += e.first == EVT_CMD && e.second == name;
        return n;
    };
    dlg.steps = {[&](StepDialog& d) { d.PostClick(20, 20); },
                 [&](StepDialog& d) {
                     ASSERT_TRUE(Combo(d)->IsDroppedDown());
                     d.PostClick(220, 160);  // on the other button
                 },
                 [&](StepDialog& d) {
                     EXPECT_FALSE(Combo(d)->IsDroppedDown());
                     EXPECT_EQ(commandsFrom(L"other"), 1);  // the click was not swallowed
                     // Closing by a click outside leaves the selection as it was.
                     EXPECT_EQ(Combo(d)->GetCurSel(), 0);
                     d.PostClick(20, 20);
                 },
                 [&](StepDialog& d) {
                     ASSERT_TRUE(Combo(d)->IsDroppedDown());
                     // If this click also acted as a normal press on the combo box, the popup
                     // would open again and the next step would find it dropped down.
                     d.PostClick(20, 20);  // on the combo box again
                 },
                 [&](StepDialog& d) {
                     EXPECT_FALSE(Combo(d)->IsDroppedDown());
                     d.PostClick(20, 20);
                 },
                 [&](StepDialog& d) {
                     ASSERT_TRUE(Combo(d)->IsDroppedDown());
                     // Esc is posted to the dialog, not to the popup, and has to close the popup
                     // while the dialog goes on to its next step.
                     d.Post(WM_KEYDOWN, VK_ESCAPE, 0, 0);
                 },
                 [&](StepDialog& d) { EXPECT_FALSE(Combo(d)->IsDroppedDown()); }};
    dlg.DoModal(nullptr);
    EXPECT_EQ(Combo(dlg), nullptr);  // the tree went with the window
}

TEST_F(ComboBaseTest, TheWheelStepsTheSelectionOnlyWithCanWheel)
{
    StepDialog dlg(L"LAYOUT:combo");
    std::vector<int> selEvents;
    // The move puts the pointer over the combo box before the wheel turns. The delta travels in
    // the high word of wParam, and a wheel message's position is in screen coordinates, unlike the
    // move's.
    auto wheel = [](StepDialog& d, int delta) {
        d.SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
        d.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(60, 60));
    };
    // One step is enough, because sent messages are finished before the next line runs.
    dlg.steps = {[&](StepDialog& d) {
        Combo(d)->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber([&](EventArgs* e) {
                                     selEvents.push_back(static_cast<EventCBSelChange*>(e)->nCurSel);
                                     return false;
                                 }));
        wheel(d, -WHEEL_DELTA);
        wheel(d, -WHEEL_DELTA);
        wheel(d, -WHEEL_DELTA);  // past the last: stays
        EXPECT_EQ(Combo(d)->GetCurSel(), 2);
        wheel(d, WHEEL_DELTA);
        EXPECT_EQ(Combo(d)->GetCurSel(), 1);
        Combo(d)->SetAttribute(L"canWheel", L"0");
        wheel(d, WHEEL_DELTA);
        EXPECT_EQ(Combo(d)->GetCurSel(), 1);
        d.EndDialog(IDOK);
    }};
    dlg.DoModal(nullptr);
    // From 0, three notches down give 1, 2 and no change, and one up gives 1. Neither the notch at
    // the end nor the one with canWheel off is reported.
    EXPECT_EQ(selEvents, (std::vector<int>{1, 2, 1}));
}

// ---- without a window ----

class ComboBaseGeometry : public ComboBaseTest {
protected:
    // Builds the XML under a root of 400 x 300 and lays it out. A second call in the same test
    // adds a sibling and leaves the earlier combo box in place. The result is null if the element
    // isn't a TestCombo.
    TestCombo* Make(const wchar_t* xml)
    {
        doc.LoadText(xml);
        root.SetContainer(nullptr);
        root.Move(CRect(0, 0, 400, 300));
        SWindow* w = root.CreateChildren(doc.FirstChild());
        root.UpdateLayout();
        return sobj_cast<TestCombo>(w);
    }
    SXmlDoc doc;
    // Destroyed before the fixture's application, since members of a derived class go before those
    // of its base.
    SWindow root;
};

TEST_F(ComboBaseGeometry, ButtonAndTextRectanglesFollowPaddingAndAutoFit)
{
    // Client 100 x 30 at (10,10); padding 4 on each side leaves (14,14)-(106,36).
    TestCombo* c = Make(L"<testcombo pos='10,10' size='100,30' padding='4,4,4,4' btnSkin='btn'/>");
    ASSERT_NE(c, nullptr);
    // The button sits at the right of the padded area: 106 - 16 = 90 across, and 14 + (22 - 16) /
    // 2 = 17 down.
    EXPECT_EQ(c->GetDropBtnRect(), CRect(90, 17, 106, 33));  // 16 x 16, centred in 22
    CRect text;
    c->GetTextRect(&text);
    // The text gets what is left and ends where the button starts, at 90.
    EXPECT_EQ(text, CRect(14, 14, 90, 36));

    // A button taller than the room shrinks with its aspect kept, or not.
    auto* tall = new FixedSkin(L"tall", SIZE{20, 40});
    app.Context().Skins().AddSkin(tall);
    tall->Release();
    c->SetAttribute(L"btnSkin", L"tall");
    EXPECT_EQ(c->GetDropBtnRect(), CRect(106 - 11, 14, 106, 36));  // 20*22/40 = 11 wide
    c->SetAttribute(L"autoFitDropBtn", L"0");
    // At full size the button is centred on the same middle, 14 + (22 - 40) / 2 = 5, and so
    // reaches past the combo box above and below.
    EXPECT_EQ(c->GetDropBtnRect(), CRect(86, 5, 106, 45));

    // No button skin: no button, the text takes the whole width.
    TestCombo* plain = Make(L"<testcombo pos='0,0' size='50,20'/>");
    EXPECT_TRUE(plain->GetDropBtnRect().IsRectEmpty());
    plain->GetTextRect(&text);
    EXPECT_EQ(text, CRect(0, 0, 50, 20));
}

TEST_F(ComboBaseGeometry, AnEditableComboWritesTheChoiceIntoItsEditBoxSilently)
{
    // dropDown='0' asks for the editable kind, with an edit box in the text area.
    TestCombo* c = Make(L"<testcombo pos='0,0' size='100,24' dropDown='0' btnSkin='btn'>"
                        L"<items><item text='one'/><item text='two'/></items></testcombo>");
    ASSERT_NE(c, nullptr);
    SWindow* edit = c->GetEditCtrl();
    ASSERT_NE(edit, nullptr);
    root.UpdateLayout();
    CRect text;
    c->GetTextRect(&text);
    EXPECT_EQ(edit->GetWindowRect(), text);
    int editEvents = 0;
    edit->SubscribeEvent(EVT_STATECHANGED, Subscriber([&](EventArgs*) { return ++editEvents, false; }));
    // Starts at a value no selection can have, since -1 already stands for none.
    int sel = -2;
    c->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber([&](EventArgs* e) {
                          sel = static_cast<EventCBSelChange*>(e)->nCurSel;
                          return false;
                      }));
    ASSERT_TRUE(c->SetCurSel(1));
    EXPECT_EQ(edit->GetWindowText(), L"two");
    EXPECT_EQ(c->GetWindowText(), L"two");
    EXPECT_EQ(sel, 1);
    // Only 0 and 1 exist, so 5 is refused and the earlier choice stays.
    EXPECT_FALSE(c->SetCurSel(5));
    EXPECT_EQ(c->GetCurSel(), 1);

    // A drop list has no edit box; its text is the selected entry's.
    TestCombo* list = Make(
        L"<testcombo pos='0,0' size='100,24' curSel='1'><items><item text='x'/><item text='y'/></items></testcombo>");
    EXPECT_EQ(list->GetEditCtrl(), nullptr);
    // The text comes from curSel alone; nothing has called SetCurSel on this one.
    EXPECT_EQ(list->GetWindowText(), L"y");
    EXPECT_EQ(list->GetCurSel(), 1);
}

}  // namespace

// A combo box whose popup holds the kit's list box, in a real dialog: keys
// pressed while the popup is open reach the list through the popup's filter
// (the popup never takes the activation), and Enter takes the choice.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "tests/kit/controls/ControlTestUtil.h"
#include "kit/controls/SComboBase.h"
#include "kit/controls/SListBox.h"
#include "kit/core/SResProvider.h"
#include "kit/host/SApplication.h"

namespace {

using namespace SOUI;
using kit_test::StepDialog;

// Joins the base's popup handling to a real SListBox, which keeps the entries and the selection,
// while this class passes calls on and moves the list in and out of the popup. The list is created
// once, belongs to the combo box and must leave the popup before that is destroyed. The test opens
// the popup with a click, posts keys to the dialog and checks that they reach the list and that
// its changes come back as selection events of the combo box.
class ListCombo : public SComboBase {
    SOUI_CLASS_NAME(ListCombo, SComboBase, L"listcombo")

public:
    ~ListCombo() override
    {
        // The popup has already handed the list back by now or never had it, so it is destroyed
        // here.
        if (m_list) m_list->DestroyWindow();
    }
    SListBox* List() const { return m_list; }
    int GetCurSel() const override { return m_list ? m_list->GetCurSel() : -1; }
    BOOL SetCurSel(int index) override
    {
        // The list box judges the index. If it refuses, OnSelChanged isn't called and no change is
        // reported.
        if (!m_list || !m_list->SetCurSel(index)) return FALSE;
        OnSelChanged();
        return TRUE;
    }
    int GetCount() const override { return m_list ? m_list->GetCount() : 0; }
    SStringW GetLBText(int index) const override { return m_list ? m_list->GetText(index) : SStringW(); }
    // The order matters: the list must be in the popup's tree before it can be laid out and take
    // the focus there, and it needs its height before EnsureVisible can tell which rows show.
    void OnCreateDropDown(SDropDownWnd* dd) override
    {
        SComboBase::OnCreateDropDown(dd);
        auto* host = static_cast<SHostWnd*>(dd);
        host->GetRoot()->InsertChild(m_list);
        host->UpdateLayout();
        m_list->SetFocus();
        m_list->EnsureVisible(m_list->GetCurSel());
    }
    void OnDestroyDropDown(SDropDownWnd* dd) override
    {
        // Taken out before the base finishes, so the list and its selection survive for the next
        // opening.
        if (auto* host = static_cast<SHostWnd*>(dd); host->GetRoot()) host->GetRoot()->RemoveChild(m_list);
        m_list->SetContainer(GetContainer());
        SComboBase::OnDestroyDropDown(dd);
    }

protected:
    // The list gets its position and row height from a small XML of its own, then its owner and
    // ID, and only then the entries.
    BOOL CreateListBox(SXmlNode node) override
    {
        m_list = new SListBox;
        m_list->SetContainer(GetContainer());
        SXmlDoc doc;
        doc.LoadText(L"<listbox pos='0,0,-0,-0' itemHeight='20'/>");
        m_list->InitFromXml(doc.FirstChild());
        m_list->SetOwner(this);
        m_list->SetID(IDC_DROPDOWN_LIST);
        for (SXmlNode it = node.Child(L"items").Child(L"item"); it; it = it.NextSibling(L"item"))
            m_list->AddString(it.AttributeValue(L"text").c_str());
        // Comes after the entries, since an index can't be selected in an empty list. A negative
        // initial index leaves the list as it is.
        if (m_iInitSel >= 0) m_list->SetCurSel(m_iInitSel);
        return TRUE;
    }
    // Room for all rows, 3 * 20 = 60 here; dropHeight isn't consulted. The list must already
    // exist.
    int GetListBoxHeight() override { return m_list->GetCount() * m_list->GetItemHeight(); }

private:
    SListBox* m_list = nullptr;
};

TEST(ComboListBox, KeysInTheOpenPopupMoveTheListAndEnterTakesTheChoice)
{
    SApplication app(nullptr, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    // Registered before the dialog loads its layout, which names listcombo.
    app.Context().Factories().Register<ListCombo>();
    auto* res = new SResProviderMem;
    res->AddText(L"LAYOUT", L"cl",
                 L"<SOUI title='cl' width='300' height='200'><root>"
                 L"<listcombo name='cbx' pos='10,10' size='120,24' curSel='0'>"
                 L"<items><item text='one'/><item text='two'/><item text='three'/></items></listcombo>"
                 L"</root></SOUI>");
    app.AddResProvider(res, nullptr);
    res->Release();
    StepDialog dlg(L"LAYOUT:cl");
    std::vector<int> sel;
    auto combo = [](StepDialog& d) { return d.FindChildByName2<ListCombo>(L"cbx"); };
    dlg.steps = {[&](StepDialog& d) {
                     combo(d)->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber([&](EventArgs* e) {
                                                  sel.push_back(static_cast<EventCBSelChange*>(e)->nCurSel);
                                                  return false;
                                              }));
                     d.PostClick(20, 20);
                 },
                 [&](StepDialog& d) {
                     ASSERT_TRUE(combo(d)->IsDroppedDown());
                     // Keys are passed to the focused window of the popup, so without this focus
                     // the arrows wouldn't move the list.
                     EXPECT_TRUE(combo(d)->List()->IsFocused());
                     // Keys go to the dialog, as they would with the popup open.
                     d.Post(WM_KEYDOWN, VK_DOWN, 0, 0);
                     // Two presses take the selection from 0 through 1 to 2, and the popup stays
                     // open meanwhile.
                     d.Post(WM_KEYDOWN, VK_DOWN, 0, 0);
                 },
                 [&](StepDialog& d) {
                     EXPECT_TRUE(combo(d)->IsDroppedDown());
                     EXPECT_EQ(combo(d)->GetCurSel(), 2);
                     d.Post(WM_KEYDOWN, VK_RETURN, 0, 0);
                 },
                 [&](StepDialog& d) {
                     EXPECT_FALSE(combo(d)->IsDroppedDown());
                     EXPECT_EQ(combo(d)->GetWindowText(), L"three");
                     // Closed, the arrows step the selection on the combo box.
                     combo(d)->SSendMessage(WM_KEYDOWN, VK_UP);
                     // Sent straight to the combo box, the key has acted by the time the call
                     // returns: 2 becomes 1.
                     EXPECT_EQ(combo(d)->GetCurSel(), 1);
                     d.EndDialog(IDOK);
                 }};
    EXPECT_EQ(dlg.DoModal(nullptr), IDOK);
    // The two downs give 1 and 2, the up after closing gives 1. Enter adds no entry, because it
    // only confirms a selection already reported.
    EXPECT_EQ(sel, (std::vector<int>{1, 2, 1}));
}

}  // namespace

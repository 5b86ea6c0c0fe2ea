// The program's drop-list combo box: the closed face shows the selected
// entry's icon and text (shortened at the end or in the middle), or a
// placeholder text when nothing is selected; the drop-down sizes itself to
// the list's content within limits and shows each hovered entry's full text
// through the program's tooltip manager.
//
// Events on the combo box: 19000 on every selection change (also of the
// current entry), 10001010 with the previous and new selection after a
// choice in the list, and the list's own 12001.
#pragma once

#include "kit/controls/SComboBase.h"
#include "uikit/CustomControls/SListBoxEx.h"

namespace SOUI {

constexpr int EVT_CB_SELCHANGING = 10001010;

struct EventCBSelChanging : TplEventArgs<EventCBSelChanging> {
    SOUI_EVENT_ID(EVT_CB_SELCHANGING, L"on_combobox_sel_changing")
    explicit EventCBSelChanging(SObject* s) : TplEventArgs(s) {}
    int32_t nOldSel = -1;
    int32_t nNewSel = -1;
};

class SComboBoxEx;

// The drop-down with the program's tooltip manager in place of the kit's
// tooltip.
class SDropDownWndEx_ComboBox : public SDropDownWnd_ComboBox {
public:
    explicit SDropDownWndEx_ComboBox(SComboBase* owner) : SDropDownWnd_ComboBox(owner) {}

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();

    BEGIN_MSG_MAP_EX(SDropDownWndEx_ComboBox)
    MSG_WM_CREATE(OnCreate)
    MSG_WM_DESTROY(OnDestroy)
    CHAIN_MSG_MAP(SDropDownWnd_ComboBox)
    END_MSG_MAP()
};

class SComboBoxEx : public SComboBase {
    SOUI_CLASS_NAME(SComboBoxEx, SComboBase, L"comboboxEx")

public:
    SComboBoxEx();
    ~SComboBoxEx() override;

    int GetCurSel() const override;
    BOOL SetCurSel(int index) override;
    int GetCount() const override;
    SStringW GetLBText(int index) const override;
    SListBoxEx* GetListBox() const { return m_pListBox; }

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    bool FireEvent(EventArgs& evt) override;
    void GetDropdownRect(CRect* prc) override;
    void GetTextRect(LPRECT prc) const override;
    // The selected entry's icon: the list's icon skin size at the client's
    // left edge, centred vertically; empty without an icon skin.
    CRect GetIconRect() const;
    void OnPaint(IRenderTarget* rt) override;
    void OnScaleChanged(int scale) override;
    void OnLanguageChanged() override;
    void OnCreateDropDown(SDropDownWnd* dropDown) override;
    void OnDestroyDropDown(SDropDownWnd* dropDown) override;

    const SStringW& GetPlaceholder() const { return m_strPlaceholder; }
    COLORREF GetPlaceholderColor() const { return m_crPlaceholder; }
    const SStringW& GetDottedMode() const { return m_strDottedMode; }
    bool IsCusToolTip() const { return m_bCusToolTip; }

protected:
    BOOL CreateListBox(SXmlNode xmlNode) override;
    int GetListBoxHeight() override;
    SDropDownWnd_ComboBox* CreateDropDownWnd() override;

private:
    int Px(const SLayoutSize& sz) const { return sz.ToPixelsRaw(GetScale()); }
    void DrawFaceText(IRenderTarget* rt, const SStringW& text, COLORREF color);

    SListBoxEx* m_pListBox = nullptr;  // owned
    bool m_bWrapContent = false;
    SLayoutSize m_dropOffsetX, m_dropOffsetY;
    SLayoutSize m_dropMinWidth{-1.0f, LayoutUnit::px}, m_dropMaxWidth{-1.0f, LayoutUnit::px};
    SLayoutSize m_textOffsetX, m_textOffsetY, m_textSpacing;
    bool m_bCusToolTip = true;
    SStringW m_strDottedMode = L"right";
    SStringW m_strPlaceholder;
    COLORREF m_crPlaceholder = RGBA(0, 0, 0, 0xFF);
};

}  // namespace SOUI

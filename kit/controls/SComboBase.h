#pragma once
// The base of drop-list combo boxes: a closed face (the selected entry's
// text, or an edit box), a drop button, and a drop-down popup that holds the
// derived class's list.
//
// What a derived combo box provides: the list (CreateListBox from the
// combo's layout node, GetListBoxHeight), the selection model (GetCurSel,
// SetCurSel, GetCount, GetLBText), and what goes into the popup
// (OnCreateDropDown inserts the list, OnDestroyDropDown takes it out again
// before the popup's tree goes away).
//
// Notes:
// - The list is owned by the combo box, not by the popup: it is a window
//   with the combo box as owner and the id IDC_DROPDOWN_LIST, so its events
//   reach FireEvent here with that sender id (see FireEvent).
// - EXIT POINTs of the popup: CloseUp (a choice or a dismissal), a click
//   outside or Esc (the popup's own filter), and the host going away. Every
//   path ends in OnDestroyDropDown, where m_pDropDownWnd is cleared.
// - A press on the combo box while its popup is open closes the popup and is
//   swallowed, so the same click does not open it again.

#include "kit/core/SEvents.h"
#include "kit/core/SWindow.h"
#include "kit/host/SDropDownWnd.h"

namespace SOUI {

// The id of a combo box's list; events of the list carry it as idFrom.
constexpr int IDC_DROPDOWN_LIST = -200;

class SComboBase;

// The combo box's popup. It joins the filters of the loop that runs the
// combo box's host (a modal dialog's own loop inside a dialog), forwards the
// keys of the focused host to its list, and takes its host attributes
// (translucent, alpha) from the combo box's <dropdownStyle> node.
class SDropDownWnd_ComboBox : public SDropDownWnd {
public:
    explicit SDropDownWnd_ComboBox(SComboBase* owner);
    SComboBase* GetComboBox() const { return m_combo; }

    SMessageLoop* GetMsgLoop() override;
    BOOL InitFromXml(SXmlNode xmlNode) override;
    BOOL FilterMessage(MSG* pMsg) override;

private:
    SComboBase* m_combo;
};

class SComboBase : public SWindow, public ISDropDownOwner {
    SOUI_CLASS_NAME(SComboBase, SWindow, L"combobase")

public:
    SComboBase();
    ~SComboBase() override;

    // ---- the selection model, of the derived class's list ----
    virtual int GetCurSel() const = 0;
    // -1 clears the selection. FALSE for an index out of range.
    virtual BOOL SetCurSel(int index) = 0;
    virtual int GetCount() const = 0;
    virtual SStringW GetLBText(int index) const = 0;

    // ---- the popup ----
    // Opens the popup unless it is open or a 19001 handler refuses it.
    virtual void DropDown();
    // Closes the popup with IDOK (a choice) or IDCANCEL.
    virtual void CloseUp(UINT code = IDCANCEL);
    bool IsDroppedDown() const { return m_pDropDownWnd != nullptr; }
    SDropDownWnd* GetDropDownWnd() const { return m_pDropDownWnd; }
    // Where the popup goes, in screen coordinates. The kit's placement: the
    // list height below the combo box, or above it when it would pass the
    // bottom of the monitor (IsDropUp tells which, after the call).
    virtual void GetDropdownRect(CRect* prc);
    bool IsDropUp() const { return m_bDropUp; }

    // ---- geometry (host coordinates) ----
    // The drop button: the button skin's size at the right edge of the client
    // rectangle less padding, centred vertically; with autoFitDropBtn it is
    // shrunk (keeping its aspect) to fit that height. Empty without a skin.
    virtual CRect GetDropBtnRect() const;
    // The face's text: the client rectangle less padding and the drop button.
    virtual void GetTextRect(LPRECT prc) const;
    // The drop button's skin state: 3 disabled, 2 open or pressed, 1 hover, 0.
    int GetDropBtnState() const;

    // The edit box (only when dropDown is 0 and an "edit" class exists).
    SWindow* GetEditCtrl() const { return m_pEdit; }

    // The face's text: the edit box's text, else the selected entry's.
    SStringW GetWindowText() const override;
    void SetWindowText(LPCWSTR text) override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    // Events of the list (idFrom IDC_DROPDOWN_LIST): a command closes the
    // popup with IDOK, a selection change runs OnSelChanged, and every other
    // event of the list stops here. Other events take the normal route.
    bool FireEvent(EventArgs& evt) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnRelayout(const CRect& rcWindow) override;
    void OnScaleChanged(int scale) override;

    // ---- ISDropDownOwner ----
    HWND GetDropDownOwnerHwnd() override { return GetHostHwnd(); }
    void OnCreateDropDown(SDropDownWnd* dropDown) override;
    void OnDestroyDropDown(SDropDownWnd* dropDown) override;

    // The popup's layout attributes (a copy of the <dropdownStyle> child).
    SXmlNode GetDropDownStyle() const { return m_dropDownStyle.FirstChild(); }

    int GetAnimateTime() const { return m_nAnimTime; }
    bool IsCanWheel() const { return m_bCanWheel; }
    bool IsDropList() const { return m_bDropList; }

protected:
    // Builds the list from the combo box's layout node (its listStyle and
    // items children). FALSE when the list cannot be made.
    virtual BOOL CreateListBox(SXmlNode xmlNode) = 0;
    // The popup's height in pixels.
    virtual int GetListBoxHeight() = 0;
    // After the selection changed: the edit box takes the entry's text (its
    // events muted), the face repaints, and 19000 fires.
    virtual void OnSelChanged();
    // The popup object for DropDown; derived combo boxes may give their own.
    virtual SDropDownWnd_ComboBox* CreateDropDownWnd();
    // Places the popup of `height` pixels below the combo box or above it;
    // TRUE when below.
    BOOL CalcPopupRect(int height, CRect& rcPopup);
    // A 1-px dotted frame just inside the client rectangle.
    void DrawFocus(IRenderTarget* rt);

    void OnInitFinished(SXmlNode node) override;

    SAutoRefPtr<ISkinObj> m_pSkinBtn;
    SStringW m_strBtnSkin;
    SWindow* m_pEdit = nullptr;              // a child; owned by the tree
    SDropDownWnd* m_pDropDownWnd = nullptr;  // the open popup; it owns itself
    SLayoutSize m_nDropHeight{200.0f, LayoutUnit::dp};
    int m_nAnimTime = 0;
    int m_iInitSel = -1;
    bool m_bCanWheel = true;
    bool m_bDropList = true;  // "dropDown": no edit box
    bool m_bAutoFitDropBtn = true;
    bool m_bDropUp = false;
    DWORD m_dwBtnState = WndState_Normal;

private:
    void UpdateEditPos();
    SXmlDoc m_dropDownStyle;
};

}  // namespace SOUI

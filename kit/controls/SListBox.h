#pragma once
// The list box: a scrolling column of entries {text, icon index, data} of
// one height, with a selection and, with hotTrack, a hot entry under the
// pointer.
//
// Mouse: without hotTrack a press selects the entry under it; with hotTrack
// the hot entry follows the pointer and the release selects it. A release
// over the list (after a press on it) fires the command event, which a combo
// box takes as the choice. A selection change fires 12001 (old, new) and
// repaints the list.
//
// Look: each entry gets colorItemBkgnd (colorItemBkgnd2 on odd entries),
// colorItemSelBkgnd when selected, colorItemHotBkgnd when hot, then the item
// skin in state 2 (selected), 1 (hot) or 0; the icon skin in the state of
// the entry's icon index at icon-x (0 when unset) and icon-y (centred when
// unset); the text at text-x (0 when unset) after the icon, at text-y or
// centred, in colorText or colorSelText.
//
// Entries from the layout: <items><item text="" icon="0" data="7"/></items>.

#include <vector>

#include "kit/controls/SScrollView.h"
#include "kit/core/SEvents.h"

namespace SOUI {

struct LBITEM {
    SStringW strText;
    int nImage = -1;  // state index of the icon skin; -1 for none
    LPARAM lParam = 0;
};

// A scroll view by kind (class tests answer "scrollview" and the panel's
// names) whose content is its entries rather than children.
class SListBox : public SScrollView {
    SOUI_CLASS_NAME(SListBox, SScrollView, L"listbox")

public:
    SListBox();
    ~SListBox() override;

    // ---- entries ----
    // Appends; returns the new entry's index.
    int AddString(LPCWSTR text, int image = -1, LPARAM data = 0);
    // Appends the <item> entries of an <items> element (texts may name a
    // string of the context).
    void AddItemsFromXml(SXmlNode items);
    // Inserts before `index` (-1 or past the end: appends); the selection and
    // the hot entry keep pointing at their entries.
    int InsertString(int index, LPCWSTR text, int image = -1, LPARAM data = 0);
    BOOL DeleteString(int index);
    void DeleteAll();
    int GetCount() const { return static_cast<int>(m_arrItems.size()); }
    SStringW GetText(int index) const;
    BOOL SetText(int index, LPCWSTR text);
    int GetItemImage(int index) const;
    BOOL SetItemImage(int index, int image);
    LPARAM GetItemData(int index) const;
    BOOL SetItemData(int index, LPARAM data);
    const LBITEM* GetItem(int index) const;

    // ---- selection ----
    int GetCurSel() const { return m_iSelItem; }
    // -1 clears the selection. FALSE for an index out of range. Fires no
    // event: code that selects knows it did.
    BOOL SetCurSel(int index);
    int GetHotItem() const { return m_iHoverItem; }

    // ---- geometry ----
    // The item height in pixels at the current scale.
    int GetItemHeight() const;
    void SetItemHeight(int heightPx);
    // The first entry at least partly in view.
    int GetTopIndex() const;
    BOOL SetTopIndex(int index);
    // Scrolls the least needed to show the whole entry.
    void EnsureVisible(int index);
    // The entry's slot in host coordinates (scrolled), empty when out of range.
    CRect GetItemRect(int index) const;
    // The entry under pt (host coordinates), -1 over empty space or outside.
    int HitTest(CPoint pt) const;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnClick() override;
    void OnScaleChanged(int scale) override;
    void OnRelayout(const CRect& rcWindow) override;
    // The bars follow the entries, not a view of children.
    void UpdateChildrenPosition() override;
    UINT OnGetDlgCode() const override { return DLGC_WANTARROWS; }

protected:
    // One entry in its slot.
    virtual void DrawItem(IRenderTarget* rt, const CRect& rc, int index);
    // Selects and, when the entry changed (or `always`), fires 12001 and
    // repaints.
    void NotifySelChange(int oldSel, int newSel);
    void SelectAndNotify(int index, bool always = false);
    // Moves the hot entry (repaints on a change).
    void SetHotItem(int index);
    // Ranges of the vertical bar after entries or sizes changed.
    void UpdateScrollBar();
    void OnInitFinished(SXmlNode node) override;
    // Pixels of a layout size at the current scale; -1 stays -1 (unset).
    int OptionalPx(const SLayoutSize& sz) const;

    std::vector<LBITEM> m_arrItems;
    int m_iSelItem = -1;
    int m_iHoverItem = -1;
    SLayoutSize m_itemHeight{20.0f, LayoutUnit::dp};
    SAutoRefPtr<ISkinObj> m_pItemSkin;
    SAutoRefPtr<ISkinObj> m_pIconSkin;
    SStringW m_strItemSkin, m_strIconSkin;
    COLORREF m_crItemBg = CR_INVALID;
    COLORREF m_crItemBg2 = CR_INVALID;
    COLORREF m_crItemSelBg = CR_INVALID;
    COLORREF m_crItemHotBg = CR_INVALID;
    COLORREF m_crText = CR_INVALID;
    COLORREF m_crSelText = CR_INVALID;
    // icon-x, icon-y, text-x, text-y; -1 is unset.
    SLayoutSize m_ptIcon[2]{{-1.0f, LayoutUnit::px}, {-1.0f, LayoutUnit::px}};
    SLayoutSize m_ptText[2]{{-1.0f, LayoutUnit::px}, {-1.0f, LayoutUnit::px}};
    bool m_bHotTrack = false;

private:
    void SetSkin(const SStringW& name, bool icon);
};

}  // namespace SOUI

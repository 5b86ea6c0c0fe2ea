#pragma once
// Item panels: the window of one row of a list view, a tree of controls of
// its own that the list hosts. The list places the panel (an item
// rectangle), paints it, and hands it the mouse and key messages meant for
// it with coordinates relative to the panel; the panel routes them to its
// controls as a host would (hover and leave, capture, focus).
//
// Coordinates: a panel and its controls live in the panel's own space, the
// panel at (0,0). Redraws of its controls are moved by the item rectangle
// and passed to the list's host.
//
// Events: a press on the panel fires 10007 (EVT_ITEMPANEL_CLICK) from the
// panel; events of its controls go on to the list (FireEvent of the list,
// sender unchanged) and from there take the list's route.

#include "kit/core/ISwndContainer.h"
#include "kit/core/SEvents.h"
#include "kit/core/SWindow.h"

namespace SOUI {

class SItemPanel;

// What an item panel needs of the list that hosts it.
struct IItemContainer {
    // A control of the item took (TRUE) or released the mouse capture: the
    // list captures the mouse for itself and remembers the item.
    virtual void OnItemSetCapture(SItemPanel* pItem, BOOL bCapture) = 0;
    // The item's rectangle in the list's host coordinates; FALSE when the
    // item is not in view.
    virtual BOOL OnItemGetRect(const SItemPanel* pItem, CRect& rcItem) const = 0;
    // Whether redraws of the item may wait for the list's next paint.
    virtual BOOL IsItemRedrawDelay() const = 0;
    // A control of the item asked for a new layout.
    virtual void OnItemRequestRelayout(SItemPanel* pItem) = 0;

protected:
    ~IItemContainer() = default;
};

struct EventItemPanelClick : TplEventArgs<EventItemPanelClick> {
    SOUI_EVENT_ID(EVT_ITEMPANEL_CLICK, L"on_itempanel_click")
    explicit EventItemPanelClick(SObject* s) : TplEventArgs(s) {}
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

class SItemPanel : public SWindow, public ISwndContainer {
    SOUI_CLASS_NAME(SItemPanel, SWindow, L"itemPanel")

public:
    // frameHost: the list (its container is the real host). xmlNode: the row
    // template the panel is built from (may be empty: the adapter builds it).
    SItemPanel(SWindow* frameHost, SXmlNode xmlNode, IItemContainer* itemContainer);
    ~SItemPanel() override;

    SWindow* GetFrameHost() const { return m_pFrmHost; }
    IItemContainer* GetItemContainer() const { return m_pItemContainer; }
    // The row this panel shows.
    void SetItemIndex(LPARAM index) { m_lpItemIndex = index; }
    LPARAM GetItemIndex() const { return m_lpItemIndex; }

    // Sizes the panel (at 0,0) and lays its controls out.
    void SetItemSize(int cx, int cy);
    // The panel's rectangle in the list's host coordinates (empty when not
    // in view).
    CRect GetItemRectInHost() const;

    // A message from the list, coordinates relative to the panel. Mouse
    // messages go to the capturing control or the one under the point, with
    // hover and leave kept up; keys go to the focused control.
    // `handled` (optional) tells whether a key or wheel message found a
    // control that took it.
    LRESULT DoFrameEvent(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL* handled = nullptr);
    // Paints the panel at rcItem (host coordinates of the list) within the
    // target's clip.
    void Draw(IRenderTarget* rt, const CRect& rcItem);
    // The control under the point, relative to the panel (0 outside).
    SWND SwndFromPanelPoint(CPoint pt) const;
    SWND GetHoverSwnd() const { return m_hover; }
    // Cursor and tip of the control under pt (relative to the panel), for
    // the list to answer with. The cursor is false when neither that control
    // nor the panel's own style names one; the tip's rectangle is relative
    // to the panel.
    bool OnSetCursor(const CPoint& pt) override;
    bool UpdateToolTip(CPoint pt, SwndToolTipInfo& info) override;

    // ---- ISwndContainer (for the panel's own tree) ----
    HWND GetHostHwnd() override;
    void OnRedraw(const CRect& rc) override;
    void OnUpdateNow() override;
    void OnRelayoutRequested(SWindow* wnd) override;
    bool OnFireEvent(EventArgs* evt) override;
    SWND OnSetSwndCapture(SWND swnd) override;
    bool OnReleaseSwndCapture() override;
    SWND OnGetSwndCapture() override { return m_capture; }
    void OnSetSwndFocus(SWND swnd) override;
    SWND GetFocus() override { return m_focus; }
    BOOL SetControlTimer(SWND swnd, UINT id, UINT elapseMs) override;
    BOOL KillControlTimer(SWND swnd, UINT id) override;
    void OnTipTextChanged(SWindow* wnd) override;
    void RegisterAccel(DWORD accel, SWindow* wnd) override;
    void UnregisterAccel(DWORD accel, SWindow* wnd) override;
    void OnWindowDestroying(SWindow* wnd) override;

private:
    ISwndContainer* FrameContainer() const { return m_pFrmHost ? m_pFrmHost->GetContainer() : nullptr; }
    void UpdateHover(SWND hit);

    SWindow* m_pFrmHost;
    IItemContainer* m_pItemContainer;
    LPARAM m_lpItemIndex = -1;
    SWND m_hover = 0;
    SWND m_capture = 0;
    SWND m_focus = 0;
};

}  // namespace SOUI

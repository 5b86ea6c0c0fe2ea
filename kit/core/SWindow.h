// The kit's control base: a light window inside a host, with a place in a
// tree, attributes, a style, state flags, events, a per-control message map,
// and a layout for its children.
//
// Notes:
//  - Ownership: a parent owns its children. Raw SWindow pointers handed out
//    by lookups stay valid until the window is destroyed; a window destroyed
//    while a message or an event is being dispatched is deleted when the
//    outermost dispatch returns (SWindowMgr).
//  - Coordinates: window and client rectangles are in host client
//    coordinates, so painting and hit testing need no translation per level.
//  - Layout runs on demand: attribute changes mark the window and its
//    ancestors dirty and ask the host to lay out again; UpdateLayout() on the
//    root (or any window) does the work.
#pragma once

#include "kit/core/ISkinObj.h"
#include "kit/core/ISwndContainer.h"
#include "kit/core/SEventSet.h"
#include "kit/core/SLayoutParam.h"
#include "kit/core/SObject.h"
#include "kit/core/SwndStyle.h"
#include "kit/render/IRenderTarget.h"

#include <functional>

namespace SOUI {

class SUiContext;

// State flags of a window.
constexpr DWORD WndState_Normal = 0;
constexpr DWORD WndState_Hover = 1u << 0;
constexpr DWORD WndState_PushDown = 1u << 1;
constexpr DWORD WndState_Check = 1u << 2;
constexpr DWORD WndState_Invisible = 1u << 3;
constexpr DWORD WndState_Disable = 1u << 4;

// A tip the host shows: `swnd` and `dwCookie` identify it (a control with
// parts gives each part its own cookie), rcTarget is where it applies (host
// coordinates); leaving that rectangle hides it.
struct SwndToolTipInfo {
    SWND swnd = 0;
    DWORD dwCookie = 0;
    CRect rcTarget;
    SStringW strTip;
};

#define ICWND_FIRST ((::SOUI::SWindow*)-1)
#define ICWND_LAST ((::SOUI::SWindow*)nullptr)

class SWindow : public SObject {
    SOUI_CLASS_NAME_TYPE(SWindow, SObject, L"window", ObjectType::Window)

public:
    SWindow();
    ~SWindow() override;
    SWindow(const SWindow&) = delete;
    SWindow& operator=(const SWindow&) = delete;

    // ---- identity ----
    SWND GetSwnd() const { return m_swnd; }
    const SStringW& GetName() const { return m_strName; }
    void SetName(const SStringW& name) { m_strName = name; }
    int GetID() const { return m_nID; }
    void SetID(int id) { m_nID = id; }
    ULONG_PTR GetUserData() const { return m_uData; }
    ULONG_PTR SetUserData(ULONG_PTR data);
    // Events of an owned window go to its owner instead of the host.
    void SetOwner(SWindow* owner) { m_pOwner = owner; }
    SWindow* GetOwner() const { return m_pOwner; }

    // ---- tree ----
    SWindow* GetParent() const { return m_pParent; }
    SWindow* GetRoot() const;
    SWindow* GetFirstChild() const { return m_pFirstChild; }
    SWindow* GetLastChild() const { return m_pLastChild; }
    SWindow* GetNextSibling() const { return m_pNextSibling; }
    SWindow* GetPrevSibling() const { return m_pPrevSibling; }
    UINT GetChildrenCount() const { return m_nChildren; }
    bool IsDescendantOf(const SWindow* ancestor) const;
    // Inserts after `after` (ICWND_LAST: at the end, ICWND_FIRST: at the
    // front). The parent takes ownership.
    void InsertChild(SWindow* child, SWindow* after = ICWND_LAST);
    // Takes the child out without deleting it; the caller owns it again.
    bool RemoveChild(SWindow* child);
    bool DestroyChild(SWindow* child);
    void DestroyAllChildren();
    // Removes this window from its parent and deletes it (deferred while a
    // dispatch is running).
    void DestroyWindow();

    // Depth-first search of the subtree, not counting this window; depth 1
    // means direct children only, -1 unlimited.
    SWindow* FindChildByName(const SStringW& name, int depth = -1) const;
    SWindow* FindChildByID(int id, int depth = -1) const;
    template <class T> T* FindChildByName2(const SStringW& name, int depth = -1) const
    {
        return sobj_cast<T>(FindChildByName(name, depth));
    }
    template <class T> T* FindChildByID2(int id, int depth = -1) const
    {
        return sobj_cast<T>(FindChildByID(id, depth));
    }

    // ---- host ----
    ISwndContainer* GetContainer() const { return m_pContainer; }
    // Set on the root; children inherit it.
    void SetContainer(ISwndContainer* container);
    HWND GetHostHwnd() const { return m_pContainer ? m_pContainer->GetHostHwnd() : nullptr; }

    // ---- attributes and children from XML ----
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    // Class defaults, then the "class" style, then the node's own
    // attributes; then the children of the node.
    bool InitFromXml(SXmlNode node) override;
    // Creates children from element nodes (siblings from `node` on) and
    // returns the last one created. <include src="TYPE:NAME"/> brings in the
    // children of the included document.
    SWindow* CreateChildren(SXmlNode node);
    // The same from XML text (one or several elements).
    SWindow* CreateChildren(LPCWSTR xml);
    SwndStyle& GetStyle() { return m_style; }
    const SwndStyle& GetStyle() const { return m_style; }
    const SStringW& GetClassName2() const { return m_strClass; }

    // ---- text ----
    virtual void SetWindowText(LPCWSTR text);
    virtual SStringW GetWindowText() const { return m_strText; }
    void SetToolTipText(LPCWSTR tip);
    const SStringW& GetToolTipText() const { return m_strToolTip; }
    // The tip to show for the pointer at pt (host coordinates). The default
    // is the window's own tip over its whole rectangle; a control with
    // parts of their own (a list's rows) answers for the part under pt.
    // False when this window has nothing to show there.
    virtual bool UpdateToolTip(CPoint pt, SwndToolTipInfo& info);

    // ---- state ----
    DWORD GetState() const { return m_dwState; }
    // Adds and removes state flags; fires EVT_STATECHANGED on a change.
    DWORD ModifyState(DWORD add, DWORD remove, bool repaint = false);
    // Own flag, or the whole chain of parents with checkParent.
    bool IsVisible(bool checkParent = false) const;
    void SetVisible(bool visible, bool repaint = false);
    // Whether a hidden window gives its room up in linear and grid layouts
    // (the "display" attribute turns it on).
    bool IsCollapsedWhenHidden() const { return m_bCollapseHidden; }
    // Hidden and taking no room.
    bool IsCollapsed() const { return m_bCollapseHidden && !IsVisible(); }
    bool IsDisabled(bool checkParent = false) const;
    void EnableWindow(bool enable, bool repaint = false);
    bool IsChecked() const { return (m_dwState & WndState_Check) != 0; }
    void SetCheck(bool check);
    bool IsMsgTransparent() const { return m_bMsgTransparent; }
    bool IsTrackMouseEvent() const { return m_bTrackMouseEvent; }
    bool IsFocusable() const { return m_bFocusable; }
    DWORD GetAccel() const { return m_dwAccel; }
    // The skin state index: 3 disabled, 2 pushed or checked, 1 hover, 0.
    int GetStateIndex() const;

    // ---- focus and capture (through the host) ----
    void SetFocus();
    void KillFocus();
    bool IsFocused() const;
    SWND SetCapture();
    bool ReleaseCapture();

    // ---- geometry ----
    CRect GetWindowRect() const { return m_rcWindow; }
    void GetWindowRect(LPRECT rc) const { *rc = m_rcWindow; }
    // The window minus its non-client margin (a panel also leaves out its
    // scroll bars). Children are clipped to it and hit only inside it.
    virtual CRect GetClientRect() const;
    void GetClientRect(LPRECT rc) const { *rc = GetClientRect(); }
    // The client rectangle minus the padding: where children go (a
    // scrolled panel moves it by the scroll position).
    virtual CRect GetChildrenLayoutRect() const;
    int GetScale() const { return m_nScale; }
    // Sets the scale of the subtree; OnScaleChanged runs for each window.
    void SetScale(int scale);

    // ---- layout ----
    SLayoutParam& GetLayoutParam() { return m_layoutParam; }
    const SLayoutParam& GetLayoutParam() const { return m_layoutParam; }
    SLayoutSpec& GetLayoutSpec() { return m_layoutSpec; }
    const SLayoutSpec& GetLayoutSpec() const { return m_layoutSpec; }
    // Places the window; lays the children out when the size changed or a
    // relayout was requested.
    void Move(const CRect& rc);
    void Move(int x, int y, int cx, int cy) { Move(CRect(x, y, x + cx, y + cy)); }
    // Marks this window and its ancestors for layout and tells the host.
    void RequestRelayout();
    bool IsLayoutDirty() const { return m_bLayoutDirty; }
    // Lays out what is dirty: the nearest dirty ancestor's subtree.
    void UpdateLayout();
    // Lays the children out in the current rectangle.
    virtual void UpdateChildrenPosition();
    // The wrap-content size within the given limits (-1: none), padding
    // included: the children's extent, else the text, else the skin.
    virtual CSize GetDesiredSize(int wid, int hei);
    // The text's own size, or 0,0 when there is no text or no measurer.
    CSize MeasureContentText(int maxWidth);

    // ---- painting ----
    void Invalidate();
    void InvalidateRect(const CRect& rc);
    // Paints what is invalid in the host now instead of at its next paint.
    void Update();
    // Paints the subtree into rt, limited to `dirty` (host coordinates):
    // background, the window's own paint, the children in z-order, then the
    // non-client look (WM_NCPAINT: the ncSkin, a panel's bars) outside the
    // client rectangle only; each window clipped to its rectangle (and
    // corners).
    void RedrawTree(IRenderTarget* rt, const CRect& dirty);
    // Background colour (with the style's round corners), then the skin in
    // the window's state.
    virtual void OnEraseBkgnd(IRenderTarget* rt);
    // The background colour part of it alone.
    void EraseBkgndColour(IRenderTarget* rt);
    // Text with the window's own font, colour and line spacing; multi-line
    // text honours vertical centring too. DT_CALCRECT measures into rc.
    void DrawText(IRenderTarget* rt, LPCWSTR text, int len, LPRECT rc, UINT format);
    // Selects the state's font and text colour, and puts them back.
    struct SPainter {
        SAutoRefPtr<IFont> oldFont;
        COLORREF oldColor = 0;
    };
    void BeforePaint(IRenderTarget* rt, SPainter& painter);
    void AfterPaint(IRenderTarget* rt, SPainter& painter);
    ISkinObj* GetSkin() const { return m_pBgSkin; }
    ISkinObj* GetNcSkin() const { return m_pNcSkin; }

    // ---- messages ----
    // Sends a message to this control's map (synchronously).
    LRESULT SSendMessage(UINT msg, WPARAM wp = 0, LPARAM lp = 0, BOOL* handled = nullptr);
    virtual BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    BOOL IsMsgHandled() const { return m_bMsgHandled; }
    void SetMsgHandled(BOOL handled) { m_bMsgHandled = handled; }
    // The deepest visible window under pt (host coordinates) that is not
    // transparent to the mouse; this window when no child is hit; 0 when pt
    // is outside. Disabled windows are returned: the host keeps button
    // messages from them but still gives them hover and leave.
    SWND SwndFromPoint(CPoint pt) const;
    virtual bool OnSetCursor(const CPoint& pt);
    // The keyboard-code query (DLGC_ flags).
    virtual UINT OnGetDlgCode() const { return 0; }

    // ---- control timers (ids 0-127) ----
    BOOL SetTimer(UINT id, UINT elapseMs);
    BOOL KillTimer(UINT id);

    // ---- events ----
    SEventSet* GetEventSet() { return &m_evtSet; }
    bool SubscribeEvent(int id, const Subscriber& s) { return m_evtSet.SubscribeEvent(id, s); }
    bool UnsubscribeEvent(int id, const Subscriber& s) { return m_evtSet.UnsubscribeEvent(id, s); }
    // Fires to the subscribers, then (while bubbleUp is set) to the owner
    // or the host. True when anything handled it.
    virtual bool FireEvent(EventArgs& evt);
    // A command event from this window, as if it was clicked.
    bool FireCommand();

    // ---- hooks for derived controls ----
    virtual void OnScaleChanged(int scale);
    virtual void OnLanguageChanged() {}
    // The tint of the subtree (0: none): kept by each window and passed on
    // to the children, and by containers of item trees to their items.
    virtual void OnColorize(COLORREF cr);
    COLORREF GetColorize() const { return m_crColorize; }
    // Default: the window text in the client rectangle minus the padding.
    virtual void OnPaint(IRenderTarget* rt);
    virtual void OnDestroy() {}
    // A left click completed over the window (press and release inside):
    // a window with an id or a name fires its command, as every control
    // of the kit does; controls with more to do (check, link, list)
    // override it.
    virtual void OnClick();
    // After the window got a new rectangle.
    virtual void OnRelayout(const CRect& rcWindow) {}

protected:
    // Default message handling (mouse state, hover, focus, paint).
    BOOL ProcessSwndMessageBase(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    void SetSkinByName(const SStringW& name, bool nc);
    SUiContext* Context() const;
    void ApplyClass(const SStringW& cls);

    SwndStyle m_style;
    SAutoRefPtr<ISkinObj> m_pBgSkin;
    SAutoRefPtr<ISkinObj> m_pNcSkin;
    SStringW m_strSkin, m_strNcSkin;
    SStringW m_strText;

private:
    friend class SWindowMgr;
    friend class SLayoutEngine;
    void DestroySubtree();
    void OnDestroyRecursive();

    SWND m_swnd;
    SStringW m_strName;
    SStringW m_strClass;
    SStringW m_strToolTip;
    int m_nID = 0;
    bool m_bIdSet = false;
    ULONG_PTR m_uData = 0;
    SWindow* m_pOwner = nullptr;

    SWindow* m_pParent = nullptr;
    SWindow* m_pFirstChild = nullptr;
    SWindow* m_pLastChild = nullptr;
    SWindow* m_pNextSibling = nullptr;
    SWindow* m_pPrevSibling = nullptr;
    UINT m_nChildren = 0;
    ISwndContainer* m_pContainer = nullptr;

    DWORD m_dwState = WndState_Normal;
    bool m_bCollapseHidden = false;
    bool m_bMsgTransparent = false;
    bool m_bTrackMouseEvent = false;
    bool m_bFocusable = false;
    DWORD m_dwAccel = 0;
    BOOL m_bMsgHandled = FALSE;
    bool m_bDestroying = false;

    CRect m_rcWindow;
    int m_nScale = 100;
    COLORREF m_crColorize = 0;
    SLayoutParam m_layoutParam;
    SLayoutSpec m_layoutSpec;
    bool m_bLayoutDirty = true;

    SEventSet m_evtSet;
};

// Handles of live windows, and deferred deletion while dispatching.
class SWindowMgr {
public:
    static SWindow* GetWindow(SWND swnd);
    // Dispatch depth: windows destroyed inside are deleted when it returns
    // to zero.
    class DispatchScope {
    public:
        DispatchScope();
        ~DispatchScope();
    };
    static size_t LiveCount();

private:
    friend class SWindow;
    static SWND Register(SWindow* wnd);
    static void Unregister(SWND swnd, const SWindow* wnd);
    static void DeleteLater(SWindow* wnd);
};

}  // namespace SOUI

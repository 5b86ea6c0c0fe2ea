#pragma once
// A top-level host window of the kit: one HWND of the application's window
// class that carries a tree of light controls (the root window and its
// children) built from a host layout.
//
// Timers on a host:
// - ids below CSimpleWnd::kKitTimerBit are the application's; they reach the
//   message maps unchanged, and setting an id again replaces its interval
//   (plain SetTimer semantics).
// - control timers are packed into kit ids: the top bit, the control's
//   handle in bits 7-30 and the control's own id (0-127) in bits 0-6.
// - the frame timeline runs on kit id kTimelineTimerId while handlers exist.
//
// Mouse routing: the deepest visible control under the pointer that is not
// transparent to the mouse gets the messages, or the capturing control while
// one holds the capture. Disabled controls get hover and leave but no button
// messages. A control with trackMouseEvent keeps its hover while the pointer
// is over any of its descendants.
//
// Painting: the tree is drawn into the host's render target; an opaque host
// copies the dirty part to the screen in WM_PAINT, a translucent one pushes
// the whole surface with UpdateLayeredWindow (coalesced: many invalidations
// in one message turn cost one update).

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/core/ISwndContainer.h"
#include "kit/core/SEvents.h"
#include "kit/core/SWindow.h"
#include "kit/core/SXml.h"
#include "kit/host/CSimpleWnd.h"
#include "kit/host/SHostDropTarget.h"
#include "kit/host/IToolTip.h"
#include "kit/host/ITimelineHandler.h"
#include "kit/host/SAccelMgr.h"
#include "kit/host/SHostWndAttr.h"
#include "kit/host/SLayeredUpdate.h"
#include "kit/host/SMessageLoop.h"

namespace SOUI {

class SStylePool;
struct IRenderTarget;

// Public kit messages: a new scale (wParam = percent) and a new language;
// both go to every control of the host.
constexpr UINT UM_SETSCALE = WM_USER + 1000;     // 2024
constexpr UINT UM_SETLANGUAGE = WM_USER + 1001;  // 2025

class SHostWnd : public CSimpleWnd, public ISwndContainer {
public:
    static constexpr UINT_PTR kTimelineTimerId = CSimpleWnd::kKitTimerBit;
    static constexpr UINT kTimelineIntervalMs = 10;
    static constexpr UINT kMaxControlTimerId = 0x7F;

    // layoutId: "TYPE:NAME" of the host's layout (may be empty: a host with
    // an empty root).
    explicit SHostWnd(LPCWSTR layoutId = nullptr);
    ~SHostWnd() override;

    // Creates the top-level window (popup owned by hOwner when given). The
    // layout is loaded during WM_CREATE; a layout size replaces a zero size.
    HWND Create(HWND hOwner, DWORD style, DWORD exStyle, int x, int y, int cx, int cy);
    HWND Create(HWND hOwner = nullptr, int x = 0, int y = 0, int cx = 0, int cy = 0);

    // The loop whose filters this host's helpers (tooltip, drop-downs) join:
    // the application's main loop; a modal dialog answers its own loop.
    virtual SMessageLoop* GetMsgLoop();

    // The kit's own layout initialisation from the host layout's root
    // element: host attributes, a local <style>, then the <root> window tree.
    virtual BOOL InitFromXml(SXmlNode xmlNode);

    const std::wstring& GetLayoutId() const { return m_layoutId; }
    SWindow* GetRoot() const { return m_root.get(); }
    SWindow* FindChildByName(const SStringW& name, int depth = -1) const;
    SWindow* FindChildByID(int id, int depth = -1) const;
    template <class T> T* FindChildByName2(const SStringW& name, int depth = -1) const;
    template <class T> T* FindChildByID2(int id, int depth = -1) const;

    SHostWndAttr& GetHostAttr() { return m_hostAttr; }
    // A host attribute at run time ("width", "height", "title", ...): the
    // window follows at once. E_FAIL when it is no host attribute.
    HRESULT SetHostAttribute(const SStringW& name, const SStringW& value);

    // Lays the tree out again now; a content-sized host (-1 width or height)
    // takes the new size.
    void UpdateLayout();

    // Current scale in percent (100 at creation).
    int GetScale() const { return m_nScale; }
    // Sets the scale of the whole tree (what message 2024 does).
    void SetScale(int scale);

    // The smallest client size at the current scale, from the layout's
    // minimum size; used by WM_GETMINMAXINFO. 0,0 means no limit.
    SIZE GetMinSize() const;
    SIZE GetMinSize(int scale) const;
    void SetMinSize(SIZE size) { m_minSizeOverride = size; }

    bool IsTranslucent() const { return m_hostAttr.translucent; }

    // Frame callbacks (see ITimelineHandler). Registering twice keeps one
    // entry; handlers may unregister from inside OnNextFrame.
    BOOL RegisterTimelineHandler(ITimelineHandler* handler);
    BOOL UnregisterTimelineHandler(ITimelineHandler* handler);

    // Control timers, kept apart from the application's host timers.
    static UINT_PTR MakeControlTimerId(DWORD swnd, UINT id);
    static bool SplitControlTimerId(UINT_PTR timerId, DWORD* swnd, UINT* id);

    // The tooltip of this host (may be null). The host owns nothing here:
    // whoever sets it removes it.
    IToolTip* GetToolTip() const { return m_pTipCtrl; }

    SAccelMgr& GetAccelMgr() { return m_accelMgr; }
    SWND GetHover() const { return m_hover; }

    // Draws the tree into the host's surface and returns it (for tests and
    // screenshots); null without a render factory.
    IRenderTarget* RenderNow();

    // Shows (or, with AW_HIDE, hides) the window with a fade over timeMs when
    // flags has AW_BLEND, and returns once it is done, as AnimateWindow does.
    // The fade works on translucent and opaque hosts alike (AnimateWindow's
    // own blend needs WM_PRINT, which a kit host does not paint); other kinds
    // of animation show or hide at once. AW_ACTIVATE activates on showing.
    BOOL AnimateHostWindow(DWORD timeMs, DWORD flags);

    // The host window's own drop target, for RegisterDragDrop(m_hWnd, ...).
    // The host revokes the registration when its window is destroyed.
    IDropTarget* GetDropTarget() { return &m_dropTarget; }

    // ---- ISwndContainer ----
    HWND GetHostHwnd() override { return m_hWnd; }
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

protected:
    // The event-map virtual: events that bubbled up from the controls.
    // TRUE when the host took it.
    virtual BOOL _HandleEvent(EventArgs* evt);

    // The kit's create: the layout, its host attributes, then the tooltip.
    int OnCreate(LPCREATESTRUCT lpcs);
    void OnDestroy();
    void OnSize(UINT type, SIZE size);
    void OnPaint(HDC dc);
    BOOL OnEraseBkgnd(HDC) { return TRUE; }
    void OnGetMinMaxInfo(LPMINMAXINFO mmi);
    void OnWindowPosChanged(LPWINDOWPOS pos);
    LRESULT OnMouseEvent(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnHostMouseLeave(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnKeyEvent(UINT uMsg, WPARAM wParam, LPARAM lParam);
    BOOL OnSetCursor(HWND hWnd, UINT hitTest, UINT message);
    void OnCaptureChanged(HWND next);
    void OnKillFocus(HWND next);
    LRESULT OnSetScale(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT OnSetLanguage(UINT uMsg, WPARAM wParam, LPARAM lParam);

    // The screen shows the whole tree as it stands now: a whole surface was
    // pushed while the window is visible, a window whose pushed surface is
    // whole has become visible, or an opaque host painted its client area.
    virtual void OnFramePresented() {}
    // A control timer fired; goes to the control.
    virtual void OnControlTimer(DWORD swnd, UINT id);
    // The scale changed to `scale` percent.
    virtual void OnScaleChanged(int scale);
    void OnKitTimer(UINT_PTR id) override;

    BEGIN_MSG_MAP_EX(SHostWnd)
    MSG_WM_CREATE(OnCreate)
    MSG_WM_DESTROY(OnDestroy)
    MSG_WM_SIZE(OnSize)
    MSG_WM_PAINT(OnPaint)
    MSG_WM_ERASEBKGND(OnEraseBkgnd)
    MSG_WM_GETMINMAXINFO(OnGetMinMaxInfo)
    MSG_WM_WINDOWPOSCHANGED(OnWindowPosChanged)
    MESSAGE_RANGE_HANDLER_EX(WM_MOUSEMOVE, WM_MBUTTONDBLCLK, OnMouseEvent)
    MESSAGE_HANDLER_EX(WM_MOUSEWHEEL, OnMouseWheel)
    MESSAGE_HANDLER_EX(WM_MOUSELEAVE, OnHostMouseLeave)
    MESSAGE_RANGE_HANDLER_EX(WM_KEYDOWN, WM_SYSCHAR, OnKeyEvent)
    MSG_WM_SETCURSOR(OnSetCursor)
    MSG_WM_CAPTURECHANGED(OnCaptureChanged)
    MSG_WM_KILLFOCUS(OnKillFocus)
    MESSAGE_HANDLER_EX(UM_SETSCALE, OnSetScale)
    MESSAGE_HANDLER_EX(UM_SETLANGUAGE, OnSetLanguage)
    END_MSG_MAP()

    // The tooltip slot: set by the kit's create from the application's
    // tooltip factory; derived classes may read, clear or replace it.
    IToolTip* m_pTipCtrl = nullptr;
    SHostWndAttr m_hostAttr;

private:
    bool OnKitMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    void RunTimeline();
    void InstallToolTip();
    void RemoveToolTip();
    void UpdateHover(SWND hit);
    void UpdateTip();
    void ForgetTip();
    void ApplyHostSize(bool fromLayout);
    // One posted kit message runs whatever is pending (relayout, layered
    // update) when it arrives.
    void ScheduleKitWork();
    void PaintTree(IRenderTarget* rt, const CRect& dirty);
    void UpdateLayeredNow();
    // Puts the whole surface on screen at constant alpha `alpha`.
    void PushLayered(BYTE alpha);
    bool EnsureRenderTarget();
    SWindow* WindowFromSwnd(SWND swnd) const;
    // Takes the layout's local <style> pool off the context again.
    void DropLocalStyles();

    std::wstring m_layoutId;
    SXmlDoc m_layoutDoc;
    std::unique_ptr<SWindow> m_root;
    SAutoRefPtr<SStylePool> m_localStyles;  // pushed on the context's styles while held
    int m_nScale = 100;
    SIZE m_minSizeOverride{0, 0};
    std::vector<ITimelineHandler*> m_timeline;
    SAccelMgr m_accelMgr;
    std::vector<std::pair<DWORD, SWND>> m_swndAccels;

    SWND m_hover = 0;
    std::vector<SWND> m_trackHovered;  // trackMouseEvent windows holding hover
    SWND m_capture = 0;
    SWND m_focus = 0;
    // The control whose tip is up, and what it last gave which tooltip (a
    // derived host may swap the tooltip).
    SWND m_tipSwnd = 0;
    IToolTip* m_tipTold = nullptr;
    TIPID m_tipId;
    CRect m_tipRect;
    SStringW m_tipText;
    CPoint m_ptLast;
    bool m_bTrackingLeave = false;

    SAutoRefPtr<IRenderTarget> m_rt;
    CRect m_dirty;
    SHostDropTarget m_dropTarget;
    bool m_bKitWorkPosted = false;
    bool m_bRelayoutPending = false;
    bool m_bLayeredDirty = false;
    // The last push of a translucent host's surface held the whole tree.
    bool m_bPushedWhole = false;
    // The surface was drawn while the window was hidden and waits to be
    // pushed until it is shown.
    bool m_bPushDeferred = false;
    bool m_bInLayout = false;
};

template <class T> T* SHostWnd::FindChildByName2(const SStringW& name, int depth) const
{
    return sobj_cast<T>(FindChildByName(name, depth));
}
template <class T> T* SHostWnd::FindChildByID2(int id, int depth) const
{
    return sobj_cast<T>(FindChildByID(id, depth));
}

}  // namespace SOUI

/*
 * Hosts a tree of controls in one native window: native messages come in, are matched to a control
 * by point, capture or focus, and go on through SSendMessage. Hover, capture, focus and the
 * controls' accelerators are kept as SWND numbers and looked up again when used, so a control that
 * has gone is found missing instead of leaving a dangling pointer. Redraw and relayout requests
 * gather in flags and are served by one posted message, or by WM_PAINT for an opaque host.
 * OnCreate builds the tree and OnDestroy takes it down.
 */
#include "kit/host/SHostWnd.h"

#include <algorithm>

#include "kit/core/SStylePool.h"
#include "kit/core/SUiContext.h"
#include "kit/host/SApplication.h"
#include "kit/render/IRenderFactory.h"
#include "kit/render/IRenderTarget.h"

namespace SOUI {

namespace {

bool Contains(const std::vector<SWND>& v, SWND s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The windows with trackMouseEvent from `w` up to the root, innermost first.
std::vector<SWND> TrackChain(SWindow* w)
{
    std::vector<SWND> out;
    for (; w; w = w->GetParent()) {
        if (w->IsTrackMouseEvent()) out.push_back(w->GetSwnd());
    }
    return out;
}

}  // namespace

SHostWnd::SHostWnd(LPCWSTR layoutId) : m_layoutId(layoutId ? layoutId : L"")
{
}

SHostWnd::~SHostWnd()
{
    // Destroy while the object is whole, so the maps see WM_DESTROY.
    if (IsWindow()) ::DestroyWindow(m_hWnd);
    // OnDestroy has normally released the tree already; one is left when InitFromXml ran without a
    // native window. Ownership is given up first, because the tree's own DestroyWindow sees to its
    // deletion.
    if (m_root) m_root.release()->DestroyWindow();
    DropLocalStyles();
}

void SHostWnd::DropLocalStyles()
{
    if (!m_localStyles) return;
    // The pool leaves the context's list before this reference goes. With no context left, only
    // the reference is dropped.
    if (SUiContext* ctx = SUiContext::Current()) ctx->Styles().RemoveStylePool(m_localStyles);
    m_localStyles = nullptr;
}

HWND SHostWnd::Create(HWND hOwner, DWORD style, DWORD exStyle, int x, int y, int cx, int cy)
{
    // A host is always top level: an owner, never a parent.
    style &= ~static_cast<DWORD>(WS_CHILD);
    return CreateNative(L"", style, exStyle, x, y, cx, cy, hOwner);
}

HWND SHostWnd::Create(HWND hOwner, int x, int y, int cx, int cy)
{
    return Create(hOwner, WS_POPUP | WS_CLIPCHILDREN | WS_TABSTOP, 0, x, y, cx, cy);
}

SMessageLoop* SHostWnd::GetMsgLoop()
{
    return SMessageLoop::MainLoop();
}

SWindow* SHostWnd::FindChildByName(const SStringW& name, int depth) const
{
    return m_root ? m_root->FindChildByName(name, depth) : nullptr;
}

SWindow* SHostWnd::FindChildByID(int id, int depth) const
{
    return m_root ? m_root->FindChildByID(id, depth) : nullptr;
}

SWindow* SHostWnd::WindowFromSwnd(SWND swnd) const
{
    return swnd ? SWindowMgr::GetWindow(swnd) : nullptr;
}

// ---------------------------------------------------------------------------
// creation and layout

BOOL SHostWnd::InitFromXml(SXmlNode xmlNode)
{
    // A null node is accepted: the attributes stay as they are and the root is made without
    // children, so m_root is set after this call either way.
    if (xmlNode) m_hostAttr.Init(xmlNode);
    SUiContext* ctx = SUiContext::Current();

    // A local <style> resolves the layout's classes before the global pool.
    if (SXmlNode style = xmlNode ? xmlNode.Child(L"style") : SXmlNode()) {
        if (ctx) {
            DropLocalStyles();
            m_localStyles.Attach(new SStylePool);
            m_localStyles->Init(style);
            ctx->Styles().PushStylePool(m_localStyles);
        }
    }

    if (m_root) m_root.release()->DestroyWindow();
    m_root = std::make_unique<SWindow>();
    // Container and scale are in place before the layout is parsed, so both can be relied on while
    // InitFromXml builds the children.
    m_root->SetContainer(this);
    m_root->SetScale(m_nScale);
    if (SXmlNode rootNode = xmlNode ? xmlNode.Child(L"root") : SXmlNode()) m_root->InitFromXml(rootNode);

    if (m_hWnd) {
        // The title first: the tooltip factory reads it.
        SetWindowText(m_hostAttr.title.c_str());
        // Clears all three bits, then sets the ones the attributes ask for, so a second
        // InitFromXml keeps none of them from the former layout.
        ModifyStyleEx(WS_EX_LAYERED | WS_EX_APPWINDOW | WS_EX_TOOLWINDOW, m_hostAttr.ExStyle());
        if (m_hostAttr.resizable) ModifyStyle(0, WS_THICKFRAME | WS_MAXIMIZEBOX);
        if (ctx) {
            for (int big = 0; big < 2; ++big) {
                const SStringW& id = big ? m_hostAttr.bigIcon : m_hostAttr.smallIcon;
                if (id.IsEmpty()) continue;
                if (HICON icon = ctx->LoadIcon(id)) SendMessage(WM_SETICON, big ? ICON_BIG : ICON_SMALL, (LPARAM)icon);
            }
        }
    }
    return TRUE;
}

// Builds the tree, fits the window, then lays the root over the client area, which is read only
// after ApplyHostSize because that may resize the window. A layout that cannot be loaded gives a
// null node and a bare root, not a failed creation.
int SHostWnd::OnCreate(LPCREATESTRUCT lpcs)
{
    SUiContext* ctx = SUiContext::Current();
    SXmlNode node;
    if (!m_layoutId.empty() && ctx && ctx->LoadXmlDoc(m_layoutDoc, SStringW(m_layoutId.c_str()))) {
        node = m_layoutDoc.FirstChild();
    }
    InitFromXml(node);
    // A window made with no size takes the layout's.
    ApplyHostSize(lpcs->cx == 0 && lpcs->cy == 0);
    RECT rc{};
    GetClientRect(&rc);
    if (m_root) m_root->Move(CRect(0, 0, rc.right, rc.bottom));
    InstallToolTip();
    return 0;
}

// Takes the window size from the width and height attributes. With fromLayout false nothing
// happens unless an axis wraps its content, so a host of fixed size keeps the size the user gave
// it. An axis without an attribute keeps its present size. For a width of 300 pixels and a wrapped
// height, GetDesiredSize is asked with (300, -1) and only the height of its answer is used.
void SHostWnd::ApplyHostSize(bool fromLayout)
{
    if (!m_root || !m_hWnd) return;
    const SLayoutSize& w = m_hostAttr.width;
    const SLayoutSize& h = m_hostAttr.height;
    const bool wrapW = m_hostAttr.hasWidth && w.IsWrapContent();
    const bool wrapH = m_hostAttr.hasHeight && h.IsWrapContent();
    if (!fromLayout && !wrapW && !wrapH) return;
    RECT rc{};
    GetWindowRect(&rc);
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    if (m_hostAttr.hasWidth && !w.IsSpecial()) cx = w.ToPixels(m_nScale);
    if (m_hostAttr.hasHeight && !h.IsSpecial()) cy = h.ToPixels(m_nScale);
    if (wrapW || wrapH) {
        const CSize want = m_root->GetDesiredSize(wrapW ? -1 : cx, wrapH ? -1 : cy);
        if (wrapW) cx = want.cx;
        if (wrapH) cy = want.cy;
    }
    // An unchanged size makes no call, so a layout pass that has settled does not set off another
    // WM_SIZE.
    if (cx != rc.right - rc.left || cy != rc.bottom - rc.top) {
        SetWindowPos(nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

HRESULT SHostWnd::SetHostAttribute(const SStringW& name, const SStringW& value)
{
    const HRESULT hr = m_hostAttr.SetAttribute(name, value);
    // Anything but S_OK stops here, success codes such as S_FALSE included, and the window is not
    // touched.
    if (hr != S_OK) return hr;
    if (!m_hWnd) return hr;
    if (name.EqualsNoCase(L"title")) {
        SetWindowText(m_hostAttr.title.c_str());
    } else if (name.EqualsNoCase(L"translucent")) {
        ModifyStyleEx(WS_EX_LAYERED, m_hostAttr.translucent ? WS_EX_LAYERED : 0);
        // A rectangle larger than any client area stands for the whole window; OnRedraw cuts it to
        // the client rectangle.
        OnRedraw(CRect(0, 0, 0x3FFFFFFF, 0x3FFFFFFF));
    } else if (name.EqualsNoCase(L"width") || name.EqualsNoCase(L"height") || name.EqualsNoCase(L"size")) {
        ApplyHostSize(true);
    }
    return hr;
}

void SHostWnd::UpdateLayout()
{
    if (!m_root || m_bInLayout) return;
    m_bInLayout = true;
    // Cleared before the pass, so a relayout requested during it is kept and served by the next
    // posted message.
    m_bRelayoutPending = false;
    m_root->UpdateLayout();
    ApplyHostSize(false);
    m_bInLayout = false;
}

void SHostWnd::OnSize(UINT type, SIZE size)
{
    SetMsgHandled(FALSE);
    // Minimising keeps the last layout and surface instead of squeezing the tree into an empty
    // client area.
    if (type == SIZE_MINIMIZED || !m_root) return;
    if (m_rt) m_rt->Resize(size);
    m_root->Move(CRect(0, 0, size.cx, size.cy));
    OnRedraw(CRect(0, 0, size.cx, size.cy));
}

SIZE SHostWnd::GetMinSize() const
{
    return GetMinSize(m_nScale);
}

SIZE SHostWnd::GetMinSize(int scale) const
{
    // One positive side is enough for the override to replace both sides of the layout's minimum:
    // an override of 400 x 0 leaves the height without one.
    if (m_minSizeOverride.cx > 0 || m_minSizeOverride.cy > 0) return m_minSizeOverride;
    return m_hostAttr.MinSize(scale);
}

void SHostWnd::OnGetMinMaxInfo(LPMINMAXINFO mmi)
{
    const SIZE minSize = GetMinSize();
    if (minSize.cx <= 0 && minSize.cy <= 0) {
        SetMsgHandled(FALSE);
        return;
    }
    // The minimum is a client size; the track size is a window size.
    RECT rc{0, 0, minSize.cx, minSize.cy};
    ::AdjustWindowRectEx(&rc, GetStyle(), FALSE, GetExStyle());
    // The left and top edges go negative, hence the differences. A 400 x 300 client with a border
    // of 8 pixels on each side becomes (-8, -8, 408, 308), which is 416 x 316.
    mmi->ptMinTrackSize.x = rc.right - rc.left;
    mmi->ptMinTrackSize.y = rc.bottom - rc.top;
}

// ---------------------------------------------------------------------------
// scale and language

void SHostWnd::SetScale(int scale)
{
    if (scale <= 0 || scale == m_nScale) return;
    // Stored first, because ApplyHostSize converts the layout's sizes with it. OnScaleChanged
    // comes last, so an override finds the tree already laid out at the new scale.
    m_nScale = scale;
    if (m_root) m_root->SetScale(scale);
    ApplyHostSize(true);
    UpdateLayout();
    OnRedraw(CRect(0, 0, 0x3FFFFFFF, 0x3FFFFFFF));
    OnScaleChanged(scale);
}

LRESULT SHostWnd::OnSetScale(UINT, WPARAM wParam, LPARAM)
{
    SetScale(static_cast<int>(wParam));
    // Derived maps chained after us still see it.
    SetMsgHandled(FALSE);
    return 0;
}

LRESULT SHostWnd::OnSetLanguage(UINT, WPARAM, LPARAM)
{
    std::vector<SWindow*> stack;
    if (m_root) stack.push_back(m_root.get());
    while (!stack.empty()) {
        SWindow* w = stack.back();
        stack.pop_back();
        // A control is told before its children are pushed, so children that it replaces in its
        // handler are not left on the stack.
        w->OnLanguageChanged();
        for (SWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling()) stack.push_back(c);
    }
    OnRedraw(CRect(0, 0, 0x3FFFFFFF, 0x3FFFFFFF));
    SetMsgHandled(FALSE);
    return 0;
}

void SHostWnd::OnScaleChanged(int)
{
}

// ---------------------------------------------------------------------------
// tooltip

void SHostWnd::InstallToolTip()
{
    SApplication* app = SApplication::getSingletonPtr();
    if (m_pTipCtrl || !app || !app->GetToolTipFactory()) return;
    m_pTipCtrl = app->GetToolTipFactory()->CreateToolTip(m_hWnd);
    if (auto* filter = dynamic_cast<IMessageFilter*>(m_pTipCtrl)) GetMsgLoop()->AddMessageFilter(filter);
}

void SHostWnd::RemoveToolTip()
{
    if (!m_pTipCtrl) return;
    // A tooltip that is also a message filter is taken out of both loops, because GetMsgLoop can
    // answer differently now than when the filter was added. A SHostDialog, for one, is created
    // before it counts as modal, so its filter joined the main loop, while during the modal run
    // GetMsgLoop returns the dialog's own.
    if (auto* filter = dynamic_cast<IMessageFilter*>(m_pTipCtrl)) {
        GetMsgLoop()->RemoveMessageFilter(filter);
        SMessageLoop::MainLoop()->RemoveMessageFilter(filter);
    }
    SApplication* app = SApplication::getSingletonPtr();
    if (app && app->GetToolTipFactory()) app->GetToolTipFactory()->DestroyToolTip(m_pTipCtrl);
    m_pTipCtrl = nullptr;
}

void SHostWnd::UpdateTip()
{
    // The hovered control's tip, or that of the nearest ancestor with one.
    SWindow* w = WindowFromSwnd(m_hover);
    SwndToolTipInfo info;
    while (w && !w->UpdateToolTip(m_ptLast, info)) w = w->GetParent();
    if (!m_pTipCtrl) {
        m_tipSwnd = w ? w->GetSwnd() : 0;
        return;
    }
    if (w) {
        TIPID id;
        id.dwHi = info.swnd;
        id.dwLow = info.dwCookie;
        // The pointer moving within one tool asks again; only a new tool, text
        // or place reaches the tooltip, so its show delay is not restarted.
        const bool same = m_tipTold == m_pTipCtrl && m_tipSwnd == w->GetSwnd() && m_tipId.dwHi == id.dwHi &&
            m_tipId.dwLow == id.dwLow && m_tipRect == info.rcTarget && m_tipText == info.strTip;
        m_tipSwnd = w->GetSwnd();
        if (same) return;
        m_tipTold = m_pTipCtrl;
        m_tipId = id;
        m_tipRect = info.rcTarget;
        m_tipText = info.strTip;
        m_pTipCtrl->UpdateTip(id, info.rcTarget, info.strTip.c_str(), m_nScale);
    } else if (m_tipSwnd) {
        // Happens once on leaving the last tool: ForgetTip zeroes m_tipSwnd, so further moves over
        // places without a tip do not clear it again.
        ForgetTip();
        m_pTipCtrl->ClearTip();
    }
}

void SHostWnd::ForgetTip()
{
    m_tipSwnd = 0;
    m_tipTold = nullptr;
    m_tipId = TIPID();
    m_tipRect = CRect();
    m_tipText.Empty();
}

void SHostWnd::OnTipTextChanged(SWindow* wnd)
{
    if (!wnd) return;
    // Only the hovered control or a parent of it can supply the tip on show, so a change of any
    // other window's text is ignored.
    for (SWindow* w = WindowFromSwnd(m_hover); w; w = w->GetParent()) {
        if (w == wnd) {
            UpdateTip();
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// mouse

void SHostWnd::UpdateHover(SWND hit)
{
    // Moves the hover to hit, where 0 means no control. The hit control and the trackMouseEvent
    // windows above it count as hovered, and a message goes out only when that changes for a
    // window. Let P track the mouse and A and B be its children: going from A to B sends a leave
    // to A and a hover to B but nothing to P, and going from B onto P itself sends only the leave
    // to B.
    if (hit == m_hover) return;
    const SWND old = m_hover;
    const std::vector<SWND> oldTrack = m_trackHovered;
    const std::vector<SWND> newTrack = TrackChain(WindowFromSwnd(hit));
    // Both fields change before the first message goes out, so a handler that leads back here
    // compares with the new hover.
    m_hover = hit;
    m_trackHovered = newTrack;

    if (SWindow* o = WindowFromSwnd(old); o && !Contains(newTrack, old)) o->SSendMessage(WM_MOUSELEAVE);
    for (SWND t : oldTrack) {
        if (t == old || Contains(newTrack, t)) continue;
        if (SWindow* w = WindowFromSwnd(t)) w->SSendMessage(WM_MOUSELEAVE);
    }
    // Tracking windows are entered from the outermost inwards, the reverse of the order in which
    // they are left, and hit itself comes last, after the loop.
    for (auto it = newTrack.rbegin(); it != newTrack.rend(); ++it) {
        if (*it == hit || Contains(oldTrack, *it)) continue;
        if (SWindow* w = WindowFromSwnd(*it)) w->SSendMessage(WM_MOUSEHOVER);
    }
    if (SWindow* n = WindowFromSwnd(hit); n && !Contains(oldTrack, hit)) n->SSendMessage(WM_MOUSEHOVER);
    UpdateTip();
}

LRESULT SHostWnd::OnMouseEvent(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!m_root) return 0;
    SWindowMgr::DispatchScope scope;
    const CPoint pt = PointFromLParam(lParam);
    m_ptLast = pt;
    // A TME_LEAVE request ends with the leave it reports, so it is made again on the first move
    // after OnHostMouseLeave cleared the flag. If the request fails the flag stays false and the
    // next move tries again.
    if (uMsg == WM_MOUSEMOVE && !m_bTrackingLeave) {
        TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 0};
        m_bTrackingLeave = ::TrackMouseEvent(&tme) != FALSE;
    }
    const SWND hit = m_root->SwndFromPoint(pt);
    if (uMsg == WM_MOUSEMOVE) {
        SWND hoverTarget = hit;
        if (m_capture) {
            // While a control holds the capture only it may be hovered.
            SWindow* c = WindowFromSwnd(m_capture);
            hoverTarget = (c && c->GetWindowRect().PtInRect(pt)) ? m_capture : 0;
        }
        if (hoverTarget == m_hover)
            UpdateTip();  // a control's parts may have tips of their own
        else
            UpdateHover(hoverTarget);
    }
    // Looked up only after the hover messages, since their handlers may have destroyed the control
    // or changed the capture.
    SWindow* target = WindowFromSwnd(m_capture ? m_capture : hit);
    // Disabled controls take hover and leave only.
    if (!target || target->IsDisabled(true)) return 0;
    target->SSendMessage(uMsg, wParam, lParam);
    return 0;
}

LRESULT SHostWnd::OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    SWindowMgr::DispatchScope scope;
    // From the hovered control up, until one takes it; then the focused
    // control and its parents (a view given the focus scrolls with the wheel
    // while the pointer is elsewhere).
    for (SWND start : {m_capture ? m_capture : m_hover, m_focus}) {
        for (SWindow* w = WindowFromSwnd(start); w; w = w->GetParent()) {
            if (w->IsDisabled(true)) continue;
            BOOL handled = FALSE;
            w->SSendMessage(uMsg, wParam, lParam, &handled);
            if (handled) return 0;
        }
    }
    return 0;
}

LRESULT SHostWnd::OnHostMouseLeave(UINT, WPARAM, LPARAM)
{
    m_bTrackingLeave = false;
    // During a capture the hover stays as it is; OnReleaseSwndCapture settles it afterwards.
    if (!m_capture) {
        SWindowMgr::DispatchScope scope;
        UpdateHover(0);
    }
    return 0;
}

BOOL SHostWnd::OnSetCursor(HWND hWnd, UINT hitTest, UINT)
{
    if (hWnd != m_hWnd || hitTest != HTCLIENT || !m_root) {
        SetMsgHandled(FALSE);
        return FALSE;
    }
    // WM_SETCURSOR carries no pointer position, so it is asked for and turned into client
    // coordinates.
    POINT pt{};
    ::GetCursorPos(&pt);
    ScreenToClient(&pt);
    SWindow* w = WindowFromSwnd(m_capture ? m_capture : m_root->SwndFromPoint(CPoint(pt.x, pt.y)));
    if (w && w->OnSetCursor(CPoint(pt.x, pt.y))) return TRUE;
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return TRUE;
}

SWND SHostWnd::OnSetSwndCapture(SWND swnd)
{
    // The former holder is returned to the caller and gets no message from here.
    const SWND prev = m_capture;
    m_capture = swnd;
    if (::GetCapture() != m_hWnd) ::SetCapture(m_hWnd);
    return prev;
}

bool SHostWnd::OnReleaseSwndCapture()
{
    if (!m_capture) return false;
    // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once and so runs
    // OnCaptureChanged before it returns.
    m_capture = 0;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    // Hover follows the pointer again.
    if (m_root) UpdateHover(m_root->SwndFromPoint(m_ptLast));
    return true;
}

void SHostWnd::OnCaptureChanged(HWND next)
{
    // Capture that goes to another window, or to none, ends the control's capture too; a repeated
    // SetCapture on this host does not.
    if (next != m_hWnd) m_capture = 0;
    SetMsgHandled(FALSE);
}

// ---------------------------------------------------------------------------
// keyboard and focus

void SHostWnd::OnSetSwndFocus(SWND swnd)
{
    if (swnd == m_focus) return;
    const SWND old = m_focus;
    // m_focus changes before either message, and the new control is looked up only after
    // WM_KILLFOCUS, whose handler may have destroyed it. Each message carries the other control's
    // SWND in wParam, not an HWND.
    m_focus = swnd;
    if (SWindow* o = WindowFromSwnd(old)) o->SSendMessage(WM_KILLFOCUS, swnd);
    if (SWindow* n = WindowFromSwnd(swnd)) n->SSendMessage(WM_SETFOCUS, old);
}

void SHostWnd::OnKillFocus(HWND)
{
    // m_focus is kept while the host is without the native focus, so keys reach the same control
    // when it returns.
    SetMsgHandled(FALSE);
}

void SHostWnd::RegisterAccel(DWORD accel, SWindow* wnd)
{
    // Code 0 and a null window are refused. A repeated pair keeps its first place in the list, and
    // with it its rank in OnKeyEvent.
    if (!accel || !wnd) return;
    const auto entry = std::make_pair(accel, wnd->GetSwnd());
    if (std::find(m_swndAccels.begin(), m_swndAccels.end(), entry) == m_swndAccels.end()) {
        m_swndAccels.push_back(entry);
    }
}

void SHostWnd::UnregisterAccel(DWORD accel, SWindow* wnd)
{
    if (!wnd) return;
    const auto entry = std::make_pair(accel, wnd->GetSwnd());
    m_swndAccels.erase(std::remove(m_swndAccels.begin(), m_swndAccels.end(), entry), m_swndAccels.end());
}

// A key passes the controls' accelerators, then m_accelMgr, then the focused control, and last the
// default handling; the first to take it ends the way. A focused control that answers
// DLGC_WANTALLKEYS skips the first two stages, and so do messages other than WM_KEYDOWN and
// WM_SYSKEYDOWN.
LRESULT SHostWnd::OnKeyEvent(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    SWindowMgr::DispatchScope scope;
    SWindow* focus = WindowFromSwnd(m_focus);
    const bool focusWantsAll = focus && (focus->OnGetDlgCode() & DLGC_WANTALLKEYS);
    if ((uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN) && !focusWantsAll) {
        const DWORD accel = SAccelMgr::AccelFromKey(static_cast<UINT>(wParam));
        // Controls' accelerators, the latest registration first.
        const auto snapshot = m_swndAccels;
        // The loop runs over a copy, because OnClick may register or remove accelerators. Hidden
        // and disabled controls are passed over: of two controls with the same code, the older one
        // gets the key while the newer is hidden.
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
            if (it->first != accel) continue;
            SWindow* w = WindowFromSwnd(it->second);
            if (!w || !w->IsVisible(true) || w->IsDisabled(true)) continue;
            w->OnClick();
            return 0;
        }
        if (m_accelMgr.ProcessAccelerator(accel)) return 0;
    }
    if (focus && !focus->IsDisabled(true)) {
        BOOL handled = FALSE;
        const LRESULT r = focus->SSendMessage(uMsg, wParam, lParam, &handled);
        if (handled) return r;
    }
    SetMsgHandled(FALSE);
    return 0;
}

// ---------------------------------------------------------------------------
// events, destruction

bool SHostWnd::OnFireEvent(EventArgs* evt)
{
    return _HandleEvent(evt) != FALSE;
}

BOOL SHostWnd::_HandleEvent(EventArgs*)
{
    return FALSE;
}

// Drops what the host remembers of a control that is going away. The shown tip is cleared only if
// this very window supplied it, and a native capture is given back only if this control held it.
void SHostWnd::OnWindowDestroying(SWindow* wnd)
{
    if (!wnd) return;
    const SWND s = wnd->GetSwnd();
    if (m_hover == s) m_hover = 0;
    m_trackHovered.erase(std::remove(m_trackHovered.begin(), m_trackHovered.end(), s), m_trackHovered.end());
    if (m_capture == s) {
        m_capture = 0;
        if (m_hWnd && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    }
    if (m_focus == s) m_focus = 0;
    if (m_tipSwnd == s) {
        ForgetTip();
        if (m_pTipCtrl) m_pTipCtrl->ClearTip();
    }
    m_swndAccels.erase(std::remove_if(m_swndAccels.begin(), m_swndAccels.end(),
                                      [s](const std::pair<DWORD, SWND>& e) { return e.second == s; }),
                       m_swndAccels.end());
}

// Takes down what OnCreate set up while m_hWnd is still valid. release() empties m_root before the
// tree is destroyed, so calls that come back during the teardown find no root. The SWND fields are
// zeroed after that, and the message is passed on to the rest of the map.
void SHostWnd::OnDestroy()
{
    // OLE would otherwise keep pointing at this host's drop target after it
    // is gone; without a registration this fails harmlessly.
    ::RevokeDragDrop(m_hWnd);
    RemoveToolTip();
    m_timeline.clear();
    ::KillTimer(m_hWnd, kTimelineTimerId);
    // The tree goes with the window; a window destroyed while one of its
    // controls is dispatching is deleted once that dispatch returns.
    if (m_root) m_root.release()->DestroyWindow();
    m_hover = m_capture = m_focus = 0;
    ForgetTip();
    m_trackHovered.clear();
    m_swndAccels.clear();
    SetMsgHandled(FALSE);
}

// ---------------------------------------------------------------------------
// painting

void SHostWnd::OnRedraw(const CRect& rc)
{
    if (!m_hWnd) return;
    RECT client{};
    GetClientRect(&client);
    CRect r = rc;
    r.IntersectRect(r, CRect(client));
    if (r.IsRectEmpty()) return;
    if (m_hostAttr.translucent) {
        // Separate areas merge into their bounding rectangle: (0, 0, 10, 10) and (90, 90, 100,
        // 100) become (0, 0, 100, 100).
        m_dirty.UnionRect(m_dirty, r);
        m_bLayeredDirty = true;
        ScheduleKitWork();
    } else {
        ::InvalidateRect(m_hWnd, &r, FALSE);
    }
}

void SHostWnd::OnUpdateNow()
{
    if (!m_hWnd) return;
    // A translucent host has no paint message: it draws its dirty part now.
    if (m_hostAttr.translucent) {
        if (m_bLayeredDirty) UpdateLayeredNow();
    } else {
        ::UpdateWindow(m_hWnd);
    }
}

void SHostWnd::OnRelayoutRequested(SWindow*)
{
    m_bRelayoutPending = true;
    ScheduleKitWork();
}

void SHostWnd::ScheduleKitWork()
{
    if (m_bKitWorkPosted || !m_hWnd) return;
    // One message serves all requests made until it arrives. The flag follows the result of the
    // post, so after a failed one the next request tries again.
    m_bKitWorkPosted = ::PostMessageW(m_hWnd, KitPrivateMessage(), 0, 0) != FALSE;
}

bool SHostWnd::OnKitMessage(UINT, WPARAM, LPARAM, LRESULT& lResult)
{
    // Cleared first, so that requests raised by the work below post a new message. The layout goes
    // before the drawing because it may mark more of the window dirty.
    m_bKitWorkPosted = false;
    if (m_bRelayoutPending) UpdateLayout();
    if (m_bLayeredDirty) UpdateLayeredNow();
    lResult = 0;
    return true;
}

bool SHostWnd::EnsureRenderTarget()
{
    RECT rc{};
    if (m_hWnd) GetClientRect(&rc);
    // An empty client area, or no window at all, still gets a surface of 1 x 1.
    const SIZE size{rc.right > 0 ? rc.right : 1, rc.bottom > 0 ? rc.bottom : 1};
    if (!m_rt) {
        SApplication* app = SApplication::getSingletonPtr();
        IRenderFactory* factory = app ? app->GetRenderFactory() : nullptr;
        if (!factory || FAILED(factory->CreateRenderTarget(&m_rt, size.cx, size.cy)) || !m_rt) {
            m_rt = nullptr;
            return false;
        }
    } else {
        const CSize have = m_rt->GetSize();
        if (have.cx != size.cx || have.cy != size.cy) m_rt->Resize(size);
    }
    return true;
}

// The tree's own paint pipeline (background, skin, the control's paint,
// children clipped to their parent's client area, then the non-client
// look around it, such as a frame skin or a panel's scroll bars) over a
// cleared dirty rectangle.
void SHostWnd::PaintTree(IRenderTarget* rt, const CRect& dirty)
{
    const int depth = rt->SaveClip();
    rt->PushClipRect(&dirty);
    rt->ClearRect(&dirty, 0);
    if (m_root) m_root->RedrawTree(rt, dirty);
    rt->RestoreClip(depth);
}

IRenderTarget* SHostWnd::RenderNow()
{
    if (!EnsureRenderTarget()) return nullptr;
    if (m_bRelayoutPending) UpdateLayout();
    // Read after the layout, which may have resized the window and, through OnSize, the surface.
    const CSize size = m_rt->GetSize();
    PaintTree(m_rt, CRect(0, 0, size.cx, size.cy));
    return m_rt;
}

void SHostWnd::UpdateLayeredNow()
{
    m_bLayeredDirty = false;
    if (!m_hWnd || !EnsureRenderTarget()) return;
    const CSize size = m_rt->GetSize();
    // Copied and emptied before painting, so a redraw that a control asks for while it paints is
    // kept for the next pass.
    CRect dirty = m_dirty;
    m_dirty.SetRectEmpty();
    dirty.IntersectRect(dirty, CRect(0, 0, size.cx, size.cy));
    // With nothing dirty the push below still takes place; this is how a deferred push is made up
    // for once the window is shown.
    if (!dirty.IsRectEmpty()) PaintTree(m_rt, dirty);
    if (!::IsWindowVisible(m_hWnd)) {
        // A layered window shows nothing before its first push, and a push
        // is the dearest part of a frame: a hidden host pushes once it is
        // shown, with whatever changed meanwhile.
        m_bPushDeferred = true;
        m_bPushedWhole = false;
        return;
    }
    PushLayered(m_hostAttr.alpha);
    // The picture counts as whole only if no layout is waiting and painting asked for no further
    // redraw. Otherwise OnFramePresented is left to a later pass.
    m_bPushedWhole = !m_bRelayoutPending && m_dirty.IsRectEmpty();
    if (m_bPushedWhole && ::IsWindowVisible(m_hWnd)) OnFramePresented();
}

void SHostWnd::OnWindowPosChanged(LPWINDOWPOS pos)
{
    // A host being shown may have a push outstanding, which is scheduled here. If it was pushed
    // whole before and nothing has changed, no new push will follow, so the frame is reported at
    // once.
    if ((pos->flags & SWP_SHOWWINDOW) && m_hostAttr.translucent && m_bPushDeferred) {
        m_bLayeredDirty = true;
        ScheduleKitWork();
    } else if ((pos->flags & SWP_SHOWWINDOW) && m_hostAttr.translucent && m_bPushedWhole && !m_bLayeredDirty &&
               !m_bRelayoutPending) {
        OnFramePresented();
    }
    // The default handling turns it into WM_SIZE and WM_MOVE.
    SetMsgHandled(FALSE);
}

void SHostWnd::PushLayered(BYTE alpha)
{
    // Needs m_rt, so callers go through EnsureRenderTarget first. Any push makes up for a deferred
    // one.
    m_bPushDeferred = false;
    const CSize size = m_rt->GetSize();
    HDC dc = m_rt->GetDC();
    UpdateLayeredFromDC(m_hWnd, dc, SIZE{size.cx, size.cy}, nullptr, alpha);
    m_rt->ReleaseDC(dc);
}

// Fades the window in or out for AW_BLEND; without that flag, with a time of 0 or without a
// surface for a translucent host it is shown or hidden at once. The fade holds the caller for
// about timeMs and runs no message loop meanwhile.
BOOL SHostWnd::AnimateHostWindow(DWORD timeMs, DWORD flags)
{
    if (!m_hWnd) return FALSE;
    const bool hide = (flags & AW_HIDE) != 0;
    const int showCmd = hide ? SW_HIDE : (flags & AW_ACTIVATE) ? SW_SHOW : SW_SHOWNA;
    const bool layered = m_hostAttr.translucent;
    if (!(flags & AW_BLEND) || timeMs == 0 || (layered && !EnsureRenderTarget())) {
        ShowWindow(showCmd);
        return TRUE;
    }
    const BYTE full = layered ? m_hostAttr.alpha : 255;
    const DWORD oldExStyle = GetExStyle();
    if (layered) {
        // The surface is made whole first; every frame then only changes the
        // constant alpha it is pushed with.
        RenderNow();
        m_dirty.SetRectEmpty();
    } else if (!(oldExStyle & WS_EX_LAYERED)) {
        // An opaque host is layered only for the fade; the style is taken off at the end if it was
        // not there before.
        ModifyStyleEx(0, WS_EX_LAYERED);
    }
    auto frame = [&](BYTE alpha) {
        if (layered) {
            PushLayered(alpha);
        } else {
            ::SetLayeredWindowAttributes(m_hWnd, 0, alpha, LWA_ALPHA);
        }
    };
    if (!hide) {
        // Alpha 0 is set before the window is shown, so it does not flash up at full strength.
        frame(0);
        ShowWindow(showCmd);
        ::UpdateWindow(m_hWnd);
    }
    // Paced by the clock, so a slow frame shortens the fade rather than
    // stretching it.
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        const ULONGLONG elapsed = ::GetTickCount64() - start;
        if (elapsed >= timeMs) break;
        // With full = 255, timeMs = 200 and 50 ms gone, part is 255 * 50 / 200 = 63, rounded down.
        // Showing uses 63, hiding 255 - 63 = 192.
        const unsigned part = unsigned(full) * unsigned(elapsed) / timeMs;
        frame(BYTE(hide ? full - part : part));
        ::Sleep(std::min<DWORD>(10, DWORD(timeMs - elapsed)));
    }
    if (hide) {
        frame(0);
        ShowWindow(SW_HIDE);
    }
    // The loop ends short of its last value, so a shown window gets its exact alpha here. For a
    // hidden one this restores the alpha out of sight, so that a later plain ShowWindow does not
    // bring up an invisible window.
    frame(full);
    if (!layered && !(oldExStyle & WS_EX_LAYERED)) {
        ModifyStyleEx(WS_EX_LAYERED, 0);
        // Leaving the layered mode drops the window's picture: paint it again.
        if (!hide) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    }
    return TRUE;
}

void SHostWnd::OnPaint(HDC)
{
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even when nothing is drawn, as for a translucent host: they
    // validate the area, without which WM_PAINT would keep coming.
    HDC dc = ::BeginPaint(m_hWnd, &ps);
    if (!m_hostAttr.translucent && dc && EnsureRenderTarget()) {
        const CRect dirty(ps.rcPaint);
        // The tree is drawn off screen and copied over in one step, limited to the area to paint,
        // so half-drawn states do not show.
        PaintTree(m_rt, dirty);
        HDC src = m_rt->GetDC();
        ::BitBlt(dc, dirty.left, dirty.top, dirty.Width(), dirty.Height(), src, dirty.left, dirty.top, SRCCOPY);
        m_rt->ReleaseDC(src);
    }
    ::EndPaint(m_hWnd, &ps);
    if (!m_hostAttr.translucent && ::IsWindowVisible(m_hWnd) && !m_bRelayoutPending) OnFramePresented();
}

// ---------------------------------------------------------------------------
// timers

BOOL SHostWnd::RegisterTimelineHandler(ITimelineHandler* handler)
{
    if (!handler) return FALSE;
    // Registering twice succeeds without a second entry. One native timer serves all handlers, and
    // UnregisterTimelineHandler stops it when the list runs empty.
    if (std::find(m_timeline.begin(), m_timeline.end(), handler) != m_timeline.end()) return TRUE;
    m_timeline.push_back(handler);
    if (m_timeline.size() == 1 && m_hWnd) ::SetTimer(m_hWnd, kTimelineTimerId, kTimelineIntervalMs, nullptr);
    return TRUE;
}

BOOL SHostWnd::UnregisterTimelineHandler(ITimelineHandler* handler)
{
    auto it = std::find(m_timeline.begin(), m_timeline.end(), handler);
    if (it == m_timeline.end()) return FALSE;
    m_timeline.erase(it);
    if (m_timeline.empty() && m_hWnd) ::KillTimer(m_hWnd, kTimelineTimerId);
    return TRUE;
}

void SHostWnd::RunTimeline()
{
    // Handlers may register and unregister during the frame. The copy keeps the loop valid, the
    // check against m_timeline skips one removed by an earlier handler, and a new one waits for
    // the next frame.
    const std::vector<ITimelineHandler*> snapshot = m_timeline;
    for (ITimelineHandler* h : snapshot) {
        if (std::find(m_timeline.begin(), m_timeline.end(), h) == m_timeline.end()) continue;
        h->OnNextFrame();
    }
}

// Packs a control's number and its own timer id into one native id: the low 24 bits of swnd, moved
// up by 7, with the masked id or-ed in. For swnd 5 that part is 5 << 7 = 640, and
// SplitControlTimerId gets 640 >> 7 = 5 back.
UINT_PTR SHostWnd::MakeControlTimerId(DWORD swnd, UINT id)
{
    return kKitTimerBit | ((static_cast<UINT_PTR>(swnd) & 0xFFFFFF) << 7) | (id & kMaxControlTimerId);
}

// Refuses ids without the kit's bit, the timeline's own id and values beyond 32 bits, leaving the
// outputs untouched. For a swnd of 0 the result is false too, but both outputs have been written.
bool SHostWnd::SplitControlTimerId(UINT_PTR timerId, DWORD* swnd, UINT* id)
{
    if (!(timerId & kKitTimerBit) || timerId == kTimelineTimerId || timerId > 0xFFFFFFFFu) return false;
    *swnd = static_cast<DWORD>((timerId >> 7) & 0xFFFFFF);
    *id = static_cast<UINT>(timerId & kMaxControlTimerId);
    return *swnd != 0;
}

BOOL SHostWnd::SetControlTimer(SWND swnd, UINT id, UINT elapseMs)
{
    // A swnd above 24 bits would be cut by the mask and share another control's timer: 0x1000005
    // would end up as 5.
    if (!m_hWnd || swnd == 0 || swnd > 0xFFFFFF || id > kMaxControlTimerId) return FALSE;
    return ::SetTimer(m_hWnd, MakeControlTimerId(swnd, id), elapseMs, nullptr) != 0;
}

BOOL SHostWnd::KillControlTimer(SWND swnd, UINT id)
{
    if (!m_hWnd || swnd == 0 || id > kMaxControlTimerId) return FALSE;
    return ::KillTimer(m_hWnd, MakeControlTimerId(swnd, id));
}

// Sorts a timer by its id: the timeline's, a control's, or else the base class's. A timeline tick
// may find no handlers, since a WM_TIMER already queued still arrives after KillTimer.
void SHostWnd::OnKitTimer(UINT_PTR id)
{
    if (id == kTimelineTimerId) {
        if (m_timeline.empty()) {
            ::KillTimer(m_hWnd, id);
        } else {
            RunTimeline();
        }
        return;
    }
    DWORD swnd = 0;
    UINT ctlId = 0;
    if (SplitControlTimerId(id, &swnd, &ctlId)) {
        OnControlTimer(swnd, ctlId);
        return;
    }
    CSimpleWnd::OnKitTimer(id);
}

void SHostWnd::OnControlTimer(DWORD swnd, UINT id)
{
    if (SWindow* w = WindowFromSwnd(swnd)) {
        SWindowMgr::DispatchScope scope;
        w->SSendMessage(WM_TIMER, id);
        return;
    }
    // The control is gone: stop its timer rather than let it fire forever.
    ::KillTimer(m_hWnd, MakeControlTimerId(swnd, id));
}

}  // namespace SOUI

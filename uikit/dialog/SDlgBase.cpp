#include "uikit/dialog/SDlgBase.h"

#include <dwmapi.h>

#include "uikit/dialog/DlgBaseCommon.h"
#include "kit/render/GdiplusSession.h"

namespace SOUI {

namespace {

// GDI+ for the whole process, from load to exit (the window bases draw and
// decode with it).
const GdiplusSession g_gdiplus;

// The mask's padding: the parent's shadow border, which the mask leaves
// clear.
constexpr int kShadowBorder = 7;

}  // namespace

SDlgBase::SDlgBase(LPCWSTR layoutId) : DlgHost(layoutId)
{
}

SDlgBase::~SDlgBase()
{
    // The window goes first, so that its maps still run on a whole object.
    if (IsWindow()) ::DestroyWindow(m_hWnd);
}

SMessageLoop* SDlgBase::GetMsgLoop()
{
    // Filters added while the dialog runs must land in the loop that runs;
    // the window (and its tooltip) is made before that loop starts.
    return m_inModal ? GetModalLoop() : SMessageLoop::MainLoop();
}

INT_PTR SDlgBase::DoModal(HWND parent)
{
    CDlgStack* stack = CDlgStack::Instance();
    stack->Push(this);
    stack->EnableOwners(FALSE);
    const HWND focus = ::GetFocus();

    HWND owner = parent;
    if (parent && parent != ::GetDesktopWindow() && ::IsWindowVisible(parent)) {
        ShowMask(parent);
        if (m_maskWnd && m_maskWnd->IsWindow()) owner = m_maskWnd->m_hWnd;
    }

    m_inModal = true;
    const INT_PTR result = SHostDialog::DoModal(owner);
    m_inModal = false;

    // The loop may have ended without EndDialog (WM_QUIT, or no window): the
    // dialog must not stay on the stack and keep the owners disabled.
    stack->Remove(this);

    if (m_maskWnd) {
        m_maskWnd->ShowWindow(SW_HIDE);
        m_maskWnd->DestroyWindow();
        m_maskWnd.reset();
        ::SetForegroundWindow(parent);
        ::EnableWindow(parent, TRUE);
        if (focus == parent) ::SetFocus(parent);
    }
    return result;
}

void SDlgBase::ShowMask(HWND parent)
{
    m_maskParent = parent;
    RECT rc{};
    POINT corners{-1, -1};
    GetParentShadowRect(&rc, &corners);
    auto mask = std::make_shared<SDlgBaseWnd>(m_maskLayout.c_str());
    if (!mask->Create(parent, WS_POPUP | WS_CLIPCHILDREN, 0, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top)) {
        return;  // no mask; the dialog is then owned by the parent itself
    }
    m_maskWnd = mask;
    if (corners.x != -1 || corners.y != -1) {
        if (SWindow* bg = mask->FindChildByName(L"bg_mask")) {
            SStringW round;
            round.Format(L"%d,%d", static_cast<int>(corners.x), static_cast<int>(corners.y));
            bg->SetAttribute(L"round", round);
        }
    }
    const BOOL disableTransitions = TRUE;
    ::DwmSetWindowAttribute(mask->m_hWnd, DWMWA_TRANSITIONS_FORCEDISABLED, &disableTransitions,
                            sizeof(disableTransitions));
    mask->ShowWindow(SW_SHOWNOACTIVATE);
    ::EnableWindow(parent, FALSE);
    mask->EnableWindow(FALSE);
}

void SDlgBase::GetParentShadowRect(RECT* rect, POINT* corners) const
{
    const HWND parent = m_maskParent;
    const LONG_PTR exStyle = ::GetWindowLongPtrW(parent, GWL_EXSTYLE);
    bool useAsIs = false;
    ParentShadowInfo info;
    ::SendMessageW(parent, dlgbase::kParentShadowMessage, reinterpret_cast<WPARAM>(&useAsIs),
                   reinterpret_cast<LPARAM>(&info));
    corners->x = info.cornerX;
    corners->y = info.cornerY;
    ::GetWindowRect(parent, rect);
    if (info.hasMargins) {
        rect->left -= info.marginLeft;
        rect->top -= info.marginTop;
        rect->right += info.marginRight;
        rect->bottom += info.marginBottom;
    } else if (!(exStyle & WS_EX_LAYERED) && !useAsIs) {
        // An opaque parent has no shadow border of its own: the mask's clear
        // border goes around it.
        ::InflateRect(rect, kShadowBorder, kShadowBorder);
    }
}

void SDlgBase::FollowParent()
{
    if (!m_maskWnd || !m_maskWnd->IsWindow()) return;
    RECT want{}, have{};
    POINT corners{};
    GetParentShadowRect(&want, &corners);
    m_maskWnd->GetWindowRect(&have);
    if (::EqualRect(&want, &have)) return;
    m_maskWnd->SetWindowPos(m_maskParent, want.left, want.top, want.right - want.left, want.bottom - want.top,
                            SWP_NOZORDER);
}

void SDlgBase::EndDialog(INT_PTR code)
{
    if (m_maskWnd) KillTimer(kMaskFollowTimerId);
    CDlgStack::Instance()->Remove(this);
    SHostDialog::EndDialog(code);
}

INT_PTR SDlgBase::DoModalOnTop()
{
    CDlgStack* stack = CDlgStack::Instance();
    HWND parent = stack->FindModalParent();
    if (parent == ::GetDesktopWindow() && !stack->OwnerWindows().empty()) parent = stack->OwnerWindows().back();
    return DoModal(parent);
}

INT_PTR SDlgBase::RecallClose()
{
    EndDialog(kDlgResultRecalled);
    return kDlgResultRecalled;
}

}  // namespace SOUI

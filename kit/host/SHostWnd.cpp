#include "host/SHostWnd.h"

#include <algorithm>

namespace SOUI {

SHostWnd::SHostWnd(LPCWSTR layoutId) : m_layoutId(layoutId ? layoutId : L"") {}

SHostWnd::~SHostWnd() {
  // Destroy while the object is whole, so the maps see WM_DESTROY.
  if (IsWindow()) ::DestroyWindow(m_hWnd);
}

HWND SHostWnd::Create(HWND hOwner, DWORD style, DWORD exStyle, int x, int y, int cx, int cy) {
  // A host is always top level: an owner, never a parent.
  style &= ~static_cast<DWORD>(WS_CHILD);
  return CreateNative(L"", style, exStyle, x, y, cx, cy, hOwner);
}

HWND SHostWnd::Create(HWND hOwner, int x, int y, int cx, int cy) {
  return Create(hOwner, WS_POPUP | WS_CLIPCHILDREN | WS_TABSTOP, 0, x, y, cx, cy);
}

SMessageLoop* SHostWnd::GetMsgLoop() { return SMessageLoop::MainLoop(); }

int SHostWnd::OnCreate(LPCREATESTRUCT) { return 0; }

void SHostWnd::OnDestroy() {
  m_timeline.clear();
  ::KillTimer(m_hWnd, kTimelineTimerId);
  SetMsgHandled(FALSE);
}

void SHostWnd::OnGetMinMaxInfo(LPMINMAXINFO mmi) {
  if (m_minSize.cx <= 0 && m_minSize.cy <= 0) {
    SetMsgHandled(FALSE);
    return;
  }
  // The minimum is a client size; the track size is a window size.
  RECT rc{0, 0, m_minSize.cx, m_minSize.cy};
  ::AdjustWindowRectEx(&rc, GetStyle(), FALSE, GetExStyle());
  mmi->ptMinTrackSize.x = rc.right - rc.left;
  mmi->ptMinTrackSize.y = rc.bottom - rc.top;
}

LRESULT SHostWnd::OnSetScale(UINT, WPARAM wParam, LPARAM) {
  const int scale = static_cast<int>(wParam);
  if (scale > 0 && scale != m_nScale) {
    m_nScale = scale;
    OnScaleChanged(scale);
  }
  // Derived maps chained after us still see it.
  SetMsgHandled(FALSE);
  return 0;
}

LRESULT SHostWnd::OnSetLanguage(UINT, WPARAM, LPARAM) {
  SetMsgHandled(FALSE);
  return 0;
}

void SHostWnd::OnScaleChanged(int) {}

BOOL SHostWnd::RegisterTimelineHandler(ITimelineHandler* handler) {
  if (!handler) return FALSE;
  if (std::find(m_timeline.begin(), m_timeline.end(), handler) != m_timeline.end()) return TRUE;
  m_timeline.push_back(handler);
  if (m_timeline.size() == 1 && m_hWnd) ::SetTimer(m_hWnd, kTimelineTimerId, kTimelineIntervalMs, nullptr);
  return TRUE;
}

BOOL SHostWnd::UnregisterTimelineHandler(ITimelineHandler* handler) {
  auto it = std::find(m_timeline.begin(), m_timeline.end(), handler);
  if (it == m_timeline.end()) return FALSE;
  m_timeline.erase(it);
  if (m_timeline.empty() && m_hWnd) ::KillTimer(m_hWnd, kTimelineTimerId);
  return TRUE;
}

void SHostWnd::RunTimeline() {
  const std::vector<ITimelineHandler*> snapshot = m_timeline;
  for (ITimelineHandler* h : snapshot) {
    if (std::find(m_timeline.begin(), m_timeline.end(), h) == m_timeline.end()) continue;
    h->OnNextFrame();
  }
}

UINT_PTR SHostWnd::MakeControlTimerId(DWORD swnd, UINT id) {
  return kKitTimerBit | ((static_cast<UINT_PTR>(swnd) & 0xFFFFFF) << 7) | (id & kMaxControlTimerId);
}

bool SHostWnd::SplitControlTimerId(UINT_PTR timerId, DWORD* swnd, UINT* id) {
  if (!(timerId & kKitTimerBit) || timerId == kTimelineTimerId || timerId > 0xFFFFFFFFu) return false;
  *swnd = static_cast<DWORD>((timerId >> 7) & 0xFFFFFF);
  *id = static_cast<UINT>(timerId & kMaxControlTimerId);
  return *swnd != 0;
}

BOOL SHostWnd::SetControlTimer(DWORD swnd, UINT id, UINT elapseMs) {
  if (!m_hWnd || swnd == 0 || swnd > 0xFFFFFF || id > kMaxControlTimerId) return FALSE;
  return ::SetTimer(m_hWnd, MakeControlTimerId(swnd, id), elapseMs, nullptr) != 0;
}

BOOL SHostWnd::KillControlTimer(DWORD swnd, UINT id) {
  if (!m_hWnd || swnd == 0 || id > kMaxControlTimerId) return FALSE;
  return ::KillTimer(m_hWnd, MakeControlTimerId(swnd, id));
}

void SHostWnd::OnKitTimer(UINT_PTR id) {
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

void SHostWnd::OnControlTimer(DWORD swnd, UINT id) {
  // No control answers: stop it rather than let it fire forever.
  ::KillTimer(m_hWnd, MakeControlTimerId(swnd, id));
}

}  // namespace SOUI

#include "host/SHostDialog.h"

namespace SOUI {

SHostDialog::SHostDialog(LPCWSTR layoutId) : SHostWnd(layoutId) {}

SHostDialog::~SHostDialog() {
  if (IsWindow()) ::DestroyWindow(m_hWnd);
}

INT_PTR SHostDialog::DoModal(HWND hOwner) {
  if (m_bModal || m_hWnd) return kCreateFailed;  // one run at a time
  m_bEnded = false;
  m_nResult = 0;

  if (hOwner == ::GetDesktopWindow()) hOwner = nullptr;
  if (!Create(hOwner, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) return kCreateFailed;
  // Centred on the owner (or the work area) before WM_INITDIALOG, so that
  // handlers there may place it elsewhere.
  CenterWindow(hOwner);

  const bool disableOwner = hOwner && ::IsWindowEnabled(hOwner);
  if (disableOwner) ::EnableWindow(hOwner, FALSE);

  m_bModal = true;
  SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(m_hWnd), 0);
  // WM_INITDIALOG may already have ended (or destroyed) the dialog.
  if (IsWindow() && !m_bEnded) {
    if (!(GetStyle() & WS_VISIBLE)) ShowWindow(SW_SHOWNORMAL);
  }
  if (!m_bEnded) m_msgLoop.Run();
  m_bModal = false;

  if (disableOwner) {
    ::EnableWindow(hOwner, TRUE);
    if (::GetActiveWindow() == m_hWnd) ::SetActiveWindow(hOwner);
  }
  if (IsWindow()) {
    ShowWindow(SW_HIDE);
    ::DestroyWindow(m_hWnd);
  }
  // A result that never came (WM_QUIT ended the loop): the window went
  // away without one.
  if (!m_bEnded) {
    m_bEnded = true;
    m_nResult = IDCLOSE;
  }
  return m_nResult;
}

void SHostDialog::EndDialog(INT_PTR nResult) {
  if (m_bEnded) return;
  m_bEnded = true;
  m_nResult = nResult;
  if (m_bModal) m_msgLoop.Quit(0);
}

SMessageLoop* SHostDialog::GetMsgLoop() {
  return m_bModal ? &m_msgLoop : SHostWnd::GetMsgLoop();
}

BOOL SHostDialog::OnControlCommand(int id) {
  if (id != IDOK && id != IDCANCEL && id != IDCLOSE) return FALSE;
  EndDialog(id);
  return TRUE;
}

BOOL SHostDialog::_HandleEvent(EventArgs* evt) {
  if (evt && evt->GetID() == EVT_CMD && OnControlCommand(evt->idFrom)) {
    evt->bubbleUp = false;
    return TRUE;
  }
  return SHostWnd::_HandleEvent(evt);
}

void SHostDialog::OnClose() { EndDialog(IDCANCEL); }

void SHostDialog::OnHostDestroy() {
  if (m_bModal) EndDialog(IDCLOSE);
  SetMsgHandled(FALSE);
}

}  // namespace SOUI

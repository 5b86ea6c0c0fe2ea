#include "dialog/SDlgBaseWnd.h"

#include "MainThreadDispatcher.h"
#include "dialog/DlgBaseCommon.h"
#include "theme/ThemeName.h"

namespace SOUI {

SDlgBaseWnd::SDlgBaseWnd(LPCWSTR layoutId) : SHostWnd(layoutId), m_themeName(DialogThemeName) {
  m_stylePool.Attach(new SStylePool);
}

SDlgBaseWnd::~SDlgBaseWnd() {
  // The window goes first, so that its maps still run on a whole object.
  if (IsWindow()) ::DestroyWindow(m_hWnd);
  dlgbase::ReleaseThemeStyle(m_stylePool);
}

BOOL SDlgBaseWnd::InitFromXml(SXmlNode xmlNode) {
  dlgbase::ApplyThemeStyle(xmlNode, m_themeName, m_stylePool);
  return SHostWnd::InitFromXml(xmlNode);
}

BOOL SDlgBaseWnd::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD) {
  const BOOL savedHandled = IsMsgHandled();
  const BOOL ret = HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
  SetMsgHandled(savedHandled);
  return ret;
}

BOOL SDlgBaseWnd::HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
  if (uMsg == WM_INITDIALOG) CMainThreadDispatcher::Instance()->FlushPending();

  BOOL reflected = FALSE;
  lResult = ReflectNotifications(uMsg, wParam, lParam, reflected);
  if (reflected) return TRUE;

  switch (uMsg) {
    case WM_CREATE:
      lResult = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));
      dlgbase::SwapInToolTipManager(m_pTipCtrl, GetMsgLoop());
      return TRUE;
    case WM_DESTROY:
      dlgbase::RemoveToolTipManager(m_pTipCtrl, {GetMsgLoop(), SMessageLoop::MainLoop()});
      OnDestroy();
      lResult = 0;
      return TRUE;
    case WM_DISPLAYCHANGE:
      dlgbase::RefitToDisplay(*this, lParam);
      lResult = 0;
      return TRUE;
    case WM_COPYDATA:
    case WM_COMMAND:
    case WM_TIMER:
      if (dlgbase::ForwardToParts(m_parts, uMsg, wParam, lParam)) {
        lResult = 0;
        return TRUE;
      }
      break;
    case kMainThreadTaskMessage:
      CMainThreadDispatcher::Instance()->OnTaskMessage(hWnd, uMsg, wParam, lParam);
      lResult = 0;
      return TRUE;
    default:
      if (uMsg >= WM_USER && dlgbase::ForwardToParts(m_parts, uMsg, wParam, lParam)) {
        lResult = 0;
        return TRUE;
      }
      break;
  }
  if (SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;
  if (dlgbase::DpiScalingOn()) OnDpiMessage(hWnd, uMsg, wParam, lParam, &lResult);
  return FALSE;
}

}  // namespace SOUI

#include "uikit/dialog/SDlgBaseWnd.h"

#include "uikit/dialog/DlgBaseCommon.h"
#include "uikit/dialog/DlgMessageRoute.h"
#include "uikit/theme/ThemeName.h"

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
  return dlgbase::RouteMessage(*this, hWnd, uMsg, wParam, lParam, lResult);
}

}  // namespace SOUI

// The base of the program's modeless host windows built from a layout (the
// main window, the tooltip popup, the translucent mask behind modal
// dialogs).
//
// Its message map, in order: held UI-thread work is flushed at
// WM_INITDIALOG; native child notifications are reflected; the kit's create
// and destroy; a refit after a change of display resolution; command,
// copy-data, timer and user messages go to the part list (parts never take
// them, so the kit sees them too); the UI-thread work message 31027; then
// the kit's host map.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "kit/core/SObjRef.h"
#include "kit/core/SStylePool.h"
#include "kit/host/SHostWnd.h"
#include "uikit/theme/SDpiHandler.h"

namespace SOUI {

namespace dlgbase {
// The message map both bases share (dialog/DlgMessageRoute.h).
template <typename Host>
BOOL RouteMessage(Host& host, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
}  // namespace dlgbase

class SDlgBaseWnd : public SHostWnd, public SDpiHandler<SDlgBaseWnd> {
 public:
  explicit SDlgBaseWnd(LPCWSTR layoutId);
  ~SDlgBaseWnd() override;

  BOOL InitFromXml(SXmlNode xmlNode) override;

  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                            DWORD dwMsgMapID = 0) override;

  // Part controls that receive the forwarded messages; the derived class
  // fills it. Not owned.
  std::vector<SWindow*>& Parts() { return m_parts; }
  const std::wstring& GetThemeName() const { return m_themeName; }

 protected:
  // The kit's map this base chains to last.
  using KitBase = SHostWnd;
  template <typename Host>
  friend BOOL dlgbase::RouteMessage(Host& host, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam,
                                    LRESULT& lResult);

  BOOL HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

  std::vector<SWindow*> m_parts;
  SAutoRefPtr<SStylePool> m_stylePool;
  std::wstring m_themeName;
};

}  // namespace SOUI

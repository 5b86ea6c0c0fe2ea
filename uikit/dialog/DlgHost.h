// What the modal and the modeless window base share over their kit base
// (SHostDialog or SHostWnd): the part list that receives forwarded messages,
// the window's own theme-style pool with its theme name, and the one message
// map (DlgMessageRoute.h), run with the kit's handled flag kept as it was.
//
// Derived is the window base itself, so that the map sees the base's own
// members (the mask of a modal dialog). The members are instantiated once,
// for the two bases, in DlgHost.cpp.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "kit/core/SObjRef.h"
#include "kit/core/SStylePool.h"
#include "kit/core/SXml.h"

namespace SOUI {

class SWindow;

namespace dlgbase {
// The message map both bases share (DlgMessageRoute.h).
template <typename Host>
BOOL RouteMessage(Host& host, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
}  // namespace dlgbase

template <typename Derived, typename Kit> class DlgHost : public Kit {
public:
    explicit DlgHost(LPCWSTR layoutId);
    // The window itself is destroyed by Derived, while its maps still run on a
    // whole object; the style pool goes after it.
    ~DlgHost() override;

    BOOL InitFromXml(SXmlNode xmlNode) override;
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

    // Part controls that receive the forwarded messages; the derived class
    // fills it. Not owned.
    std::vector<SWindow*>& Parts() { return m_parts; }
    const std::wstring& GetThemeName() const { return m_themeName; }

protected:
    // The kit's map the shared map chains to last.
    using KitBase = Kit;
    template <typename Host>
    friend BOOL dlgbase::RouteMessage(Host& host, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

    BOOL HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

    std::vector<SWindow*> m_parts;
    SAutoRefPtr<SStylePool> m_stylePool;
    std::wstring m_themeName;
};

}  // namespace SOUI

/*
 * Implements the layer shared by both window bases: it registers the window's own styles around
 * the kit's layout work and sends each message through the common map. The style pool lives as
 * long as the window object and leaves the application's stack in the destructor.
 */
#include "uikit/dialog/DlgHost.h"

#include "uikit/dialog/DlgBaseCommon.h"
#include "uikit/dialog/DlgMessageRoute.h"
#include "uikit/dialog/SDlgBase.h"
#include "uikit/dialog/SDlgBaseWnd.h"
#include "uikit/theme/ThemeName.h"

namespace SOUI {

template <typename Derived, typename Kit>
DlgHost<Derived, Kit>::DlgHost(LPCWSTR layoutId) : Kit(layoutId), m_themeName(DialogThemeName)
{
    m_stylePool.Attach(new SStylePool);
}

template <typename Derived, typename Kit> DlgHost<Derived, Kit>::~DlgHost()
{
    dlgbase::ReleaseThemeStyle(m_stylePool);
}

template <typename Derived, typename Kit> BOOL DlgHost<Derived, Kit>::InitFromXml(SXmlNode xmlNode)
{
    // Before the kit reads the layout, so that the window's own style classes are already on the
    // stack when it does.
    dlgbase::ApplyThemeStyle(xmlNode, m_themeName, m_stylePool);
    return Kit::InitFromXml(xmlNode);
}

template <typename Derived, typename Kit>
BOOL DlgHost<Derived, Kit>::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                                 DWORD)
{
    const BOOL savedHandled = this->IsMsgHandled();
    const BOOL ret = HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
    this->SetMsgHandled(savedHandled);
    return ret;
}

template <typename Derived, typename Kit>
BOOL DlgHost<Derived, Kit>::HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    return dlgbase::RouteMessage(static_cast<Derived&>(*this), hWnd, uMsg, wParam, lParam, lResult);
}

// The member definitions are visible only here, so a further window base needs its own
// instantiation line.
template class DlgHost<SDlgBase, SHostDialog>;
template class DlgHost<SDlgBaseWnd, SHostWnd>;

}  // namespace SOUI

#include "uikit/dialog/SDlgBaseWnd.h"

namespace SOUI {

SDlgBaseWnd::SDlgBaseWnd(LPCWSTR layoutId) : DlgHost(layoutId)
{
}

SDlgBaseWnd::~SDlgBaseWnd()
{
    // The window goes first, so that its maps still run on a whole object.
    if (IsWindow()) ::DestroyWindow(m_hWnd);
}

}  // namespace SOUI

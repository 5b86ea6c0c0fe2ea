#pragma once
// A drop-down popup (the combo box's list, for example): a host window that
// closes on a button press outside it, on Esc, and when the application
// loses activation.
//
// Notes:
// - The drop-down owns itself: create it with new; it deletes itself after
//   its window is gone (OnFinalMessage).
// - EXIT POINT: EndDropDown. It tells the owner (OnDestroyDropDown, the
//   owner drops its pointer there) and destroys the window. A click outside
//   is not swallowed: it still reaches the window it was aimed at.

#include <windows.h>

#include "kit/host/SHostWnd.h"
#include "kit/host/SMessageLoop.h"

namespace SOUI {

class SDropDownWnd;

struct ISDropDownOwner {
    // The host window the drop-down belongs to (its owner HWND).
    virtual HWND GetDropDownOwnerHwnd() = 0;
    virtual void OnCreateDropDown(SDropDownWnd* dropDown) = 0;
    virtual void OnDestroyDropDown(SDropDownWnd* dropDown) = 0;

protected:
    ~ISDropDownOwner() = default;
};

class SDropDownWnd : public SHostWnd, public IMessageFilter {
public:
    explicit SDropDownWnd(ISDropDownOwner* owner, LPCWSTR layoutId = nullptr);
    ~SDropDownWnd() override;

    // Creates the popup at a screen rectangle, not activated; joins the
    // filters of the owner's message loop.
    HWND CreateDropDown(const RECT& rcScreen, DWORD style = WS_POPUP, DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
    // Closes with a code (IDOK for a choice, IDCANCEL when dismissed).
    virtual void EndDropDown(UINT code = IDCANCEL);
    UINT GetExitCode() const { return m_nExitCode; }
    ISDropDownOwner* GetDropDownOwner() const { return m_owner; }

    BOOL FilterMessage(MSG* pMsg) override;

protected:
    void OnDestroy();
    void OnFinalMessage(HWND hWnd) override;

    BEGIN_MSG_MAP_EX(SDropDownWnd)
    MSG_WM_DESTROY(OnDestroy)
    CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()

private:
    ISDropDownOwner* m_owner;
    SMessageLoop* m_loop = nullptr;
    UINT m_nExitCode = IDCANCEL;
    bool m_bEnding = false;
};

}  // namespace SOUI

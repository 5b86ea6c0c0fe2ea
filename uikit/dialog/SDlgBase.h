// The base of every modal dialog built from a layout.
//
// DoModal registers the dialog on the process-wide dialog stack, disables
// the stack's owner windows, dims a visible parent with a translucent mask
// window (which then owns the dialog) and runs the kit's modal loop.
//
// Notes on ending:
// - EXIT POINT: EndDialog. Every dialog opened above this one is closed
//   first with 100 (topmost first); the owners are enabled again when the
//   stack becomes empty; then this dialog's own loop ends.
// - EXIT POINT: the loop ends without EndDialog (WM_QUIT, or the window
//   could not be made). DoModal then takes the dialog off the stack itself,
//   so the owners are not left disabled.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/core/SObjRef.h"
#include "kit/core/SStylePool.h"
#include "uikit/dialog/CDlgStack.h"
#include "uikit/dialog/IDlgRecall.h"
#include "uikit/dialog/SDlgBaseWnd.h"
#include "kit/host/SHostDialog.h"
#include "uikit/dialog/DlgHost.h"
#include "uikit/dpi/SDpiHandler.h"

namespace SOUI {

// What a parent may answer to message 1175 (lParam points to it).
struct ParentShadowInfo {
    int32_t cornerX = -1;  // -1: no corner radius
    int32_t cornerY = -1;
    bool hasMargins = false;
    int32_t marginLeft = 0;
    int32_t marginTop = 0;
    int32_t marginRight = 0;
    int32_t marginBottom = 0;
};

class SDlgBase;
extern template class DlgHost<SDlgBase, SHostDialog>;

class SDlgBase : public DlgHost<SDlgBase, SHostDialog>, public IDlgRecall, public SDpiHandler<SDlgBase> {
public:
    // The mask follower: keeps the mask over a parent that moves.
    static constexpr UINT_PTR kMaskFollowTimerId = 2022072717;
    static constexpr UINT kMaskFollowMs = 500;

    explicit SDlgBase(LPCWSTR layoutId);
    ~SDlgBase() override;

    SMessageLoop* GetMsgLoop() override;
    INT_PTR DoModal(HWND parent = nullptr) override;
    void EndDialog(INT_PTR code) override;
    // DoModal over CDlgStack::FindModalParent, or over the newest owner
    // window when that finds only the desktop.
    virtual INT_PTR DoModalOnTop();

    // ---- IDlgRecall ----
    INT_PTR RecallClose() override;
    HWND RecallHwnd() override { return m_hWnd; }

    // The mask while DoModal shows one (null otherwise).
    SDlgBaseWnd* GetMaskWnd() const { return m_maskWnd.get(); }
    HWND GetMaskParent() const { return m_maskParent; }
    bool IsInModal() const { return m_inModal; }

    // The rectangle the mask covers (screen coordinates) and the corner radii
    // of the mask parent, as the parent answers message 1175.
    void GetParentShadowRect(RECT* rect, POINT* corners) const;

protected:
    // The shared map (DlgMessageRoute.h) follows the mask.
    template <typename Host>
    friend BOOL dlgbase::RouteMessage(Host& host, HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);

    std::shared_ptr<SDlgBaseWnd> m_maskWnd;
    std::wstring m_maskLayout = L"LAYOUTGLOBAL:dlg_mask";
    HWND m_maskParent = nullptr;
    bool m_inModal = false;

private:
    void ShowMask(HWND parent);
    void FollowParent();
};

}  // namespace SOUI

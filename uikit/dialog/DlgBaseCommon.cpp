/*
 * Helpers that the modal and modeless window bases call at fixed points of a window's life: theme
 * styles around layout initialisation and destruction, tooltip replacement at WM_CREATE and
 * removal at WM_DESTROY, and message forwarding and refitting in between.
 */
#include "uikit/dialog/DlgBaseCommon.h"

#include "kit/core/SLayoutSize.h"
#include "kit/core/SUiContext.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostWnd.h"
#include "uikit/style/ThemeStyle.h"
#include "uikit/tooltip/SMgrTooltip.h"

namespace SOUI {
namespace dlgbase {

bool ForwardToParts(const std::vector<SWindow*>& parts, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // A copy: a part's handler may change the list (it may open a dialog).
    const std::vector<SWindow*> snapshot = parts;
    for (SWindow* part : snapshot) {
        if (!part) continue;
        BOOL handled = FALSE;
        part->SSendMessage(uMsg, wParam, lParam, &handled);
        if (handled) return true;
    }
    return false;
}

void RefitToDisplay(SHostWnd& host, LPARAM resolution)
{
    const SIZE minSize = host.GetMinSize(host.GetScale());
    if (minSize.cx == 0 || minSize.cy == 0) return;
    RECT rc{};
    host.GetWindowRect(&rc);
    const int width = rc.right - rc.left, height = rc.bottom - rc.top;
    if (height >= minSize.cy) return;  // tall enough: left alone even when narrow
    const int resX = LOWORD(resolution), resY = HIWORD(resolution);
    // For a minimum of 800x600, a 700x500 window becomes 800x600 on a 1024x768 display and 640x480
    // on a 640x480 one. A width already at the minimum or above is kept, even if it exceeds the
    // display.
    const int newWidth = width < minSize.cx ? (minSize.cx < resX ? minSize.cx : resX) : width;
    const int newHeight = minSize.cy < resY ? minSize.cy : resY;
    host.MoveWindow(rc.left, rc.top, newWidth, newHeight, TRUE);
}

void ApplyThemeStyle(SXmlNode windowXml, const std::wstring& theme, SStylePool* pool)
{
    SUiContext* ctx = SUiContext::Current();
    if (!pool) return;
    if (!pool->IsEmpty()) {
        // A second initialisation of the same window starts from scratch.
        pool->RemoveAll();
        if (ctx) ctx->Styles().RemoveStylePool(pool);
    }
    SXmlNode block = windowXml ? windowXml.Child(L"themeStyle") : SXmlNode();
    LoadThemeStyle(block, theme.c_str(), pool);
    // An empty pool is never pushed, which is why the cleanup above only unregisters a pool that
    // holds something.
    if (!pool->IsEmpty() && ctx) ctx->Styles().PushStylePool(pool);
}

void ReleaseThemeStyle(SStylePool* pool)
{
    SUiContext* ctx = SUiContext::Current();
    if (pool && ctx) ctx->Styles().RemoveStylePool(pool);
}

bool DpiScalingOn()
{
    return SLayoutSize::DefaultUnit() == LayoutUnit::dp;
}

void SwapInToolTipManager(IToolTip*& slot, SMessageLoop* loop)
{
    if (!slot) return;
    // The filter must leave the loop before the tooltip is destroyed, or the loop would keep a
    // dangling pointer.
    if (auto* filter = dynamic_cast<IMessageFilter*>(slot)) loop->RemoveMessageFilter(filter);
    SApplication* app = SApplication::getSingletonPtr();
    if (app && app->GetToolTipFactory()) app->GetToolTipFactory()->DestroyToolTip(slot);
    auto* manager = new SMgrTooltip;
    slot = manager;
    loop->AddMessageFilter(manager);
}

void RemoveToolTipManager(IToolTip*& slot, std::initializer_list<SMessageLoop*> loops)
{
    // Only a manager made by SwapInToolTipManager is deleted here; any other tooltip stays in the
    // slot for the kit to handle.
    auto* manager = dynamic_cast<SMgrTooltip*>(slot);
    if (!manager) return;
    for (SMessageLoop* loop : loops) {
        // The loop current at destruction can differ from the one at creation, so every candidate
        // is tried; null ones are skipped.
        if (loop) loop->RemoveMessageFilter(manager);
    }
    delete manager;
    slot = nullptr;
}

}  // namespace dlgbase
}  // namespace SOUI

// Pieces the two window bases share: the part forwarding, the refit after a
// change of display resolution and the window's own theme-style pool.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "kit/core/SObjRef.h"
#include "kit/core/SStylePool.h"
#include "kit/core/SWindow.h"
#include "kit/core/SXml.h"
#include "kit/host/IToolTip.h"
#include "kit/host/SMessageLoop.h"

namespace SOUI {

class SHostWnd;

namespace dlgbase {

// The message box of 1175: a modal dialog asks its parent for the margins
// of the parent's shadow. No window of this program answers it.
constexpr UINT kParentShadowMessage = WM_USER + 151;

// Sends the message to each part in order until one reports it handled;
// true when one did. The parts' results are not used.
bool ForwardToParts(const std::vector<SWindow*>& parts, UINT uMsg, WPARAM wParam, LPARAM lParam);

// WM_DISPLAYCHANGE: a window lower than its minimum height is brought back
// to its minimum size, capped by the new resolution (in lParam).
void RefitToDisplay(SHostWnd& host, LPARAM resolution);

// The theme-style step of a window's layout initialisation: empties a pool
// left from an earlier initialisation, takes the <themeStyle> block of
// `theme` from the window's XML into the pool, and pushes the pool on the
// application's style-pool stack when it got classes.
void ApplyThemeStyle(SXmlNode windowXml, const std::wstring& theme, SStylePool* pool);
// Takes the pool off the style-pool stack (the window goes away).
void ReleaseThemeStyle(SStylePool* pool);
// Whether the window bases follow the DPI: only with dp as the kit's
// default layout unit.
bool DpiScalingOn();

// After the kit's create: a tooltip the kit installed (from whatever
// factory) leaves `loop` and goes back to the application's factory, and a
// tooltip manager takes its place in the slot and in `loop`.
void SwapInToolTipManager(IToolTip*& slot, SMessageLoop* loop);
// At WM_DESTROY: a tooltip manager in the slot leaves every loop it may be
// in and is deleted; the slot is cleared.
void RemoveToolTipManager(IToolTip*& slot, std::initializer_list<SMessageLoop*> loops);

}  // namespace dlgbase
}  // namespace SOUI

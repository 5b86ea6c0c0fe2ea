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

#include "kit/host/SHostWnd.h"
#include "uikit/dialog/DlgHost.h"
#include "uikit/dpi/SDpiHandler.h"

namespace SOUI {

class SDlgBaseWnd;
extern template class DlgHost<SDlgBaseWnd, SHostWnd>;

class SDlgBaseWnd : public DlgHost<SDlgBaseWnd, SHostWnd>, public SDpiHandler<SDlgBaseWnd> {
public:
    explicit SDlgBaseWnd(LPCWSTR layoutId);
    ~SDlgBaseWnd() override;
};

}  // namespace SOUI

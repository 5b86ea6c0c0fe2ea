// The tooltip manager every host window gets in place of the kit's
// tooltip: it routes the kit's calls to the tooltips registered with it
// (the common tooltip under key 0) and sits in the host's message loop as a
// filter. The common tooltip's window is made when a tip is first asked
// of it: every host gets a manager, and most never show a tip.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>

#include "kit/host/IToolTip.h"
#include "kit/host/SMessageLoop.h"

namespace SOUI {

class SMgrTooltip : public IToolTip, public IMessageFilter {
public:
    SMgrTooltip() = default;
    ~SMgrTooltip() override;
    SMgrTooltip(const SMgrTooltip&) = delete;
    SMgrTooltip& operator=(const SMgrTooltip&) = delete;

    BOOL FilterMessage(MSG* pMsg) override;
    // To the tooltip registered under the tip id's first field, else key 0.
    void UpdateTip(const TIPID& id, RECT rcTool, LPCWSTR text, int scale) override;
    void ClearTip() override;
    void RelayEvent(const MSG* pMsg) override;

    // The registered tooltip of a key, or null; key 0 makes the common
    // tooltip if it is not there yet.
    IToolTip* GetToolTip(uint32_t key);

private:
    // The common tooltip with its hidden popup window; null when the window
    // cannot be made.
    IToolTip* CommonTip();

    std::map<uint32_t, IToolTip*> m_tips;
};

}  // namespace SOUI

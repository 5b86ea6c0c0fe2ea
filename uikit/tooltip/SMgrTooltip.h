// The tooltip manager every host window gets in place of the kit's
// tooltip: it routes the kit's calls to the tooltips registered with it
// (the common tooltip under key 0) and sits in the host's message loop as a
// filter.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>

#include "kit/host/IToolTip.h"
#include "kit/host/SMessageLoop.h"

namespace SOUI {

class SMgrTooltip : public IToolTip, public IMessageFilter {
public:
    // Makes the common tooltip with its hidden popup window.
    SMgrTooltip();
    ~SMgrTooltip() override;
    SMgrTooltip(const SMgrTooltip&) = delete;
    SMgrTooltip& operator=(const SMgrTooltip&) = delete;

    BOOL FilterMessage(MSG* pMsg) override;
    // To the tooltip registered under the tip id's first field, else key 0.
    void UpdateTip(const TIPID& id, RECT rcTool, LPCWSTR text, int scale) override;
    void ClearTip() override;
    void RelayEvent(const MSG* pMsg) override;

    // The registered tooltip of a key, or null.
    IToolTip* GetToolTip(uint32_t key) const;

private:
    std::map<uint32_t, IToolTip*> m_tips;
};

}  // namespace SOUI

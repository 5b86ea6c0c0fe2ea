/*
 * Forwards tooltip calls to the entries of m_tips and builds the fallback under key 0 on first
 * need. UpdateTip and GetToolTip can trigger that creation. ClearTip, RelayEvent and FilterMessage
 * only walk what the map already holds, so they do nothing while it is empty.
 */
#include "uikit/tooltip/SMgrTooltip.h"

#include "uikit/tooltip/STooltipCmn.h"

namespace SOUI {

IToolTip* SMgrTooltip::CommonTip()
{
    const auto found = m_tips.find(0);
    if (found != m_tips.end()) return found->second;
    auto* common = new STooltipCmn;
    if (!common->Create(nullptr, WS_POPUP | WS_CLIPCHILDREN | 3, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0,
                        0, 0, 0)) {
        // No window, so no final message would ever free it.
        delete common;
        return nullptr;
    }
    // STooltipCmn looks up its text control while handling this message, so it has to arrive
    // before the first Show.
    common->SendMessage(WM_INITDIALOG);
    common->ShowWindow(SW_HIDE);
    // Stored only after success, so a failed creation is tried again on the next call.
    m_tips[0] = common;
    return common;
}

SMgrTooltip::~SMgrTooltip()
{
    const auto common = m_tips.find(0);
    if (common != m_tips.end()) {
        // Destroying the window frees the common tooltip.
        if (auto* cmn = dynamic_cast<STooltipCmn*>(common->second)) cmn->DestroyWindow();
    }
    m_tips.clear();
}

BOOL SMgrTooltip::FilterMessage(MSG* pMsg)
{
    for (auto& [key, tip] : m_tips) {
        if (auto* filter = dynamic_cast<IMessageFilter*>(tip); filter && filter->FilterMessage(pMsg)) return TRUE;
    }
    return FALSE;
}

void SMgrTooltip::UpdateTip(const TIPID& id, RECT rcTool, LPCWSTR text, int scale)
{
    // With no entry 7, a tip id whose dwHi is 7 goes to the common tooltip, whereas GetToolTip(7)
    // returns null.
    const auto it = m_tips.find(id.dwHi);
    IToolTip* tip = it != m_tips.end() ? it->second : CommonTip();
    if (tip) tip->UpdateTip(id, rcTool, text, scale);
}

void SMgrTooltip::ClearTip()
{
    for (auto& [key, tip] : m_tips) tip->ClearTip();
}

void SMgrTooltip::RelayEvent(const MSG* pMsg)
{
    for (auto& [key, tip] : m_tips) tip->RelayEvent(pMsg);
}

IToolTip* SMgrTooltip::GetToolTip(uint32_t key)
{
    if (key == 0) return CommonTip();
    const auto it = m_tips.find(key);
    return it == m_tips.end() ? nullptr : it->second;
}

}  // namespace SOUI

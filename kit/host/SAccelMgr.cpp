/*
 * Keeps a list of accelerator and target pairs and offers a pressed key to the matching targets,
 * newest registration first, until one takes it.
 */
#include "kit/host/SAccelMgr.h"

#include <algorithm>

#include "kit/core/SValueParser.h"

namespace SOUI {

bool SAccelMgr::Has(DWORD accel, IAcceleratorTarget* target) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const Entry& e) { return e.accel == accel && e.target == target; });
}

void SAccelMgr::RegisterAccelerator(DWORD accel, IAcceleratorTarget* target)
{
    // A repeated pair keeps its old place, so registering again does not raise its priority.
    if (!accel || !target || Has(accel, target)) return;
    m_entries.push_back({accel, target});
}

void SAccelMgr::UnregisterAccelerator(DWORD accel, IAcceleratorTarget* target)
{
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& e) { return e.accel == accel && e.target == target; }),
                    m_entries.end());
}

void SAccelMgr::UnregisterTarget(IAcceleratorTarget* target)
{
    m_entries.erase(
        std::remove_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.target == target; }),
        m_entries.end());
}

BOOL SAccelMgr::ProcessAccelerator(DWORD accel)
{
    if (!accel) return FALSE;
    // A handler may register or unregister while it runs, which could invalidate iterators into
    // m_entries, so the walk uses a copy.
    const std::vector<Entry> snapshot = m_entries;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        // Has checks the live list, so a target that an earlier handler unregistered is not
        // called.
        if (it->accel != accel || !Has(it->accel, it->target)) continue;
        if (it->target->OnAcceleratorPressed(accel)) return TRUE;
    }
    return FALSE;
}

DWORD SAccelMgr::AccelFromKey(UINT vk)
{
    WORD mods = 0;
    // The high bit means down, as of the thread's last retrieved key message, not the physical key
    // now.
    if (::GetKeyState(VK_CONTROL) & 0x8000) mods |= MOD_CONTROL;
    if (::GetKeyState(VK_MENU) & 0x8000) mods |= MOD_ALT;
    if (::GetKeyState(VK_SHIFT) & 0x8000) mods |= MOD_SHIFT;
    return MakeAccel(static_cast<WORD>(vk), mods);
}

}  // namespace SOUI

/*
 * Keeps the open modal dialogs in opening order and picks the parent window for a new one. Push
 * leaves the owner windows as they are, so disabling them is a separate call to EnableOwners;
 * Remove enables them again.
 */
#include "uikit/dialog/CDlgStack.h"

#include <algorithm>

namespace {

bool IsShown(HWND wnd)
{
    return wnd && ::IsWindowVisible(wnd) && !::IsIconic(wnd);
}

}  // namespace

CDlgStack* CDlgStack::Instance()
{
    static CDlgStack* const stack = new CDlgStack;
    return stack;
}

void CDlgStack::AddOwnerWindow(HWND owner)
{
    if (std::find(m_owners.begin(), m_owners.end(), owner) != m_owners.end()) return;
    m_owners.push_back(owner);
    if (!m_dialogs.empty()) ::EnableWindow(owner, FALSE);
}

HWND CDlgStack::FindModalParent() const
{
    for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it) {
        const HWND wnd = (*it)->RecallHwnd();
        if (IsShown(wnd)) return wnd;
    }
    for (auto it = m_owners.rbegin(); it != m_owners.rend(); ++it) {
        if (IsShown(*it)) return *it;
    }
    if (IsShown(m_mainWnd)) return m_mainWnd;
    return ::GetDesktopWindow();
}

bool CDlgStack::Remove(IDlgRecall* dlg)
{
    const auto at = std::find(m_dialogs.begin(), m_dialogs.end(), dlg);
    if (at == m_dialogs.end()) return false;
    const std::vector<IDlgRecall*> above(at + 1, m_dialogs.end());
    // The entries go before any window is closed, so a closing dialog that calls Remove for itself
    // finds nothing and gets false. With A, B, C and D open, removing B leaves A and closes D,
    // then C; B itself is not closed here.
    m_dialogs.erase(at, m_dialogs.end());
    // Topmost first, so the nested modal loops unwind from the inside.
    for (auto it = above.rbegin(); it != above.rend(); ++it) {
        if (::IsWindow((*it)->RecallHwnd())) (*it)->RecallClose();
    }
    if (m_dialogs.empty()) EnableOwners(TRUE);
    return true;
}

void CDlgStack::EnableOwners(BOOL enable)
{
    for (HWND owner : m_owners) ::EnableWindow(owner, enable);
}

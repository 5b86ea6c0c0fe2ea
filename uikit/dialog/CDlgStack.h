// The process-wide stack of open modal dialogs, and the owner windows that
// stay disabled while any of them is open.
//
// UI thread only; no lock. The stack is made on first use and never freed,
// so a dialog ending during shutdown still finds it.
#pragma once

#include <windows.h>

#include <vector>

#include "uikit/dialog/IDlgRecall.h"

class CDlgStack {
public:
    static CDlgStack* Instance();

    // Adds a window that is disabled while dialogs are open; one already in
    // the list is ignored. Disabled at once when dialogs are open now.
    void AddOwnerWindow(HWND owner);
    // The parent for a new modal dialog: the topmost shown dialog, else the
    // newest shown owner, else the shown main window, else the desktop.
    HWND FindModalParent() const;

    // The main window, which other subsystems post to (null until set).
    HWND GetMainWindow() const { return m_mainWnd; }
    void SetMainWindow(HWND wnd) { m_mainWnd = wnd; }

    // Tests only: no dialogs, no owners, no main window, as a fresh process has it.
    void ResetForTests()
    {
        m_dialogs.clear();
        m_owners.clear();
        m_mainWnd = nullptr;
    }

    // ---- used by the dialog base ----
    void Push(IDlgRecall* dlg) { m_dialogs.push_back(dlg); }
    // Takes dlg and every dialog above it off the stack, closes those above
    // (topmost first, only the ones whose window still exists), and enables
    // the owners once the stack is empty. False when dlg is not on the stack.
    bool Remove(IDlgRecall* dlg);
    void EnableOwners(BOOL enable);

    const std::vector<IDlgRecall*>& Dialogs() const { return m_dialogs; }
    const std::vector<HWND>& OwnerWindows() const { return m_owners; }

private:
    CDlgStack() = default;

    std::vector<IDlgRecall*> m_dialogs;  // the last is the topmost
    std::vector<HWND> m_owners;
    HWND m_mainWnd = nullptr;
};

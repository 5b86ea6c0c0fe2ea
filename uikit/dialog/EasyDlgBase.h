// The base of the simple modal dialogs: a plain class with virtual
// handlers, owning the CommonDialog whose messages and button events call
// them. An object lives for one modal run: built by its owner, configured,
// shown with DoModal and destroyed after it returns.
#pragma once

#include <windows.h>

#include "uikit/dialog/CommonDialog.h"

class EasyDlgBase {
public:
    explicit EasyDlgBase(LPCWSTR layoutId);
    virtual ~EasyDlgBase();
    EasyDlgBase(const EasyDlgBase&) = delete;
    EasyDlgBase& operator=(const EasyDlgBase&) = delete;

    // Non-zero: handled, and the base's own initialisation of the window
    // (mask follower, DPI scaling) is skipped.
    virtual int OnInitDialog(SOUI::SDlgBase* dialog, HWND focus, LPARAM lParam) = 0;
    // Runs before the dialog closes through one of its buttons.
    virtual int OnClose() = 0;
    virtual void OnDestroy() {}
    // Non-zero closes the dialog with 1 (confirm) or 2 (cancel).
    virtual int OnConfirm() = 0;
    virtual int OnCancel() = 0;
    virtual LRESULT OnCreate(CREATESTRUCTW*) { return 0; }
    virtual void OnTimer(UINT_PTR, UINT_PTR) {}
    // 1 confirmed, 2 cancelled, 8 closed with "btn_close", 100 closed by the
    // dialog stack.
    virtual INT_PTR DoModal(HWND parent);

    CommonDialog m_dialog;
};

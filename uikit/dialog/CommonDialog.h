// The modal dialog under EasyDlgBase: its window messages and its button
// events are bound to the owner's handlers as functions, and it runs code
// handed over by worker threads on the UI thread (0x8003, 0x8004).
//
// Buttons by name: "btn_close" closes with 8; "btn_cancel" and
// "btn_confirm" ask their handler and, when it says so, close with 2 and 1.
// The close handler runs before each of these ends the dialog.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "uikit/dialog/SDlgBase.h"

// Worker-to-UI messages of the simple dialogs.
constexpr UINT kDlgTextTaskMessage = 0x8003;  // WPARAM: a DlgTextTask
constexpr UINT kDlgTaskMessage = 0x8004;      // WPARAM: a heap std::function<void()>

class CommonDialog : public SOUI::SDlgBase {
public:
    explicit CommonDialog(LPCWSTR layoutId);
    ~CommonDialog() override;

    // Bound by EasyDlgBase; empty ones do nothing (and end nothing).
    std::function<int()> m_onCancel;
    std::function<int()> m_onConfirm;
    std::function<int(SOUI::SDlgBase*, HWND, LPARAM)> m_onInit;
    std::function<int()> m_onClose;
    std::function<void(UINT_PTR, LPARAM)> m_onTimer;
    std::function<void()> m_onDestroy;
    std::function<LRESULT(CREATESTRUCTW*)> m_onCreate;

    // From a worker: runs fn(text) on the dialog's thread and waits for it,
    // so fn may use the caller's stack. Nothing runs when the window is gone.
    void SendTextTask(const std::string& text, std::function<void(std::string)> fn);
    void SendTask(std::function<void()> fn);

    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD dwMsgMapID = 0) override;

protected:
    BOOL HandleEvent(SOUI::EventArgs* evt);
    BOOL _HandleEvent(SOUI::EventArgs* evt) override { return HandleEvent(evt); }

private:
    BOOL HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult);
    bool m_handled = false;
};

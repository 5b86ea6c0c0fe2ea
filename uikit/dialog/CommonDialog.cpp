/*
 * Feeds window messages and button clicks to the handler functions bound by the owner, then in
 * most cases lets SDlgBase do its own work on them. Calls from other threads take the same path:
 * the sender packs the function into a heap record, SendMessageW blocks until HandleMessage has
 * run it, and the shared `taken` flag settles which side frees the record. Unbound handlers are
 * skipped, so the window keeps working after its owner has cleared them.
 */
#include "uikit/dialog/CommonDialog.h"

#include "base/SubsystemLog.h"

#include <atomic>
#include <cstring>
#include <memory>

namespace {

// The record of 0x8003: made by the sender, freed by the receiver. `taken`
// tells the sender whether the receiver got it; when the window was gone
// the sender frees it itself.
struct DlgTextTask {
    char* text;  // NUL-terminated copy, an array
    std::function<void(std::string)> fn;
    std::shared_ptr<std::atomic<bool>> taken;
};

// Same handover as DlgTextTask, for a function that needs no text.
struct DlgTask {
    std::function<void()> fn;
    std::shared_ptr<std::atomic<bool>> taken;
};

}  // namespace

CommonDialog::CommonDialog(LPCWSTR layoutId) : SOUI::SDlgBase(layoutId)
{
}

CommonDialog::~CommonDialog() = default;

void CommonDialog::SendTextTask(const std::string& text, std::function<void(std::string)> fn)
{
    auto* task = new DlgTextTask;
    task->text = new char[text.size() + 1];
    std::memcpy(task->text, text.c_str(), text.size() + 1);
    task->fn = std::move(fn);
    task->taken = std::make_shared<std::atomic<bool>>(false);
    // A second reference to the flag: the receiver deletes the record before SendMessageW returns,
    // so the flag can't be read through `task` afterwards.
    const auto taken = task->taken;
    const HWND wnd = m_hWnd;
    if (wnd) ::SendMessageW(wnd, kDlgTextTaskMessage, reinterpret_cast<WPARAM>(task), 0);
    // Still false when there was no window or the message never reached the handler; only then
    // does the record belong to this side.
    if (!taken->load()) {
        delete[] task->text;
        delete task;
    }
}

void CommonDialog::SendTask(std::function<void()> fn)
{
    auto* task = new DlgTask{std::move(fn), std::make_shared<std::atomic<bool>>(false)};
    const auto taken = task->taken;
    const HWND wnd = m_hWnd;
    if (wnd) ::SendMessageW(wnd, kDlgTaskMessage, reinterpret_cast<WPARAM>(task), 0);
    if (!taken->load()) delete task;
}

BOOL CommonDialog::ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, DWORD)
{
    // Handlers can send further messages to this window while one is being processed, so the outer
    // message's handled flag is put back afterwards.
    const BOOL savedHandled = IsMsgHandled();
    const BOOL ret = HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
    SetMsgHandled(savedHandled);
    return ret;
}

BOOL CommonDialog::HandleMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    m_handled = false;
    switch (uMsg) {
    case WM_CREATE:
        if (m_onCreate) m_onCreate(reinterpret_cast<CREATESTRUCTW*>(lParam));
        break;
    case WM_DESTROY:
        if (m_onDestroy) m_onDestroy();
        break;
    case WM_INITDIALOG:
        // A non-zero answer ends the message here and SDlgBase never sees it; zero or no handler
        // lets the base initialise too.
        m_handled = m_onInit && m_onInit(this, reinterpret_cast<HWND>(wParam), lParam) != 0;
        if (m_handled) {
            lResult = 0;
            return TRUE;
        }
        break;
    case WM_TIMER:
        // Goes on to the base afterwards, which runs its own mask timer on WM_TIMER.
        if (m_onTimer) m_onTimer(static_cast<UINT_PTR>(wParam), lParam);
        break;
    case kDlgTextTaskMessage: {
        auto* task = reinterpret_cast<DlgTextTask*>(wParam);
        // Set before the function runs: if it throws, the record is still freed here and the
        // sender must not free it again.
        task->taken->store(true);
        std::unique_ptr<DlgTextTask> owned(task);
        std::unique_ptr<char[]> text(task->text);
        // Nothing may leave through the window procedure.
        try {
            if (owned->fn) owned->fn(std::string(text.get()));
        } catch (...) {
            OV_LOG_CAUGHT(ui, "dialog window procedure");
        }
        lResult = 0;
        return TRUE;
    }
    case kDlgTaskMessage: {
        auto* task = reinterpret_cast<DlgTask*>(wParam);
        task->taken->store(true);
        std::unique_ptr<DlgTask> owned(task);
        try {
            if (owned->fn) owned->fn();
        } catch (...) {
            OV_LOG_CAUGHT(ui, "dialog window procedure");
        }
        lResult = 0;
        return TRUE;
    }
    default:
        break;
    }
    // The base reflects native notifications first thing and follows the DPI
    // last.
    return SDlgBase::HandleMessage(hWnd, uMsg, wParam, lParam, lResult);
}

// A matched button is used up even when its handler refuses to close: a confirm handler returning
// 0 leaves the dialog open, yet the result is TRUE and the base never sees the click.
BOOL CommonDialog::HandleEvent(SOUI::EventArgs* evt)
{
    if (evt && evt->GetID() == SOUI::EVT_CMD) {
        const SOUI::SStringW& name = evt->nameFrom;
        if (name == L"btn_close" || name == L"btn_cancel" || name == L"btn_confirm") {
            evt->bubbleUp = false;
            if (name == L"btn_close") {
                // The close handler's result is ignored, so it can't stop the dialog from closing.
                if (m_onClose) m_onClose();
                EndDialog(IDCLOSE);
            } else if (name == L"btn_cancel") {
                if (m_onCancel && m_onCancel() != 0) {
                    if (m_onClose) m_onClose();
                    EndDialog(IDCANCEL);
                }
            } else if (m_onConfirm && m_onConfirm() != 0) {
                if (m_onClose) m_onClose();
                EndDialog(IDOK);
            }
            return TRUE;
        }
    }
    return SDlgBase::_HandleEvent(evt);
}

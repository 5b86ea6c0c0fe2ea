#pragma once
// A test's view of the modal dialogs that product code opens.
//
// The kit's modal host (SHostDialog::DoModal) and the program's system-modal
// box (ShowSystemModalBox) tell an observer, when one is set, that a modal
// dialog is up, and then keep asking it every kModalObserverTickMs while that
// dialog is the topmost modal one, until the observer says it is done. It is
// not asked while a mouse or key message waits in the thread's queue, so that
// the clicks and keys it posted have been taken when it looks again. The
// observer reads the dialog's texts and can press a named control, type into
// an edit or end the dialog with a code. That lets a test click through
// dialogs that product code opens and waits on.
//
// Product code never sets an observer; without one, nothing here runs and the
// dialogs behave exactly as before. The observer runs on the dialog's thread,
// inside the dialog's own message loop.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace SOUI {

class SHostDialog;

inline constexpr UINT kModalObserverTickMs = 20;

// What the observer is told of a modal dialog.
struct ModalDialogInfo {
    std::wstring layout;  // "TYPE:NAME" of a kit dialog; empty for a system box
    bool systemBox = false;
    std::wstring title;  // the window's text
    HWND hwnd = nullptr;
    HWND owner = nullptr;
};

// A dialog that is up, as the observer may handle it.
class ModalDialog {
public:
    virtual ~ModalDialog() = default;
    const ModalDialogInfo& Info() const { return m_info; }
    // The texts the dialog shows now, in tree order: for a kit dialog the
    // text of every visible control that has one; for a system box the
    // message and the button texts.
    virtual std::vector<std::wstring> Texts() const = 0;
    // Presses the named control (kit dialog: the control's name; system box:
    // the button's text) as a click would. False when there is no such control
    // or it is disabled.
    virtual bool Press(const std::wstring& name) = 0;
    // Replaces the text of the named edit; false when there is none.
    virtual bool Type(const std::wstring& name, const std::wstring& text) = 0;
    // Ends the dialog with `code`, as the dialog's own buttons would.
    virtual void End(INT_PTR code) = 0;
    // The kit dialog itself (null for a system box), for checks beyond texts.
    virtual SHostDialog* Host() const { return nullptr; }

protected:
    ModalDialogInfo m_info;
};

class IModalDialogObserver {
public:
    virtual ~IModalDialogObserver() = default;
    // Asked first once the dialog is shown and its loop runs, then again every
    // tick while it is the topmost modal dialog; return true to be asked
    // again, false when done with this dialog.
    virtual bool OnModalDialog(ModalDialog& dialog) = 0;
    // The dialog has ended with `result`.
    virtual void OnModalDialogEnded(const ModalDialogInfo& info, INT_PTR result) {}
};

// For tests only. Null removes the observer. The observer must outlive
// every dialog shown while it is set.
void SetModalDialogObserverForTesting(IModalDialogObserver* observer);
IModalDialogObserver* GetModalDialogObserver();

// Used by the modal paths: while a watch lives, its dialog is on the
// observer's stack (nothing happens without an observer). Made on the
// dialog's thread once the dialog is shown; destroyed after its loop ended.
class ModalDialogWatch {
public:
    explicit ModalDialogWatch(std::unique_ptr<ModalDialog> dialog);
    ~ModalDialogWatch();
    ModalDialogWatch(const ModalDialogWatch&) = delete;
    ModalDialogWatch& operator=(const ModalDialogWatch&) = delete;
    // The result the watch reports as ended (set before destruction).
    void SetResult(INT_PTR result) { m_result = result; }

    struct Entry;  // the hook's own record of the dialog

private:
    Entry* m_entry = nullptr;
    INT_PTR m_result = 0;
};

// Asks the topmost watched dialog's observer, at most once a tick; nothing
// when no dialog is watched. The kit's message loop calls it after every
// message, and a thread timer wakes the loop meanwhile: a timer alone could
// be starved by the kit's own animation timer, which the system serves
// first while it is due.
void PollModalDialogObserver();

// The program's system-modal message box (MB_SYSTEMMODAL added to `type`):
// every such box of the program goes through here, so a test observer sees
// it too. Returns MessageBoxW's result.
int ShowSystemModalBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

}  // namespace SOUI

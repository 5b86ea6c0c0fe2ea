#pragma once
// The modal host: DoModal runs a nested message loop of its own until the
// dialog ends, and returns the dialog's result.
//
// Ending rules:
// - the first result wins; a later EndDialog changes nothing;
// - WM_CLOSE ends with IDCANCEL (2);
// - a window destroyed before a result was set ends with IDCLOSE (8);
// - a command from a control with id IDOK, IDCANCEL or IDCLOSE ends with
//   that id (see OnControlCommand).
// - EXIT POINT: a result set while a dialog opened above this one still runs
//   takes effect when this dialog's loop regains control, i.e. once the
//   inner loops have unwound.

#include <windows.h>

#include "kit/host/SHostWnd.h"
#include "kit/host/SMessageLoop.h"

namespace SOUI {

class SHostDialog : public SHostWnd {
public:
    // What DoModal returns when the window could not be created.
    static constexpr INT_PTR kCreateFailed = -1;

    explicit SHostDialog(LPCWSTR layoutId = nullptr);
    ~SHostDialog() override;

    // Creates the window owned by hOwner, sends WM_INITDIALOG, shows it and
    // runs the loop. The owner (when enabled) is disabled meanwhile and
    // enabled again before the window is destroyed, so activation returns to
    // it. Returns the result.
    virtual INT_PTR DoModal(HWND hOwner = nullptr);
    virtual void EndDialog(INT_PTR nResult);

    // The dialog's own loop while modal, else the application's.
    SMessageLoop* GetMsgLoop() override;
    // The dialog's own loop, running or not: a derived dialog that is about
    // to run modal (its window is made before the loop starts) puts its
    // filters there.
    SMessageLoop* GetModalLoop() { return &m_msgLoop; }

    bool IsModal() const { return m_bModal; }
    bool HasResult() const { return m_bEnded; }
    INT_PTR GetResult() const { return m_nResult; }

protected:
    // The kit's dialog rule for commands of its controls: ids 1, 2 and 8 end
    // the dialog with that id. Returns TRUE when it ended the dialog.
    BOOL OnControlCommand(int id);
    // Command events of controls reach the dialog rule here; derived event
    // maps fall back to it.
    BOOL _HandleEvent(EventArgs* evt) override;

    void OnClose();
    void OnHostDestroy();

    BEGIN_MSG_MAP_EX(SHostDialog)
    MSG_WM_CLOSE(OnClose)
    MSG_WM_DESTROY(OnHostDestroy)
    CHAIN_MSG_MAP(SHostWnd)
    END_MSG_MAP()

private:
    SMessageLoop m_msgLoop;
    bool m_bModal = false;
    bool m_bEnded = false;
    INT_PTR m_nResult = 0;
};

}  // namespace SOUI

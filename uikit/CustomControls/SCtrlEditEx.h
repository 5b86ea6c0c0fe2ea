// The edit with an explicit editing state: editing begins when the control
// gains the focus and ends when it loses it: through a click anywhere
// outside it in a window of the same message loop, through the accelerator
// key the layout names ("accel"), or any other focus change. Each change
// fires SEvtEditStateChanged, so that a page can commit a value when
// editing ends. A disabled control draws its text in colorTextDisable and
// its cue text at 70 % of the cue colour's opacity.
#pragma once

#include "kit/controls/SEdit.h"
#include "kit/core/SEvents.h"
#include "kit/host/SAccelMgr.h"
#include "kit/host/SMessageLoop.h"

namespace SOUI {

class SHostWnd;

constexpr int EVT_EDIT_STATE_CHANGED = 10000011;

struct SEvtEditStateChanged : TplEventArgs<SEvtEditStateChanged> {
    SOUI_EVENT_ID(EVT_EDIT_STATE_CHANGED, L"on_richedit_edit_end")
    explicit SEvtEditStateChanged(SObject* s) : TplEventArgs(s) {}
    BYTE bEditState = 0;  // 1 began, 0 ended
};

class SCtrlEditEx : public SEdit, public IAcceleratorTarget, public IMessageFilter {
    SOUI_CLASS_NAME(SCtrlEditEx, SEdit, L"edit2")

public:
    SCtrlEditEx();
    ~SCtrlEditEx() override;

    // "accel" here is the key that ends editing (not a click shortcut).
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

    // UI thread. Sets the ticked look, joins or leaves the message loop's
    // filters, fires the event, and (un)registers the accelerator.
    void SetEditState(bool editing);
    bool IsEditing() const { return m_bEditing; }
    DWORD GetEndAccel() const { return m_dwEndAccel; }

    BOOL OnAcceleratorPressed(DWORD accel) override;
    BOOL FilterMessage(MSG* pMsg) override;

protected:
    void DrawEmptyText(IRenderTarget* rt, const CRect& rc) override;

private:
    SHostWnd* Host() const;
    void RegisterEndAccel(bool on);

    bool m_bEditing = false;
    DWORD m_dwEndAccel = 0;
    SMessageLoop* m_pFilterLoop = nullptr;  // the loop our filter is in
    SAccelMgr* m_pAccelMgr = nullptr;       // where the key is registered
};

}  // namespace SOUI

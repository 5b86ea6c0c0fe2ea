/*
 * Runs a host window modally: DoModal creates it, disables the owner, sends WM_INITDIALOG and runs
 * m_msgLoop until a result is set. Closing, destruction and control commands all lead to
 * EndDialog, which keeps the first result and stops the loop. DoModal then enables the owner
 * before it destroys the window. While the loop runs, an observer can work the dialog through
 * HostModalDialog, which reads the tree's texts and presses or fills controls by name.
 */
#include "kit/host/SHostDialog.h"

#include <memory>

#include "kit/host/ModalDialogHook.h"

namespace SOUI {

namespace {

// Depth first: a parent's text comes before those of its children. A hidden child is skipped with
// its whole subtree, and empty texts are left out.
void CollectTexts(const SWindow* wnd, std::vector<std::wstring>& texts)
{
    for (SWindow* child = wnd->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (!child->IsVisible()) continue;
        const SStringW text = child->GetWindowText();
        if (!text.IsEmpty()) texts.emplace_back(text.c_str());
        CollectTexts(child, texts);
    }
}

// A kit dialog as a test observer handles it.
class HostModalDialog : public ModalDialog {
public:
    HostModalDialog(SHostDialog& host, HWND owner) : m_host(host)
    {
        m_info.layout = host.GetLayoutId();
        m_info.hwnd = host.m_hWnd;
        m_info.owner = owner;
        const int n = ::GetWindowTextLengthW(host.m_hWnd);
        // One more than the length, for the terminating null that GetWindowTextLengthW does not
        // count; the next resize cuts the string to what was copied. "Save" gives 4, a buffer of
        // 5, then 4 again.
        m_info.title.resize(n > 0 ? n + 1 : 1);
        m_info.title.resize(::GetWindowTextW(host.m_hWnd, m_info.title.data(), static_cast<int>(m_info.title.size())));
    }
    std::vector<std::wstring> Texts() const override
    {
        std::vector<std::wstring> texts;
        if (SWindow* root = m_host.GetRoot()) CollectTexts(root, texts);
        return texts;
    }
    bool Press(const std::wstring& name) override
    {
        SWindow* control = Find(name);
        if (!control || !control->IsVisible(true) || control->IsDisabled(true)) return false;
        control->FireCommand();
        return true;
    }
    bool Type(const std::wstring& name, const std::wstring& text) override
    {
        SWindow* control = Find(name);
        if (!control || control->IsDisabled(true)) return false;
        control->SetWindowText(text.c_str());
        return true;
    }
    void End(INT_PTR code) override { m_host.EndDialog(code); }
    SHostDialog* Host() const override { return &m_host; }

private:
    SWindow* Find(const std::wstring& name) const
    {
        SWindow* root = m_host.GetRoot();
        return root && !name.empty() ? root->FindChildByName(name.c_str()) : nullptr;
    }
    SHostDialog& m_host;
};

}  // namespace

SHostDialog::SHostDialog(LPCWSTR layoutId) : SHostWnd(layoutId)
{
}

SHostDialog::~SHostDialog()
{
    if (IsWindow()) ::DestroyWindow(m_hWnd);
}

INT_PTR SHostDialog::DoModal(HWND hOwner)
{
    if (m_bModal || m_hWnd) return kCreateFailed;  // one run at a time
    m_bEnded = false;
    m_nResult = 0;

    if (hOwner == ::GetDesktopWindow()) hOwner = nullptr;
    if (!Create(hOwner, WS_POPUP | WS_CLIPCHILDREN, 0, 0, 0, 0, 0)) return kCreateFailed;
    // Centred on the owner (or the work area) before WM_INITDIALOG, so that
    // handlers there may place it elsewhere.
    CenterWindow(hOwner);

    // An owner that is already disabled is left alone and not enabled afterwards, which matters
    // when another modal dialog is what holds it disabled.
    const bool disableOwner = hOwner && ::IsWindowEnabled(hOwner);
    if (disableOwner) ::EnableWindow(hOwner, FALSE);

    // Set before WM_INITDIALOG, so that handlers there get the dialog's own loop from GetMsgLoop
    // and a destroy during it counts as IDCLOSE.
    m_bModal = true;
    SendMessage(WM_INITDIALOG, reinterpret_cast<WPARAM>(m_hWnd), 0);
    // WM_INITDIALOG may already have ended (or destroyed) the dialog.
    if (IsWindow() && !m_bEnded) {
        if (!(GetStyle() & WS_VISIBLE)) ShowWindow(SW_SHOWNORMAL);
    }
    {
        // A test observer, when one is set, sees the dialog while its loop runs.
        ModalDialogWatch watch(GetModalDialogObserver() && IsWindow() ? std::make_unique<HostModalDialog>(*this, hOwner)
                                                                      : nullptr);
        if (!m_bEnded) m_msgLoop.Run();
        watch.SetResult(m_bEnded ? m_nResult : IDCLOSE);
    }
    // Cleared before the window is destroyed below, so OnHostDestroy sets no result for that
    // destroy.
    m_bModal = false;

    if (disableOwner) {
        ::EnableWindow(hOwner, TRUE);
        if (::GetActiveWindow() == m_hWnd) ::SetActiveWindow(hOwner);
    }
    if (IsWindow()) {
        ShowWindow(SW_HIDE);
        ::DestroyWindow(m_hWnd);
    }
    // A result that never came (WM_QUIT ended the loop): the window went
    // away without one.
    if (!m_bEnded) {
        m_bEnded = true;
        m_nResult = IDCLOSE;
    }
    return m_nResult;
}

void SHostDialog::EndDialog(INT_PTR nResult)
{
    if (m_bEnded) return;
    m_bEnded = true;
    m_nResult = nResult;
    // Outside a modal run there is no loop to stop: the result is only stored, and the next
    // DoModal resets it.
    if (m_bModal) m_msgLoop.Quit(0);
}

SMessageLoop* SHostDialog::GetMsgLoop()
{
    return m_bModal ? &m_msgLoop : SHostWnd::GetMsgLoop();
}

// Returns TRUE for the three ids even when an earlier result stands, since EndDialog ignores the
// later one.
BOOL SHostDialog::OnControlCommand(int id)
{
    if (id != IDOK && id != IDCANCEL && id != IDCLOSE) return FALSE;
    EndDialog(id);
    return TRUE;
}

BOOL SHostDialog::_HandleEvent(EventArgs* evt)
{
    if (evt && evt->GetID() == EVT_CMD && OnControlCommand(evt->idFrom)) {
        evt->bubbleUp = false;
        return TRUE;
    }
    return SHostWnd::_HandleEvent(evt);
}

void SHostDialog::OnClose()
{
    EndDialog(IDCANCEL);
}

void SHostDialog::OnHostDestroy()
{
    if (m_bModal) EndDialog(IDCLOSE);
    SetMsgHandled(FALSE);
}

}  // namespace SOUI

#include "kit/host/ModalDialogHook.h"

#include <atomic>

#include "kit/host/SHostDialog.h"

namespace SOUI {

namespace {

std::atomic<IModalDialogObserver*> g_observer{nullptr};

}  // namespace

struct ModalDialogWatch::Entry {
    std::unique_ptr<ModalDialog> dialog;
    IModalDialogObserver* observer = nullptr;
    bool wantsTicks = true;
    bool inCall = false;
};

namespace {

// The watched dialogs of this thread, the topmost last, and the thread timer
// that asks the observer.
thread_local std::vector<ModalDialogWatch::Entry*> t_stack;
thread_local UINT_PTR t_timer = 0;
thread_local DWORD t_lastPoll = 0;

void CALLBACK OnTick(HWND, UINT, UINT_PTR, DWORD)
{
    PollModalDialogObserver();
}

}  // namespace

void PollModalDialogObserver()
{
    if (t_stack.empty()) return;
    // The loop polls after every message; a test's clicks and keys are
    // posted, and asking the observer between a click's button-down and its
    // button-up would show it the dialog before the click was taken. So it
    // is asked only once no mouse or key message waits. (Not once every
    // posted message is gone: a page that keeps posting would starve it.)
    MSG waiting;
    if (::PeekMessageW(&waiting, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE | PM_NOYIELD) ||
        ::PeekMessageW(&waiting, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_NOREMOVE | PM_NOYIELD))
        return;
    const DWORD now = ::GetTickCount();
    if (now - t_lastPoll < kModalObserverTickMs) return;
    t_lastPoll = now;
    ModalDialogWatch::Entry* top = t_stack.back();
    if (!top->wantsTicks || top->inCall) return;
    top->inCall = true;
    // The call may open a nested dialog (its own entry goes on top) or end
    // this one; the entry lives until the watch is destroyed, which cannot
    // happen before this call returns.
    const bool again = top->observer->OnModalDialog(*top->dialog);
    top->inCall = false;
    top->wantsTicks = again;
}

void SetModalDialogObserverForTesting(IModalDialogObserver* observer)
{
    g_observer.store(observer);
}

IModalDialogObserver* GetModalDialogObserver()
{
    return g_observer.load();
}

ModalDialogWatch::ModalDialogWatch(std::unique_ptr<ModalDialog> dialog)
{
    IModalDialogObserver* observer = g_observer.load();
    if (!observer || !dialog) return;
    m_entry = new Entry{std::move(dialog), observer};
    t_stack.push_back(m_entry);
    if (!t_timer) t_timer = ::SetTimer(nullptr, 0, kModalObserverTickMs, OnTick);
}

ModalDialogWatch::~ModalDialogWatch()
{
    if (!m_entry) return;
    for (auto it = t_stack.begin(); it != t_stack.end(); ++it) {
        if (*it == m_entry) {
            t_stack.erase(it);
            break;
        }
    }
    if (t_stack.empty() && t_timer) {
        ::KillTimer(nullptr, t_timer);
        t_timer = 0;
    }
    m_entry->observer->OnModalDialogEnded(m_entry->dialog->Info(), m_result);
    delete m_entry;
}

// ---- the program's system-modal box ----

namespace {

std::wstring WindowText(HWND hwnd)
{
    const int n = ::GetWindowTextLengthW(hwnd);
    std::wstring text(n > 0 ? n + 1 : 1, L'\0');
    text.resize(::GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size())));
    return text;
}

class SystemBox : public ModalDialog {
public:
    SystemBox(HWND box, HWND owner, const std::wstring& caption)
    {
        m_info.systemBox = true;
        m_info.title = caption;
        m_info.hwnd = box;
        m_info.owner = owner;
    }
    std::vector<std::wstring> Texts() const override
    {
        std::vector<std::wstring> texts;
        for (HWND child = ::GetWindow(m_info.hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (!::IsWindowVisible(child)) continue;
            std::wstring text = WindowText(child);
            if (!text.empty()) texts.push_back(std::move(text));
        }
        return texts;
    }
    bool Press(const std::wstring& name) override
    {
        for (HWND child = ::GetWindow(m_info.hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            if (!::IsWindowVisible(child) || !::IsWindowEnabled(child)) continue;
            wchar_t cls[16] = {};
            ::GetClassNameW(child, cls, 16);
            if (lstrcmpiW(cls, L"Button") != 0 || WindowText(child) != name) continue;
            // The box's own click path: WM_COMMAND with the button's id.
            ::PostMessageW(m_info.hwnd, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(child), BN_CLICKED),
                           reinterpret_cast<LPARAM>(child));
            return true;
        }
        return false;
    }
    bool Type(const std::wstring&, const std::wstring&) override { return false; }
    void End(INT_PTR code) override { ::EndDialog(m_info.hwnd, code); }
};

// The box of the current ShowSystemModalBox call, caught as it is activated.
struct PendingBox {
    HHOOK hook = nullptr;
    HWND owner = nullptr;
    std::wstring caption;
    std::unique_ptr<ModalDialogWatch> watch;
};
thread_local PendingBox* t_pendingBox = nullptr;

LRESULT CALLBACK BoxCbtHook(int code, WPARAM wParam, LPARAM lParam)
{
    PendingBox* pending = t_pendingBox;
    if (code == HCBT_ACTIVATE && pending && !pending->watch) {
        const HWND hwnd = reinterpret_cast<HWND>(wParam);
        wchar_t cls[16] = {};
        ::GetClassNameW(hwnd, cls, 16);
        if (lstrcmpW(cls, L"#32770") == 0)
            pending->watch =
                std::make_unique<ModalDialogWatch>(std::make_unique<SystemBox>(hwnd, pending->owner, pending->caption));
    }
    return ::CallNextHookEx(pending ? pending->hook : nullptr, code, wParam, lParam);
}

}  // namespace

int ShowSystemModalBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type)
{
    type |= MB_SYSTEMMODAL;
    if (!g_observer.load()) return ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);

    PendingBox pending;
    pending.owner = owner;
    pending.caption = caption;
    PendingBox* outer = t_pendingBox;
    t_pendingBox = &pending;
    pending.hook = ::SetWindowsHookExW(WH_CBT, BoxCbtHook, nullptr, ::GetCurrentThreadId());
    const int result = ::MessageBoxW(owner, text.c_str(), caption.c_str(), type);
    if (pending.hook) ::UnhookWindowsHookEx(pending.hook);
    t_pendingBox = outer;
    if (pending.watch) pending.watch->SetResult(result);
    return result;
}

}  // namespace SOUI

/*
 * Drives each modal dialog from the observer's ticks. The first tick for a window records it in
 * m_seen and, if the front of the queue matches, moves that step into m_active; later ticks find
 * the step by window handle and ask it again. The end notification completes the record and drops
 * the active entry.
 */
#include "tests/fakes/DialogAnswers.h"

namespace ov_test {

DialogAnswers::DialogAnswers(DWORD stepTimeoutMs) : m_timeoutMs(stepTimeoutMs)
{
    SOUI::SetModalDialogObserverForTesting(this);
}

DialogAnswers::~DialogAnswers()
{
    // Clears the observer without restoring an earlier one, so two of these objects must not
    // overlap.
    SOUI::SetModalDialogObserverForTesting(nullptr);
}

void DialogAnswers::Expect(const std::wstring& match, Step step)
{
    m_expected.push_back({match, std::move(step)});
}

DialogAnswers::Step DialogAnswers::EndWith(INT_PTR code)
{
    return [code](SOUI::ModalDialog& dialog) {
        dialog.End(code);
        return true;
    };
}

DialogAnswers::Step DialogAnswers::Press(const std::wstring& name, std::function<bool(SOUI::ModalDialog&)> ready)
{
    // Captures by value because the step runs long after this call returns. A press that reports
    // false is tried again on the next tick.
    return [name, ready](SOUI::ModalDialog& dialog) {
        if (ready && !ready(dialog)) return false;
        return dialog.Press(name);
    };
}

DialogAnswers::Active* DialogAnswers::Find(HWND hwnd)
{
    for (Active& a : m_active)
        if (a.hwnd == hwnd) return &a;
    return nullptr;
}

// Returns true while the step needs another tick, false once it is done or the dialog was told to
// end.
bool DialogAnswers::OnModalDialog(SOUI::ModalDialog& dialog)
{
    const SOUI::ModalDialogInfo& info = dialog.Info();
    Active* active = Find(info.hwnd);
    if (!active) {
        Seen seen{info, dialog.Texts()};
        const std::wstring& key = info.systemBox ? info.title : info.layout;
        Step step;
        // Only the front entry is compared, so an unexpected dialog leaves the queue as it was.
        if (!m_expected.empty() && m_expected.front().match == key) {
            step = std::move(m_expected.front().step);
            m_expected.pop_front();
            seen.expected = true;
        }
        // Recorded before any End call, so the end notification can find it.
        m_seen.push_back(std::move(seen));
        if (!step) {
            dialog.End(kUnanswered);
            return false;
        }
        m_active.push_back({info.hwnd, m_seen.size() - 1, std::make_shared<Step>(std::move(step)), ::GetTickCount()});
        active = &m_active.back();
    }
    // The step may open a nested dialog, which adds to m_active: hold on to
    // what is needed first.
    const std::shared_ptr<Step> step = active->step;
    const DWORD start = active->start;
    if ((*step)(dialog)) return false;
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 is 512 ms.
    if (::GetTickCount() - start > m_timeoutMs) {
        dialog.End(kUnanswered);
        return false;
    }
    return true;
}

void DialogAnswers::OnModalDialogEnded(const SOUI::ModalDialogInfo& info, INT_PTR result)
{
    for (auto it = m_active.begin(); it != m_active.end(); ++it) {
        if (it->hwnd == info.hwnd) {
            m_seen[it->seen].ended = true;
            m_seen[it->seen].result = result;
            m_active.erase(it);
            return;
        }
    }
    // Dialogs without a step never entered m_active. The newest record is searched first because
    // window handles can be reused.
    for (auto it = m_seen.rbegin(); it != m_seen.rend(); ++it) {
        if (it->info.hwnd == info.hwnd && !it->ended) {
            it->ended = true;
            it->result = result;
            return;
        }
    }
}

}  // namespace ov_test

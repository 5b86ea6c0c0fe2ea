// Answers the modal dialogs that product code opens during a test, through
// the kit's modal-dialog observer (host/ModalDialogHook.h).
//
// A test queues what it expects, in order: the next dialog whose layout id
// (for a system box: its title) equals the match gets the step, which is
// asked on every tick until it says it is done. A dialog that nobody
// expects, or whose step is not done in time, is ended with kUnanswered, so
// that a test never hangs behind a box it did not foresee.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/host/ModalDialogHook.h"

namespace ov_test {

class DialogAnswers : public SOUI::IModalDialogObserver {
public:
    static constexpr INT_PTR kUnanswered = -77;
    // Returns true when done with the dialog.
    using Step = std::function<bool(SOUI::ModalDialog&)>;

    // Sets itself as the observer; the destructor removes it.
    // The default leaves room for a step that waits on several tool runs,
    // each a fresh Wine process that may take seconds on a loaded machine,
    // and still ends a stuck dialog well before the test's own time limit.
    explicit DialogAnswers(DWORD stepTimeoutMs = 60000);
    ~DialogAnswers() override;
    DialogAnswers(const DialogAnswers&) = delete;
    DialogAnswers& operator=(const DialogAnswers&) = delete;

    void Expect(const std::wstring& match, Step step);

    // Steps for the common answers.
    static Step EndWith(INT_PTR code);
    // Presses `name` once `ready` holds (at once without one).
    static Step Press(const std::wstring& name, std::function<bool(SOUI::ModalDialog&)> ready = {});

    struct Seen {
        SOUI::ModalDialogInfo info;
        std::vector<std::wstring> texts;  // as first shown
        bool expected = false;
        bool ended = false;
        INT_PTR result = 0;
    };
    // Every dialog shown so far, in the order shown.
    const std::vector<Seen>& SeenDialogs() const { return m_seen; }

    bool OnModalDialog(SOUI::ModalDialog& dialog) override;
    void OnModalDialogEnded(const SOUI::ModalDialogInfo& info, INT_PTR result) override;

private:
    struct Expected {
        std::wstring match;
        Step step;
    };
    struct Active {
        HWND hwnd;
        size_t seen;
        std::shared_ptr<Step> step;  // shared: a step keeps its own state across ticks
        DWORD start;
    };
    Active* Find(HWND hwnd);

    DWORD m_timeoutMs;
    std::deque<Expected> m_expected;
    std::vector<Active> m_active;
    std::vector<Seen> m_seen;
};

}  // namespace ov_test

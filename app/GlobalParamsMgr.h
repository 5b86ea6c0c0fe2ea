// Process-wide parameters of one run: the start-up action read from the
// command line, and the flag that is up while the quit confirmation is open.
//
// The action is written once, before the program starts a thread of its
// own, and only read afterwards; the flag is atomic because workers read it
// while the UI thread writes it.
#pragma once

#include <atomic>
#include <string>

inline constexpr wchar_t kStartupSuccess[] = L"/success";
inline constexpr wchar_t kStartupFailed1[] = L"/failed1";
inline constexpr wchar_t kStartupFailed2[] = L"/failed2";

class GlobalParamsMgr {
public:
    static GlobalParamsMgr& Instance();
    virtual ~GlobalParamsMgr() = default;

    const std::wstring& StartupAction() const { return startupAction_; }
    void SetStartupAction(const std::wstring& action) { startupAction_ = action; }
    bool IsSuccessStart() const { return startupAction_ == kStartupSuccess; }

    // The previous value.
    bool ExchangeQuitConfirming(bool value) { return quitConfirming_.exchange(value); }
    bool IsQuitConfirming() const { return quitConfirming_.load(); }

private:
    GlobalParamsMgr() = default;
    std::wstring startupAction_;
    std::atomic<bool> quitConfirming_{false};
};

// Keeps the command line as the start-up action when it is exactly one of
// the three actions (case-sensitive, nothing trimmed); otherwise the action
// becomes empty.
void ParseStartupAction(const std::wstring& commandLine);

// Runs a callable exactly once when the scope ends, normally or by an
// exception, unless dismissed first.
#pragma once

#include <functional>
#include <utility>

class CScopeGuard {
public:
    explicit CScopeGuard(std::function<void()> onExit) : onExit_(std::move(onExit)) {}
    ~CScopeGuard()
    {
        if (armed_ && onExit_) {
            try {
                onExit_();
            } catch (...) {
                // A clean-up must not turn an unwinding into a termination.
            }
        }
    }
    CScopeGuard(const CScopeGuard&) = delete;
    CScopeGuard& operator=(const CScopeGuard&) = delete;

    // Keeps the callable from running (the work it undoes was committed).
    void Dismiss() { armed_ = false; }

private:
    std::function<void()> onExit_;
    bool armed_ = true;
};

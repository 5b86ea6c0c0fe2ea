// The program clock's test form: every wait is recorded, in order, and
// returns at once, so that a test neither sleeps through the program's
// pauses nor misses one. Its tick count moves only by the waits and by
// Advance.
#pragma once

#include "app/ProgramClock.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ov_test {

class RecordingClock {
public:
    // The clock to hand to the program (it shares this object's record).
    ProgramClock Clock() const
    {
        std::shared_ptr<State> state = state_;
        return ProgramClock{[state](DWORD ms) {
                                std::lock_guard<std::mutex> guard(state->lock);
                                state->waits.push_back(ms);
                                state->ticks += ms;
                            },
                            [state] {
                                std::lock_guard<std::mutex> guard(state->lock);
                                return state->ticks;
                            }};
    }
    // Moves the tick count on by `ms`.
    void Advance(uint64_t ms)
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->ticks += ms;
    }
    uint64_t Ticks() const
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        return state_->ticks;
    }
    // The waits so far, in milliseconds.
    std::vector<DWORD> Waits() const
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        return state_->waits;
    }

private:
    struct State {
        std::mutex lock;
        std::vector<DWORD> waits;
        uint64_t ticks = 1000000;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ov_test

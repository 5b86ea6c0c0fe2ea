// The program clock's test form: every wait is recorded, in order, and
// returns at once, so that a test neither sleeps through the program's
// pauses nor misses one.
#pragma once

#include "app/ProgramClock.h"

#include <windows.h>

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
        }};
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
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace ov_test

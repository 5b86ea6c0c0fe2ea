/*
 * Keeps a set-up step to a single success, with concurrent callers waiting on the lock for its
 * outcome.
 */
#include "net/OnceUntilSuccess.h"

bool OnceUntilSuccess::Run(const std::function<bool()>& step)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!done_) done_ = step();
    return done_;
}

// Runs a set-up step under a lock until one run succeeds; later calls return
// at once. A failed run is retried by the next caller instead of being
// remembered as done.
#pragma once

#include <functional>
#include <mutex>

class OnceUntilSuccess {
public:
    // True when the step has succeeded, now or earlier.
    bool Run(const std::function<bool()>& step);

private:
    std::mutex mutex_;
    bool done_ = false;
};

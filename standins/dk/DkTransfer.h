// One task's transfer: the file is fetched in ranges over several
// connections into "<file>.xltd"; "<file>.xltd.cfg" keeps the URL, the size
// and the finished ranges, so a later start (also in another process)
// fetches only what is missing. A server without ranges gets one connection
// from the start of the file.
//
// Notes on the ends of a transfer:
// - DONE: every range arrived; the partial file becomes "<file>" (state 8).
// - FAILED: a range failed three times, the probe failed, or a file could not
//   be written (state 9).
// - STOPPED: Stop() aborts the connections at their next callback (state 6).
// Knobs are taken at the start and read again before each range.
// The thread owns its shared state, so a transfer object can be dropped
// (detaching a thread that is still winding down) without waiting.
#pragma once

#include "standins/dk/DkSupport.h"
#include "standins/dk/DkTaskIndex.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace dk {

class Transfer {
public:
    // `onDone` runs on the transfer's thread once the file is complete.
    Transfer(TaskRecord record, std::function<void()> onDone);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    // Starts the transfer unless it runs (state 5 at once). A transfer that
    // is stopping or failing runs again once its connections have ended,
    // from the ranges finished by then.
    void Start(const Knobs& knobs);
    // Aborts the connections; state 6 unless the knobs keep it running.
    void Stop();
    // Waits up to `milliseconds` for the thread to end; true when it has.
    bool WaitEnded(unsigned milliseconds);

    uint8_t state() const;
    uint64_t total() const;
    uint64_t downloaded() const;
    bool stopped() const;  // Stop() was called since the last start

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace dk

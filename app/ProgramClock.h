// The program's deliberate pauses, behind one seam: the waits a workflow
// makes on purpose (before it shows an offline state, before it restarts the
// computer). The program really waits; a test installs a clock that records
// each wait and returns at once, so that no test sleeps through them and
// each can check the pause it expected.
#pragma once

#include <windows.h>

#include <functional>

struct ProgramClock {
    // Blocks the calling thread for `ms` milliseconds; empty: Sleep.
    std::function<void(DWORD ms)> wait;
};

// One pause of `ms` milliseconds on the clock in force (any thread).
void ClockWait(DWORD ms);
// Installs the clock for the whole process; returns the one in force before.
ProgramClock SetProgramClock(const ProgramClock& clock);

// The program's deliberate pauses and the tick count its throttles read,
// behind one seam: the waits a workflow makes on purpose (before it shows an
// offline state, before it restarts the computer) and the milliseconds since
// start that decide whether a refresh may run now. The program really waits
// and reads the system's tick count; a test installs a clock that records
// each wait and returns at once, and whose ticks it moves itself, so that no
// test sleeps through them and each can check the pause it expected.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

struct ProgramClock {
    // Blocks the calling thread for `ms` milliseconds; empty: Sleep.
    std::function<void(DWORD ms)> wait;
    // Milliseconds since some start, never going back; empty: GetTickCount64.
    std::function<uint64_t()> tickCount;
};

// One pause of `ms` milliseconds on the clock in force (any thread).
void ClockWait(DWORD ms);
// The tick count of the clock in force (any thread).
uint64_t ClockTickCount();
// Installs the clock for the whole process; returns the one in force before.
ProgramClock SetProgramClock(const ProgramClock& clock);

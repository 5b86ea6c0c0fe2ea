/*
 * Routes pauses and tick reads through one replaceable clock; each call copies its callable under
 * the lock and runs it unlocked, so a long wait blocks no other thread's use of the clock.
 */
#include "app/ProgramClock.h"

#include <mutex>

namespace {

std::mutex g_clockLock;
ProgramClock g_clock;

}  // namespace

void ClockWait(DWORD ms)
{
    std::function<void(DWORD)> wait;
    {
        std::lock_guard<std::mutex> guard(g_clockLock);
        wait = g_clock.wait;
    }
    if (wait)
        wait(ms);
    else
        Sleep(ms);
}

uint64_t ClockTickCount()
{
    std::function<uint64_t()> ticks;
    {
        std::lock_guard<std::mutex> guard(g_clockLock);
        ticks = g_clock.tickCount;
    }
    return ticks ? ticks() : GetTickCount64();
}

ProgramClock SetProgramClock(const ProgramClock& clock)
{
    std::lock_guard<std::mutex> guard(g_clockLock);
    ProgramClock previous = g_clock;
    g_clock = clock;
    return previous;
}

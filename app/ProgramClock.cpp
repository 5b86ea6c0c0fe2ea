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

ProgramClock SetProgramClock(const ProgramClock& clock)
{
    std::lock_guard<std::mutex> guard(g_clockLock);
    ProgramClock previous = g_clock;
    g_clock = clock;
    return previous;
}

// Where the program's start-up spends its time and memory: one log line per
// start-up step, with the time since the process was created, the step's
// own time and the working set after it.
//
//     startup_trace::Step("account module");
//
// writes (through the file log, once it is set up; steps before that wait
// in memory and are written as soon as it is)
//
//     start-up step 'account module': at 212.4 ms (+8.1 ms), working set 61.2 MB
//
// The first full paint of the main window is a step of its own that also
// names the wall-clock time (seconds since 1970, UTC), which the start-up
// benchmark compares with the time at which it started the process, and
// the memory that the program itself holds at that moment (heaps, decoded
// images, the embedded font).
//
// Any thread; the lines of one process come out in the order of the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace startup_trace {

// Memory that the program holds for one purpose, as its owner counts it.
struct MemoryShare {
    std::string what;
    uint64_t bytes = 0;
};

// Marks the end of a start-up step.
void Step(const char* name);

// Something the program holds from now on, named beside the heaps at the
// first full paint.
void NoteHeld(const std::string& what, uint64_t bytes);

// Marks the first full paint of the main window (once per process; later
// calls do nothing). `extra` lists what the caller knows the program holds.
void FirstFullPaint(const MemoryShare* extra = nullptr, size_t extraCount = 0);

// The milliseconds since the process was created.
double MsSinceProcessStart();

// Tests: forgets the steps of this process, so that a new run writes its
// lines again.
void ResetForTests();

}  // namespace startup_trace

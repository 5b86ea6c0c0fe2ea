/*
 * Measures start-up steps against the process's creation time and turns each into a log line with
 * its duration and the working set. Step and FirstFullPaint take their times first and then lock,
 * format and hand the line to Write, which holds lines back until a logger exists. NoteHeld only
 * collects shares, which the first full paint reports together with a walk over the process heaps.
 * The lock covers the last step time, the painted flag and both lists, so the helpers that use
 * them expect it to be held.
 */
#include "app/StartupTrace.h"

#include "app/Log.h"

#include <windows.h>
#include <psapi.h>

#include <fmt/format.h>

#include <mutex>
#include <string>
#include <vector>

namespace startup_trace {

namespace {

std::mutex g_lock;
// Negative means that no step has been recorded yet.
double g_lastMs = -1;
bool g_painted = false;
// Lines made before the file log existed.
std::vector<std::string> g_waiting;
std::vector<MemoryShare> g_held;

// FILETIME ticks (100 ns since 1601) between 1601 and 1970.
constexpr uint64_t kUnixEpochTicks = 116444736000000000ull;

uint64_t Ticks(const FILETIME& t)
{
    return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

uint64_t NowTicks()
{
    FILETIME now = {};
    GetSystemTimePreciseAsFileTime(&now);
    return Ticks(now);
}

uint64_t CreationTicks()
{
    // Computed once, so every step counts from the same origin. If the system does not give the
    // creation time, the moment of the first call stands in for it.
    static const uint64_t created = [] {
        FILETIME creation = {}, exit = {}, kernel = {}, user = {};
        return GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user) ? Ticks(creation) : NowTicks();
    }();
    return created;
}

// Decimal megabytes: 61200000 bytes are 61.2 MB.
double Mb(uint64_t bytes)
{
    return static_cast<double>(bytes) / 1e6;
}

std::string MemoryText()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return "working set unknown";
    return fmt::format("working set {:.1f} MB", Mb(counters.WorkingSetSize));
}

// The bytes in use in every heap of the process and their committed size.
std::string HeapText()
{
    std::vector<HANDLE> heaps(64);
    DWORD count = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    // GetProcessHeaps returns the full number even when the array is too small: with 70 heaps the
    // first call returns 70 and the second fills 70 slots. More heaps may appear between the
    // calls, so the loop below also checks the array's size.
    if (count > heaps.size()) {
        heaps.resize(count);
        count = GetProcessHeaps(count, heaps.data());
    }
    uint64_t busy = 0, committed = 0;
    for (DWORD i = 0; i < count && i < heaps.size(); ++i) {
        // Other threads that use this heap wait until the unlock, so the walk sees a stable list;
        // the loop must not allocate, as that could change the heap being walked.
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_REGION)
                committed += entry.Region.dwCommittedSize;
            else if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)
                busy += entry.cbData;
        }
        HeapUnlock(heaps[i]);
    }
    return fmt::format("{} heaps, {:.1f} MB in use, {:.1f} MB committed in their regions", count, Mb(busy),
                       Mb(committed));
}

void Write(std::string line)
{
    // Called under g_lock.
    if (!HasDefaultLogger()) {
        g_waiting.push_back(std::move(line));
        return;
    }
    // Earlier lines go out first to keep the order of the calls. They leave memory with the first
    // Write after the logger exists, not at the moment it is created.
    for (const std::string& early : g_waiting) OV_LOG_INFO("{}", early);
    g_waiting.clear();
    OV_LOG_INFO("{}", line);
}

std::string StepLine(const char* name, double at)
{
    // The first step counts from process creation; after one at 204.3 ms, a step at 212.4 ms took
    // 8.1 ms.
    const double took = at - (g_lastMs < 0 ? 0 : g_lastMs);
    g_lastMs = at;
    return fmt::format("start-up step '{}': at {:.1f} ms (+{:.1f} ms), {}", name, at, took, MemoryText());
}

}  // namespace

double MsSinceProcessStart()
{
    const uint64_t now = NowTicks(), created = CreationTicks();
    // A millisecond has 10000 ticks, so 2124000 ticks give 212.4. A system clock set back before
    // the creation time gives 0, not a huge unsigned difference.
    return now > created ? static_cast<double>(now - created) / 1e4 : 0.0;
}

void Step(const char* name)
{
    const double at = MsSinceProcessStart();
    std::lock_guard<std::mutex> guard(g_lock);
    Write(StepLine(name, at));
}

void NoteHeld(const std::string& what, uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_held.push_back({what, bytes});
}

void FirstFullPaint(const MemoryShare* extra, size_t extraCount)
{
    // Both times are taken before the lock and the heap walk, so neither delays the reported
    // moment.
    const uint64_t wall = NowTicks();
    const double at = MsSinceProcessStart();
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_painted) return;
    g_painted = true;
    Write(StepLine("first full paint of the main window", at));
    const uint64_t sinceEpoch = wall - kUnixEpochTicks;
    // 17000000001234567 ticks print as 1700000000.123456: whole seconds, then microseconds padded
    // to six digits, the last tick digit cut off.
    Write(fmt::format("start-up: first full paint at {}.{:06} (seconds since 1970, UTC)", sinceEpoch / 10000000,
                      (sinceEpoch % 10000000) / 10));
    std::string held = HeapText();
    for (const MemoryShare& share : g_held) held += fmt::format("; {} {:.1f} MB", share.what, Mb(share.bytes));
    for (size_t i = 0; i < extraCount; ++i) held += fmt::format("; {} {:.1f} MB", extra[i].what, Mb(extra[i].bytes));
    Write("start-up: the program holds " + held);
}

void ResetForTests()
{
    // The cached creation time survives, so later steps still count from the real start of the
    // process.
    std::lock_guard<std::mutex> guard(g_lock);
    g_lastMs = -1;
    g_painted = false;
    g_waiting.clear();
    g_held.clear();
}

}  // namespace startup_trace

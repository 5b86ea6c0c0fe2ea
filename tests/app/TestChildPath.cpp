/*
 * Helps tests work with child processes: it builds the helper program's path and unique object
 * names, and opens, duplicates and ends processes. A test passes a child's output line to
 * OpenSpawned, then hands the resulting handles to ReleaseSpawned together with the event those
 * processes wait on. The handles are owned by the returned objects.
 */
#include "tests/app/TestChildPath.h"

#include "base/TextConvert.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <utility>

namespace app_test {

std::wstring ChildPath()
{
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, n);
    // Keeps the last separator: C:\t\tests.exe becomes C:\t\. With no separator, npos + 1 wraps to
    // 0 and the bare file name is returned.
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + L"app_test_child.exe";
}

std::string ChildPathAnsi()
{
    return base::CodePageFromWide(CP_ACP, ChildPath());
}

std::wstring UniqueName(const wchar_t* stem)
{
    // The atomic increment gives each call its own number, even across threads; the process id
    // separates test runs going on together. Stem "go" in process 812 first gives ovtest.go.812.1.
    static std::atomic<int> counter{0};
    return std::wstring(L"ovtest.") + stem + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
        std::to_wstring(++counter);
}

}  // namespace app_test

namespace app_test {

base::UniqueHandle DuplicateProcess(HANDLE process)
{
    base::UniqueHandle copy;
    DuplicateHandle(GetCurrentProcess(), process, GetCurrentProcess(), copy.put(), 0, FALSE, DUPLICATE_SAME_ACCESS);
    return copy;
}

// For "spawned 120 344", p starts at the space after the word, strtoul reads 120 and stops at the
// next space, and the loop goes on to 344. A line without the word gives an empty list.
std::vector<base::UniqueHandle> OpenSpawned(const std::string& line)
{
    std::vector<base::UniqueHandle> processes;
    size_t pos = line.find("spawned");
    if (pos == std::string::npos) return processes;
    const char* p = line.c_str() + pos + 7;
    while (*p == ' ') {
        char* end = nullptr;
        unsigned long id = strtoul(p + 1, &end, 10);
        // No digits after the space, as with a trailing blank; stopping here avoids taking the 0
        // for an id.
        if (end == p + 1) break;
        base::UniqueHandle h(
            OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
        // An id that cannot be opened, such as one whose process is gone, is skipped, so the list
        // can be shorter than the line.
        if (h) processes.push_back(std::move(h));
        p = end;
    }
    return processes;
}

void ReleaseSpawned(HANDLE event, std::vector<base::UniqueHandle>& processes)
{
    SetEvent(event);
    for (const base::UniqueHandle& h : processes) {
        // The 10 s applies to each process in turn, and a failed wait also leads to termination.
        if (WaitForSingleObject(h.get(), 10000) != WAIT_OBJECT_0) TerminateProcess(h.get(), 1);
    }
    processes.clear();
}

}  // namespace app_test

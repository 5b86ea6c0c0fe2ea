// Where the tests find their helper child program: beside the test binary.
#pragma once

#include <string>

namespace app_test {

// Full path of app_test_child.exe.
std::wstring ChildPath();
// The same in the ANSI code page.
std::string ChildPathAnsi();
// A name unique to this process and call, for named events shared with a child.
std::wstring UniqueName(const wchar_t* stem);

}  // namespace app_test

#include "base/Handles.h"

#include <windows.h>

#include <vector>

namespace app_test {

// The processes named by a child's "spawned <id> <id>..." line, opened for
// waiting and ending.
std::vector<base::UniqueHandle> OpenSpawned(const std::string& line);
// A second handle to the process, with the same access, for waiting on it
// after its owner has closed the first.
base::UniqueHandle DuplicateProcess(HANDLE process);
// Sets the event the spawned processes wait for, keeps it alive until each has
// ended (ending any that does not within 10 s) and closes their handles.
void ReleaseSpawned(HANDLE event, std::vector<base::UniqueHandle>& processes);

}  // namespace app_test

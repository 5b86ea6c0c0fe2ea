// Image mounts that an earlier run of the program left registered: dism
// keeps one sub-key per mount under "Mounted Images"; the program's own
// (their "Mount Path" names the product) are removed at start-up.
#pragma once

#include <windows.h>

#include <string>

inline constexpr wchar_t kMountedImagesKey[] = L"SOFTWARE\\Microsoft\\WIMMount\\Mounted Images";

// root: HKEY_LOCAL_MACHINE for the program, a scratch key in tests. A
// missing key, or a sub-key that cannot be opened or read, is skipped.
// Returns the number of sub-keys deleted.
int RemoveStaleWimMounts(HKEY root = HKEY_LOCAL_MACHINE, const std::wstring& mountedImages = kMountedImagesKey);

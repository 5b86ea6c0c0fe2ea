// Naming the running Windows, its build number, and the common
// application-data folder.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Fills the process-wide version record (RtlGetVersion) once; true when it
// holds valid data. A failed load is retried on the next call.
bool LoadOsVersionInfo();
// The process-wide record; valid after LoadOsVersionInfo returned true.
const OSVERSIONINFOEXW& OsVersionInfo();

// HKLM\SOFTWARE\Microsoft\Windows NT\CurrentVersion "CurrentBuild" (64-bit
// view); the record's build number when that cannot be read; else 0.
uint32_t GetCurrentBuildNumber();

// E.g. "Microsoft Windows 10"; "unknown" when it cannot be told.
std::wstring GetWindowsVersionName();
// The naming rule itself, apart from the machine.
std::wstring NameWindowsVersion(const OSVERSIONINFOEXW& version, uint32_t currentBuild, WORD nativeArchitecture,
                                bool serverR2);

// The common application-data folder (CSIDL_COMMON_APPDATA) with one
// trailing backslash and no slash; empty when it cannot be read.
std::wstring GetCommonAppDataDir();

// Small probes of the computer for the environment test and the system
// information: Apple hardware, memory, drive sizes, processor.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// True when WMI reports Apple hardware (Win32_ComputerSystem); false on any
// COM or WMI failure, also on a thread already in a single-threaded apartment.
bool IsAppleMac();
// The rule over (Manufacturer, Model) rows: "Apple Inc." in a manufacturer,
// or "Mac" in a model, both case-sensitive.
bool IsAppleHardware(const std::vector<std::pair<std::wstring, std::wstring>>& rows);

double GetTotalMemoryGiB();
// Total bytes of that fixed drive >> 30; 0 when the letter is no fixed drive.
uint64_t GetDriveSizeGiB(char letter);
// Native architecture, physical cores (added to `cores`) and nominal MHz.
void GetCpuCoreInfo(bool& isX64, int& cores, unsigned& mhz);

// "\\?\%c:" for the letter; empty if formatting fails.
std::wstring FormatVolumeRootPath(char letter);
// Opens an existing device or file for reading and writing, sharing both;
// the last error of the open survives.
HANDLE OpenVolumeUtf8(const char* path);

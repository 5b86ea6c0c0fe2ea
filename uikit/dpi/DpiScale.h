// The DPI of a window in percent (100 = 96 DPI), through the interface the
// running Windows offers: none before Windows 7, the DC's logical DPI on
// Windows 7 and 8, the monitor's effective DPI from 8.1 on, and the
// window's own DPI from Windows 10 build 14955 on. The two newer functions
// are looked up at run time, so the program still starts where they are
// missing.
#pragma once

#include <windows.h>

int GetWindowDpiScale(HWND hWnd);

namespace dpi_scale {

enum class DpiSource {
    Fixed100,    // no per-window DPI: 100
    DeviceCaps,  // LOGPIXELSX of the window's DC
    MonitorDpi,  // Shcore GetDpiForMonitor, effective DPI of the nearest monitor
    WindowDpi,   // User32 GetDpiForWindow
};

struct SystemVersion {
    WORD major = 0;
    WORD minor = 0;
    WORD build = 0;
};

// The interface to ask on a system of that version.
DpiSource ChooseDpiSource(const SystemVersion& version);

// The file version of ntdll.dll (major, minor, build); 0.0.0 when it
// cannot be read.
SystemVersion ReadSystemVersion();

// The DPI percent of a window through one source; 100 when the library or
// the entry point is missing or the call fails.
int MeasureDpiScale(HWND hWnd, DpiSource source);

// The kit's scale steps: below 125 gives 100, then the largest of 125, 150,
// ..., 275 not above the percent, and 300 from 300 on.
int NormalizeScale(int percent);

}  // namespace dpi_scale

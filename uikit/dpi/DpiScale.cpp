/*
 * Works out a window's DPI in percent by asking the interface that suits the running Windows.
 * GetWindowDpiScale chains the steps: read the version of ntdll.dll, choose a source from it,
 * measure through that source. An unreadable version or a missing function ends in 100 percent
 * rather than an error. NormalizeScale stands apart: the measured percent is raw, and callers
 * round it to the kit's steps themselves.
 */
#include "uikit/dpi/DpiScale.h"

#include "base/Handles.h"
#include "base/ModuleLoad.h"

#include <vector>

namespace dpi_scale {

namespace {

// MONITOR_DPI_TYPE's MDT_EFFECTIVE_DPI (shellscalingapi.h).
constexpr int kEffectiveDpi = 0;

using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);

// A system DLL loaded from System32 only (never from the program's folder
// or the current directory), freed again when the holder goes.
class SystemLibrary {
public:
    explicit SystemLibrary(const wchar_t* name) : m_module(base::LoadSystemModule(base::Subsystem::ui, name)) {}

    // Optional: older systems lack the newer DPI calls.
    template <class Fn> Fn Get(const char* entry) const
    {
        return base::FindExport<Fn>(base::Subsystem::ui, m_module.get(), entry, base::ExportNeed::optional);
    }

private:
    base::UniqueModule m_module;
};

// Integer division drops the fraction: 144 DPI gives 150, 100 DPI gives 104.
int Percent(UINT dpi)
{
    return static_cast<int>(dpi * 100 / 96);
}

}  // namespace

// Build numbers decide only within one major and minor version: 6.1.7601 gets DeviceCaps,
// 10.0.14393 MonitorDpi and 10.0.19045 WindowDpi. A version of 0.0.0 is caught by the first test
// and gives Fixed100.
DpiSource ChooseDpiSource(const SystemVersion& v)
{
    if (v.major < 6) return DpiSource::Fixed100;
    if (v.major == 6) {
        if (v.minor == 0) return DpiSource::Fixed100;
        if (v.minor == 1) return v.build < 7600 ? DpiSource::Fixed100 : DpiSource::DeviceCaps;
        if (v.minor == 2) return DpiSource::DeviceCaps;
        return DpiSource::MonitorDpi;  // 6.3 and any later 6.x
    }
    if (v.major < 10) return DpiSource::MonitorDpi;
    if (v.major == 10 && v.minor == 0 && v.build < 14955) return DpiSource::MonitorDpi;
    return DpiSource::WindowDpi;
}

SystemVersion ReadSystemVersion()
{
    SystemVersion version;
    const wchar_t* file = L"ntdll.dll";
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file, &handle);
    if (size == 0) return version;
    std::vector<BYTE> block(size);
    if (!::GetFileVersionInfoW(file, 0, size, block.data())) return version;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return version;
    // info points into block, so the numbers are copied out before block goes. Each is one 16-bit
    // half: an MS value of 0x000A0000 is major 10, minor 0.
    version.major = HIWORD(info->dwFileVersionMS);
    version.minor = LOWORD(info->dwFileVersionMS);
    version.build = HIWORD(info->dwFileVersionLS);
    return version;
}

int MeasureDpiScale(HWND hWnd, DpiSource source)
{
    switch (source) {
    case DpiSource::Fixed100:
        return 100;
    case DpiSource::DeviceCaps: {
        const base::WindowDc dc(hWnd);
        if (!dc) return 100;
        const int dpi = ::GetDeviceCaps(dc.get(), LOGPIXELSX);
        return dpi > 0 ? Percent(static_cast<UINT>(dpi)) : 100;
    }
    case DpiSource::MonitorDpi: {
        SystemLibrary shcore(L"Shcore.dll");
        auto getDpiForMonitor = shcore.Get<GetDpiForMonitorFn>("GetDpiForMonitor");
        if (!getDpiForMonitor) return 100;
        RECT rc{};
        ::GetWindowRect(hWnd, &rc);
        // A window lying outside every monitor still gets the nearest one.
        HMONITOR monitor = ::MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST);
        UINT x = 0, y = 0;
        if (FAILED(getDpiForMonitor(monitor, kEffectiveDpi, &x, &y))) return 100;
        return Percent(x);
    }
    case DpiSource::WindowDpi: {
        SystemLibrary user32(L"User32.dll");
        auto getDpiForWindow = user32.Get<GetDpiForWindowFn>("GetDpiForWindow");
        if (!getDpiForWindow) return 100;
        return Percent(getDpiForWindow(hWnd));
    }
    }
    return 100;
}

// The division must come before the multiplication, as it does the rounding down: 160 gives 125 +
// 35 / 25 * 25 = 150. 124 gives 100, and 299 gives 275.
int NormalizeScale(int percent)
{
    if (percent < 125) return 100;
    if (percent >= 300) return 300;
    return 125 + (percent - 125) / 25 * 25;
}

}  // namespace dpi_scale

int GetWindowDpiScale(HWND hWnd)
{
    return dpi_scale::MeasureDpiScale(hWnd, dpi_scale::ChooseDpiSource(dpi_scale::ReadSystemVersion()));
}

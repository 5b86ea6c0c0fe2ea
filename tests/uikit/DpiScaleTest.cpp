/*
 * Tests how a window's scale in percent is found and applied. The first tests cover the parts of
 * the calculation: the choice of a DPI source by system version, the rounding to the kit's steps
 * and the measurement on a real window. The others send DPI messages to a host derived from the
 * handler and check the scale it receives and its resulting rectangle. The expected values assume
 * a display at 96 DPI.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "kit/host/SHostWnd.h"
#include "uikit/dpi/DpiScale.h"
#include "uikit/dpi/SDpiHandler.h"

namespace {

using namespace SOUI;
using dpi_scale::DpiSource;

// Pairs on both sides of a limit pin it exactly: build 7599 against 7600, and 14954 against 14955.
// A higher minor or major version wins whatever the build, so 10.1 build 0 already uses the
// window's DPI.
TEST(DpiScale, SourceFollowsTheSystemVersion)
{
    struct Case {
        WORD major, minor, build;
        DpiSource source;
    } cases[] = {
        {0, 0, 0, DpiSource::Fixed100},       // version unreadable
        {5, 1, 2600, DpiSource::Fixed100},    // XP
        {6, 0, 6002, DpiSource::Fixed100},    // Vista
        {6, 1, 7599, DpiSource::Fixed100},    // Windows 7 pre-release
        {6, 1, 7600, DpiSource::DeviceCaps},  // Windows 7
        {6, 2, 9200, DpiSource::DeviceCaps},  // Windows 8
        {6, 3, 9600, DpiSource::MonitorDpi},  // Windows 8.1
        {7, 0, 0, DpiSource::MonitorDpi},      {9, 9, 0, DpiSource::MonitorDpi},
        {10, 0, 10240, DpiSource::MonitorDpi}, {10, 0, 14954, DpiSource::MonitorDpi},
        {10, 0, 14955, DpiSource::WindowDpi},  {10, 0, 22631, DpiSource::WindowDpi},
        {10, 1, 0, DpiSource::WindowDpi},      {11, 0, 0, DpiSource::WindowDpi},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dpi_scale::ChooseDpiSource({c.major, c.minor, c.build}), c.source)
            << c.major << "." << c.minor << "." << c.build;
}

TEST(DpiScale, NormalisedToTheKitSteps)
{
    // Values go down to the nearest step, not to the closest one: 124 gives 100 and 274 gives 250.
    // Below 100 the result is 100, and 400 DPI, which is 416 %, ends at the top step of 300.
    const int cases[][2] = {
        {0, 100},   {100, 100}, {124, 100}, {125, 125}, {149, 125}, {150, 150},           {168 * 100 / 96, 175},
        {250, 250}, {274, 250}, {275, 275}, {299, 275}, {300, 300}, {400 * 100 / 96, 300}};
    for (const auto& c : cases) EXPECT_EQ(dpi_scale::NormalizeScale(c[0]), c[1]) << c[0];
}

TEST(DpiScale, EverySourceAnswersAtTheTestDisplaysDpi)
{
    // The test prefix runs at 96 DPI; each interface, where Wine has it,
    // must be reached and give 100.
    HWND wnd = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(wnd, nullptr);
    for (DpiSource s : {DpiSource::Fixed100, DpiSource::DeviceCaps, DpiSource::MonitorDpi, DpiSource::WindowDpi})
        EXPECT_EQ(dpi_scale::MeasureDpiScale(wnd, s), 100) << int(s);
    EXPECT_EQ(GetWindowDpiScale(wnd), 100);
    const dpi_scale::SystemVersion v = dpi_scale::ReadSystemVersion();
    EXPECT_GE(v.major, 6);  // ntdll's version block is readable
    ::DestroyWindow(wnd);
}

// A host wired to the handler as a real window would be, which also records each scale it is told
// to take.
class DpiHost : public SHostWnd, public SDpiHandler<DpiHost> {
public:
    std::vector<WPARAM> scales;

protected:
    BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD id = 0) override
    {
        // Starts at -1 so that the 0 checked below proves the handler wrote the result. The
        // handler also reports each message as not handled, so the host's own processing always
        // follows.
        LRESULT ignored = -1;
        EXPECT_FALSE(OnDpiMessage(hWnd, uMsg, wParam, lParam, &ignored));
        EXPECT_EQ(ignored, 0);
        if (uMsg == UM_SETSCALE) scales.push_back(wParam);
        return SHostWnd::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, id);
    }
};

RECT WindowRect(const SHostWnd& host)
{
    RECT rc{};
    host.GetWindowRect(&rc);
    return rc;
}

TEST(SDpiHandler, DpiChangeRescalesToTheSuggestedPlace)
{
    DpiHost host;
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 100, 100, 400, 300), nullptr);
    // Right and bottom are 0 on purpose: the place comes from left and top, while the size is
    // computed from the window's own.
    RECT suggested{50, 60, 0, 0};
    ::SendMessageW(host.m_hWnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    // 144 / 96 is 150 %, so 400 x 300 becomes 600 x 450.
    ASSERT_EQ(host.scales, std::vector<WPARAM>{150});
    EXPECT_EQ(host.GetScale(), 150);
    RECT rc = WindowRect(host);
    EXPECT_EQ(rc.left, 50);
    EXPECT_EQ(rc.top, 60);
    EXPECT_EQ(rc.right - rc.left, 600);
    EXPECT_EQ(rc.bottom - rc.top, 450);

    // The scale the host already has: nothing happens.
    RECT elsewhere{500, 500, 0, 0};
    ::SendMessageW(host.m_hWnd, WM_DPICHANGED, MAKEWPARAM(150, 150), reinterpret_cast<LPARAM>(&elsewhere));
    // 150 DPI is 156 %, which rounds down to the 150 the host already has, so no second scale
    // message arrives and the new place is ignored.
    EXPECT_EQ(host.scales.size(), 1u);
    EXPECT_EQ(WindowRect(host).left, 50);
    host.DestroyWindow();
}

TEST(SDpiHandler, NeverSmallerThanTheMinimumSizeAtTheNewScale)
{
    DpiHost host;
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 400, 300), nullptr);
    // 120 DPI is 125 %, giving 500 x 375. The minimum width of 700 applies as it stands, not
    // multiplied to 875, and the height already exceeds 200.
    host.SetMinSize({700, 200});
    RECT suggested{0, 0, 0, 0};
    ::SendMessageW(host.m_hWnd, WM_DPICHANGED, MAKEWPARAM(120, 120), reinterpret_cast<LPARAM>(&suggested));
    RECT rc = WindowRect(host);
    EXPECT_EQ(rc.right - rc.left, 700);  // 500 would be below the minimum
    EXPECT_EQ(rc.bottom - rc.top, 375);
    host.DestroyWindow();
}

TEST(SDpiHandler, InitDialogTakesTheWindowsDpiAboutItsCentre)
{
    DpiHost host;
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 200, 100, 300, 240), nullptr);
    // Start from 150 %: the display's 96 DPI brings the window back to 100 %,
    // scaled about its centre.
    ::SendMessageW(host.m_hWnd, UM_SETSCALE, 150, 0);
    // Drops the 150 recorded by the message above, so the list shows what WM_INITDIALOG causes.
    host.scales.clear();
    ::SendMessageW(host.m_hWnd, WM_INITDIALOG, 0, 0);
    ASSERT_EQ(host.scales, std::vector<WPARAM>{100});
    RECT rc = WindowRect(host);
    // 300 x 240 is taken as the size at 150 %, so 100 % gives 200 x 160.
    EXPECT_EQ(rc.right - rc.left, 200);
    EXPECT_EQ(rc.bottom - rc.top, 160);
    EXPECT_EQ(rc.left, 200);  // the rectangle at 100 % about the centre is the window's own
    EXPECT_EQ(rc.top, 100);
    host.DestroyWindow();
}

}  // namespace

/*
 * Checks the environment the tests run in: its ANSI and OEM code pages, the Windows major version
 * it reports and the presence of one font. The tests share no state, so they can run in any order.
 */
#include "base/Handles.h"
#include "base/ModuleLoad.h"

#include <windows.h>

#include <gtest/gtest.h>

// The users' machines run a Chinese Windows: ANSI and OEM code page 936.
TEST(Prefix, CodePagesAreChinese)
{
    EXPECT_EQ(GetACP(), 936u);
    EXPECT_EQ(GetOEMCP(), 936u);
}

TEST(Prefix, ReportsWindows10)
{
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    const auto fn = base::FindLoadedExport<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
    ASSERT_NE(fn, nullptr);
    // Sets dwOSVersionInfoSize, the first member, which tells the call how large the structure is;
    // the other members start at zero.
    OSVERSIONINFOW info{sizeof(info)};
    ASSERT_EQ(fn(&info), 0);
    EXPECT_EQ(info.dwMajorVersion, 10u);
}

TEST(Prefix, ChineseFontIsInstalled)
{
    const base::WindowDc screen(nullptr);
    HDC dc = screen.get();
    ASSERT_NE(dc, nullptr);
    LOGFONTW lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy(lf.lfFaceName, L"WenQuanYi Micro Hei");
    bool found = false;
    EnumFontFamiliesExW(
        dc, &lf,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM p) -> int {
            *reinterpret_cast<bool*>(p) = true;
            // Zero stops the enumeration, since one match is enough. With no match the callback
            // does not run and found stays false.
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    EXPECT_TRUE(found);
}

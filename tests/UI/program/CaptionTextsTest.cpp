// The caption's and the success dialog's rules that need no window: login
// result texts, the menu's place under its button, the "system" text of the
// reinstall report.
#include "UI/dialogs/DlgSuccess.h"
#include "UI/main/PartCaption.h"

#include <gtest/gtest.h>

TEST(LoginResultText, KnownCodesSharedTextsAndTheUnknownOne)
{
    EXPECT_EQ(LoginResultText(-10), L"当前账号已达到最大的同时登录设备数");
    // Codes 500 and -10 are compared with each other, so their wording is pinned once; the next
    // pair, -1 and -10003, is checked for equality alone.
    EXPECT_EQ(LoginResultText(500), LoginResultText(-10));
    EXPECT_EQ(LoginResultText(-1), LoginResultText(-10003));
    // The line break inside the literal is part of the expected text.
    EXPECT_EQ(LoginResultText(-13), L"您的账户涉嫌租借账号行为，我们已暂\n时限制登录，如有异议，请联系客服");
    EXPECT_EQ(LoginResultText(42), L"未知的错误，请联系客服");
}

TEST(CaptionMenu, TenPixelsBelowTheButtonScaledAndRounded)
{
    const RECT button{100, 20, 128, 48};
    // Scale is a percentage. At 125 the gap is 12.5, rounded up to 13, so 48 + 13 = 61; truncating
    // would give 60.
    const struct {
        int scale;
        LONG y;
    } cases[] = {{100, 58}, {150, 63}, {125, 61}, {175, 66}};
    for (const auto& c : cases) {
        const POINT at = SPartCaption::MenuPosition(button, c.scale);
        // Only the gap scales: x stays at the button's left edge.
        EXPECT_EQ(at.x, 100) << c.scale;
        EXPECT_EQ(at.y, c.y) << c.scale;
    }
}

TEST(SuccessReport, SystemTextByBuildVersionAndArchitecture)
{
    // An empty version keeps its separator, hence two spaces after win10. The win7 rows drop the
    // version passed in, and build 0 drops both name and version, leaving two spaces before x64.
    const struct {
        int build;
        const wchar_t* displayVersion;
        WORD architecture;
        const wchar_t* text;
    } cases[] = {
        {22621, L"22H2", PROCESSOR_ARCHITECTURE_AMD64, L"win11 22H2 x64"},
        {21996, L"21H2", PROCESSOR_ARCHITECTURE_INTEL, L"win11 21H2 x86"},
        {19045, L"22H2", PROCESSOR_ARCHITECTURE_AMD64, L"win10 22H2 x64"},
        {17763, L"", PROCESSOR_ARCHITECTURE_AMD64, L"win10  x64"},  // Windows 10 1809: no DisplayVersion
        {10240, L"", PROCESSOR_ARCHITECTURE_AMD64, L"win10  x64"},
        {7601, L"ignored", PROCESSOR_ARCHITECTURE_AMD64, L"win7 SP1 x64"},
        {7600, L"", PROCESSOR_ARCHITECTURE_IA64, L"win7 SP1 x64"},
        {22621, L"22H2", PROCESSOR_ARCHITECTURE_ARM64, L"win11 22H2 Unknown"},
        {0, L"22H2", PROCESSOR_ARCHITECTURE_AMD64, L"  x64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SystemReportText(c.build, c.displayVersion, c.architecture), c.text) << c.build;
}

// Measuring and shortening texts as a window draws them, with the window's
// own font on a throw-away render target.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/uikit/dialog/DialogTestEnv.h"
#include "kit/core/SWindow.h"
#include "uikit/text/WindowText.h"

namespace {

using SOUI::SStringW;
using SOUI::SWindow;

// GoogleTest builds a new fixture for each test, so an attribute that one test sets on wnd, such
// as multiLines or align, does not reach the next. Tests compare widths with each other instead of
// with fixed pixel counts, which would depend on the installed font.
class WindowTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dlg_test::App();
        wnd.SetAttribute(L"font", L"face:SimSun,size:14", true);
        wnd.SetAttribute(L"padding", L"10,0,10,0", true);
    }
    int Width(const wchar_t* text) { return MeasureWindowText(&wnd, text).cx; }
    // The left edge is 5 so that a width wrongly taken from the right edge would show: Wide(50) is
    // {5, 0, 55, 20}. It also keeps the rectangle from being all zero, which has a meaning of its
    // own.
    static RECT Wide(int width) { return RECT{5, 0, 5 + width, 20}; }

    SWindow wnd;
};

TEST_F(WindowTextTest, EmptyTextOrNoWindowMeasuresNothing)
{
    const SIZE empty = MeasureWindowText(&wnd, L"");
    EXPECT_EQ(empty.cx, 0);
    EXPECT_EQ(empty.cy, 0);
    const SIZE none = MeasureWindowText(nullptr, L"abc");
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(none.cy, 0);
    EXPECT_TRUE(EllipsizeWindowText(&wnd, L"", Wide(50)).IsEmpty());
    EXPECT_TRUE(EllipsizeMiddleText(L"", &wnd, Wide(50)).IsEmpty());
}

TEST_F(WindowTextTest, MeasuresWithTheWindowsFontAndIgnoresItsAlignment)
{
    const SIZE one = MeasureWindowText(&wnd, L"一键重装");
    const SIZE two = MeasureWindowText(&wnd, L"一键重装一键重装");
    EXPECT_GT(one.cx, 0);
    EXPECT_GT(one.cy, 0);
    // Twice the characters should give twice the width; 2 pixels are allowed for rounding.
    EXPECT_NEAR(two.cx, 2 * one.cx, 2);
    EXPECT_EQ(two.cy, one.cy);

    SWindow big;
    big.SetAttribute(L"font", L"face:SimSun,size:28", true);
    // The font size doubles from 14 to 28, but only more than one and a half times the width is
    // asked for, as glyph widths need not scale exactly.
    EXPECT_GT(MeasureWindowText(&big, L"一键重装").cx, one.cx * 3 / 2);

    wnd.SetAttribute(L"align", L"center", true);
    wnd.SetAttribute(L"valign", L"bottom", true);
    const SIZE centred = MeasureWindowText(&wnd, L"一键重装");
    EXPECT_EQ(centred.cx, one.cx);
    EXPECT_EQ(centred.cy, one.cy);
}

TEST_F(WindowTextTest, MultiLineTextMeasuresEveryLine)
{
    wnd.SetAttribute(L"multiLines", L"1", true);
    const SIZE one = MeasureWindowText(&wnd, L"第一行");
    const SIZE two = MeasureWindowText(&wnd, L"第一行\n第二行");
    // Both lines hold three full-width characters, so the widest line is as wide as the single
    // one; only the height grows.
    EXPECT_EQ(two.cx, one.cx);
    EXPECT_GE(two.cy, 2 * one.cy);
}

TEST_F(WindowTextTest, ATextThatFitsComesBackUnchanged)
{
    const SStringW text = L"重装系统 Windows 10";
    const int width = Width(text);
    // One pixel is left to spare because a width met exactly need not count as fitting, as
    // OnlyRoomForTheDots shows for the end mode.
    EXPECT_EQ(EllipsizeWindowText(&wnd, text, Wide(width + 1)), text);
    EXPECT_EQ(EllipsizeMiddleText(text, &wnd, Wide(width + 1)), text);
}

TEST_F(WindowTextTest, TheEndModeKeepsTheLongestHeadThatFitsWithTheDots)
{
    const SStringW text = L"C:\\Program Files\\OVSysRefit\\logs\\install.log";
    for (int available : {40, 77, 120, 200}) {
        SCOPED_TRACE(available);
        const SStringW got = EllipsizeWindowText(&wnd, text, Wide(available));
        // Three dots and at least one kept character, even at the narrowest width of 40.
        ASSERT_GE(got.GetLength(), 4);
        EXPECT_EQ(got.Right(3), SStringW(L"..."));
        const int kept = got.GetLength() - 3;
        EXPECT_EQ(got.Left(kept), text.Left(kept));
        EXPECT_LE(Width(got), available);
        // One character more would not fit (with or without the dots).
        SStringW longer = text.Left(kept + 1);
        longer += L"...";
        // The kept head is the longest if one more character overflows with the dots, or if that
        // longer head alone already fills the width. The >= counts an exact fill as not fitting.
        EXPECT_TRUE(Width(longer) > available || Width(text.Left(kept + 1)) >= available);
    }
}

TEST_F(WindowTextTest, TheMiddleModeKeepsTheDriveAndTheFileNamesEnd)
{
    const SStringW text = L"C:\\Program Files\\OVSysRefit\\logs\\install-2026.log";
    // Measuring a sample result makes the width follow the font. Only the outer four characters on
    // each side are checked, so the exact cut may move.
    const int available = Width(L"C:\\Program...2026.log") + 2;
    const SStringW middle = EllipsizeMiddleText(text, &wnd, Wide(available));
    EXPECT_EQ(middle.Left(4), SStringW(L"C:\\P"));
    EXPECT_EQ(middle.Right(4), SStringW(L".log"));
    EXPECT_NE(middle.Find(L"..."), -1);
    EXPECT_LE(Width(middle), available);
    const SStringW end = EllipsizeWindowText(&wnd, text, Wide(available));
    EXPECT_EQ(end.Left(4), SStringW(L"C:\\P"));
    EXPECT_EQ(end.Right(3), SStringW(L"..."));
}

TEST_F(WindowTextTest, MiddleModeStepsOverWholeCharacters)
{
    // A surrogate pair (U+20BB7) is never cut in half.
    const SStringW text = L"\xD842\xDFB7\xD842\xDFB7\xD842\xDFB7\xD842\xDFB7\xD842\xDFB7\xD842\xDFB7";
    const SStringW got = EllipsizeMiddleText(text, &wnd, Wide(Width(text) / 2));
    const int dots = got.Find(L"...");
    ASSERT_NE(dots, -1);
    // Each pair takes two code units, so an even count before the dots, and after them, means
    // whole pairs. Two pairs on each side would give 4 + 3 + 4 = 11 units, with the dots at 4.
    EXPECT_EQ(dots % 2, 0);
    EXPECT_EQ((got.GetLength() - dots - 3) % 2, 0);
}

TEST_F(WindowTextTest, OnlyRoomForTheDots)
{
    const int dots = Width(L"...");
    ASSERT_GT(dots, 0);
    // With room for exactly the dots the two modes differ: the end mode gives nothing, the middle
    // mode gives the dots alone and turns empty one pixel below that.
    EXPECT_TRUE(EllipsizeWindowText(&wnd, L"abc", Wide(dots)).IsEmpty());
    EXPECT_EQ(EllipsizeMiddleText(L"abcd", &wnd, Wide(dots)), SStringW(L"..."));
    EXPECT_TRUE(EllipsizeMiddleText(L"abcd", &wnd, Wide(dots - 1)).IsEmpty());
}

TEST_F(WindowTextTest, AZeroRectangleMeansTheClientLessThePadding)
{
    wnd.Move(0, 0, 120, 20);  // 100 px between the paddings
    const SStringW text = L"一键重装系统一键重装系统一键重装系统";
    EXPECT_EQ(EllipsizeWindowText(&wnd, text, RECT{0, 0, 0, 0}), EllipsizeWindowText(&wnd, text, Wide(100)));
    EXPECT_EQ(EllipsizeMiddleText(text, &wnd, RECT{0, 0, 0, 0}), EllipsizeMiddleText(text, &wnd, Wide(100)));
    // Without this check the comparisons above would also pass if neither call shortened the text.
    EXPECT_NE(EllipsizeWindowText(&wnd, text, RECT{0, 0, 0, 0}), text);
}

}  // namespace

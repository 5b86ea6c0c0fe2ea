/*
 * Checks the functions that turn attribute strings into colours, booleans, layout sizes,
 * rectangles, fonts, accelerator codes and position specs. Most of these parsers return whether
 * the text was accepted and write the result through a pointer, and some cases also check that a
 * refused text leaves the earlier value alone. The larger tests walk a table and print the input
 * on a mismatch, so a failing row names itself. The default unit for sizes is shared state, so the
 * test that changes it has to put it back.
 */
#include "kit/core/SPos.h"
#include "kit/core/SValueParser.h"

#include <gtest/gtest.h>

using namespace SOUI;

TEST(ValueParser, Colors)
{
    struct Case {
        const wchar_t* in;
        bool ok;
        // Alpha sits in the top byte and red in the lowest, the reverse of the text order: #2786DF
        // gives 0xFFDF8627. A fourth pair in the text is alpha, so #000000B2 becomes 0xB2000000;
        // without it alpha is 0xFF.
        COLORREF value;
    } cases[] = {
        {L"#333333", true, RGBA(0x33, 0x33, 0x33, 0xFF)},
        {L"#33333388", true, RGBA(0x33, 0x33, 0x33, 0x88)},
        {L"#000000B2", true, 0xB2000000},
        {L"#2786DF", true, 0xFFDF8627},
        {L"#fff", true, 0xFFFFFFFF},
        {L"rgba(0,0,0,255)", true, 0xFF000000},
        {L"RGB(255, 0, 16)", true, 0xFF1000FF},
        {L" rgba(1,2,3,0) ", true, 0x00030201},
        {L"", false, 0},
        {L"#12345", false, 0},
        {L"#GG0000", false, 0},
        {L"rgba(0,0,0)", false, 0},
        {L"rgb(0,0,256)", false, 0},
        {L"rgb(0,0,x)", false, 0},
        {L"red", false, 0},  // names come from the colour table, not here
    };
    for (const auto& c : cases) {
        // A marker value that no row expects; finding it again after a refused text proves that
        // the parser did not write to the output.
        COLORREF v = 0xDEADBEEF;
        EXPECT_EQ(c.ok, ParseColor(c.in, &v)) << c.in;
        if (c.ok) {
            EXPECT_EQ(c.value, v) << c.in;
        } else {
            EXPECT_EQ(0xDEADBEEFu, v) << c.in;
        }
    }
}

TEST(ValueParser, Booleans)
{
    struct Case {
        const wchar_t* in;
        // Only "0" and "false" count as false, whatever the case or surrounding blanks. "00" is
        // true, so the text is compared and not read as a number.
        bool value;
    } cases[] = {
        {L"0", false}, {L"false", false}, {L"FALSE", false}, {L" False ", false},
        {L"1", true},  {L"x", true},      {L"true", true},   {L"00", true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, ParseBool(c.in)) << c.in;
}

TEST(ValueParser, LayoutSizes)
{
    struct Case {
        const wchar_t* in;
        // Used only for numbers without a suffix: at scale 150 "30" gives 45 under dp but 30 under
        // px, while "30dp" gives 45 even under px. The negative values -1 and -2 are never
        // multiplied: at scale 200 they stay as they are.
        LayoutUnit def;
        int scale;
        bool ok;
        int px;
    } cases[] = {
        {L"30dp", LayoutUnit::px, 150, true, 45},  {L"30", LayoutUnit::dp, 150, true, 45},
        {L"30", LayoutUnit::px, 150, true, 30},    {L"30px", LayoutUnit::dp, 150, true, 30},
        {L"33.19", LayoutUnit::px, 100, true, 33}, {L"33.19", LayoutUnit::dp, 150, true, 50},
        {L"7", LayoutUnit::dp, 125, true, 9},  // 8.75 rounds up
        {L"-1", LayoutUnit::dp, 200, true, -1},    {L"-2", LayoutUnit::dp, 200, true, -2},
        {L"", LayoutUnit::px, 100, false, 0},      {L"12em", LayoutUnit::px, 100, false, 0},
        {L"abc", LayoutUnit::px, 100, false, 0},
    };
    // The loop uses EXPECT and not ASSERT, so a failing row can't leave the test before the saved
    // unit is restored.
    LayoutUnit saved = SLayoutSize::DefaultUnit();
    for (const auto& c : cases) {
        SLayoutSize::SetDefaultUnit(c.def);
        SLayoutSize sz;
        EXPECT_EQ(c.ok, SLayoutSize::Parse(c.in, &sz)) << c.in;
        if (c.ok) {
            EXPECT_EQ(c.px, sz.ToPixels(c.scale)) << c.in;
        }
    }
    SLayoutSize::SetDefaultUnit(saved);
}

TEST(ValueParser, Rects)
{
    CRect rc;
    ASSERT_TRUE(ParseRect(L"7", &rc));
    // One number fills all four sides. Two numbers are repeated, so "5,6" becomes 5,6,5,6, and
    // three are refused.
    EXPECT_EQ(CRect(7, 7, 7, 7), rc);
    ASSERT_TRUE(ParseRect(L"1, 2,3 ,4", &rc));
    EXPECT_EQ(CRect(1, 2, 3, 4), rc);
    ASSERT_TRUE(ParseRect(L"5,6", &rc));
    EXPECT_EQ(CRect(5, 6, 5, 6), rc);
    EXPECT_FALSE(ParseRect(L"1,2,3", &rc));
    EXPECT_FALSE(ParseRect(L"a,b,c,d", &rc));
    SLayoutSize m[4];
    ASSERT_TRUE(ParseLayoutRect(L"10dp,0,0,5dp", m));
    EXPECT_EQ(15, m[0].ToPixels(150));
    // 5dp at 150 is 7.5 pixels, which rounds up to 8.
    EXPECT_EQ(8, m[3].ToPixels(150));
    int a = 0, b = 0;
    EXPECT_TRUE(ParseIntPair(L"800,-1", &a, &b));
    EXPECT_EQ(800, a);
    EXPECT_EQ(-1, b);
    float fx = 0, fy = 0;
    EXPECT_TRUE(ParseFloatPair(L"-0.5,-0.5", &fx, &fy));
    EXPECT_FLOAT_EQ(-0.5f, fy);
}

TEST(ValueParser, FontsOverlayTheBase)
{
    FontDesc base;
    base.face = L"微软雅黑";
    base.size = SLayoutSize(12, LayoutUnit::dp);
    FontDesc f = base;
    ASSERT_TRUE(ParseFont(L"face:Setup,size:18", &f));
    EXPECT_EQ(SStringW(L"Setup"), f.face);
    // A size without a unit scales here as dp does, 18 * 1.5 = 27, while 18px below stays 18 at
    // the same scale.
    EXPECT_EQ(27, f.PixelHeight(150));
    ASSERT_TRUE(ParseFont(L"size:18px", &f));
    EXPECT_EQ(18, f.PixelHeight(150));
    // Starts over from the base, because the parses above left another face and size in f and a
    // parse keeps whatever its text doesn't name.
    f = base;
    ASSERT_TRUE(ParseFont(L"size:15,bold:1,underline:1", &f));
    EXPECT_EQ(SStringW(L"微软雅黑"), f.face);  // not given: kept
    EXPECT_EQ(FW_BOLD, f.weight);
    EXPECT_TRUE(f.underline);
    FontDesc g = base;
    EXPECT_FALSE(ParseFont(L"size:0", &g));
    EXPECT_FALSE(ParseFont(L"bogus", &g));
    EXPECT_TRUE(g == base);  // a failed parse changes nothing
}

TEST(ValueParser, Accelerators)
{
    struct Case {
        const wchar_t* in;
        // Zero doubles as the failure result, so there is no separate flag. A modifier alone, two
        // plain keys or an unknown key name all give 0.
        DWORD code;
    } cases[] = {
        {L"esc", VK_ESCAPE},
        {L"Esc", VK_ESCAPE},
        {L"enter", VK_RETURN},
        {L"N", 'N'},
        {L"n", 'N'},
        {L"ctrl+s", MakeAccel('S', MOD_CONTROL)},
        {L"Alt+F4", MakeAccel(VK_F4, MOD_ALT)},
        {L"ctrl+shift+tab", MakeAccel(VK_TAB, MOD_CONTROL | MOD_SHIFT)},
        {L"", 0},
        {L"ctrl", 0},
        {L"a+b", 0},
        {L"bogus", 0},
        {L"f25", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.code, ParseAccelerator(c.in)) << c.in;
    EXPECT_EQ(SStringW(L"Ctrl+Shift+Tab"), FormatAccelerator(MakeAccel(VK_TAB, MOD_CONTROL | MOD_SHIFT)));
    EXPECT_EQ(SStringW(L"Esc"), FormatAccelerator(VK_ESCAPE));
}

TEST(ValueParser, PosSpecs)
{
    // One object serves all the parses below, so each must replace the previous result; the empty
    // text has to bring count from 4 back to 0.
    SPosSpec p;
    ASSERT_TRUE(ParsePos(L"0,[21", &p));
    ASSERT_EQ(2, p.count);
    EXPECT_EQ(PosRef::ParentNear, p.items[0].ref);
    EXPECT_EQ(PosRef::PrevFar, p.items[1].ref);
    EXPECT_EQ(21, p.items[1].offset.ToPixelsRaw(100));
    ASSERT_TRUE(ParsePos(L"0,0,-0,-0", &p));
    EXPECT_EQ(4, p.count);
    // The minus sign alone selects the far edge, even in front of a zero, so it must be taken from
    // the text: as a number, -0 would equal 0.
    EXPECT_EQ(PosRef::ParentFar, p.items[2].ref);
    EXPECT_EQ(0, p.items[3].offset.ToPixelsRaw(100));
    ASSERT_TRUE(ParsePos(L"|0,|-10", &p));
    EXPECT_EQ(PosRef::Center, p.items[1].ref);
    // After the centre mark the minus belongs to the offset and doesn't select an edge.
    EXPECT_EQ(-10, p.items[1].offset.ToPixelsRaw(100));
    ASSERT_TRUE(ParsePos(L"%50,0,@120,@36", &p));
    EXPECT_EQ(PosRef::Percent, p.items[0].ref);
    EXPECT_EQ(PosRef::Size, p.items[3].ref);
    ASSERT_TRUE(ParsePos(L"", &p));
    EXPECT_EQ(0, p.count);
    EXPECT_FALSE(ParsePos(L"1,2,3", &p));
    // A size is accepted in the third and fourth places above, but not in the first.
    EXPECT_FALSE(ParsePos(L"@1,2", &p));
    EXPECT_FALSE(ParsePos(L"x,2", &p));
}

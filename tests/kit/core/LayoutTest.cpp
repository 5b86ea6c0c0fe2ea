/*
 * Checks layout results to the pixel: anchored positions, scaling, boxes, grids, collapsed
 * windows, text wrapping and changes at run time. Every test hands Build an XML tree, which is
 * laid out under a root of fixed size, and compares window rectangles found by name with expected
 * numbers. Text sizes come from the fixed measurer, 7 px per character and 16 px per line at scale
 * 100, so installed fonts play no part. After a change at run time, UpdateLayout has to run before
 * rectangles are read.
 */
#include "tests/kit/core/CoreTestUtil.h"

#include <gtest/gtest.h>

using namespace SOUI;
using kit_test::CoreEnv;
using kit_test::RectOf;

TEST(Layout, AnchoredPositions)
{
    CoreEnv env;
    // The order of these siblings matters, since "[" and "{" refer to the one before. "below"
    // starts at 40 + 21 = 61. "bar" is put at the centre (500, 335) and its offset moves it back
    // by half its size, to 440 and 317. Negative positions count from the far edge: 1000 - 194 =
    // 806. For "edges", %50 of 670 gives the top 335, and @30 is a height, so the bottom is 365.
    auto root = env.Build(L"<window name=\"top\" pos=\"0,0\" size=\"100,40\"/>"
                          L"<window name=\"below\" pos=\"0,[21\" size=\"50,10\"/>"
                          L"<window name=\"bar\" pos=\"|0,|0\" offset=\"-0.5,-0.5\" size=\"120,36\"/>"
                          L"<window name=\"fill\" pos=\"0,0,-0,-0\"/>"
                          L"<window name=\"far\" pos=\"-194,-53\" size=\"85,20\"/>"
                          L"<window name=\"edges\" pos=\"10,%50,-10,@30\"/>"
                          L"<window name=\"gone\" pos=\"0,0,0,0\"/>"
                          L"<window name=\"next\" pos=\"{5,[0\" size=\"-2,8\"/>",
                          1000, 670);
    struct Case {
        const wchar_t* name;
        CRect rc;
    } cases[] = {
        {L"top", {0, 0, 100, 40}},    {L"below", {0, 61, 50, 71}},    {L"bar", {440, 317, 560, 353}},
        {L"fill", {0, 0, 1000, 670}}, {L"far", {806, 617, 891, 637}}, {L"edges", {10, 335, 990, 365}},
        {L"gone", {0, 0, 0, 0}},      {L"next", {5, 0, 1000, 8}},  // after the collapsed one: its near edge + 5, fill the rest
    };
    // RectOf gives -1 on all four sides for a name it can't find, so a missing window fails here
    // instead of crashing.
    for (const auto& c : cases) EXPECT_EQ(c.rc, RectOf(root.get(), c.name)) << c.name;
}

TEST(Layout, PaddingAndScale)
{
    CoreEnv env;
    auto root = env.Build(L"<window name=\"dlg\" pos=\"0,0\" size=\"400,480\" padding=\"7\">"
                          L"  <window name=\"content\" pos=\"0,0,-0,-0\"/>"
                          L"  <window name=\"px\" pos=\"0,0\" size=\"30px,30px\"/>"
                          L"</window>",
                          2000, 2000, 150);
    // At 150 % the dp lengths grow by half, 400 to 600 and 480 to 720. The px child keeps its 30 x
    // 30, and only its origin moves with the scaled padding.
    EXPECT_EQ(CRect(0, 0, 600, 720), RectOf(root.get(), L"dlg"));
    EXPECT_EQ(CRect(11, 11, 589, 709), RectOf(root.get(), L"content"));  // 7 dp = 10.5 -> 11
    EXPECT_EQ(CRect(11, 11, 41, 41), RectOf(root.get(), L"px"));
    // Rescaling the tree lays it out again at the new scale.
    root->SetScale(100);
    root->UpdateLayout();
    EXPECT_EQ(CRect(0, 0, 400, 480), RectOf(root.get(), L"dlg"));
    EXPECT_EQ(CRect(7, 7, 393, 473), RectOf(root.get(), L"content"));
}

TEST(Layout, LinearRowWithWeightExtendAndGravity)
{
    CoreEnv env;
    // The boot-key row as the toolbox builds it.
    auto root = env.Build(L"<window name=\"list\" layout=\"vbox\" pos=\"0,0\" size=\"400,-1\">"
                          L"<window name=\"row\" layout=\"hbox\" gravity=\"center\" size=\"-2,40\">"
                          L"<window name=\"left\" extend_left=\"15\" size=\"-1,-1\" text=\"F12\"/>"
                          L"<window name=\"stretch\" size=\"0,0\" weight=\"1\"/>"
                          L"<window name=\"right\" extend_right=\"3\" size=\"67,-1\" align=\"center\" text=\"ESC\"/>"
                          L"</window>"
                          L"<window name=\"row2\" size=\"-2,40\"/>"
                          L"</window>",
                          1000, 1000);
    // Along the row, "left" begins after its 15 px extension and ends at 15 + 21 = 36. "right"
    // ends at 400 - 3 = 397 and begins at 397 - 67 = 330, which leaves 294 px for "stretch". That
    // one has no height, so centring puts both its top and bottom at 20.
    struct Case {
        const wchar_t* name;
        CRect rc;
    } cases[] = {
        {L"row", {0, 0, 400, 40}},       {L"left", {15, 12, 36, 28}},  // 3 chars x 7 px, 16 high, centred in 40
        {L"stretch", {36, 20, 330, 20}},                               // takes what the texts leave
        {L"right", {330, 12, 397, 28}},  {L"row2", {0, 40, 400, 80}},
        {L"list", {0, 0, 400, 80}},  // content height of the vbox
    };
    for (const auto& c : cases) EXPECT_EQ(c.rc, RectOf(root.get(), c.name)) << c.name;
}

TEST(Layout, WeightsShareExactlyAndIntervalsCount)
{
    CoreEnv env;
    auto root =
        env.Build(L"<window name=\"box\" layout=\"hbox\" interval=\"10\" pos=\"0,0\" size=\"101,20\">"
                  L"<window name=\"a\" size=\"0,-2\" weight=\"1\"/><window name=\"b\" size=\"0,-2\" weight=\"2\"/>"
                  L"<window name=\"c\" size=\"20,-2\"/></window>",
                  500, 500);
    // 101 - 20 - 2 * 10 = 61 shared 1:2 -> 20 and 41 (cumulative rounding).
    EXPECT_EQ(CRect(0, 0, 20, 20), RectOf(root.get(), L"a"));
    // Starts one interval after "a", at 20 + 10 = 30, and is 41 wide. After one more interval "c"
    // begins at 81 and ends exactly on the box's edge at 101, so rounding loses no pixel.
    EXPECT_EQ(CRect(30, 0, 71, 20), RectOf(root.get(), L"b"));
    EXPECT_EQ(CRect(81, 0, 101, 20), RectOf(root.get(), L"c"));
}

TEST(Layout, GridOfToolboxItems)
{
    CoreEnv env;
    // A toolbox section: a title and a grid 21 px below it.
    auto root = env.Build(
        L"<window name=\"page\" layout=\"vbox\" pos=\"0,0\" size=\"900,-1\">"
        L"<window name=\"section\" size=\"822,-1\" extend_top=\"28\">"
        L"<window name=\"title\" text=\"系统工具\" colorText=\"#000000\"/>"
        L"<window name=\"grid\" id=\"5\" pos=\"0,[21\" size=\"822,-1\" layout=\"gridLayout\" columnCount=\"3\""
        L" xInterval=\"21\" yInterval=\"21\" xGravity=\"fill\" yGravity=\"fill\">"
        L"<window name=\"i0\" size=\"260,106\"/><window name=\"i1\" size=\"260,106\"/>"
        L"<window name=\"i2\" size=\"260,106\"/><window name=\"i3\" size=\"260,106\"/>"
        L"<window name=\"i4\" size=\"200,50\"/>"
        L"</window></window></window>",
        1000, 2000);
    // Three columns share 822 - 2 * 21 = 780 px, 260 each, so they start at 0, 281 and 562. The
    // grid's top is 28 + 16 + 21 = 65, and its second row starts at 65 + 106 + 21 = 192. Five
    // items need two rows, which makes the grid 2 * 106 + 21 = 233 high.
    struct Case {
        const wchar_t* name;
        CRect rc;
    } cases[] = {
        {L"section", {0, 28, 822, 28 + 16 + 21 + 233}},
        {L"title", {0, 28, 28, 44}},
        {L"grid", {0, 65, 822, 298}},
        {L"i0", {0, 65, 260, 171}},
        {L"i1", {281, 65, 541, 171}},
        {L"i2", {562, 65, 822, 171}},
        {L"i3", {0, 192, 260, 298}},
        {L"i4", {281, 192, 541, 298}},  // fill gravity stretches it over the cell
    };
    for (const auto& c : cases) EXPECT_EQ(c.rc, RectOf(root.get(), c.name)) << c.name;
    EXPECT_EQ(CRect(0, 0, 900, 298), RectOf(root.get(), L"page"));
}

TEST(Layout, DisplayCollapsesVisibleKeepsRoom)
{
    // nextTop is where "b" starts: 30 when "a" keeps its room, 0 when it doesn't. The box is sized
    // to its content, so its height is nextTop plus the 10 px of "b".
    struct Case {
        const wchar_t* attrs;
        int nextTop;
    } cases[] = {
        {L"", 30},
        {L"visible=\"0\"", 30},               // hidden, keeps its room
        {L"visible=\"0\" display=\"0\"", 0},  // hidden, no room
        {L"display=\"0\"", 0},
        {L"visible=\"1\" display=\"0\"", 0},  // display last: hidden, no room
        {L"display=\"1\"", 30},
    };
    for (const auto& c : cases) {
        // Each case gets its own environment. It is declared before root, which points to its host
        // and so has to go first.
        CoreEnv env;
        SStringW xml;
        xml.Format(L"<window layout=\"vbox\" pos=\"0,0\" size=\"100,-1\" name=\"box\">"
                   L"<window name=\"a\" size=\"-2,30\" %s/><window name=\"b\" size=\"-2,10\"/></window>",
                   c.attrs);
        auto root = env.Build(xml, 500, 500);
        EXPECT_EQ(c.nextTop, RectOf(root.get(), L"b").top) << c.attrs;
        EXPECT_EQ(c.nextTop + 10, RectOf(root.get(), L"box").Height()) << c.attrs;
    }
    // Showing a collapsed window at run time gives its room back.
    CoreEnv env;
    auto root = env.Build(
        L"<window layout=\"vbox\" pos=\"0,0\" size=\"100,-1\"><window name=\"a\" size=\"-2,30\" display=\"0\"/>"
        L"<window name=\"b\" size=\"-2,10\"/></window>",
        500, 500);
    EXPECT_EQ(0, RectOf(root.get(), L"b").top);
    // SetVisible(true) alone undoes display="0"; the display attribute isn't set again.
    root->FindChildByName(L"a")->SetVisible(true);
    root->UpdateLayout();
    EXPECT_EQ(30, RectOf(root.get(), L"b").top);
}

TEST(Layout, ContentSizeWrapsAtMaximumWidth)
{
    CoreEnv env;
    SStringW longText(L'字', 200);
    SStringW xml;
    xml.Format(L"<window name=\"tip\" pos=\"0,0\" padding=\"4\">"
               L"<window name=\"txt\" maxWidth=\"600\" multiLines=\"1\" text=\"%s\"/></window>"
               L"<window name=\"short\" pos=\"0,[0\" multiLines=\"1\" maxWidth=\"600\" text=\"abc\"/>",
               longText.c_str());
    auto root = env.Build(xml, 2000, 2000);
    // 200 chars of 7 px wrap at 600 px: 85 per line, 3 lines of 16.
    EXPECT_EQ(CRect(4, 4, 4 + 595, 4 + 48), RectOf(root.get(), L"txt"));
    // The text is 85 * 7 = 595 wide, not 600, because a line holds whole characters only. Padding
    // of 4 on each side makes the parent 603 x 56.
    EXPECT_EQ(CRect(0, 0, 603, 56), RectOf(root.get(), L"tip"));
    // Text below the limit keeps its natural width, 3 * 7 = 21: maxWidth is a cap, not a width.
    EXPECT_EQ(CSize(21, 16), RectOf(root.get(), L"short").Size());
}

TEST(Layout, RuntimeChangesRelayout)
{
    CoreEnv env;
    auto root = env.Build(
        L"<window name=\"host\" pos=\"0,0\" size=\"-1,-1\" padding=\"10\">"
        L"<window name=\"content\" size=\"300,100\"/><window name=\"btn\" pos=\"0,[5\" size=\"80,30\"/></window>",
        2000, 2000);
    // Width is 300 plus 10 on each side. Height is 10 + 100 + 5 + 30 + 10 = 155.
    EXPECT_EQ(CRect(0, 0, 320, 155), RectOf(root.get(), L"host"));
    SWindow* content = root->FindChildByName(L"content");
    // The steps add up, each starting from the attributes left by those before. Setting height to
    // 50 keeps the width of 400, and the fill width keeps that height. With pos 0,0,0,0 the
    // content takes no room, so the button moves up to 10 + 5 = 15 and the host shrinks to 55.
    struct Step {
        const wchar_t* name;
        const wchar_t* value;
        CRect host;
        CRect btn;
    } steps[] = {
        {L"size", L"400,100", {0, 0, 420, 155}, {10, 115, 90, 145}},
        {L"height", L"50", {0, 0, 420, 105}, {10, 65, 90, 95}},
        {L"width", L"-2", {0, 0, 100, 105}, {10, 65, 90, 95}},  // fills: the host sizes to the button
        {L"pos", L"0,0,0,0", {0, 0, 100, 55}, {10, 15, 90, 45}},
        {L"visible", L"0", {0, 0, 100, 55}, {10, 15, 90, 45}},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(S_OK, content->SetAttribute(s.name, s.value)) << s.name;
        // Each change has to mark the tree dirty, even the last one, whose rectangles come out the
        // same because the content had already collapsed.
        EXPECT_TRUE(root->IsLayoutDirty());
        root->UpdateLayout();
        EXPECT_EQ(s.host, RectOf(root.get(), L"host")) << s.name << L"=" << s.value;
        EXPECT_EQ(s.btn, RectOf(root.get(), L"btn")) << s.name << L"=" << s.value;
    }
    // A text change of a content-sized window follows the text.
    SWindow* btn = root->FindChildByName(L"btn");
    btn->SetAttribute(L"size", L"-1,-1");
    btn->SetWindowText(L"0123456789");
    root->UpdateLayout();
    // Ten characters of 7 px on one line; a single layout pass takes in both the new size
    // attribute and the new text.
    EXPECT_EQ(CSize(70, 16), btn->GetWindowRect().Size());
}

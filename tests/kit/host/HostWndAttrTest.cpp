/*
 * Checks how the attributes of a layout's root element become window properties: sizes with their
 * units, minimum size, margin, icons and style bits. Two tests parse a whole element through
 * FromXml; the last sets attributes one at a time and looks at the result codes. The default size
 * unit is shared state, so the first test saves it and puts it back.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include "kit/core/SXml.h"
#include "kit/host/SHostWndAttr.h"

namespace {

using namespace SOUI;

// The document dies on return, so the attributes come back by value.
SHostWndAttr FromXml(const wchar_t* xml)
{
    SXmlDoc doc;
    EXPECT_TRUE(doc.LoadText(xml));
    SHostWndAttr a;
    a.Init(doc.FirstChild());
    return a;
}

TEST(SHostWndAttr, ReadsTheHostAttributesOfAMainWindowLayout)
{
    // The program switches the default unit to dp at start-up.
    const LayoutUnit saved = SLayoutSize::DefaultUnit();
    SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
    const SHostWndAttr a =
        FromXml(L"<SOUI title='Osvin一键系统重装(联运版)' width='1020' height='670' minsize='1020,670' margin='10'"
                L" translucent='1' resizable='0' appWnd='1' wndType='appMain' bigIcon='ICON_LOGO:32'"
                L" smallIcon='ICON_LOGO:16' name='ignored'><root/></SOUI>");
    EXPECT_EQ(a.title, L"Osvin一键系统重装(联运版)");
    SLayoutSize::SetDefaultUnit(saved);
    // The default unit is already restored here, yet 1020 still scales to 1020 * 1.5 = 1530: the
    // unit is fixed when the value is parsed.
    EXPECT_EQ(a.width.ToPixels(150), 1530);
    EXPECT_EQ(a.MinSize(100).cx, 1020);
    EXPECT_EQ(a.MinSize(100).cy, 670);
    EXPECT_EQ(a.margin.left, 10);
    EXPECT_TRUE(a.translucent);
    EXPECT_FALSE(a.resizable);
    EXPECT_TRUE(a.appMain);
    EXPECT_EQ(a.bigIcon, L"ICON_LOGO:32");
    EXPECT_TRUE(a.ExStyle() & WS_EX_LAYERED);
    EXPECT_TRUE(a.ExStyle() & WS_EX_APPWINDOW);
    EXPECT_FALSE(a.Style() & WS_THICKFRAME);
}

TEST(SHostWndAttr, TooltipLayoutIsContentSizedToolWindow)
{
    const SHostWndAttr a =
        FromXml(L"<SOUI title='template_stooltipcmn' width='-1' height='-1' resizable='0' translucent='1'"
                L" toolWindow='1'/>");
    EXPECT_TRUE(a.width.IsWrapContent());
    EXPECT_TRUE(a.height.IsWrapContent());
    EXPECT_TRUE(a.ExStyle() & WS_EX_TOOLWINDOW);
    EXPECT_EQ(a.MinSize(200).cx, 0);
}

TEST(SHostWndAttr, RunTimeSizesAndBadValues)
{
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        HRESULT hr;
    };
    // Order matters: the good size of 800,-1 replaces 320 and 240, and the bad values after it
    // must change nothing.
    const Case cases[] = {
        {L"width", L"320", S_OK},    {L"HEIGHT", L"240", S_OK},  {L"size", L"800,-1", S_OK},
        {L"width", L"abc", S_FALSE}, {L"size", L"800", S_FALSE}, {L"colorText", L"#fff", E_FAIL},
    };
    SHostWndAttr a;
    for (const Case& c : cases) EXPECT_EQ(a.SetAttribute(c.name, c.value), c.hr) << c.name << "=" << c.value;
    // The failed ones left the good values in place.
    EXPECT_EQ(a.width.ToPixels(100), 800);
    EXPECT_TRUE(a.height.IsWrapContent());
}

}  // namespace

/*
 * Checks how style classes are looked up and how a single style object takes its attributes.
 * Lookup asks the pushed window pool first and then the global pool. The style object is fed name
 * and value pairs, with named colours resolved through a separate table, and is then asked for the
 * colours, fonts and text flags of each window state.
 */
#include "kit/core/SNamedValues.h"
#include "kit/core/SStylePool.h"
#include "kit/core/SwndStyle.h"

#include <gtest/gtest.h>

using namespace SOUI;

TEST(Styles, WindowPoolBeatsGlobalPoolAndCanBeRemoved)
{
    SStylePoolMgr mgr;
    SXmlDoc g, w;
    ASSERT_TRUE(g.LoadText(L"<style><class name=\"a\" v=\"global\"/><class name=\"b\" v=\"global\"/></style>"));
    ASSERT_TRUE(w.LoadText(L"<style><class name=\"a\" v=\"window\"/></style>"));
    mgr.GetGlobalPool()->Init(g.FirstChild());
    // The test keeps its own reference: the pool is still readable after the manager has let it
    // go, and the Release at the end gives that reference up.
    SStylePool* pool = new SStylePool;
    pool->Init(w.FirstChild());
    mgr.PushStylePool(pool);
    EXPECT_EQ(SStringW(L"window"), mgr.GetStyle(L"a").AttributeValue(L"v"));
    EXPECT_EQ(SStringW(L"global"), mgr.GetStyle(L"b").AttributeValue(L"v"));
    EXPECT_FALSE(mgr.GetStyle(L"c"));
    EXPECT_TRUE(mgr.RemoveStylePool(pool));
    // The pool is no longer registered, so a second removal reports false.
    EXPECT_FALSE(mgr.RemoveStylePool(pool));
    EXPECT_EQ(SStringW(L"global"), mgr.GetStyle(L"a").AttributeValue(L"v"));
    EXPECT_EQ(1u, pool->GetCount());
    pool->RemoveAll();  // a window initialised again empties its pool
    EXPECT_TRUE(pool->IsEmpty());
    pool->Release();
}

TEST(Styles, AttributesAndTextFormat)
{
    SNamedValues named;
    SXmlDoc colors;
    ASSERT_TRUE(colors.LoadText(L"<color><blue value=\"#2786DF\"/></color>"));
    named.LoadColors(colors.FirstChild());
    SwndStyle st;
    EXPECT_EQ(UINT(DT_LEFT | DT_VCENTER | DT_SINGLELINE), st.GetTextAlign());
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        // S_OK and S_FALSE both mean the value was taken. A known name with a bad value gives
        // E_INVALIDARG, and a name that the style doesn't handle gives E_FAIL.
        HRESULT hr;
    } cases[] = {
        {L"colorText", L"@color/blue", S_FALSE},
        {L"COLORTEXTDISABLE", L"#999999", S_FALSE},
        {L"align", L"center", S_FALSE},
        {L"valign", L"top", S_FALSE},
        {L"multiLines", L"1", S_OK},
        {L"dotted", L"1", S_FALSE},
        {L"padding", L"7", S_OK},
        {L"round", L"6,8", S_FALSE},
        {L"font", L"size:15", S_OK},
        {L"fontHover", L"underline:1", S_OK},
        {L"alpha", L"300", S_FALSE},
        {L"colorBkgnd", L"nope", E_INVALIDARG},
        {L"skin", L"x", E_FAIL},
    };
    // The rows all act on the same style, one after another, and the checks below read their
    // combined effect.
    for (const auto& c : cases) EXPECT_EQ(c.hr, st.SetAttribute(c.name, c.value, &named)) << c.name;
    EXPECT_EQ(0xFFDF8627u, st.GetTextColor(kStateNormal));
    EXPECT_EQ(0xFFDF8627u, st.GetTextColor(kStateHover));  // falls back to normal
    EXPECT_EQ(RGBA(0x99, 0x99, 0x99, 255), st.GetTextColor(kStateDisabled));
    // "multiLines" swaps the single-line flag for word breaking, and "dotted" adds the ellipsis
    // flags.
    EXPECT_EQ(UINT(DT_CENTER | DT_TOP | DT_WORDBREAK | DT_WORD_ELLIPSIS | DT_END_ELLIPSIS), st.GetTextAlign());
    EXPECT_EQ(CRect(7, 7, 7, 7), st.GetPadding(100));
    EXPECT_EQ(CPoint(6, 8), st.GetRound(100));
    // 300 was accepted above and limited to 255.
    EXPECT_EQ(255, st.m_byAlpha);
    EXPECT_EQ(15, st.GetFont(kStateHover).PixelHeight(100));  // the hover font starts from the normal one
    EXPECT_TRUE(st.GetFont(kStateHover).underline);
    EXPECT_FALSE(st.GetFont(kStateNormal).underline);
    // No pushed font was given, so the normal one is used; the underline set for hover must not
    // leak into it.
    EXPECT_FALSE(st.GetFont(kStatePushed).underline);
}

/*
 * Covers the way from a resource id to usable data: an id is split into type and name, the context
 * asks its packages for the bytes, and the result becomes an XML document or fills the tables of
 * strings, colours, sizes, styles and class defaults. Some tests read the resources linked into
 * the test program itself, others use small in-memory packages. The last one resolves symbolic
 * names to numbers without a context.
 */
#include "kit/core/SUiContext.h"

#include <gtest/gtest.h>

using namespace SOUI;

TEST(Resources, SplitResIdRules)
{
    // Just one colon separates type from name. With none or with two, as in A:B:C, the whole id is
    // the name and the type falls back to LAYOUT.
    struct Case {
        const wchar_t* id;
        const wchar_t* type;
        const wchar_t* name;
    } cases[] = {
        {L"LAYOUTGLOBAL:part_main_caption", L"LAYOUTGLOBAL", L"part_main_caption"},
        {L"XML_MAINWND", L"LAYOUT", L"XML_MAINWND"},
        {L"A:B:C", L"LAYOUT", L"A:B:C"},
        {L"uidef:xml_init", L"uidef", L"xml_init"},
    };
    for (const auto& c : cases) {
        SStringW type, name;
        SplitResId(c.id, &type, &name);
        EXPECT_EQ(SStringW(c.type), type) << c.id;
        EXPECT_EQ(SStringW(c.name), name) << c.id;
    }
}

TEST(Resources, PeProviderFindsStringTypedResourcesIgnoringCase)
{
    SAutoRefPtr<SResProviderPE> pe;
    pe.Attach(new SResProviderPE);
    // A null module name means the running executable, so the test program must be linked with the
    // uidef and layout resources named below.
    ASSERT_TRUE(pe->Init(GetModuleHandleW(nullptr)));
    EXPECT_TRUE(pe->HasResource(L"uidef", L"xml_init"));
    EXPECT_TRUE(pe->HasResource(L"UIDEF", L"XML_INIT"));
    EXPECT_TRUE(pe->HasResource(L"layout", L"xml_test"));
    EXPECT_FALSE(pe->HasResource(L"LAYOUT", L"XML_MISSING"));
    EXPECT_FALSE(pe->HasResource(L"", L"x"));
    std::vector<BYTE> data;
    ASSERT_TRUE(pe->GetRawBuffer(L"LAYOUT", L"XML_TEST", &data));
    // at() throws on an empty buffer rather than reading past its end. The text must start with
    // the markup itself, with no byte order mark before it.
    EXPECT_EQ('<', data.at(0));
}

TEST(Resources, UiDefLoadsTablesFromThePackage)
{
    SUiContext ctx;
    SAutoRefPtr<SResProviderPE> pe;
    pe.Attach(new SResProviderPE);
    pe->Init(GetModuleHandleW(nullptr));
    // Passing the id of the definition makes this call load the tables as well, so the lookups
    // below need no further step.
    ctx.AddResProvider(pe, L"uidef:xml_init");

    EXPECT_EQ(SStringW(L"Tahoma"), ctx.DefaultFont().face);
    EXPECT_EQ(13, ctx.DefaultFont().PixelHeight(100));
    SStringW s;
    EXPECT_TRUE(ctx.Named().GetString(L"title", &s));
    EXPECT_EQ(SStringW(L"提示"), s);
    EXPECT_EQ(SStringW(L"确定"), ctx.Named().ResolveString(L"@string/s_ok"));
    // An unknown reference comes back unchanged instead of empty.
    EXPECT_EQ(SStringW(L"@string/none"), ctx.Named().ResolveString(L"@string/none"));
    COLORREF cr = 0;
    EXPECT_TRUE(ctx.Named().ResolveColor(L"@color/c_mask", &cr));
    EXPECT_EQ(RGBA(0x33, 0x33, 0x33, 0x88), cr);
    // The bare name is found as well as the @color/ form.
    EXPECT_TRUE(ctx.Named().ResolveColor(L"c_text", &cr));
    EXPECT_EQ(RGBA(18, 18, 18, 255), cr);
    EXPECT_FALSE(ctx.Named().ResolveColor(L"nothing", &cr));
    SLayoutSize sz;
    EXPECT_TRUE(ctx.Named().ResolveSize(L"@dim/d_row", &sz));
    EXPECT_EQ(60, sz.ToPixels(150));
    EXPECT_TRUE(ctx.Styles().GetStyle(L"cls_tip_txt"));
    EXPECT_EQ(SStringW(L"100"), ctx.GetClassDefaults(L"MCListViewEx").AttributeValue(L"scrollSpeed"));

    SXmlDoc doc;
    EXPECT_TRUE(ctx.LoadXmlDoc(doc, SStringW(L"XML_TEST")));  // bare name: a layout
    EXPECT_TRUE(doc.FirstChild().NameIs(L"include"));
    EXPECT_FALSE(ctx.LoadXmlDoc(doc, SStringW(L"LAYOUT:XML_MISSING")));
    // A failed load also clears the document, which held XML_TEST until then.
    EXPECT_TRUE(doc.Empty());
}

TEST(Resources, LaterPackagesWinAndRemovedOnesAreGone)
{
    SUiContext ctx;
    SAutoRefPtr<SResProviderMem> a, b;
    a.Attach(new SResProviderMem);
    b.Attach(new SResProviderMem);
    a->AddText(L"LAYOUT", L"x", L"<a/>");
    b->AddText(L"layout", L"X", L"<b/>");
    ctx.AddResProvider(a);
    ctx.AddResProvider(b);
    SXmlDoc doc;
    ASSERT_TRUE(ctx.LoadXmlDoc(doc, SStringW(L"LAYOUT:x")));
    // Both packages answer to this id, as case is ignored in type and name; the one added last is
    // asked first.
    EXPECT_TRUE(doc.FirstChild().NameIs(L"b"));
    EXPECT_TRUE(ctx.RemoveResProvider(b));
    EXPECT_FALSE(ctx.RemoveResProvider(b));
    ASSERT_TRUE(ctx.LoadXmlDoc(doc, SStringW(L"LAYOUT:x")));
    EXPECT_TRUE(doc.FirstChild().NameIs(L"a"));
    a->AddText(L"LAYOUT", L"bad", L"<a>");
    // The unclosed tag makes the parse fail, although the resource itself is found.
    EXPECT_FALSE(ctx.LoadXmlDoc(doc, SStringW(L"LAYOUT:bad")));
}

TEST(Resources, CurrentContextNests)
{
    // Holds only while no other context is alive in the process, so a test that leaked one would
    // make this fail.
    EXPECT_EQ(nullptr, SUiContext::Current());
    {
        SUiContext outer;
        EXPECT_EQ(&outer, SUiContext::Current());
        {
            SUiContext inner;
            EXPECT_EQ(&inner, SUiContext::Current());
        }
        EXPECT_EQ(&outer, SUiContext::Current());
    }
    EXPECT_EQ(nullptr, SUiContext::Current());
}

TEST(NamedIds, TableLookupAndSymbolicIds)
{
    // Already in ordinal order ('_' sorts before 'b', "btn_cl" before "btn_co"), as the true
    // passed below promises. A row out of place could be missed by the binary search.
    const SNamedID rows[] = {
        {L"_name_start", 65535},   {L"btn_brand_computer", 12}, {L"btn_close", 65536},
        {L"btn_computer_diy", 10}, {L"btn_notebook", 11},
    };
    SNamedValues n;
    n.SetNamedIds(rows, 5, true);
    // Names in the table, the standard dialog ids and plain decimal or hex numbers resolve;
    // anything else, the empty string included, gives 0.
    struct Case {
        const wchar_t* value;
        int id;
    } cases[] = {
        {L"btn_close", 65536}, {L"btn_computer_diy", 10}, {L"IDOK", 1},  {L"IDCANCEL", 2}, {L"IDCLOSE", 8},
        {L"10", 10},           {L" -200", -200},          {L"0x10", 16}, {L"unknown", 0},  {L"", 0},
        {L"BTN_CLOSE", 0},  // the table is ordinal: names match exactly
    };
    for (const auto& c : cases) EXPECT_EQ(c.id, n.ResolveId(c.value)) << c.value;
    // Unsorted input is sorted before the binary search.
    const SNamedID shuffled[] = {{L"zeta", 3}, {L"alpha", 1}, {L"mid", 2}};
    n.SetNamedIds(shuffled, 3, false);
    EXPECT_EQ(1, n.IdOfName(L"alpha"));
    EXPECT_EQ(3, n.IdOfName(L"zeta"));
}

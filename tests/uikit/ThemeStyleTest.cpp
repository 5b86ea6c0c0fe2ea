/*
 * Checks how LoadThemeStyle picks one style element by theme id out of a block and puts its
 * classes into a style pool. Each test parses a small block, loads it and then asks the pool which
 * classes arrived. A "src" attribute can stand on the block or on a style, and the two react
 * differently when the source can't be loaded. Documents for those sources come from a memory
 * provider registered with the fixture's context, which has to happen before any load.
 */
#include <gtest/gtest.h>

#include "kit/core/SResProvider.h"
#include "kit/core/SStylePool.h"
#include "kit/core/SUiContext.h"
#include "kit/core/SXml.h"
#include "uikit/theme/ThemeName.h"
#include "uikit/style/ThemeStyle.h"

namespace {

using namespace SOUI;

// A context of its own with documents that "src" attributes can name.
class ThemeStyleTest : public ::testing::Test {
protected:
    // Registers one whole block and one single style, so that a test can name either as
    // UIDEF:block or UIDEF:dark_style.
    void SetUp() override
    {
        provider.Attach(new SResProviderMem);
        provider->AddText(L"UIDEF", L"block",
                          L"<themeStyle><style theme=\"default\"><class name=\"from_block\" colorText=\"#111111\"/>"
                          L"</style></themeStyle>");
        provider->AddText(L"UIDEF", L"dark_style", L"<style><class name=\"from_src\" colorText=\"#222222\"/></style>");
        ctx.AddResProvider(provider);
    }

    // Parses a block; the document stays alive for the test.
    SXmlNode Block(const wchar_t* xml)
    {
        // A fatal ASSERT can't be used in a function that returns a value. Each call reloads the
        // same doc, so use the returned node before calling again.
        EXPECT_TRUE(doc.LoadText(xml));
        return doc.FirstChild();
    }

    SStringW ColorOf(const wchar_t* cls) const { return pool.GetStyle(cls).AttributeValue(L"colorText"); }

    SUiContext ctx;
    SAutoRefPtr<SResProviderMem> provider;
    SXmlDoc doc;
    SStylePool pool;
};

TEST_F(ThemeStyleTest, EmptyNodeGivesMinusOneAndLeavesThePool)
{
    // Only the missing block is reported as -1; a block without the wanted theme gives 0.
    EXPECT_EQ(LoadThemeStyle(SXmlNode(), L"default", &pool), -1);
    EXPECT_TRUE(pool.IsEmpty());
}

TEST_F(ThemeStyleTest, OnlyTheFirstStyleOfTheThemeIsApplied)
{
    // The second default style is neither merged nor allowed to override: "a" keeps #000002 and
    // "b" never arrives.
    SXmlNode block =
        Block(L"<themeStyle>"
              L"<style theme=\"dark\"><class name=\"a\" colorText=\"#000001\"/></style>"
              L"<style theme=\"default\"><class name=\"a\" colorText=\"#000002\"/></style>"
              L"<style theme=\"default\"><class name=\"a\" colorText=\"#000003\"/><class name=\"b\"/></style>"
              L"</themeStyle>");
    EXPECT_EQ(LoadThemeStyle(block, L"default", &pool), 0);
    EXPECT_EQ(ColorOf(L"a"), L"#000002");
    EXPECT_FALSE(pool.GetStyle(L"b"));
}

TEST_F(ThemeStyleTest, ThemeIdsMatchCaseAndLengthExactly)
{
    // Three near misses for "default": another case, a longer id and no id at all.
    SXmlNode block = Block(L"<themeStyle><style theme=\"Default\"><class name=\"a\"/></style>"
                           L"<style theme=\"default2\"><class name=\"b\"/></style>"
                           L"<style><class name=\"c\"/></style></themeStyle>");
    EXPECT_EQ(LoadThemeStyle(block, L"default", &pool), 0);  // no match is no error
    EXPECT_TRUE(pool.IsEmpty());
}

TEST_F(ThemeStyleTest, StyleSourceReplacesTheInlineClasses)
{
    SXmlNode block = Block(
        L"<themeStyle><style theme=\"dark\" src=\"UIDEF:dark_style\"><class name=\"inline\"/></style></themeStyle>");
    LoadThemeStyle(block, L"dark", &pool);
    EXPECT_EQ(ColorOf(L"from_src"), L"#222222");
    EXPECT_FALSE(pool.GetStyle(L"inline"));
}

TEST_F(ThemeStyleTest, UnloadableStyleSourceAppliesNothing)
{
    // The sources fail in different ways: an unknown name, a known name without its type, and too
    // many parts. The inline class is no fallback here, yet the result is still 0.
    for (const wchar_t* src : {L"UIDEF:missing", L"dark_style", L"A:B:C"}) {
        // A new pool for each source keeps one turn's classes from hiding or faking the next
        // result.
        SStylePool fresh;
        SXmlDoc d;
        SStringW xml;
        xml.Format(L"<themeStyle><style theme=\"dark\" src=\"%s\"><class name=\"inline\"/></style></themeStyle>", src);
        ASSERT_TRUE(d.LoadText(xml.c_str()));
        EXPECT_EQ(LoadThemeStyle(d.FirstChild(), L"dark", &fresh), 0) << src;
        EXPECT_TRUE(fresh.IsEmpty()) << src;
    }
}

TEST_F(ThemeStyleTest, BlockSourceReplacesTheBlockWhenItLoads)
{
    LoadThemeStyle(Block(L"<themeStyle src=\"UIDEF:block\"><style theme=\"default\"><class name=\"inline\"/></style>"
                         L"</themeStyle>"),
                   L"default", &pool);
    EXPECT_EQ(ColorOf(L"from_block"), L"#111111");
    EXPECT_FALSE(pool.GetStyle(L"inline"));
}

TEST_F(ThemeStyleTest, UnloadableBlockSourceKeepsTheInlineBlock)
{
    // Unlike a style's source, a block source that fails leaves the inline content in force.
    LoadThemeStyle(Block(L"<themeStyle src=\"UIDEF:missing\"><style theme=\"default\"><class name=\"inline\"/>"
                         L"</style></themeStyle>"),
                   L"default", &pool);
    EXPECT_TRUE(pool.GetStyle(L"inline"));
}

TEST_F(ThemeStyleTest, WithoutAPoolTheGlobalPoolTakesTheStyle)
{
    // No context is passed in, so the global pool that receives the class is found through the
    // fixture's ctx.
    LoadThemeStyle(Block(L"<themeStyle><style theme=\"panda\"><class name=\"g\" colorText=\"#333333\"/></style>"
                         L"</themeStyle>"),
                   L"panda", nullptr);
    EXPECT_EQ(ctx.Styles().GetGlobalPool()->GetStyle(L"g").AttributeValue(L"colorText"), L"#333333");
    EXPECT_TRUE(pool.IsEmpty());
}

TEST(ThemeNames, BothStartAsDefault)
{
    // Both are shared by the whole test binary, so a test that changes one has to put it back.
    EXPECT_EQ(ThemeName, L"default");
    EXPECT_EQ(DialogThemeName, L"default");
}

}  // namespace

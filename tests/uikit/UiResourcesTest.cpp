// The UI resources as the program's module carries them: this test binary
// links the same resource object as the program.
#include <gtest/gtest.h>
#include <windows.h>

#include <iterator>
#include <vector>

#include "kit/core/SCoreObjects.h"
#include "kit/core/SResProvider.h"
#include "kit/core/SUiContext.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"
#include "uikit/style/ThemeStyle.h"
#include "base/Handles.h"

namespace {

using namespace SOUI;

// Reads resources out of the running executable through a context with real image decoding. Each
// test adds the provider to the context itself, because some need the UI definition loaded with it
// and others only the raw resources.
class UiResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The decoder goes into the render factory and that into the context before any test loads
        // an image.
        SAutoRefPtr<IImgDecoderFactory> decoder;
        ASSERT_EQ(CreateImgDecoderFactory(L"imgdecoder-gdip", &decoder), S_OK);
        render.Attach(new SRenderFactory_Skia);
        render->SetImgDecoderFactory(decoder);
        ctx.SetRenderFactory(render);
        RegisterCoreObjects(ctx.Factories());  // the skin classes
        pe.Attach(new SResProviderPE);
        // A null module name means the running executable, here the test binary. A fatal failure
        // in SetUp keeps the test body from running.
        ASSERT_TRUE(pe->Init(::GetModuleHandleW(nullptr)));
    }

    // Fetches a resource by type and name and parses it. Failures are recorded but don't stop the
    // test, so callers check the returned document or what they find in it.
    SXmlDoc Load(const wchar_t* type, const wchar_t* name)
    {
        std::vector<BYTE> data;
        SXmlDoc doc;
        EXPECT_TRUE(pe->GetRawBuffer(type, name, &data)) << type << L":" << name;
        EXPECT_TRUE(doc.LoadBuffer(data.data(), data.size())) << type << L":" << name << " " << doc.ErrorText().c_str();
        return doc;
    }

    SUiContext ctx;
    SAutoRefPtr<SRenderFactory_Skia> render;
    SAutoRefPtr<SResProviderPE> pe;
};

TEST_F(UiResources, DocumentsAreStoredUnderTheirTypesAndParse)
{
    // Each row holds the resource type, the resource name and the element expected inside.
    const wchar_t* docs[][3] = {
        {L"uidef", L"xml_init", L"UIDEF"},
        {L"values", L"string", L"string"},
        {L"values", L"color", L"color"},
        {L"values", L"skin", L"skin"},
        {L"values", L"style", L"style"},
        {L"UIDEFGLOBAL", L"global_skin", L"skin"},
        {L"UIDEFGLOBAL", L"global_style", L"style"},
        {L"UIDEFGLOBAL", L"global_color", L"color"},
        {L"UIDEFGLOBAL", L"global_theme_style", L"themeStyle"},
    };
    for (const auto& d : docs) {
        SXmlDoc doc = Load(d[0], d[1]);
        SXmlNode top = doc.FirstChild();
        ASSERT_TRUE(top) << d[1];
        // The expected element may be the root itself or a direct child of it.
        EXPECT_TRUE(top.NameIs(d[2]) || top.Child(d[2])) << d[1];
    }
}

TEST_F(UiResources, UiDefinitionGivesFontTablesAndClassDefaults)
{
    // Naming the definition document here also loads it, so fonts, named values, class defaults
    // and styles can be queried right after.
    ctx.AddResProvider(pe, L"uidef:xml_init");
    EXPECT_EQ(ctx.DefaultFont().face, L"微软雅黑");
    EXPECT_EQ(ctx.DefaultFont().size.ToPixels(100), 12);
    SStringW title;
    ASSERT_TRUE(ctx.Named().GetString(L"product_title", &title));
    EXPECT_EQ(title, L"Osvin一键系统重装(联运版)");
    // Only the presence of this colour is checked, not its value.
    COLORREF mask = 0;
    ASSERT_TRUE(ctx.Named().GetColor(L"mask_default", &mask));
    EXPECT_EQ(ctx.GetClassDefaults(L"mclistviewex").AttributeValue(L"scrollSpeed"), L"100");
    EXPECT_EQ(ctx.GetClassDefaults(L"comboboxEx").AttributeValue(L"btnSkin"), L"skin_btn_cbx_drop");
    EXPECT_EQ(ctx.GetClassDefaults(L"listboxEx").AttributeValue(L"round"), L"4,4");
    EXPECT_TRUE(ctx.Styles().GetStyle(L"cls_btn_primary"));
}

TEST_F(UiResources, EverySkinOfTheTablesFindsItsImage)
{
    ctx.AddResProvider(pe, L"uidef:xml_init");
    for (const wchar_t* table : {L"skin"}) {
        SXmlDoc doc = Load(L"VALUES", table);
        int count = 0;
        // The count goes up in the loop header, so colour skins that leave through continue are
        // counted too.
        for (SXmlNode s = doc.FirstChild().FirstChild(); s; s = s.NextSibling(), ++count) {
            const SStringW name = s.AttributeValue(L"name");
            ISkinObj* skin = ctx.Skins().GetSkin(name, 100);
            ASSERT_NE(skin, nullptr) << name.c_str();
            // Colour skins draw no image and take the size of what they fill.
            if (SStringW(s.Name()) == L"colorrect") continue;
            const CSize size = skin->GetSkinSize();
            EXPECT_GT(size.cx, 0) << name.c_str();
            EXPECT_GT(size.cy, 0) << name.c_str();
        }
        // Without this an empty table would pass, as the loop would check nothing.
        EXPECT_GT(count, 10);
    }
}

TEST_F(UiResources, DrawnImagesDecodeWithTheirSizes)
{
    ctx.AddResProvider(pe);
    // One name comes without the IMG: prefix, so both forms have to resolve to an image.
    struct Image {
        const wchar_t* name;
        int w, h;
    } images[] = {{L"IMG:shadow_border", 40, 40},
                  {L"shadow_round", 48, 48},
                  {L"IMG:btn_close", 96, 24},
                  {L"IMG:check_box", 128, 16}};
    for (const Image& i : images) {
        SAutoRefPtr<IBitmap> bmp;
        // Attach takes over the reference that LoadBitmap returns, so it is released at the end of
        // each turn.
        bmp.Attach(ctx.LoadBitmap(i.name));
        ASSERT_TRUE(bmp) << i.name;
        EXPECT_EQ(bmp->Width(), i.w) << i.name;
        EXPECT_EQ(bmp->Height(), i.h) << i.name;
    }
}

TEST_F(UiResources, GlobalThemeStyleHasTheDefaultTheme)
{
    ctx.AddResProvider(pe);
    SXmlDoc doc;
    ASSERT_TRUE(ctx.LoadXmlDoc(doc, L"UIDEFGLOBAL:global_theme_style"));
    SStylePool pool;
    // A result of 0 does not prove that the theme was found, since a block without a match gives 0
    // as well. The class lookup below settles it.
    EXPECT_EQ(LoadThemeStyle(doc.FirstChild().Child(L"themeStyle"), L"default", &pool), 0);
    EXPECT_EQ(pool.GetStyle(L"gts_mask_bkgnd").AttributeValue(L"colorBkgnd"), L"#33333388");
}

}  // namespace

namespace {

// The icon font: stored as RESDATA 200, added as a private font, and its
// frames of the loading signs map to glyphs of the family "Setup".
TEST(UiResourcesFont, IconFontLoadsAsSetupWithItsFrames)
{
    HMODULE self = ::GetModuleHandleW(nullptr);
    HRSRC res = ::FindResourceW(self, MAKEINTRESOURCEW(200), L"RESDATA");
    ASSERT_NE(res, nullptr);
    const DWORD size = ::SizeofResource(self, res);
    // The locked pointer refers to the module's own image and stays valid while the module is
    // loaded, so there is nothing to free.
    void* data = ::LockResource(::LoadResource(self, res));
    ASSERT_NE(data, nullptr);
    DWORD fonts = 0;
    // The font becomes available to this process only, and the last argument receives the number
    // of faces added.
    HANDLE added = ::AddFontMemResourceEx(data, size, nullptr, &fonts);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(fonts, 1u);

    LOGFONTW lf{};
    // A negative height asks for the character height instead of the cell height.
    lf.lfHeight = -18;
    lf.lfCharSet = DEFAULT_CHARSET;
    wcscpy(lf.lfFaceName, L"Setup");
    // Declared before the DC so that it is destroyed after it; a font can't be deleted while it is
    // selected into a DC.
    const base::UniqueFont fontOwner(::CreateFontIndirectW(&lf));
    const base::UniqueMemoryDc dcOwner(::CreateCompatibleDC(nullptr));
    const HDC dc = dcOwner.get();
    HGDIOBJ old = ::SelectObject(dc, fontOwner.get());
    wchar_t face[LF_FACESIZE] = {};
    ::GetTextFaceW(dc, LF_FACESIZE, face);
    // GDI silently substitutes another font when a face is unknown, so the selected name has to be
    // read back.
    EXPECT_STREQ(face, L"Setup");
    // The first and last glyph of each range, then the space; glyphs in between are not checked.
    // The first two ranges are those the text loading animation steps through.
    const wchar_t frames[] = {0xE052, 0xE0CB, 0xE100, 0xE176, 0xE200, 0xE276, 0xE852, 0xE8CB, 0x20};
    WORD glyphs[std::size(frames)] = {};
    ASSERT_NE(::GetGlyphIndicesW(dc, frames, int(std::size(frames)), glyphs, GGI_MARK_NONEXISTING_GLYPHS), GDI_ERROR);
    for (size_t i = 0; i < std::size(frames); ++i) EXPECT_NE(glyphs[i], 0xFFFF) << std::hex << int(frames[i]);
    // The code just after the first range must be reported as missing, which shows that the check
    // above can fail.
    const wchar_t outside = 0xE0CC;
    WORD none = 0;
    ::GetGlyphIndicesW(dc, &outside, 1, &none, GGI_MARK_NONEXISTING_GLYPHS);
    EXPECT_EQ(none, 0xFFFF);
    // Consecutive frames are different drawings.
    GLYPHMETRICS gm{};
    // FIXED stores the fraction first, so {0, 1} is 1.0 and the matrix leaves the outline
    // unchanged.
    const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    // With no buffer the call returns the number of bytes the outline needs.
    const DWORD a = ::GetGlyphOutlineW(dc, 0xE100, GGO_NATIVE, &gm, 0, nullptr, &identity);
    std::vector<BYTE> first(a), second(a);
    ::GetGlyphOutlineW(dc, 0xE100, GGO_NATIVE, &gm, a, first.data(), &identity);
    ::GetGlyphOutlineW(dc, 0xE101, GGO_NATIVE, &gm, a, second.data(), &identity);
    EXPECT_GT(a, 0u);
    EXPECT_NE(first, second);

    ::SelectObject(dc, old);
    // The DC got its old font back just before, so it no longer uses this one when it is removed.
    EXPECT_TRUE(::RemoveFontMemResourceEx(added));
}

}  // namespace

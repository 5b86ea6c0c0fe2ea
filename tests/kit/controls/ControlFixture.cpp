/*
 * Gives each control test its own UI context with a real renderer, and turns XML into pixels that
 * can be checked. Build makes a laid-out window tree on the recording host, Render paints it
 * through the context's factory, and Px and Inked read the resulting bitmap. The default layout
 * unit is shared by the whole process, so SetUp saves it and TearDown puts it back.
 */
#include "tests/kit/controls/ControlFixture.h"

#include "kit/host/SApplication.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SRenderFactory_Skia.h"

namespace kit_test {

using namespace SOUI;

SAutoRefPtr<IRenderFactory> NewRenderFactory()
{
    SAutoRefPtr<IRenderFactory> rf;
    rf.Attach(new SRenderFactory_Skia);
    SAutoRefPtr<IImgDecoderFactory> dec;
    dec.Attach(new SImgDecoderFactory_GDIP);
    rf->SetImgDecoderFactory(dec);
    return rf;
}

SAutoRefPtr<IRenderTarget> RenderTree(SUiContext& ctx, SWindow* root)
{
    SAutoRefPtr<IRenderTarget> rt;
    const CRect rc = root->GetWindowRect();
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(S_OK, ctx.GetRenderFactory()->CreateRenderTarget(&rt, rc.Width(), rc.Height()));
    root->RedrawTree(rt, rc);
    return rt;
}

uint32_t PixelAt(IRenderTarget* rt, int x, int y)
{
    IBitmap* b = rt->GetCurrentBitmap();
    // Rows follow each other without padding: at width 40, pixel (2, 1) is element 42.
    return static_cast<const uint32_t*>(b->GetPixelBits())[size_t(y) * size_t(b->Width()) + size_t(x)];
}

void ControlTest::SetUp()
{
    savedUnit = SLayoutSize::DefaultUnit();
    SLayoutSize::SetDefaultUnit(LayoutUnit::dp);
    ctx = std::make_unique<SUiContext>();
    SObjectDefaultRegister().RegisterWindows(ctx->Factories());
    ctx->SetRenderFactory(NewRenderFactory());
    FontDesc f;
    f.face = L"Microsoft YaHei";
    f.size = SLayoutSize(14, LayoutUnit::dp);
    ctx->SetDefaultFont(f);
    mem.Attach(new SResProviderMem);
    ctx->AddResProvider(mem);
}

void ControlTest::TearDown()
{
    // The context goes first, while the unit it was set up with still applies.
    ctx.reset();
    SLayoutSize::SetDefaultUnit(savedUnit);
}

std::unique_ptr<SWindow> ControlTest::Build(LPCWSTR xml, int w, int h, int scale)
{
    auto root = std::make_unique<SWindow>();
    root->SetContainer(&host);
    root->SetScale(scale);
    root->CreateChildren(xml);
    root->Move(CRect(0, 0, w, h));
    // Layout comes last, once the children exist and the root has its size.
    root->UpdateLayout();
    return root;
}

SAutoRefPtr<IRenderTarget> ControlTest::Render(SWindow* root)
{
    return RenderTree(*ctx, root);
}

uint32_t ControlTest::Px(IRenderTarget* rt, int x, int y)
{
    return PixelAt(rt, x, y);
}

int ControlTest::Inked(IRenderTarget* rt, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += (Px(rt, x, y) >> 24) != 0;
    return n;
}

}  // namespace kit_test

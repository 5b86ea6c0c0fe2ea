// Image decoding through GDI+ from memory and files: PNG with alpha comes
// out premultiplied (alike through the system's PNG decoder straight), a
// GIF gives every frame with its delay, bad data fails, and a GIF over the
// kit's bound is refused on both paths before its frames are decoded.
#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <string>
#include <vector>

#include "tests/kit/render/ImageFixtures.h"
#include "tests/kit/render/RenderFixture.h"
#include "base/Com.h"
#include "kit/core/SGeometry.h"
#include "kit/core/SResProvider.h"
#include "kit/core/SUiContext.h"
#include "kit/render/SGifDecoder.h"
#include "kit/render/SImgDecoderFactory_GDIP.h"
#include "kit/render/SImgX_GDIP.h"
#include "kit/render/SPngDecoder.h"

using SOUI::CRect;
using SOUI::SAutoRefPtr;

namespace kittest {
namespace {

class DecoderTest : public RenderTest {
protected:
    std::vector<uint8_t> RedRamp()
    {
        std::vector<Rgba> px(4 * 3);
        for (int i = 0; i < 12; ++i) px[size_t(i)] = Rgba{255, 0, 0, uint8_t(i * 20)};
        px[11] = Rgba{10, 20, 30, 255};
        return EncodePng(4, 3, px);
    }
    std::wstring TempPath(const wchar_t* name)
    {
        wchar_t dir[MAX_PATH];
        GetTempPathW(MAX_PATH, dir);
        return std::wstring(dir) + name + std::to_wstring(GetCurrentProcessId());
    }
    // The frames an image decoder gives for a whole animation: from memory,
    // or from a file when `path` is given.
    int AnimationFrames(const std::vector<uint8_t>& gif, const std::wstring& path = {})
    {
        SAutoRefPtr<SOUI::IImgX> img;
        if (factory->GetImgDecoderFactory()->CreateImgX(&img) != S_OK) return -1;
        return path.empty() ? img->LoadFromMemory(gif.data(), gif.size()) : img->LoadFromFile(path.c_str());
    }
    static void WriteFile(const std::wstring& path, const std::vector<uint8_t>& bytes)
    {
        FILE* f = _wfopen(path.c_str(), L"wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
};

size_t PeakWorkingSet()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

const std::vector<Rgba> kFlatPalette = {{0, 0, 0, 255}, {200, 30, 40, 255}, {10, 220, 30, 255}, {5, 6, 250, 255}};

// A picture of `width` x `height` whose first frame is whole and whose
// `frames - 1` others are one pixel each, with the given disposal (1 keeps
// them: the kit's own path; 3 restores the previous: GDI+'s).
std::vector<uint8_t> SmallFileBigPicture(int width, int height, int frames, int disposal)
{
    std::vector<FlatGifFrame> list(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k) {
        list[size_t(k)].index = uint8_t(1 + k % 3);
        list[size_t(k)].disposal = disposal;
        if (k > 0) list[size_t(k)].width = list[size_t(k)].height = 1;
    }
    return EncodeFlatGif(width, height, kFlatPalette, list);
}

TEST_F(DecoderTest, PngFromMemoryIsPremultiplied)
{
    const std::vector<uint8_t> png = RedRamp();
    SAutoRefPtr<SOUI::IBitmap> bmp;
    ASSERT_EQ(factory->LoadBitmapFromMemory(&bmp, png.data(), png.size()), S_OK);
    EXPECT_EQ(bmp->Size(), SOUI::CSize(4, 3));
    const auto* px = static_cast<const uint32_t*>(bmp->GetPixelBits());
    EXPECT_EQ(px[0], 0u);
    EXPECT_EQ(px[1], Argb(20, 20, 0, 0));
    EXPECT_EQ(px[10], Argb(200, 200, 0, 0));
    EXPECT_EQ(px[11], Argb(255, 10, 20, 30));
}

// The system's PNG decoder, taken straight, gives the very pixels that GDI+
// gives for the same picture: every alpha over every channel value, and a
// picture without alpha.
TEST_F(DecoderTest, PngStraightFromTheSystemDecoderMatchesGdiplus)
{
    std::vector<Rgba> grid(256 * 16);
    for (int a = 0; a < 256; ++a)
        for (int k = 0; k < 16; ++k)
            grid[size_t(a) * 16 + k] = Rgba{uint8_t(k * 17), uint8_t(255 - k * 13), uint8_t(k * 5 + 3), uint8_t(a)};
    // The program decodes on threads with COM, which the look-up needs.
    const base::ComInitialization com(COINIT_APARTMENTTHREADED);
    for (const bool alpha : {true, false}) {
        SCOPED_TRACE(alpha ? "RGBA" : "RGB");
        const std::vector<uint8_t> png = EncodePng(16, 256, grid, alpha);
        SOUI::SPngDecoder direct;
        SOUI::CSize size;
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(direct.Decode(png.data(), png.size(), &size, &pixels));
        EXPECT_EQ(size, SOUI::CSize(16, 256));

        SAutoRefPtr<SOUI::IImgX> byGdiplus;
        byGdiplus.Attach(new SOUI::SImgX_GDIP(factory->GetImgDecoderFactory()));
        ASSERT_EQ(byGdiplus->LoadFromMemory(png.data(), png.size()), 1);
        const auto* expected = static_cast<const uint32_t*>(byGdiplus->GetFrame(0)->GetPixels());
        for (size_t i = 0; i < pixels.size(); ++i) ASSERT_EQ(pixels[i], expected[i]) << "pixel " << i;
    }
    const std::vector<uint8_t> gif = EncodeGif(2, 2, {{1, 2, 3, 255}}, {GifFrame{{0, 0, 0, 0}}});
    SOUI::SPngDecoder direct;
    SOUI::CSize size;
    std::vector<uint32_t> pixels;
    EXPECT_FALSE(direct.Decode(gif.data(), gif.size(), &size, &pixels));
}

// GIFs that the kit composes itself come out frame by frame as GDI+ gives
// them: disposal to the transparent background, kept frames under smaller
// and transparent ones, interlaced rows, a growing LZW table, and one whose
// disposal it leaves to GDI+.
TEST_F(DecoderTest, GifComposedByTheKitMatchesGdiplus)
{
    const std::vector<Rgba> palette = {{0, 0, 0, 255}, {200, 30, 40, 255}, {10, 220, 30, 255}, {5, 6, 250, 255}};
    auto frame = [](int w, int h, int seed) {
        GifFrame f;
        for (int i = 0; i < w * h; ++i) f.indices.push_back(uint8_t((i * 7 + seed + i / 5) % 4));
        return f;
    };
    struct Case {
        const char* what;
        std::vector<GifFrame> frames;
        bool byTheKit;
    };
    std::vector<Case> cases;
    {
        // The program's spinner: every frame whole, index 0 transparent,
        // each frame cleared away before the next.
        std::vector<GifFrame> frames;
        for (int k = 0; k < 4; ++k) {
            GifFrame f = frame(16, 16, k);
            f.disposal = 2;
            f.transparent = 0;
            f.delayCs = 6;
            frames.push_back(f);
        }
        cases.push_back({"spinner", frames, true});
    }
    {
        GifFrame second = frame(6, 5, 3);
        second.left = 3;
        second.top = 4;
        second.width = 6;
        second.height = 5;
        second.transparent = 2;
        GifFrame third = frame(16, 16, 1);
        third.interlaced = true;
        cases.push_back({"kept, partial, interlaced", {frame(16, 16, 0), second, third}, true});
    }
    {
        GifFrame big = frame(64, 64, 5);
        for (size_t i = 0; i < big.indices.size(); ++i) big.indices[i] = uint8_t((i * i / 3 + i / 64) % 4);
        cases.push_back({"long stream", {big}, true});
    }
    {
        GifFrame back = frame(16, 16, 0);
        back.disposal = 3;
        cases.push_back({"restore previous", {frame(16, 16, 1), back, frame(16, 16, 2)}, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int w = 16;
        if (!c.frames.empty() && c.frames[0].indices.size() == 64 * 64) w = 64;
        const std::vector<uint8_t> gif = EncodeGif(w, w, palette, c.frames);
        SOUI::CSize size;
        std::vector<SOUI::SGifFrame> own;
        ASSERT_EQ(SOUI::DecodeGif(gif.data(), gif.size(), &size, &own), c.byTheKit);

        SAutoRefPtr<SOUI::IImgX> byGdiplus, byFactory;
        byGdiplus.Attach(new SOUI::SImgX_GDIP(factory->GetImgDecoderFactory()));
        ASSERT_EQ(byGdiplus->LoadFromMemory(gif.data(), gif.size()), int(c.frames.size()));
        ASSERT_EQ(factory->GetImgDecoderFactory()->CreateImgX(&byFactory), S_OK);
        ASSERT_EQ(byFactory->LoadFromMemory(gif.data(), gif.size()), int(c.frames.size()));
        for (int k = 0; k < int(c.frames.size()); ++k) {
            const SOUI::IImgFrame* expected = byGdiplus->GetFrame(k);
            const SOUI::IImgFrame* got = byFactory->GetFrame(k);
            ASSERT_EQ(got->GetSize(), expected->GetSize());
            EXPECT_EQ(got->GetDelay(), expected->GetDelay()) << "frame " << k;
            const auto* e = static_cast<const uint32_t*>(expected->GetPixels());
            const auto* g = static_cast<const uint32_t*>(got->GetPixels());
            for (int i = 0; i < w * w; ++i) ASSERT_EQ(g[i], e[i]) << "frame " << k << " pixel " << i;
        }
    }
    // Cut anywhere, a GIF is never taken half-decoded.
    const std::vector<uint8_t> whole = EncodeGif(16, 16, palette, {frame(16, 16, 0), frame(16, 16, 1)});
    for (size_t cut = 0; cut < whole.size() - 1; ++cut) {
        SOUI::CSize size;
        std::vector<SOUI::SGifFrame> own;
        ASSERT_FALSE(SOUI::DecodeGif(whole.data(), cut, &size, &own)) << cut;
    }
}

// Skins that name one picture share one decoding; a picture that no skin
// holds any more, or a new package, is decoded again.
TEST_F(DecoderTest, ThePicturesOfSkinsAreDecodedOncePerSource)
{
    SOUI::SUiContext ctx;
    ctx.SetRenderFactory(factory);
    const std::vector<uint8_t> png = RedRamp();
    SAutoRefPtr<SOUI::SResProviderMem> package;
    package.Attach(new SOUI::SResProviderMem);
    package->Add(L"IMG", L"ramp", png.data(), png.size());
    ctx.AddResProvider(package);
    SAutoRefPtr<SOUI::IBitmap> first, second, other;
    first.Attach(ctx.LoadBitmap(L"IMG:ramp"));
    second.Attach(ctx.LoadBitmap(L"img:RAMP"));
    ASSERT_NE(first.get(), nullptr);
    EXPECT_EQ(first.get(), second.get());
    other.Attach(ctx.LoadBitmap(L"ramp"));
    EXPECT_EQ(other.get(), first.get());

    SAutoRefPtr<SOUI::SResProviderMem> newer;
    newer.Attach(new SOUI::SResProviderMem);
    newer->Add(L"IMG", L"ramp", png.data(), png.size());
    ctx.AddResProvider(newer);
    other.Attach(ctx.LoadBitmap(L"IMG:ramp"));
    EXPECT_NE(other.get(), first.get());
    EXPECT_EQ(ctx.LoadBitmap(L"IMG:missing"), nullptr);
}

TEST_F(DecoderTest, GifFramesWithDelays)
{
    std::vector<GifFrame> frames(3);
    for (int k = 0; k < 3; ++k) {
        frames[size_t(k)].indices.assign(5 * 4, uint8_t(k));
        frames[size_t(k)].delayCs = 5 * (k + 1);
    }
    frames[1].indices[0] = 3;
    const auto gif =
        EncodeGif(5, 4, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}, frames);
    SAutoRefPtr<SOUI::IImgX> img;
    ASSERT_EQ(factory->GetImgDecoderFactory()->CreateImgX(&img), S_OK);
    ASSERT_EQ(img->LoadFromMemory(gif.data(), gif.size()), 3);
    EXPECT_EQ(img->GetFrameCount(), 3);
    const uint32_t colours[3] = {Argb(255, 255, 0, 0), Argb(255, 0, 255, 0), Argb(255, 0, 0, 255)};
    for (int k = 0; k < 3; ++k) {
        const SOUI::IImgFrame* f = img->GetFrame(k);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->GetSize(), SOUI::CSize(5, 4));
        EXPECT_EQ(f->GetDelay(), 50 * (k + 1));
        const auto* px = static_cast<const uint32_t*>(f->GetPixels());
        EXPECT_EQ(px[19], colours[k]) << k;
    }
    EXPECT_EQ(static_cast<const uint32_t*>(img->GetFrame(1)->GetPixels())[0], Argb(255, 255, 255, 255));
    EXPECT_EQ(img->GetFrame(3), nullptr);
    EXPECT_EQ(img->GetFrame(-1), nullptr);

    // As a plain bitmap a GIF is its first frame.
    SAutoRefPtr<SOUI::IBitmap> bmp;
    ASSERT_EQ(factory->LoadBitmapFromMemory(&bmp, gif.data(), gif.size()), S_OK);
    EXPECT_EQ(static_cast<const uint32_t*>(bmp->GetPixelBits())[0], colours[0]);
}

// What the kit's bound lets through and what it refuses, for an animation
// and for a bitmap (its first frame), from memory and from a file, on the
// kit's own path and on GDI+'s.
TEST_F(DecoderTest, GifsAreHeldToTheKitsBoundOnBothPaths)
{
    const std::vector<uint8_t> kept100 = SmallFileBigPicture(1024, 1024, 100, 1);
    EXPECT_LT(kept100.size(), 4200u) << "a small file";
    const struct {
        const char* what;
        std::vector<uint8_t> gif;
        int frames;     // as an animation; 0: refused
        bool asBitmap;  // its first frame loads as a bitmap
    } cases[] = {
        {"1024 x 1024, 100 frames kept", kept100, 0, true},
        {"1024 x 1024, 70 frames restoring the previous", SmallFileBigPicture(1024, 1024, 70, 3), 0, true},
        {"a screen of 8192 x 8192", SmallFileBigPicture(8192, 8192, 1, 1), 0, false},
        {"64 x 64, 5 frames kept", SmallFileBigPicture(64, 64, 5, 1), 5, true},
        {"64 x 64, 5 frames restoring the previous", SmallFileBigPicture(64, 64, 5, 3), 5, true},
        {"1024 x 1024, 3 frames kept", SmallFileBigPicture(1024, 1024, 3, 1), 3, true},
    };
    const std::wstring path = TempPath(L"kit_render_bound.gif");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AnimationFrames(c.gif), c.frames);
        WriteFile(path, c.gif);
        EXPECT_EQ(AnimationFrames(c.gif, path), c.frames) << "from a file";
        SAutoRefPtr<SOUI::IBitmap> bmp, fromFile;
        EXPECT_EQ(factory->LoadBitmapFromMemory(&bmp, c.gif.data(), c.gif.size()) == S_OK, c.asBitmap);
        EXPECT_EQ(factory->LoadBitmapFromFile(&fromFile, path.c_str()) == S_OK, c.asBitmap) << "from a file";
        if (c.asBitmap && bmp) {
            // The first frame's colour, where a later frame drew its pixel.
            EXPECT_EQ(static_cast<const uint32_t*>(bmp->GetPixelBits())[0], Argb(255, 200, 30, 40));
        }
    }
    DeleteFileW(path.c_str());
}

// The 4 KB picture of 100 frames of 1024 x 1024 would take 400 MiB decoded:
// refused as an animation and taken as a bitmap, it never holds more than a
// few frames' worth, through the factory, a skin's decoder and a file.
TEST_F(DecoderTest, AnOverBoundGifNeverHoldsItsFrames)
{
    const std::vector<uint8_t> kept = SmallFileBigPicture(1024, 1024, 100, 1);
    const std::vector<uint8_t> restoring = SmallFileBigPicture(1024, 1024, 60, 3);
    const std::wstring path = TempPath(L"kit_render_peak.gif");
    WriteFile(path, kept);
    const size_t before = PeakWorkingSet();
    EXPECT_EQ(AnimationFrames(kept), 0);
    EXPECT_EQ(AnimationFrames(kept, path), 0);
    for (const std::vector<uint8_t>* gif : {&kept, &restoring}) {
        SAutoRefPtr<SOUI::IBitmap> bmp;
        ASSERT_EQ(factory->LoadBitmapFromMemory(&bmp, gif->data(), gif->size()), S_OK);
        EXPECT_EQ(bmp->Size(), SOUI::CSize(1024, 1024));
    }
    SAutoRefPtr<SOUI::IBitmap> fromFile;
    EXPECT_EQ(factory->LoadBitmapFromFile(&fromFile, path.c_str()), S_OK);
    DeleteFileW(path.c_str());
    const size_t grown = PeakWorkingSet() - before;
    // A frame is 4 MiB: the bitmaps, a canvas and GDI+'s own copy of one.
    EXPECT_LT(grown, size_t(48) << 20) << "peak working set grew by " << (grown >> 20) << " MiB";
}

// The blocks read without decoding: the screen, the frames' reach beyond
// it, the number of frames (also of a cut stream), and the bound on them.
TEST_F(DecoderTest, TheLayoutOfAGifIsReadFromItsBlocks)
{
    std::vector<FlatGifFrame> frames(3);
    frames[1].left = 30;
    frames[1].top = 2;
    frames[1].width = 20;
    frames[1].height = 4;
    const std::vector<uint8_t> gif = EncodeFlatGif(40, 10, kFlatPalette, frames);
    SOUI::SGifLayout layout;
    ASSERT_TRUE(SOUI::ScanGif(gif.data(), gif.size(), &layout));
    EXPECT_EQ(layout.screen, SOUI::CSize(40, 10));
    EXPECT_EQ(layout.extent, SOUI::CSize(50, 10));
    EXPECT_EQ(layout.frames, 3u);
    // Cut in the third frame's data: its descriptor counts.
    ASSERT_TRUE(SOUI::ScanGif(gif.data(), gif.size() - 6, &layout));
    EXPECT_EQ(layout.frames, 3u);
    EXPECT_FALSE(SOUI::ScanGif(gif.data(), 9, &layout));
    const std::vector<uint8_t> png = RedRamp();
    EXPECT_FALSE(SOUI::ScanGif(png.data(), png.size(), &layout));

    const struct {
        SOUI::CSize screen, extent;
        size_t frames, maxFrames;
        bool within;
    } bounds[] = {
        {{1024, 1024}, {1024, 1024}, 64, 0, true}, {{1024, 1024}, {1024, 1024}, 65, 0, false},
        {{1024, 1024}, {1024, 1024}, 65, 1, true}, {{1024, 1024}, {1024, 1024}, 100, 64, true},
        {{4096, 4096}, {4096, 4096}, 4, 0, true},  {{4096, 4096}, {4096, 4096}, 5, 0, false},
        {{4096, 4097}, {4096, 4097}, 1, 1, false}, {{16, 16}, {4097, 4096}, 1, 1, false},
        {{65535, 1}, {65535, 1}, 1, 1, true},      {{0, 0}, {0, 0}, 1000, 0, true},
    };
    for (const auto& b : bounds) {
        SOUI::SGifLayout l;
        l.screen = b.screen;
        l.extent = b.extent;
        l.frames = b.frames;
        EXPECT_EQ(SOUI::GifWithinBound(l, b.maxFrames), b.within)
            << b.screen.cx << "x" << b.screen.cy << " to " << b.extent.cx << "x" << b.extent.cy << ", " << b.frames
            << " frames, " << b.maxFrames << " wanted";
    }
}

TEST_F(DecoderTest, BadDataFails)
{
    const std::vector<uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    std::vector<uint8_t> cut = RedRamp();
    cut.resize(cut.size() / 2);
    SAutoRefPtr<SOUI::IBitmap> bmp;
    EXPECT_EQ(factory->LoadBitmapFromMemory(&bmp, junk.data(), junk.size()), E_FAIL);
    EXPECT_EQ(bmp.get(), nullptr);
    EXPECT_EQ(factory->LoadBitmapFromMemory(&bmp, junk.data(), 0), E_FAIL);
    EXPECT_EQ(factory->LoadBitmapFromMemory(&bmp, cut.data(), cut.size()), E_FAIL);
    EXPECT_EQ(factory->LoadBitmapFromFile(&bmp, L"C:\\no\\such\\picture.png"), E_FAIL);
    SAutoRefPtr<SOUI::IImgX> img;
    factory->GetImgDecoderFactory()->CreateImgX(&img);
    EXPECT_EQ(img->LoadFromMemory(junk.data(), junk.size()), 0);
    EXPECT_EQ(img->GetFrameCount(), 0);
}

TEST_F(DecoderTest, SaveAndLoadAFile)
{
    const CRect all(0, 0, 100, 60), part(0, 0, 10, 10);
    rt->FillSolidRect(&all, Kit(0, 0, 255, 0x80));
    rt->FillSolidRect(&part, Kit(255, 0, 0));
    const std::wstring path = TempPath(L"kit_render_save.png");
    ASSERT_EQ(rt->GetCurrentBitmap()->Save(path.c_str(), L"image/png"), S_OK);
    SAutoRefPtr<SOUI::IBitmap> back;
    ASSERT_EQ(factory->LoadBitmapFromFile(&back, path.c_str()), S_OK);
    DeleteFileW(path.c_str());
    EXPECT_EQ(back->Size(), SOUI::CSize(100, 60));
    const auto* px = static_cast<const uint32_t*>(back->GetPixelBits());
    EXPECT_EQ(px[0], Argb(255, 255, 0, 0));
    EXPECT_EQ(px[50 * 100 + 50] >> 24, 0x80u);
    EXPECT_NEAR(int(px[50 * 100 + 50] & 0xFF), 0x80, 1);
    EXPECT_EQ(rt->GetCurrentBitmap()->Save(path.c_str(), L"image/x-unknown"), E_NOTIMPL);
}

TEST_F(DecoderTest, OnlyTheGdiplusDecoderByName)
{
    SAutoRefPtr<SOUI::IImgDecoderFactory> decoder;
    EXPECT_EQ(SOUI::CreateImgDecoderFactory(L"imgdecoder-wic", &decoder), E_NOTIMPL);
    EXPECT_EQ(decoder.get(), nullptr);
    ASSERT_EQ(SOUI::CreateImgDecoderFactory(L"imgdecoder-gdip", &decoder), S_OK);
    EXPECT_STREQ(decoder->GetDescription(), L"imgdecoder-gdip");
}

// Decoded pictures stay usable after the factories that made them are gone.
TEST_F(DecoderTest, BitmapOutlivesItsFactories)
{
    const std::vector<uint8_t> png = RedRamp();
    SAutoRefPtr<SOUI::IBitmap> bmp;
    ASSERT_EQ(factory->LoadBitmapFromMemory(&bmp, png.data(), png.size()), S_OK);
    SAutoRefPtr<SOUI::IRenderTarget> target = rt;
    factory = nullptr;
    rt = nullptr;
    const CRect dst(0, 0, 4, 3);
    target->DrawBitmap(&dst, bmp, 0, 0);
    EXPECT_EQ(static_cast<const uint32_t*>(target->GetCurrentBitmap()->GetPixelBits())[2 * 100 + 3],
              Argb(255, 10, 20, 30));
}

}  // namespace
}  // namespace kittest

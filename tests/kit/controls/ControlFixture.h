#pragma once
// Headless set-up of the control tests: a context with the default
// registration and a real render factory, image and icon fixtures in
// memory, rendering of a window tree into a target and pixel probes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/kit/core/CoreTestUtil.h"
#include "tests/kit/controls/SampleUi.h"
#include "kit/core/SResProvider.h"
#include "kit/core/SUiContext.h"
#include "kit/core/SWindow.h"
#include "kit/render/IRenderTarget.h"

namespace kit_test {

// The real render factory, with the GDI+ image decoder.
SOUI::SAutoRefPtr<SOUI::IRenderFactory> NewRenderFactory();
// Paints the tree of `root` into a fresh target of the root's size, made by
// the context's render factory.
SOUI::SAutoRefPtr<SOUI::IRenderTarget> RenderTree(SOUI::SUiContext& ctx, SOUI::SWindow* root);
// Premultiplied 0xAARRGGBB of a pixel.
uint32_t PixelAt(SOUI::IRenderTarget* rt, int x, int y);

class ControlTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A root of w x h holding the children of `xml`, laid out, in a recording
    // host.
    std::unique_ptr<SOUI::SWindow> Build(LPCWSTR xml, int w, int h, int scale = 100);
    // Paints the tree into a fresh target of the root's size.
    SOUI::SAutoRefPtr<SOUI::IRenderTarget> Render(SOUI::SWindow* root);
    // Premultiplied 0xAARRGGBB of a pixel.
    static uint32_t Px(SOUI::IRenderTarget* rt, int x, int y);
    // Pixels with alpha in [x0, x1) x [y0, y1).
    static int Inked(SOUI::IRenderTarget* rt, int x0, int y0, int x1, int y1);
    template <class T> static T* Find(SOUI::SWindow* root, LPCWSTR name)
    {
        return SOUI::sobj_cast<T>(root->FindChildByName(name));
    }

    FakeHost host;
    std::unique_ptr<SOUI::SUiContext> ctx;
    SOUI::SAutoRefPtr<SOUI::SResProviderMem> mem;
    SOUI::LayoutUnit savedUnit{};
};

}  // namespace kit_test

// The host's fade (AnimateHostWindow) on translucent and opaque hosts, and
// its own drop target, registered with OLE and refusing drops.
#include <gtest/gtest.h>
#include <ole2.h>
#include <windows.h>

#include "base/Com.h"
#include "kit/core/SResProvider.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostWnd.h"
#include "kit/render/IRenderTarget.h"
#include "kit/render/SRenderFactory_Skia.h"

namespace {

using namespace SOUI;

// Gives each test its own application with two in-memory layouts: one translucent with a
// half-transparent root, one opaque and white.
class HostAnimateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops the reference from creation. The application was constructed with the factory
        // before SetUp runs and keeps it alive from here on.
        factory->Release();
        auto* res = new SResProviderMem;
        res->AddText(L"LAYOUT", L"fade_layered",
                     L"<SOUI translucent='1' width='80' height='60'><root colorBkgnd='#33333388'>"
                     L"<window pos='10,10' size='20,20' colorBkgnd='#FF0000'/></root></SOUI>");
        res->AddText(L"LAYOUT", L"fade_opaque", L"<SOUI width='80' height='60'><root colorBkgnd='#FFFFFF'/></SOUI>");
        app.AddResProvider(res, nullptr);
        // Same handover as for the factory: after AddResProvider the application holds the
        // provider, and the test gives up its own reference.
        res->Release();
    }
    // Must stay declared above app, because members are initialised in declaration order and app's
    // initialiser reads this pointer.
    SRenderFactory_Skia* factory = new SRenderFactory_Skia;
    SApplication app{factory, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit"};
};

TEST_F(HostAnimateTest, FadeShowsAndHidesBothKindsOfHost)
{
    for (LPCWSTR layout : {L"LAYOUT:fade_layered", L"LAYOUT:fade_opaque"}) {
        SHostWnd host(layout);
        ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr) << layout;
        // Taken before any animation, as the reference for the later checks that the layered style
        // is back to what it was.
        const DWORD exStyle = host.GetExStyle();
        ASSERT_FALSE(host.IsWindowVisible());

        const ULONGLONG t0 = ::GetTickCount64();
        EXPECT_TRUE(host.AnimateHostWindow(80, AW_BLEND));
        // Half of the requested 80 ms is enough to pass, which leaves room for the coarse steps of
        // the tick count while still catching a fade that returns at once.
        EXPECT_GE(::GetTickCount64() - t0, 40u) << layout;  // it really ran for about its time
        EXPECT_TRUE(host.IsWindowVisible()) << layout;
        // An opaque host is layered only during the fade.
        EXPECT_EQ(host.GetExStyle() & WS_EX_LAYERED, exStyle & WS_EX_LAYERED) << layout;
        if (!host.IsTranslucent()) {
            BYTE alpha = 0;
            DWORD lwa = 0;
            // Passes in two cases: the call fails because the window is no longer layered, or it
            // succeeds and the alpha is fully 255. Only a window left partly faded fails.
            EXPECT_FALSE(::GetLayeredWindowAttributes(host.m_hWnd, nullptr, &alpha, &lwa) && alpha != 255) << layout;
        }
        // The surface still holds the tree after the fade.
        IRenderTarget* rt = host.RenderNow();
        ASSERT_NE(rt, nullptr);
        const auto* px = static_cast<const uint32_t*>(rt->GetCurrentBitmap()->GetPixelBits());
        // The top byte of a pixel is its alpha. Pixel 0 lies outside the child at 10,10, so it
        // shows the root alone: 0x88 from '#33333388', or 0xFF for the opaque layout.
        EXPECT_EQ(px[0] >> 24, host.IsTranslucent() ? 0x88u : 0xFFu) << layout;

        EXPECT_TRUE(host.AnimateHostWindow(40, AW_BLEND | AW_HIDE));
        EXPECT_FALSE(host.IsWindowVisible()) << layout;
        EXPECT_EQ(host.GetExStyle() & WS_EX_LAYERED, exStyle & WS_EX_LAYERED) << layout;

        // Kinds of animation other than the fade just show and hide.
        EXPECT_TRUE(host.AnimateHostWindow(200, AW_SLIDE | AW_HOR_POSITIVE));
        EXPECT_TRUE(host.IsWindowVisible()) << layout;
        // A duration of zero still has to end in the hidden state.
        EXPECT_TRUE(host.AnimateHostWindow(0, AW_BLEND | AW_HIDE));
        EXPECT_FALSE(host.IsWindowVisible()) << layout;
        host.DestroyWindow();
    }
    SHostWnd none;
    EXPECT_FALSE(none.AnimateHostWindow(80, AW_BLEND));  // no window yet
}

TEST_F(HostAnimateTest, DropTargetRegistersRefusesDropsAndIsRevokedWithTheWindow)
{
    // RegisterDragDrop needs OLE initialised on this thread. Declared outside the inner block, so
    // it outlives the host and its registration.
    const base::OleInitialization ole;
    ASSERT_TRUE(SUCCEEDED(ole.result()));
    {
        SHostWnd host(L"LAYOUT:fade_opaque");
        ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
        IDropTarget* target = host.GetDropTarget();
        ASSERT_NE(target, nullptr);
        // S_OK also shows that creating the host did not register the target by itself; a window
        // can have just one registration, as the next call proves.
        EXPECT_EQ(::RegisterDragDrop(host.m_hWnd, target), S_OK);
        EXPECT_EQ(::RegisterDragDrop(host.m_hWnd, target), DRAGDROP_E_ALREADYREGISTERED);

        IDropTarget* again = nullptr;
        EXPECT_EQ(target->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&again)), S_OK);
        EXPECT_EQ(again, target);
        // Balances the reference QueryInterface added. Without it the final count could not come
        // down to 0.
        again->Release();
        IUnknown* other = nullptr;
        EXPECT_EQ(target->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&other)), E_NOINTERFACE);
        EXPECT_EQ(other, nullptr);

        for (DWORD offered : {DWORD(DROPEFFECT_COPY), DWORD(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)}) {
            // The effect is both input and output, and each call overwrites it with
            // DROPEFFECT_NONE. It is therefore set again before the next call, or that call would
            // pass without doing anything.
            DWORD effect = offered;
            EXPECT_EQ(target->DragEnter(nullptr, MK_LBUTTON, POINTL{5, 5}, &effect), S_OK);
            EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
            effect = offered;
            EXPECT_EQ(target->DragOver(MK_LBUTTON, POINTL{6, 6}, &effect), S_OK);
            EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
            effect = offered;
            EXPECT_EQ(target->Drop(nullptr, 0, POINTL{6, 6}, &effect), S_OK);
            EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
            EXPECT_EQ(target->DragLeave(), S_OK);
        }
        EXPECT_EQ(target->DragEnter(nullptr, 0, POINTL{0, 0}, nullptr), E_INVALIDARG);

        // The interface has no way to read the count, so the concrete type is needed.
        auto* own = static_cast<SHostDropTarget*>(target);
        EXPECT_GT(own->GetRefCount(), 0u);  // OLE holds it while registered
        host.DestroyWindow();
        // The registration went with the window: OLE let go of the target, which
        // lives on inside the host object.
        EXPECT_EQ(own->GetRefCount(), 0u);
    }
}

}  // namespace

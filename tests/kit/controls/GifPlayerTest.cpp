// The animated skin and its player: frames and times from a small GIF,
// frame-by-frame stepping on the control timer, passes per start, and a
// player in a real host that runs on real timers.
#include <gtest/gtest.h>
#include <windows.h>

#include <utility>
#include <vector>

#include "tests/kit/host/HostTestUtil.h"
#include "tests/kit/render/ImageFixtures.h"
#include "tests/kit/controls/ControlFixture.h"
#include "kit/controls/SGifPlayer.h"
#include "kit/core/SCoreObjects.h"
#include "kit/core/SResProvider.h"
#include "kit/core/SSkinGif.h"
#include "kit/core/SUiContext.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostWnd.h"

namespace {

using namespace SOUI;

// Three 4 x 4 frames, red, green, blue, shown 20 ms, 50 ms and "0" (which
// viewers show at their default rate).
std::vector<uint8_t> ThreeFrameGif()
{
    std::vector<kittest::GifFrame> frames(3);
    // Hundredths of a second: 2 is 20 ms and 5 is 50 ms. The 0 makes the skin fall back to its
    // default delay.
    const int delays[3] = {2, 5, 0};
    for (int k = 0; k < 3; ++k) {
        // All 16 pixels of frame k use palette entry k, so one pixel is enough to tell which frame
        // is showing. White, the fourth entry, is used by no frame.
        frames[size_t(k)].indices.assign(16, uint8_t(k));
        frames[size_t(k)].delayCs = delays[k];
    }
    return kittest::EncodeGif(4, 4, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}},
                              frames);
}

constexpr DWORD kFrameRgb[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// 0xRRGGBB of a premultiplied pixel of a target (opaque pixels only).
DWORD RgbAt(IRenderTarget* rt, int x, int y)
{
    // Masking off the alpha gives the true colour only for opaque pixels, where premultiplying
    // changes nothing.
    const auto* px = static_cast<const uint32_t*>(rt->GetCurrentBitmap()->GetPixelBits());
    return px[size_t(y) * size_t(rt->GetSize().cx) + size_t(x)] & 0xFFFFFF;
}

// A host that records the control timers the player sets and kills.
class TimerHost : public ISwndContainer {
public:
    // There is no native window behind this host, so no timer fires by itself; the tests deliver
    // each tick by hand.
    HWND GetHostHwnd() override { return nullptr; }
    void OnRedraw(const CRect&) override { ++redraws; }
    void OnRelayoutRequested(SWindow*) override {}
    bool OnFireEvent(EventArgs*) override { return false; }
    // Returns the previous capture, as the exchange hands back the old value.
    SWND OnSetSwndCapture(SWND s) override { return std::exchange(capture, s); }
    bool OnReleaseSwndCapture() override
    {
        capture = 0;
        return true;
    }
    SWND OnGetSwndCapture() override { return capture; }
    void OnSetSwndFocus(SWND) override {}
    SWND GetFocus() override { return 0; }
    BOOL SetControlTimer(SWND, UINT id, UINT ms) override
    {
        // The log keeps each request in order, while armed tells only whether the latest call was
        // a set or a kill. A kill leaves the log alone, so its size counts how often a timer was
        // set.
        sets.push_back({id, ms});
        armed = true;
        return TRUE;
    }
    BOOL KillControlTimer(SWND, UINT) override
    {
        armed = false;
        return TRUE;
    }
    void OnTipTextChanged(SWindow*) override {}
    void RegisterAccel(DWORD, SWindow*) override {}
    void UnregisterAccel(DWORD, SWindow*) override {}
    void OnWindowDestroying(SWindow*) override {}

    std::vector<std::pair<UINT, UINT>> sets;  // id, interval
    bool armed = false;
    int redraws = 0;
    SWND capture = 0;
};

// Loads three skins from memory, an animated one, an undecodable one and a plain colour, and runs
// players against the recording host. A test calls MakePlayer, then Paint, then Tick, because an
// automatically started player arms its timer in its first paint and not during layout.
class GifSkinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCoreObjects(ctx.Factories());
        ctx.Factories().Register<SGifPlayer>();
        rf = kit_test::NewRenderFactory();
        ctx.SetRenderFactory(rf);
        mem.Attach(new SResProviderMem);
        const auto gif = ThreeFrameGif();
        mem->Add(L"IMG", L"spin", gif.data(), gif.size());
        const char junk[] = "GIF89a not really";
        mem->Add(L"IMG", L"junk", junk, sizeof junk);
        ctx.AddResProvider(mem);
        SXmlDoc skins;
        ASSERT_TRUE(skins.LoadText(L"<skin><gif name='ani_spin' src='IMG:spin'/><gif name='ani_junk' src='junk'/>"
                                   L"<colorrect name='plain' normal='#FF0000'/></skin>"));
        // The undecodable GIF counts too: it loads as a skin, only an empty one.
        ASSERT_EQ(ctx.LoadSkins(skins.FirstChild()), 3);
    }

    // A player from XML under a root that lives on the recording host.
    SGifPlayer* MakePlayer(LPCWSTR xml)
    {
        // Replaces the tree of an earlier call, so a player returned before is gone after this.
        // The returned pointer belongs to root and must not be deleted.
        root = std::make_unique<SWindow>();
        root->SetContainer(&host);
        root->CreateChildren(xml);
        root->Move(CRect(0, 0, 40, 40));
        root->UpdateLayout();
        return root->FindChildByName2<SGifPlayer>(L"player");
    }
    void Paint()
    {
        // The target is made once and reused. It is cleared before each paint so that pixels of an
        // earlier frame cannot pass for the new one.
        if (!target) rf->CreateRenderTarget(&target, 40, 40);
        CRect all(0, 0, 40, 40);
        target->ClearRect(&all, 0);
        root->RedrawTree(target, all);
    }
    // The message is handled before the call returns, so a test can check the new frame at once
    // and no real time passes.
    static void Tick(SGifPlayer* p) { p->SSendMessage(WM_TIMER, SGifPlayer::kFrameTimerId); }

    SUiContext ctx;
    SAutoRefPtr<IRenderFactory> rf;
    SAutoRefPtr<SResProviderMem> mem;
    TimerHost host;
    // Declared after the context and the host, so it is destroyed before both of them.
    std::unique_ptr<SWindow> root;
    SAutoRefPtr<IRenderTarget> target;
};

TEST_F(GifSkinTest, SkinHoldsTheFramesAndTheirTimes)
{
    auto* skin = dynamic_cast<SSkinGif*>(ctx.Skins().GetSkin(L"ani_spin", 100));
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(skin->IsClass(L"skinani"));
    EXPECT_EQ(skin->GetFrameCount(), 3);
    EXPECT_EQ(skin->GetStates(), 3);
    EXPECT_EQ(skin->GetFrameDelay(0), 20);
    EXPECT_EQ(skin->GetFrameDelay(1), 50);
    EXPECT_EQ(skin->GetFrameDelay(2), SSkinAni::kDefaultFrameDelayMs);  // 0 in the file
    // Frame 3 does not exist; an index past the end gets the default delay as well.
    EXPECT_EQ(skin->GetFrameDelay(3), SSkinAni::kDefaultFrameDelayMs);
    // 20 + 50 + 100, with the default delay standing in for the 0 of the last frame.
    EXPECT_EQ(skin->GetDuration(), 170);
    EXPECT_EQ(skin->GetSkinSize(), CSize(4, 4));
    // Each frame draws its own picture, stretched over the rectangle.
    SAutoRefPtr<IRenderTarget> rt;
    ASSERT_EQ(rf->CreateRenderTarget(&rt, 12, 12), S_OK);
    for (int k = 0; k < 3; ++k) {
        // One target serves all three frames, as each opaque frame covers the one before. The
        // probes at the centre and the last corner show that the 4 x 4 picture fills all of the 12
        // x 12 rectangle.
        skin->DrawFrame(rt, CRect(0, 0, 12, 12), k);
        EXPECT_EQ(RgbAt(rt, 6, 6), kFrameRgb[k]) << k;
        EXPECT_EQ(RgbAt(rt, 11, 11), kFrameRgb[k]) << k;
    }

    ISkinObj* big = ctx.Skins().GetSkin(L"ani_spin", 150);
    ASSERT_NE(big, nullptr);
    // 4 px at 150 % is 6 px; scaling leaves the number of frames as it was.
    EXPECT_EQ(big->GetSkinSize(), CSize(6, 6));
    EXPECT_EQ(big->GetStates(), 3);

    // Bytes the decoder cannot read leave an empty skin that draws nothing.
    ISkinObj* junk = ctx.Skins().GetSkin(L"ani_junk", 100);
    ASSERT_NE(junk, nullptr);
    EXPECT_EQ(junk->GetSkinSize(), CSize());
    CRect all(0, 0, 12, 12);
    // The loop above left the blue frame here, so without clearing, a skin that draws nothing
    // could not be recognised by a zero pixel.
    rt->ClearRect(&all, 0);
    junk->DrawByState(rt, all, 0);
    EXPECT_EQ(static_cast<const uint32_t*>(rt->GetCurrentBitmap()->GetPixelBits())[0], 0u);
}

TEST_F(GifSkinTest, PlayerStepsFrameByFrameOnItsTimer)
{
    SGifPlayer* p = MakePlayer(L"<gifplayer name='player' skin='ani_spin' pos='0,0' size='-1,-1'/>");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetWindowRect(), CRect(0, 0, 4, 4));  // content size = the skin's
    EXPECT_TRUE(p->IsPlaying());
    Paint();
    EXPECT_EQ(RgbAt(target, 1, 1), kFrameRgb[0]);
    ASSERT_EQ(host.sets.size(), 1u);  // armed by the first paint, for frame 0's time
    EXPECT_EQ(host.sets[0], std::make_pair(SGifPlayer::kFrameTimerId, 20u));
    // Each tick moves on first and then asks for the time of the frame now showing: frames 1, 2, 0
    // and 1 give 50, 100, 20 and 50 ms.
    const UINT next[] = {50, 100, 20, 50};
    for (int i = 0; i < 4; ++i) {
        const int redraws = host.redraws;
        Tick(p);
        EXPECT_EQ(p->GetCurrentFrame(), (i + 1) % 3) << i;
        EXPECT_GT(host.redraws, redraws) << i;
        EXPECT_EQ(host.sets.back().second, next[i]) << i;
    }
    // The four ticks wrapped from frame 2 to frame 0 once, which completes one pass.
    EXPECT_EQ(p->GetCompletedPasses(), 1);
    Paint();
    EXPECT_EQ(RgbAt(target, 1, 1), kFrameRgb[1]);
    // Repainting an armed player does not set its timer again.
    const size_t sets = host.sets.size();
    Paint();
    EXPECT_EQ(host.sets.size(), sets);

    // Hidden, it stops ticking and keeps its frame; shown and painted, it
    // goes on from there with that frame's time.
    p->SetVisible(false);
    // A tick that arrives while hidden must not advance the frame. The player still counts as
    // playing, which is why a later paint arms the timer again.
    Tick(p);
    EXPECT_EQ(p->GetCurrentFrame(), 1);
    EXPECT_FALSE(host.armed);
    EXPECT_TRUE(p->IsPlaying());
    p->SetVisible(true);
    Paint();
    EXPECT_TRUE(host.armed);
    EXPECT_EQ(host.sets.back().second, 50u);

    p->Stop();
    EXPECT_FALSE(p->IsPlaying());
    EXPECT_FALSE(host.armed);
    // It must neither advance the frame nor arm the timer again, or a stopped player would come
    // back to life.
    Tick(p);  // a tick already queued when it stopped
    EXPECT_EQ(p->GetCurrentFrame(), 1);
    EXPECT_FALSE(host.armed);
}

TEST_F(GifSkinTest, RepeatOncePlaysOnePassPerStart)
{
    SGifPlayer* p = MakePlayer(L"<gifplayer name='player' skin='ani_spin' repeat='1' autoStart='0'"
                               L" pos='0,0' size='20,20'/>");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->IsPlaying());
    Paint();
    // Without autoStart a paint shows frame 0 but arms nothing.
    EXPECT_TRUE(host.sets.empty());
    EXPECT_EQ(RgbAt(target, 10, 10), kFrameRgb[0]);

    // The second round shows that Start rewinds from the resting frame 2 to frame 0 and counts
    // passes afresh: the count is 1 again, not 2.
    for (int round = 0; round < 2; ++round) {
        p->Start();
        // No paint comes between Start and this check, so Start itself arms the timer.
        EXPECT_TRUE(host.armed) << round;
        EXPECT_EQ(p->GetCurrentFrame(), 0) << round;
        Tick(p);
        Tick(p);
        EXPECT_EQ(p->GetCurrentFrame(), 2) << round;
        EXPECT_TRUE(p->IsPlaying()) << round;
        Tick(p);  // the end of the pass: rests on the last frame
        EXPECT_FALSE(p->IsPlaying()) << round;
        EXPECT_FALSE(host.armed) << round;
        EXPECT_EQ(p->GetCurrentFrame(), 2) << round;
        EXPECT_EQ(p->GetCompletedPasses(), 1) << round;
        Paint();
        EXPECT_EQ(RgbAt(target, 10, 10), kFrameRgb[2]) << round;
    }
}

TEST_F(GifSkinTest, PlayerWithoutFramesNeverArmsATimer)
{
    // Three ways to have no frames: a GIF that did not decode, a skin that is not animated, and a
    // name that no skin has.
    for (LPCWSTR skin : {L"ani_junk", L"plain", L"no_such_skin"}) {
        SStringW xml;
        xml.Format(L"<gifplayer name='player' skin='%s' pos='0,0' size='10,10'/>", skin);
        SGifPlayer* p = MakePlayer(xml.c_str());
        ASSERT_NE(p, nullptr);
        // The host is shared by all three players, so the log is emptied to judge each skin on its
        // own.
        host.sets.clear();
        // Paint, Start and a tick are the points where a player with frames would set its timer.
        Paint();
        p->Start();
        Tick(p);
        EXPECT_TRUE(host.sets.empty()) << skin;
        EXPECT_EQ(p->GetCurrentFrame(), 0);
    }
}

TEST(GifPlayerInHost, PlaysOnRealTimersAndStopsAfterItsPass)
{
    SApplication app(kit_test::NewRenderFactory(), ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    auto* res = new SResProviderMem;
    const auto gif = ThreeFrameGif();
    res->Add(L"IMG", L"spin", gif.data(), gif.size());
    res->AddText(L"LAYOUT", L"gifhost",
                 L"<SOUI width='60' height='60'>"
                 L"<root colorBkgnd='#FFFFFF'>"
                 L"<gifplayer name='player' skin='ani_spin' repeat='1' pos='10,10' size='16,16'/>"
                 L"</root></SOUI>");
    app.AddResProvider(res, nullptr);
    // Drops the reference from new; the application holds its own, as the skins are still loaded
    // from this provider below.
    res->Release();
    SXmlDoc skins;
    ASSERT_TRUE(skins.LoadText(L"<skin><gif name='ani_spin' src='spin'/></skin>"));
    // The skin has to be there before the window is created, because the layout refers to it by
    // name.
    ASSERT_EQ(app.Context().LoadSkins(skins.FirstChild()), 1);

    SHostWnd host(L"LAYOUT:gifhost");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    auto* p = host.FindChildByName2<SGifPlayer>(L"player");
    ASSERT_NE(p, nullptr);
    // No messages are pumped between this paint and the colour check, so the timer cannot have
    // moved the player past frame 0.
    IRenderTarget* rt = host.RenderNow();  // the first paint starts it
    ASSERT_NE(rt, nullptr);
    // The player covers 10 to 26 in both directions, so (18, 18) is its centre.
    EXPECT_EQ(RgbAt(rt, 18, 18), kFrameRgb[0]);
    // With repeat='1' the player stops by itself after one pass, about 170 ms of frame time; the
    // timer messages reach it only while this pumps.
    EXPECT_TRUE(kit_test::PumpUntil([&] { return !p->IsPlaying(); }));
    EXPECT_EQ(p->GetCompletedPasses(), 1);
    EXPECT_EQ(p->GetCurrentFrame(), 2);
    EXPECT_EQ(RgbAt(host.RenderNow(), 18, 18), kFrameRgb[2]);
    // The window is destroyed while the host object and the application still exist.
    host.DestroyWindow();
}

}  // namespace

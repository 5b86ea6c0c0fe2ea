// The stars rating: its size from the star skin, the highlighted count
// following the pointer, the two rows it draws, and skins at a new scale.
#include <gtest/gtest.h>

#include "tests/uikit/ControlTestSupport.h"
#include "uikit/CustomControls/SStarsRating.h"

namespace {

using namespace SOUI;
using uikit_test::RecordingSkin;

// The fixture keeps one UI environment and at most one host window for each test. The three
// recording skins have fixed pixel sizes, so the expected rectangles can be worked out by hand
// from the layout position 10,20.
class StarsRatingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.app.RegisterWindowClass<SStarsRating>();
        env.LoadSkins(L"<skins><testskin name='star' size='20,20'/><testskin name='gold' size='20,20'/>"
                      L"<testskin name='small' size='10,12'/></skins>");
    }
    // Builds a host holding one rating control and returns that control, or nullptr when the host
    // can't be made. Assigning to host destroys the previous one, so a pointer from an earlier
    // call must not be used after the next.
    SStarsRating* Build(const wchar_t* attrs)
    {
        // The element is still open when attrs is appended, so attrs must hold attribute text
        // only.
        std::wstring layout = L"<SOUI width='300' height='100'><root>"
                              L"<starsrating name='stars' pos='10,20' size='200,40' ";
        layout += attrs;
        layout += L"/></root></SOUI>";
        host = env.MakeHost(L"stars", layout.c_str());
        if (!host) return nullptr;
        return host->FindChildByName2<SStarsRating>(L"stars");
    }
    uikit_test::UiEnv env;
    // Declared after env so that it is destroyed first, while the environment is still there.
    std::unique_ptr<SHostWnd> host;
};

TEST_F(StarsRatingTest, DefaultsAndClassQueries)
{
    SStarsRating* s = Build(L"");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetStarCount(), 1);
    EXPECT_EQ(s->GetChosenCount(), 1);
    EXPECT_EQ(s->GetGap(), 0);
    EXPECT_EQ(s->GetStarSkin(), nullptr);
    EXPECT_TRUE(s->IsClass(L"starsrating"));
    EXPECT_TRUE(s->IsClass(L"window"));
    EXPECT_FALSE(s->IsClass(L"img"));
    EXPECT_STREQ(SStarsRating::GetBaseClassName(), L"window");
}

TEST_F(StarsRatingTest, DesiredSizeCountsStarsGapsAndPadding)
{
    SStarsRating* s = Build(L"starfore='star' stargap='4' starnums='5' padding='2,3,4,5'");
    ASSERT_NE(s, nullptr);
    // 5 x 20 + 4 x 4 + 2 + 4 wide, 20 + 3 + 5 high.
    EXPECT_EQ(s->GetDesiredSize(-1, -1), CSize(122, 28));
    // Without a star skin the window's own rule: here only the padding.
    SStarsRating* bare = Build(L"stargap='4' starnums='5' padding='2,3,4,5'");
    // The 6 x 8 is 2 + 4 by 3 + 5; the five stars and the gap add nothing. From here on s belongs
    // to the replaced host.
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetDesiredSize(-1, -1), CSize(6, 8));
}

TEST_F(StarsRatingTest, PointerSetsTheHighlightedCountByStarBoundaries)
{
    // The gap is written in hexadecimal to check that the attribute accepts it. One step is 20 + 4
    // = 24.
    SStarsRating* s = Build(L"starfore='star' starchoose='gold' stargap='0x4' starnums='5' starchoosenums='5'");
    ASSERT_NE(s, nullptr);
    // The client rectangle is in host coordinates and does not start at zero, so pointer positions
    // need left added.
    const int left = s->GetClientRect().left;
    ASSERT_EQ(left, 10);
    // Boundaries at left+24, +48, +72, +96, +120; the count is the first
    // star whose boundary lies right of the pointer; past the last one the
    // count stays.
    struct Step {
        int dx;
        int expected;
    };
    // The order matters, because a pointer past the last boundary keeps the previous result: 130
    // holds the 2 set by 30, and 120 holds the 5 set by 119. A pointer exactly on a boundary
    // belongs to the next star, so 23 gives 1 and 24 gives 2.
    const Step steps[] = {{30, 2}, {130, 2}, {119, 5}, {120, 5}, {23, 1}, {24, 2}, {-5, 1}, {95, 4}, {96, 5}};
    for (const Step& st : steps) {
        // Sent straight to the control, past the host's routing, so even left-5, outside the
        // control, reaches it.
        s->SSendMessage(WM_MOUSEMOVE, 0, uikit_test::PointParam(left + st.dx, 30));
        EXPECT_EQ(s->GetChosenCount(), st.expected) << "pointer at left+" << st.dx;
    }
    // Through the host, with a button held: the same rule.
    ::SendMessageW(host->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, uikit_test::PointParam(left + 50, 30));
    EXPECT_EQ(s->GetChosenCount(), 3);
    // Leaving does not reset the count.
    ::SendMessageW(host->m_hWnd, WM_MOUSEMOVE, 0, uikit_test::PointParam(290, 90));
    ::SendMessageW(host->m_hWnd, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(s->GetChosenCount(), 3);
}

TEST_F(StarsRatingTest, WithoutAStarSkinThePointerChangesNothing)
{
    SStarsRating* s = Build(L"starchoose='gold' starnums='5' starchoosenums='4'");
    ASSERT_NE(s, nullptr);
    // This is 2 pixels into the control, where a 20 pixel star skin would have made the count 1.
    s->SSendMessage(WM_MOUSEMOVE, 0, uikit_test::PointParam(12, 30));
    EXPECT_EQ(s->GetChosenCount(), 4);
}

TEST_F(StarsRatingTest, PaintDrawsEveryStarThenTheHighlightedOnes)
{
    struct Case {
        const wchar_t* attrs;
        size_t stars;
        size_t gold;
    };
    // The highlighted count is not limited by the number of stars: 7 of 5 draws seven. The last
    // case shows that the highlight row needs no star skin.
    const Case cases[] = {
        {L"starfore='star' starchoose='gold' stargap='4' starnums='5' starchoosenums='3'", 5, 3},
        {L"starfore='star' starchoose='gold' stargap='4' starnums='5' starchoosenums='0'", 5, 0},
        {L"starfore='star' starchoose='gold' stargap='4' starnums='5' starchoosenums='7'", 5, 7},
        {L"starchoose='gold' stargap='4' starnums='5' starchoosenums='2'", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "attributes " << std::string(c.attrs, c.attrs + wcslen(c.attrs)));
        SStarsRating* s = Build(c.attrs);
        ASSERT_NE(s, nullptr);
        // The log is shared by all recording skins, so draws of earlier cases would otherwise be
        // counted again.
        RecordingSkin::Log().clear();
        ASSERT_NE(host->RenderNow(), nullptr);
        const auto stars = RecordingSkin::DrawsOf(L"star");
        const auto gold = RecordingSkin::DrawsOf(L"gold");
        ASSERT_EQ(stars.size(), c.stars);
        ASSERT_EQ(gold.size(), c.gold);
        // Star i starts at 10 + i * 24, so star 2 covers x 58 to 78.
        for (size_t i = 0; i < stars.size(); ++i)
            EXPECT_EQ(stars[i].rc, CRect(10 + int(i) * 24, 20, 30 + int(i) * 24, 40)) << "star " << i;
        for (size_t i = 0; i < gold.size(); ++i)
            EXPECT_EQ(gold[i].rc, CRect(10 + int(i) * 24, 20, 30 + int(i) * 24, 40)) << "highlight " << i;
    }
}

TEST_F(StarsRatingTest, HighlightSkinIsDrawnAtItsOwnSize)
{
    SStarsRating* s = Build(L"starfore='star' starchoose='small' stargap='4' starnums='3' starchoosenums='2'");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(host->RenderNow(), nullptr);
    const auto small = RecordingSkin::DrawsOf(L"small");
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small[0].rc, CRect(10, 20, 20, 32));
    // The highlight row advances by its own skin width, 10 + 4 = 14, so its second image starts at
    // 24, while the second star starts at 34.
    EXPECT_EQ(small[1].rc, CRect(24, 20, 34, 32));
}

TEST_F(StarsRatingTest, TextIsPaintedOverTheStars)
{
    env.LoadSkins(L"<skins><testskin name='red' size='20,20' color='#FF0000'/></skins>");
    SStarsRating* s = Build(L"starfore='red' starnums='2' text='||||||||' font='size:20' colorText='#0000FF'");
    ASSERT_NE(s, nullptr);
    IRenderTarget* rt = host->RenderNow();
    ASSERT_NE(rt, nullptr);
    // Somewhere over the first star the text's blue lies over the red.
    bool blue = false;
    // The skin's red has a zero low byte, so a low byte above 0x80 can only come from the text,
    // even on a blended glyph edge.
    for (int y = 20; y < 40 && !blue; ++y)
        for (int x = 10; x < 30 && !blue; ++x) blue = (uikit_test::PixelAt(rt, x, y) & 0xFF) > 0x80;
    EXPECT_TRUE(blue);
    EXPECT_EQ(uikit_test::PixelAt(rt, 45, 22), 0xFF0000u);  // second star, no text there
}

TEST_F(StarsRatingTest, ScaleChangeFetchesBothSkinsAtTheNewScale)
{
    SStarsRating* s = Build(L"starfore='star' starchoose='gold' stargap='4' starnums='5'");
    ASSERT_NE(s, nullptr);
    host->SetScale(150);
    ASSERT_NE(s->GetStarSkin(), nullptr);
    ASSERT_NE(s->GetChooseSkin(), nullptr);
    EXPECT_EQ(s->GetStarSkin()->GetScale(), 150);
    EXPECT_EQ(s->GetChooseSkin()->GetScale(), 150);
    // The skin width grows from 20 to 30 but the gap stays 4: 166 pixels instead of 116.
    EXPECT_EQ(s->GetDesiredSize(-1, -1).cx, 5 * 30 + 4 * 4);
}

}  // namespace

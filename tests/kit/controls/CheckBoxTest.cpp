// The check box drawn headless: its state picture at the picture's own size
// at the left, vertically centred, in the state of its window (8 pictures:
// 4 unticked, 4 ticked; fewer: the window's usual state), its text after
// the picture, its size from both, and what it draws without a skin.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/kit/controls/ControlFixture.h"
#include "kit/controls/SImageButton.h"
#include "kit/controls/SStatic.h"
#include "kit/host/SApplication.h"

namespace {

using namespace SOUI;
using kit_test::ControlTest;

// One colour per state picture, 16 x 16 each.
const std::vector<uint32_t> kEight = {0x101010, 0x202020, 0x303030, 0x404040, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
const std::vector<uint32_t> kFour = {0x505050, 0x606060, 0xFF00FF, 0x00FFFF};

class CheckBoxTest : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        const auto eight = kit_test::CellsBmp(16, 16, kEight);
        mem->Add(L"IMG", L"chk8", eight.data(), eight.size());
        const auto four = kit_test::CellsBmp(16, 16, kFour);
        mem->Add(L"IMG", L"chk4", four.data(), four.size());
        SXmlDoc skins;
        ASSERT_TRUE(skins.LoadText(L"<skin><imglist name='chk8' src='IMG:chk8' states='8'/>"
                                   L"<imglist name='chk4' src='IMG:chk4' states='4'/></skin>"));
        ASSERT_EQ(2, ctx->LoadSkins(skins.FirstChild()));
    }
    static uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }
};

// A box of 160 x 30 at 10,10: the picture is 16 x 16 at 10,17.
constexpr wchar_t kBoxes[] = L"<check name='c8' pos='10,10' size='160,30' skin='chk8' text='我已知晓，同意安装'/>"
                             L"<check name='c4' pos='10,50' size='160,30' skin='chk4' text='同意'/>";

TEST_F(CheckBoxTest, ThePictureIsDrawnAtItsOwnSizeLeftAndCentredInTheWindowsState)
{
    auto root = Build(kBoxes, 200, 90);
    auto* c8 = Find<SCheckBox>(root.get(), L"c8");
    auto* c4 = Find<SCheckBox>(root.get(), L"c4");
    EXPECT_EQ(c8->GetCheckRect(), CRect(10, 17, 26, 33));
    EXPECT_EQ(c4->GetCheckRect(), CRect(10, 57, 26, 73));
    const struct {
        const char* what;
        DWORD state;
        int eight, four;  // the picture drawn
    } cases[] = {
        {"normal", 0, 0, 0},
        {"hover", WndState_Hover, 1, 1},
        {"pushed", WndState_PushDown, 2, 2},
        {"disabled", WndState_Disable, 3, 3},
        {"ticked", WndState_Check, 4, 2},
        {"ticked, hover", WndState_Check | WndState_Hover, 5, 2},
        {"ticked, pushed", WndState_Check | WndState_PushDown, 6, 2},
        {"ticked, disabled", WndState_Check | WndState_Disable, 7, 3},
    };
    const DWORD all = WndState_Hover | WndState_PushDown | WndState_Check | WndState_Disable;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (SCheckBox* box : {c8, c4}) box->ModifyState(c.state, all & ~c.state);
        EXPECT_EQ(c8->GetCheckStateIndex(), c.eight);
        EXPECT_EQ(c4->GetCheckStateIndex(), c.four);
        auto rt = Render(root.get());
        EXPECT_EQ(Px(rt, 18, 25), Opaque(kEight[size_t(c.eight)]));
        EXPECT_EQ(Px(rt, 18, 65), Opaque(kFour[size_t(c.four)]));
        // Nothing of the skin under the rest of the box: its corners stay clear.
        for (const POINT p : {POINT{10, 10}, POINT{10, 39}, POINT{169, 10}, POINT{169, 39}, POINT{27, 25}})
            EXPECT_EQ(Px(rt, p.x, p.y) >> 24, 0u) << p.x << "," << p.y;
    }
}

TEST_F(CheckBoxTest, TheTextStartsAfterThePictureAndItsGap)
{
    auto root = Build(kBoxes, 200, 90);
    auto rt = Render(root.get());
    // The picture alone up to its right edge, then 6 clear columns, then ink.
    EXPECT_EQ(Inked(rt, 10, 10, 26, 40), 16 * 16);
    EXPECT_EQ(Inked(rt, 26, 10, 32, 40), 0);
    EXPECT_GT(Inked(rt, 32, 10, 170, 40), 40);
    EXPECT_EQ(Inked(rt, 10, 10, 170, 17), 0) << "above the picture";
}

TEST_F(CheckBoxTest, ItsSizeHoldsThePictureTheGapAndTheText)
{
    auto root = Build(L"<check name='c' pos='0,0' size='-1,-1' skin='chk8' text='近期不再提醒'/>"
                      L"<text name='t' pos='0,40' size='-1,-1' text='近期不再提醒'/>"
                      L"<check name='bare' pos='0,80' size='-1,-1' skin='chk4'/>"
                      L"<check name='pad' pos='0,100' size='-1,-1' skin='chk4' padding='2,3,4,5'/>",
                      300, 140);
    const CSize text = Find<SWindow>(root.get(), L"t")->GetWindowRect().Size();
    EXPECT_EQ(Find<SWindow>(root.get(), L"c")->GetWindowRect().Size(),
              CSize(16 + 6 + text.cx, std::max<LONG>(16, text.cy)));
    EXPECT_EQ(Find<SWindow>(root.get(), L"bare")->GetWindowRect().Size(), CSize(16, 16));
    EXPECT_EQ(Find<SWindow>(root.get(), L"pad")->GetWindowRect().Size(), CSize(16 + 6, 16 + 8));
    EXPECT_EQ(Find<SCheckBox>(root.get(), L"pad")->GetCheckRect(), CRect(2, 103, 18, 119));
}

// Without a skin the kit's system check box is drawn; without that too, a
// plain box of 14 x 14 that is blue when ticked.
TEST_F(CheckBoxTest, WithoutASkinTheSystemPictureOrAPlainBox)
{
    auto plain = Build(L"<check name='c' pos='0,0' size='100,20' text='不再提醒'/>", 100, 20);
    auto* box = Find<SCheckBox>(plain.get(), L"c");
    EXPECT_EQ(box->GetCheckRect(), CRect(0, 3, 14, 17));
    auto rt = Render(plain.get());
    EXPECT_EQ(Inked(rt, 0, 3, 14, 17), 14 * 14);
    EXPECT_EQ(Px(rt, 7, 10), 0xFFFFFFFFu) << "white inside";
    box->SetCheck(true);
    rt = Render(plain.get());
    const uint32_t ticked = Px(rt, 3, 6);
    EXPECT_EQ(ticked, 0xFF2F80EDu) << std::hex << ticked;

    SXmlDoc skins;
    ASSERT_TRUE(skins.LoadText(L"<skin><imglist name='_skin.sys.checkbox' src='IMG:chk8' states='8'/></skin>"));
    ASSERT_EQ(1, ctx->LoadSkins(skins.FirstChild()));
    auto sys = Build(L"<check name='c' pos='0,0' size='100,20' text='不再提醒'/>", 100, 20);
    EXPECT_EQ(Find<SCheckBox>(sys.get(), L"c")->GetCheckRect(), CRect(0, 2, 16, 18));
    Find<SCheckBox>(sys.get(), L"c")->SetCheck(true);
    EXPECT_EQ(Px(Render(sys.get()), 8, 10), Opaque(kEight[4]));
}

// The system check box, which a check box without a skin draws, comes with
// its image from the system package: the package holds the skins' document
// and their images, and is not one of the application's packages.
TEST(SystemSkinsTest, TheSystemCheckBoxDrawsItsImageFromTheSystemPackage)
{
    SApplication app{nullptr, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit"};
    app.Context().SetRenderFactory(kit_test::NewRenderFactory());
    SAutoRefPtr<SResProviderMem> system;
    system.Attach(new SResProviderMem);
    system->AddText(L"UIDEF", L"sys_xml_skin",
                    L"<skin><imglist name='_skin.sys.checkbox' src='IMG:sys_check' states='8'/></skin>");
    const auto eight = kit_test::CellsBmp(16, 16, kEight);
    system->Add(L"IMG", L"sys_check", eight.data(), eight.size());
    ASSERT_TRUE(app.LoadSystemNamedResource(system));

    ISkinObj* skin = app.Context().Skins().GetSkin(L"_skin.sys.checkbox", 100);
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(CSize(16, 16), skin->GetSkinSize());
    // Searched for the skins only: the application's resources stay its own.
    EXPECT_FALSE(app.Context().HasResource(L"IMG", L"sys_check"));
}

}  // namespace

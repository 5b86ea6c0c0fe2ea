// The UI kit bootstrap over this binary's own resources (the program's UI
// resource object is linked in) and the web engine stand-in beside it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cwchar>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "uikit/CustomControlRegistration.h"
#include "NamedIdTable.h"
#include "app/startup/SSouiResourceLoader.h"
#include "app/startup/UiKitBootstrap.h"
#include "kit/core/SLayoutSize.h"
#include "kit/core/SUiContext.h"
#include "kit/core/SWindow.h"
#include "kit/host/SApplication.h"
#include "uikit/theme/ThemeName.h"

namespace {

using namespace SOUI;

// Looks the element up among the factories of the running application. A missing application also
// gives false, so a false alone does not tell the two cases apart. The name is widened char by
// char, which is right for ASCII names only.
bool Registered(const char* element, ObjectType kind = ObjectType::Window)
{
    SApplication* app = SApplication::getSingletonPtr();
    std::wstring w(element, element + std::strlen(element));
    return app && app->Context().Factories().GetFactory(kind, w.c_str()) != nullptr;
}

TEST(UiKitBootstrap, BuildsTheKitInItsOrder)
{
    // The default unit is shared by the whole process, so it is set to px first. Otherwise a dp
    // left behind by an earlier test would satisfy the check without the call doing anything.
    SLayoutSize::SetDefaultUnit(LayoutUnit::px);
    SetDefaultLayoutUnitDp();
    EXPECT_EQ(SLayoutSize::DefaultUnit(), LayoutUnit::dp);

    // Both names start away from "default", so the checks in the callback can tell when the
    // bootstrap resets them.
    ThemeName = L"dark";
    DialogThemeName = L"panda";
    UiKitSession session;
    std::vector<std::string> steps;
    // Runs inside BootstrapUiKit after each step, with the session filled only as far as that
    // step. A step without a branch here is just recorded.
    auto check = [&](const char* name) {
        steps.push_back(name);
        const std::string step = name;
        SApplication* app = SApplication::getSingletonPtr();
        if (step == "image decoder") {
            EXPECT_EQ(app, nullptr);  // the factories come before the application
            EXPECT_EQ(session.renderFactory->GetImgDecoderFactory(), session.imgDecoderFactory);
            EXPECT_STREQ(session.imgDecoderFactory->GetDescription(), L"imgdecoder-gdip");
        } else if (step == "controls before the web engine") {
            // Registration is split around the web engine: "part" and "captionex" must exist
            // before it loads, "starsrating" only afterwards.
            EXPECT_TRUE(Registered("part"));
            EXPECT_TRUE(Registered("captionex"));
            EXPECT_FALSE(Registered("starsrating"));
        } else if (step == "controls") {
            EXPECT_TRUE(Registered("starsrating"));
            EXPECT_TRUE(Registered("gif", ObjectType::Skin));
            // The tooltip factory object is the first thing made, but the application gets it only
            // after the controls are registered; "textloadanimate" follows later still.
            EXPECT_EQ(app->GetToolTipFactory(), nullptr);
            EXPECT_FALSE(Registered("textloadanimate"));
        } else if (step == "tooltip factory set") {
            EXPECT_EQ(app->GetToolTipFactory(), session.toolTipFactory);
            EXPECT_FALSE(Registered("textloadanimate"));
        } else if (step == "last control") {
            EXPECT_TRUE(Registered("textloadanimate"));
            EXPECT_EQ(app->Context().Named().IdOfName(L"btn_notebook"), 0);  // no table yet
        } else if (step == "application resources") {
            // The same lookup gave 0 at "last control"; the 11 shows that the name table came in
            // with the application resources.
            EXPECT_EQ(app->Context().Named().IdOfName(L"btn_notebook"), 11);
            EXPECT_EQ(app->Context().DefaultFont().face, L"微软雅黑");
            // The application resources are loaded while the names the caller set still stand; the
            // reset to "default" is a later step.
            EXPECT_EQ(ThemeName, L"dark");
        } else if (step == "theme names") {
            EXPECT_EQ(ThemeName, L"default");
            EXPECT_EQ(DialogThemeName, L"default");
            // The global theme styles must not be loaded yet. Loaded before the reset, they would
            // be picked by "dark" instead of "default".
            EXPECT_FALSE(app->Context().Styles().GetStyle(L"gts_mask_bkgnd"));
        }
    };
    BootstrapUiKit(::GetModuleHandleW(nullptr), &session, check);

    const std::vector<std::string> expected = {"tooltip factory",
                                               "render factory",
                                               "image decoder",
                                               "application",
                                               "controls before the web engine",
                                               "web engine",
                                               "dpi",
                                               "controls",
                                               "tooltip factory set",
                                               "last control",
                                               "system resources",
                                               "application resources",
                                               "translator",
                                               "theme names",
                                               "global theme resources"};
    // Comparing the whole list catches a missing, repeated or swapped step. It also guards the
    // callback: a renamed step would silently skip its branch there, but fails here.
    EXPECT_EQ(steps, expected);

    SApplication* app = SApplication::getSingletonPtr();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->GetHostClassName(), L"MainClsOVSysRefit");
    EXPECT_TRUE(app->IsHostClassRegistered());
    EXPECT_TRUE(session.webEngineLoaded);  // the stand-in lies beside the test
    EXPECT_EQ(DpiScalePercent, 100);       // the test prefix runs at 96 DPI
    EXPECT_EQ(app->GetTranslator(), session.translator);
    EXPECT_EQ(app->Tr(L"提示", L"text"), L"提示");

    // Theme "default" of the global documents, and their skins and colours.
    SUiContext& ctx = app->Context();
    // This value proves which theme was applied: "default" gives #33333388, while "dark" gives
    // #000000B2 for the same style, as the loader test below shows.
    EXPECT_EQ(ctx.Styles().GetStyle(L"gts_mask_bkgnd").AttributeValue(L"colorBkgnd"), L"#33333388");
    EXPECT_TRUE(ctx.Styles().GetStyle(L"ls_left_text"));
    EXPECT_TRUE(ctx.Skins().HasSkin(L"bg_tip"));
    COLORREF c = 0;
    EXPECT_TRUE(ctx.Named().GetColor(L"tip_text", &c));
    // The system skins and those of the UI definition.
    EXPECT_TRUE(ctx.Skins().HasSkin(L"_skin.sys.scrollbar"));
    ISkinObj* shadow = ctx.Skins().GetSkin(L"gs_bg_border_shadow", 100);
    ASSERT_NE(shadow, nullptr);
    EXPECT_GT(shadow->GetSkinSize().cx, 0);  // its image decoded through the application's factory

    // Every element class that is built creates its objects by name now.
    int count = 0;
    const custom_controls::Registration* rows = custom_controls::Registrations(&count);
    for (int i = 0; i < count; ++i) {
        // A row without an add function has no class behind it in this build, so no factory is
        // expected for its element.
        if (!rows[i].add) continue;
        std::unique_ptr<SObject> obj(ctx.Factories().CreateObject(rows[i].kind, rows[i].element));
        EXPECT_NE(obj, nullptr) << rows[i].element;
    }

    // A layout read from now on makes the element classes by their names,
    // and its named controls take their ids from the table.
    {
        // The window lives in a block of its own so that it is destroyed before TeardownUiKit
        // takes the application away.
        SWindow root;
        root.CreateChildren(
            L"<starsrating name=\"btn_notebook\"/><textloadanimate name=\"textanimate_env_one\"/>"
            L"<captionex name=\"caption\"/><edit2 name=\"edit_txt\"/><gifplayer name=\"wnd_loading\"/>");
        // The id follows the name alone, not the element class: a "starsrating" called
        // btn_notebook still gets 11.
        const struct {
            const wchar_t* name;
            const wchar_t* element;
            int id;
        } made[] = {{L"btn_notebook", L"starsrating", 11},
                    {L"textanimate_env_one", L"textloadanimate", named_id::textanimate_env_one},
                    {L"caption", L"captionex", named_id::caption},
                    {L"edit_txt", L"edit2", named_id::edit_txt},
                    {L"wnd_loading", L"gifplayer", named_id::wnd_loading}};
        for (const auto& m : made) {
            SWindow* w = root.FindChildByName(m.name);
            ASSERT_NE(w, nullptr) << m.name;
            EXPECT_STREQ(w->GetObjectClass(), m.element);
            EXPECT_EQ(w->GetID(), m.id) << m.name;
        }
    }

    // The session outlives the teardown, so its members can be checked afterwards: the pointers
    // must be null and the flag cleared, not left pointing at destroyed objects.
    TeardownUiKit(&session);
    EXPECT_EQ(SApplication::getSingletonPtr(), nullptr);
    EXPECT_FALSE(session.webEngineLoaded);
    EXPECT_EQ(session.renderFactory, nullptr);
    EXPECT_EQ(session.toolTipFactory, nullptr);
    EXPECT_EQ(session.imgDecoderFactory, nullptr);
    EXPECT_EQ(session.appResources, nullptr);
    EXPECT_FALSE(session.themeResources.skin);
    EXPECT_FALSE(session.themeResources.themeStyle);
}

TEST(UiKitBootstrap, DpiPercentTruncates)
{
    // Only the last pair tells truncation from rounding: 110 * 100 / 96 is 114.58, which must give
    // 114, not 115. The other pairs divide evenly.
    const int cases[][2] = {{96, 100}, {120, 125}, {144, 150}, {168, 175}, {192, 200}, {110, 114}};
    for (const auto& c : cases) EXPECT_EQ(DpiPercentFromLogPixels(c[0]), c[1]) << c[0];
    EXPECT_EQ(ScreenDpiPercent(), 100);
}

TEST(NamedIdTable, SortedWithTheStartRowAndTheFixedIds)
{
    // A lower bound, so the table may grow. It is an ASSERT because row 0 is read right after it.
    ASSERT_GE(kNamedIdCount, 258);
    // The underscore sorts before the lower-case letters, which keeps this row first. Its id 65535
    // lies just below the counted ids, which begin at 65536.
    EXPECT_STREQ(NamedIdTable[0].name, L"_name_start");
    EXPECT_EQ(NamedIdTable[0].id, 65535);
    std::set<int> ids;
    for (int i = 0; i < kNamedIdCount; ++i) {
        const NamedIdRow& row = NamedIdTable[i];
        // A name may have at most 51 characters, which makes 52 with its terminating zero.
        EXPECT_LT(std::wcslen(row.name), 52u);
        if (i > 0) {
            EXPECT_LT(std::wcscmp(NamedIdTable[i - 1].name, row.name), 0) << i;  // sorted, distinct
        }
        // insert reports false for an id already in the set, so two names sharing one id fail
        // here.
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        // This compares pointers, not text: both tables must refer to the same string, row by row.
        EXPECT_EQ(ControlNames[i], row.name);
    }
    // The control_name constants are row indexes into the tables, while the named_id constants are
    // the ids themselves. For btn_notebook the row's id is 11, and named_id::btn_notebook is 11
    // directly.
    const struct {
        int row;
        int id;
        const wchar_t* name;
    } fixed[] = {{control_name::btn_computer_diy, 10, L"btn_computer_diy"},
                 {control_name::btn_notebook, 11, L"btn_notebook"},
                 {control_name::btn_brand_computer, 12, L"btn_brand_computer"}};
    for (const auto& f : fixed) {
        EXPECT_STREQ(ControlNames[f.row], f.name);
        EXPECT_EQ(NamedIdTable[f.row].id, f.id);
    }
    // Every other name counts up from 65536.
    for (int i = 1; i < kNamedIdCount; ++i) {
        if (NamedIdTable[i].id > 12) {
            EXPECT_GE(NamedIdTable[i].id, 65536) << i;
        }
    }
    EXPECT_STREQ(ControlNames[control_name::wnd_udisk_missing_error], L"wnd_udisk_missing_error");
    EXPECT_EQ(named_id::btn_notebook, 11);
    // Names of the dialog layouts are in the table too.
    EXPECT_STREQ(ControlNames[control_name::txt_tip], L"txt_tip");
}

// Gives each loader test a fresh application, since the loaders put their results into the context
// of the current one. Loaders are locals of the test bodies and so are gone before TearDown
// destroys the application.
class ResourceLoaderTest : public ::testing::Test {
protected:
    void SetUp() override { app = std::make_unique<SApplication>(nullptr, ::GetModuleHandleW(nullptr), L"LoaderTest"); }
    void TearDown() override { app.reset(); }
    std::unique_ptr<SApplication> app;
};

TEST_F(ResourceLoaderTest, ReferencesNeedExactlyTypeAndName)
{
    SSouiResourceLoader loader(SSouiResourceLoader::kSkin);
    HMODULE self = ::GetModuleHandleW(nullptr);
    // In turn: no type, one part too many, nothing at all, and a well-formed reference to a
    // resource that does not exist.
    for (const wchar_t* bad : {L"global_skin", L"UIDEFGLOBAL:global_skin:x", L"", L"UIDEFGLOBAL:missing"})
        EXPECT_FALSE(loader.Load(self, bad)) << bad;
    EXPECT_TRUE(loader.Load(self, L"UIDEFGLOBAL:global_skin"));
    EXPECT_TRUE(app->Context().Skins().HasSkin(L"bg_tip"));
}

TEST_F(ResourceLoaderTest, EachKindAppliesItsElement)
{
    HMODULE self = ::GetModuleHandleW(nullptr);
    // The theme loader goes by this global at the time of Load, so it must be set before the call.
    // It is put back to "default" once the dark value has been checked.
    ThemeName = L"dark";
    SSouiResourceLoader themes(SSouiResourceLoader::kThemeStyle);
    EXPECT_TRUE(themes.Load(self, L"UIDEFGLOBAL:global_theme_style"));
    EXPECT_EQ(app->Context().Styles().GetStyle(L"gts_mask_bkgnd").AttributeValue(L"colorBkgnd"), L"#000000B2");
    ThemeName = L"default";
    SSouiResourceLoader strings(SSouiResourceLoader::kString);
    EXPECT_TRUE(strings.Load(self, L"values:string"));
    SStringW title;
    EXPECT_TRUE(app->Context().Named().GetString(L"product_title", &title));
    SSouiResourceLoader styles(SSouiResourceLoader::kStyle);
    EXPECT_TRUE(styles.Load(self, L"UIDEFGLOBAL:global_style"));
    EXPECT_TRUE(app->Context().Styles().GetStyle(L"ls_right_text"));
    SSouiResourceLoader colors(SSouiResourceLoader::kColor);
    EXPECT_TRUE(colors.Load(self, L"UIDEFGLOBAL:global_color"));
    COLORREF c = 0;
    EXPECT_TRUE(app->Context().Named().GetColor(L"tip_title", &c));
}

// HasResource is asked on both sides of the inner block's end, so only the destruction of the
// loader can account for the change.
TEST_F(ResourceLoaderTest, ReleasingALoaderTakesItsPackageAway)
{
    HMODULE self = ::GetModuleHandleW(nullptr);
    {
        SSouiResourceLoader loader(SSouiResourceLoader::kColor);
        ASSERT_TRUE(loader.Load(self, L"UIDEFGLOBAL:global_color"));
        EXPECT_TRUE(app->Context().HasResource(L"UIDEFGLOBAL", L"global_color"));
    }
    // The loader's provider was the application's only package.
    EXPECT_FALSE(app->Context().HasResource(L"UIDEFGLOBAL", L"global_color"));
}

}  // namespace

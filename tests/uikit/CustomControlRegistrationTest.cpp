/*
 * Checks the table that lists the custom controls and the function that enters its rows into an
 * object factory manager. The first test pins the table's content and order, and the second runs
 * each row's add function alone and compares the created object with the row. The others register
 * ranges of rows, as the program does in steps, and cover names that are already taken. Each test
 * uses factory managers of its own, so no registration carries over to another test.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "uikit/CustomControlRegistration.h"
#include "kit/core/SWindow.h"

namespace {

using namespace SOUI;
using custom_controls::Registration;

// The order values count from 1 while the array counts from 0; the step limits used further down
// refer to the order values.
TEST(CustomControlRegistration, RowsAreTheFourteenClassesInStartupOrder)
{
    int count = 0;
    const Registration* rows = custom_controls::Registrations(&count);
    const wchar_t* elements[] = {
        L"mclistviewex", L"header2", L"part",        L"captionex", L"wkeWebkit",  L"imgex", L"iconex",
        L"gifplayer",    L"gif",     L"starsrating", L"listboxEx", L"comboboxEx", L"edit2", L"textloadanimate"};
    // Must stop the test on failure, since the loop indexes the 14 expected names with this count.
    ASSERT_EQ(count, 14);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(rows[i].order, i + 1);
        EXPECT_STREQ(rows[i].element, elements[i]);
        // Index 8 is "gif", the one skin; "gifplayer" just before it is a window.
        EXPECT_EQ(rows[i].kind, i == 8 ? ObjectType::Skin : ObjectType::Window) << rows[i].element;
    }
    EXPECT_EQ(custom_controls::kLastRegistration, count);
}

// Each built class registers under its row's element name, kind and base
// name, and creates an object that answers to both names.
TEST(CustomControlRegistration, BuiltClassesRegisterAsTheirRowSays)
{
    int count = 0;
    const Registration* rows = custom_controls::Registrations(&count);
    int built = 0;
    for (int i = 0; i < count; ++i) {
        const Registration& r = rows[i];
        // A row without an add function has nothing to register; its name and order are still
        // covered by the first test.
        if (!r.add) continue;
        ++built;
        // A new manager for each row, so the count of 1 shows that the row adds itself and nothing
        // else.
        SObjectFactoryMgr factories;
        ASSERT_TRUE(r.add(factories)) << r.element;
        ASSERT_EQ(factories.Count(), 1u) << r.element;
        const IObjectFactory* f = factories.GetFactory(r.kind, r.element);
        ASSERT_NE(f, nullptr) << r.element;
        EXPECT_EQ(f->GetObjectInfo().name, r.element);  // the exact spelling
        EXPECT_EQ(f->GetObjectInfo().type, r.kind);
        EXPECT_STREQ(f->BaseClassName(), r.baseName) << r.element;
        std::unique_ptr<SObject> obj(factories.CreateObject(r.kind, r.element));
        ASSERT_NE(obj, nullptr) << r.element;
        EXPECT_TRUE(obj->IsClass(r.element));
        EXPECT_TRUE(obj->IsClass(r.baseName)) << r.element;
    }
    EXPECT_GE(built, 4);  // the kit's two and the stars and loading controls
}

TEST(CustomControlRegistration, StepsRegisterOnlyTheirRows)
{
    SObjectFactoryMgr factories;
    // Both ends of the range are included, so the next step starts at the last constant plus one.
    custom_controls::RegisterCustomControls(factories, 1, custom_controls::kLastBeforeWebEngine);
    EXPECT_FALSE(factories.GetFactory(ObjectType::Window, L"starsrating"));
    custom_controls::RegisterCustomControls(factories, custom_controls::kLastBeforeWebEngine + 1,
                                            custom_controls::kLastBeforeToolTipFactory);
    EXPECT_TRUE(factories.GetFactory(ObjectType::Window, L"starsrating"));
    EXPECT_TRUE(factories.GetFactory(ObjectType::Skin, L"gif"));
    EXPECT_FALSE(factories.GetFactory(ObjectType::Window, L"textloadanimate"));
    // The return value is the number of rows added: the last step holds textloadanimate alone.
    EXPECT_EQ(custom_controls::RegisterCustomControls(factories, custom_controls::kLastBeforeToolTipFactory + 1,
                                                      custom_controls::kLastRegistration),
              1);
    EXPECT_TRUE(factories.GetFactory(ObjectType::Window, L"textloadanimate"));
}

// Claims a name from the table under another C++ type, so the object created later shows whose
// factory won.
class EarlierStars : public SWindow {
    SOUI_CLASS_NAME(EarlierStars, SWindow, L"starsrating")
};

TEST(CustomControlRegistration, AnElementNameAlreadyTakenKeepsItsFirstFactory)
{
    SObjectFactoryMgr factories;
    // Has to come before the table's rows, since the first registration of a name is the one that
    // stays.
    ASSERT_TRUE(factories.Register<EarlierStars>());
    custom_controls::RegisterCustomControls(factories, 1, custom_controls::kLastRegistration);
    std::unique_ptr<SObject> obj(factories.CreateObject(ObjectType::Window, L"starsrating"));
    EXPECT_NE(dynamic_cast<EarlierStars*>(obj.get()), nullptr);
    // Registering the whole list again adds nothing.
    EXPECT_EQ(custom_controls::RegisterCustomControls(factories, 1, custom_controls::kLastRegistration), 0);
}

}  // namespace

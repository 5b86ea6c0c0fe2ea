/*
 * Checks runtime class names and the factory built on them: a small family of classes answers name
 * queries and casts through its chain of bases, and a registry keyed by kind and name creates
 * instances from them. Two classes share one name on purpose, to show who wins with and without
 * explicit replacement.
 */
#include "kit/core/SObjectFactory.h"

#include <gtest/gtest.h>

using namespace SOUI;

namespace {

class TWindow : public SObject {
    SOUI_CLASS_NAME_TYPE(TWindow, SObject, L"window", ObjectType::Window)
};
class TCaption : public TWindow {
    SOUI_CLASS_NAME(TCaption, TWindow, L"caption")
};
class TCaptionEx : public TCaption {
    SOUI_CLASS_NAME(TCaptionEx, TCaption, L"captionex")
};
class TPart : public TCaptionEx {
    SOUI_CLASS_NAME(TPart, TCaptionEx, L"part")
};
class TCombo : public TWindow {
    SOUI_CLASS_NAME(TCombo, TWindow, L"comboboxEx")
};
class TCombo2 : public TWindow {
    SOUI_CLASS_NAME(TCombo2, TWindow, L"comboboxEx")
public:
    int marker = 2;
};

}  // namespace

TEST(Registry, IsClassChainsThroughBases)
{
    TPart part;
    // The chain runs from part up to SObject, whose own name is "object", and the case of the
    // letters doesn't matter.
    for (auto name : {L"part", L"captionex", L"caption", L"window", L"PART", L"object"})
        EXPECT_TRUE(part.IsClass(name)) << name;
    EXPECT_FALSE(part.IsClass(L"comboboxEx"));
    EXPECT_STREQ(L"part", part.GetObjectClass());
    EXPECT_EQ(ObjectType::Window, TPart::GetClassType());
    SObject* obj = &part;
    EXPECT_EQ(&part, sobj_cast<TCaption>(obj));
    EXPECT_EQ(nullptr, sobj_cast<TCombo>(obj));
}

TEST(Registry, SecondRegistrationKeepsTheFirstAndLookupIgnoresCase)
{
    SObjectFactoryMgr mgr;
    EXPECT_TRUE(mgr.Register<TCombo>());
    EXPECT_FALSE(mgr.Register<TCombo2>());
    EXPECT_TRUE(mgr.Register<TPart>());
    std::unique_ptr<SObject> o(mgr.CreateObject(ObjectType::Window, L"comboboxex"));
    ASSERT_NE(nullptr, o);
    EXPECT_EQ(nullptr, dynamic_cast<TCombo2*>(o.get()));
    EXPECT_NE(nullptr, dynamic_cast<TCombo*>(o.get()));
    // captionex was never registered here; its name comes from the registered class itself.
    EXPECT_EQ(SStringW(L"captionex"), mgr.BaseClassOf(ObjectType::Window, L"Part"));
    EXPECT_EQ(nullptr, mgr.CreateObject(ObjectType::Skin, L"part"));  // kinds are separate
    EXPECT_EQ(nullptr, mgr.CreateObject(ObjectType::Window, L"nothing"));
    EXPECT_TRUE(mgr.Register<TCombo2>(true));  // explicit replacement
    // The new object is created before reset deletes the old TCombo.
    o.reset(mgr.CreateObject(ObjectType::Window, L"COMBOBOXEX"));
    EXPECT_NE(nullptr, dynamic_cast<TCombo2*>(o.get()));
    // Three registrations succeeded, but the replacement reused the comboboxEx entry.
    EXPECT_EQ(2u, mgr.Count());
}

/*
 * Tests reference counting with objects that report their own lifetime: a counter in the test's
 * frame follows construction and destruction, so a real delete can be told from a mere change of
 * count. Another object replaces deletion at zero, and the smart-pointer tests check which
 * operations take, keep or give up a reference.
 */
#include "kit/core/SObjRef.h"

#include <gtest/gtest.h>

using namespace SOUI;

namespace {

struct IThing : IObjRef {
    virtual int Value() const = 0;
};

class Thing : public TObjRefImpl<IThing> {
public:
    explicit Thing(int* alive) : m_alive(alive) { ++*m_alive; }
    ~Thing() override { --*m_alive; }
    int Value() const override { return 42; }

private:
    int* m_alive;
};

// A class that keeps itself alive on final release, as a pooled object would.
class Recycled : public TObjRefImpl<IThing> {
public:
    int Value() const override { return 1; }
    // Must not delete: the test keeps its instance on the stack.
    void OnFinalRelease() override { ++finalReleases; }
    int finalReleases = 0;
};

}  // namespace

TEST(ObjRef, StartsWithOneReferenceAndDeletesAtZero)
{
    int alive = 0;
    Thing* t = new Thing(&alive);
    EXPECT_EQ(1, t->GetRefCount());
    EXPECT_EQ(2, t->AddRef());
    EXPECT_EQ(1, t->Release());
    EXPECT_EQ(1, alive);
    // This call deletes t, so from here on the test reads just the counter.
    EXPECT_EQ(0, t->Release());
    EXPECT_EQ(0, alive);
}

TEST(ObjRef, FinalReleaseCanBeOverridden)
{
    Recycled r;
    r.AddRef();
    r.Release();
    EXPECT_EQ(0, r.finalReleases);
    r.Release();
    EXPECT_EQ(1, r.finalReleases);
}

TEST(ObjRef, AutoRefPtrOwnership)
{
    int alive = 0;
    {
        SAutoRefPtr<IThing> a;
        a.Attach(new Thing(&alive));  // adopts the creator's reference
        EXPECT_EQ(1, static_cast<Thing*>(a.get())->GetRefCount());
        SAutoRefPtr<IThing> b = a;  // copy adds one
        EXPECT_EQ(2, static_cast<Thing*>(a.get())->GetRefCount());
        SAutoRefPtr<IThing> c(std::move(b));  // move adds none
        EXPECT_FALSE(b);
        EXPECT_EQ(2, static_cast<Thing*>(a.get())->GetRefCount());
        c = a;  // self-same object: count unchanged
        EXPECT_EQ(2, static_cast<Thing*>(a.get())->GetRefCount());
        SAutoRefPtr<IThing> raw(a.get());  // raw pointer construction adds one
        EXPECT_EQ(3, static_cast<Thing*>(a.get())->GetRefCount());
        EXPECT_EQ(42, raw->Value());
        // Detach empties raw without releasing, so the count stays 3 and the manual Release below
        // must balance it.
        IThing* detached = raw.Detach();
        EXPECT_EQ(3, static_cast<Thing*>(a.get())->GetRefCount());
        detached->Release();
        EXPECT_EQ(1, alive);
    }
    EXPECT_EQ(0, alive);
}

TEST(ObjRef, OutParameterReleasesPrevious)
{
    int alive = 0;
    SAutoRefPtr<IThing> p;
    p.Attach(new Thing(&alive));
    auto make = [&](IThing** out) { *out = new Thing(&alive); };
    // Taking &p releases the held object, and the new one's creation reference is then adopted
    // without an AddRef. Otherwise alive would be 2.
    make(&p);
    EXPECT_EQ(1, alive);  // the first object was released before the call
    p = nullptr;
    EXPECT_EQ(0, alive);
}

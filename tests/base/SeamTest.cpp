#include "base/Seam.h"

#include <gtest/gtest.h>

namespace {

struct Clock {
    virtual ~Clock() = default;
    virtual int Now() = 0;
};
struct FixedClock : Clock {
    explicit FixedClock(int value) : value(value) {}
    int Now() override { return value; }
    int value;
};

Clock& SystemClock()
{
    static FixedClock system(0);
    return system;
}

constinit base::Seam<Clock> g_clock(&SystemClock);

// Null stands for the system's own both ways, so that handing back what
// Set returned restores any state, nested or not.
TEST(Seam, NullIsTheSystemsOwnBothWays)
{
    EXPECT_EQ(&g_clock.Get(), &SystemClock());
    FixedClock one(1), two(2);
    Clock* const before = g_clock.Set(&one);
    EXPECT_EQ(before, nullptr);
    EXPECT_EQ(g_clock.Get().Now(), 1);
    EXPECT_EQ(g_clock.Set(&two), &one);
    EXPECT_EQ(g_clock.Get().Now(), 2);
    EXPECT_EQ(g_clock.Set(&one), &two);
    EXPECT_EQ(g_clock.Set(before), &one);
    EXPECT_EQ(&g_clock.Get(), &SystemClock());
    EXPECT_EQ(g_clock.Set(nullptr), nullptr);
}

}  // namespace

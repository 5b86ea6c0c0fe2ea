// The check before each write of the make: the chosen stick listed by the
// scan with its identity, and both its letters on it.
#include "UI/udisk/UDiskDriveCheck.h"
#include "tests/UI/udisk/MakeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using udisk_test::MakeEnvironment;

TEST(DriveCheck, TheChosenStickWithItsLettersOnly)
{
    // Both halves must hold, the stick's identity and its letters. The value 0xFF in place of a
    // WinPE letter stands for a stick with one partition and still passes, while 'Q', which names
    // no volume, fails although the stick itself is untouched.
    const struct {
        const char* what;
        void (MakeEnvironment::*change)();
        char pe, data;
        bool present;
    } cases[] = {
        {"as chosen", nullptr, 'P', 'D', true},
        {"a single partition (no WinPE letter)", nullptr, static_cast<char>(0xFF), 'D', true},
        {"pulled", &MakeEnvironment::PullStick, 'P', 'D', false},
        {"another stick in its place", &MakeEnvironment::SwapStick, 'P', 'D', false},
        {"its data letter on another disk", &MakeEnvironment::MoveDataLetterToOtherDisk, 'P', 'D', false},
        {"a letter no volume has", nullptr, 'Q', 'D', false},
    };
    for (const auto& c : cases) {
        // A pulled or swapped stick would carry over into the next row, so each row gets a new
        // environment.
        MakeEnvironment env;
        env.AddOtherStick();
        if (c.change) (env.*c.change)();
        EXPECT_EQ(IsSelectedDrivePresent(env.chosen, c.pe, c.data), c.present) << c.what;
    }
}

TEST(DriveCheck, AStickWithoutAReadableIdIsKnownByItsTexts)
{
    MakeEnvironment env;
    RemovableDriveInfo chosen = env.chosen;
    chosen.deviceInstanceId = kInstanceIdUnavailable;
    EXPECT_TRUE(IsSelectedDrivePresent(chosen, 'P', 'D'));
    // With the id unavailable the serial text decides: changing it alone turns the answer to
    // false, though both letters still fit.
    snprintf(chosen.identity.serial, sizeof(chosen.identity.serial), "%s", "ANOTHER");
    EXPECT_FALSE(IsSelectedDrivePresent(chosen, 'P', 'D'));
}

}  // namespace

/*
 * Pins down the order of dotted version texts: component by component as numbers, with a missing
 * component taken as 0. IsNewerVersion answers a malformed text with plain false, whereas
 * CompareDottedVersions returns no value and so keeps it apart from 0, which means equal.
 */
#include "app/VersionCompare.h"

#include <gtest/gtest.h>

#include <string>

// The 30-digit pair differs only in its last digit and exceeds 64 bits, so components cannot be
// compared through a built-in integer type.
TEST(VersionCompare, DottedNumbersNotText)
{
    const struct {
        const wchar_t* latest;
        const wchar_t* current;
        bool newer;
    } cases[] = {
        {L"351", L"350", true},
        {L"350", L"350", false},
        {L"349", L"350", false},
        {L"4", L"351", false},    // text order would call it newer
        {L"36", L"350", false},   // likewise
        {L"3.10", L"3.9", true},  // and the other way round
        {L"3.9", L"3.10", false},
        {L"3.5.1", L"3.5", true},  // a missing component is 0
        {L"3.0.0", L"3", false},
        {L"0351", L"351", false},  // leading zeros
        {L"123456789012345678901234567890", L"123456789012345678901234567889", true},
        {L"", L"350", false},  // never newer
        {L"abc", L"350", false},
        {L" 351", L"350", false},
        {L"351 ", L"350", false},
        {L"3..5", L"3", false},
        {L"3.", L"2", false},
        {L"-1", L"0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(c.latest, c.current), c.newer) << std::wstring(c.latest) << L" vs " << c.current;
}

TEST(VersionCompare, OrderAndMalformedTexts)
{
    EXPECT_EQ(CompareDottedVersions(L"3.10", L"3.9"), 1);
    EXPECT_EQ(CompareDottedVersions(L"3.9", L"3.10"), -1);
    EXPECT_EQ(CompareDottedVersions(L"3", L"3.0.0"), 0);
    EXPECT_FALSE(CompareDottedVersions(L"", L"3").has_value());
    EXPECT_FALSE(CompareDottedVersions(L"3", L"x").has_value());
}

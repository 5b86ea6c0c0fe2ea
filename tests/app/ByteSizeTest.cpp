/*
 * Checks how a count of units is scaled to a display unit and printed with two decimals. The
 * narrow and wide formatters must agree on each row.
 */
#include "app/ByteSize.h"

#include <gtest/gtest.h>

namespace {

constexpr uint64_t KiB = 1024;
constexpr uint64_t MiB = KiB * 1024;
constexpr uint64_t GiB = MiB * 1024;
constexpr uint64_t TiB = GiB * 1024;

TEST(ByteSize, TextTable)
{
    // The unit moves up only while the whole count exceeds 1024: 1025 bytes are 1.00KB, but MiB +
    // 1 bytes are 1024 whole KB and stay there. TB is the last step, and a 512-byte unit gets no
    // suffix.
    const struct {
        SizeValue value;
        const char* text;
    } cases[] = {
        {{1, 0}, "0.00B"},
        {{1, 1}, "1.00B"},
        {{1, 1024}, "1024.00B"},
        {{1, 1025}, "1.00KB"},
        {{1, 1536}, "1.50KB"},
        {{1, MiB + 1}, "1024.00KB"},
        {{1, 5000000000ULL}, "4.66GB"},
        {{1, TiB}, "1024.00GB"},
        {{1, 1025 * GiB}, "1.00TB"},
        {{1, 1025 * TiB}, "1025.00TB"},
        {{KiB, 3}, "3.00KB"},
        {{KiB, 2048}, "2.00MB"},
        {{512, 4096}, "4096.00"},
        {{GiB, 2048}, "2.00TB"},
        {{1, UINT64_MAX}, "16777216.00TB"},
    };
    for (const auto& c : cases) {
        const ScaledSize scaled = ChooseSizeUnit(c.value);
        EXPECT_EQ(FormatSizeText(scaled), c.text) << c.value.unit << " x " << c.value.count;
        const std::string narrow = c.text;
        EXPECT_EQ(SizeWithUnit::ToText(scaled), std::wstring(narrow.begin(), narrow.end()));
    }
}

TEST(ByteSize, ScaledSizeKeepsCountAndUnit)
{
    const SizeValue bytes = SizeInBytes(3 * MiB);
    EXPECT_EQ(bytes.unit, 1u);
    EXPECT_EQ(bytes.count, 3 * MiB);
    const ScaledSize scaled = ChooseSizeUnit(bytes);
    EXPECT_EQ(scaled.count, 3 * MiB);
    EXPECT_EQ(scaled.unit, 1u);
    // Scaling changes only displayUnit: 3145728 passes 3072 and stops at 3.
    EXPECT_EQ(scaled.displayUnit, MiB);
}

}  // namespace

/*
 * Picks a display unit for a size by dividing in steps of 1024, then prints the value in that unit
 * with two decimals. ChooseSizeUnit settles only the unit and leaves the count as it was, so
 * FormatSizeText scales from the original count.
 */
#include "app/ByteSize.h"

#include <cstdio>

namespace {

constexpr uint64_t kKiB = 1024;
constexpr uint64_t kMiB = kKiB * 1024;
constexpr uint64_t kGiB = kMiB * 1024;
constexpr uint64_t kTiB = kGiB * 1024;

const char* UnitText(uint64_t displayUnit)
{
    switch (displayUnit) {
    case 1:
        return "B";
    case kKiB:
        return "KB";
    case kMiB:
        return "MB";
    case kGiB:
        return "GB";
    case kTiB:
        return "TB";
    default:
        return "";
    }
}

}  // namespace

SizeValue SizeInBytes(uint64_t bytes)
{
    return SizeValue{1, bytes};
}

ScaledSize ChooseSizeUnit(const SizeValue& value)
{
    ScaledSize scaled{value.count, value.unit, value.unit};
    if (value.count <= 1024) return scaled;
    uint64_t count = value.count;
    uint64_t display = value.unit;
    // For 5,000,000,000 bytes the count runs 4882812, 4768, 4 and the unit ends at GB, printed as
    // 4.66GB. A count of exactly 1024 stops, so 1024 bytes show as 1024.00B.
    while (count > 1024 && (display == 1 || display == kKiB || display == kMiB)) {
        count /= 1024;
        display *= 1024;
    }
    if (display == kGiB && count > 1024) display = kTiB;
    scaled.displayUnit = display;
    return scaled;
}

std::string FormatSizeText(const ScaledSize& size)
{
    const double number =
        (static_cast<double>(size.unit) / static_cast<double>(size.displayUnit ? size.displayUnit : 1)) *
        static_cast<double>(size.count);
    char text[64] = {};
    std::snprintf(text, sizeof(text), "%.2f", number);
    return std::string(text) + UnitText(size.displayUnit);
}

std::wstring SizeWithUnit::ToText(const ScaledSize& size)
{
    const std::string text = FormatSizeText(size);
    return std::wstring(text.begin(), text.end());  // ASCII only
}

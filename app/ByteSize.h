// Byte counts as display texts: a unit in steps of 1024 and two decimals,
// e.g. 5e9 bytes -> "4.66GB".
#pragma once

#include <cstdint>
#include <string>

struct SizeValue {
    uint64_t unit = 1;  // bytes per count
    uint64_t count = 0;
};

struct ScaledSize {
    uint64_t count = 0;
    uint64_t unit = 1;
    uint64_t displayUnit = 1;  // 1, 1024, 2^20, 2^30 or 2^40 (or an odd unit kept as is)
};

SizeValue SizeInBytes(uint64_t bytes);
ScaledSize ChooseSizeUnit(const SizeValue& value);
// "%.2f" of (unit / displayUnit) * count, then "B", "KB", "MB", "GB" or "TB".
std::string FormatSizeText(const ScaledSize& size);

struct SizeWithUnit {
    static std::wstring ToText(const ScaledSize& size);
};

/*
 * Turns one file's percent into that of the whole run; SetTotal and a NextFile for each file come
 * before GetTotalPercent.
 */
#include "UI/renew/MultiFileProgress.h"

void MultiFileProgress::Reset()
{
    total = 0;
    current = 0;
}

void MultiFileProgress::SetTotal(uint64_t count)
{
    total = count;
}

void MultiFileProgress::NextFile()
{
    current += 1;
}

uint64_t MultiFileProgress::GetTotalPercent(uint64_t percent) const
{
    // Also keeps the unsigned current - 1 below from wrapping at 0.
    if (total == 0 || current == 0) return 0;
    if (percent > 100) percent = 100;
    const double share = 100.0 / static_cast<double>(total);
    // Total 4, current 2, percent 50: 1 * 25 + 12.5 = 37.5, returned as 37.
    const double done =
        static_cast<double>(current - 1) * share + static_cast<double>(percent) / static_cast<double>(total);
    const uint64_t value = static_cast<uint64_t>(done);
    return value > 100 ? 100 : value;
}

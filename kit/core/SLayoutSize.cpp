/*
 * Parses lengths and converts them to pixels. The default unit is shared by the process and is
 * read while parsing, so changing it leaves lengths parsed earlier as they were.
 */
#include "kit/core/SLayoutSize.h"

#include <cmath>
#include <cwchar>

namespace SOUI {

namespace {
LayoutUnit g_defaultUnit = LayoutUnit::px;
}

LayoutUnit SLayoutSize::DefaultUnit()
{
    return g_defaultUnit;
}
void SLayoutSize::SetDefaultUnit(LayoutUnit unit)
{
    g_defaultUnit = unit;
}

bool SLayoutSize::Parse(std::wstring_view text, SLayoutSize* out)
{
    SStringW s(text);
    s.Trim();
    if (s.IsEmpty()) return false;
    const wchar_t* begin = s.c_str();
    wchar_t* end = nullptr;
    double v = wcstod(begin, &end);
    if (end == begin) return false;
    SStringW unit(end);
    unit.Trim();
    LayoutUnit u;
    if (unit.IsEmpty())
        u = g_defaultUnit;
    else if (unit.EqualsNoCase(L"dp") || unit.EqualsNoCase(L"dip"))
        u = LayoutUnit::dp;
    else if (unit.EqualsNoCase(L"px"))
        u = LayoutUnit::px;
    else
        return false;
    // Written only after number and unit are both accepted, so a failed parse leaves `out`
    // untouched.
    out->fSize = float(v);
    out->unit = u;
    return true;
}

int SLayoutSize::ToPixels(int scale) const
{
    // Special sizes pass through unscaled as -1 or -2, even with the unit dp.
    if (IsSpecial()) return int(fSize);
    double v = unit == LayoutUnit::dp ? double(fSize) * scale / 100.0 : double(fSize);
    return int(std::lround(v));
}

int SLayoutSize::ToPixelsRaw(int scale) const
{
    double v = unit == LayoutUnit::dp ? double(fSize) * scale / 100.0 : double(fSize);
    return int(std::lround(v));
}

SStringW SLayoutSize::ToString() const
{
    SStringW s;
    // The unit is always written, so the text does not depend on the default unit when parsed
    // again.
    s.Format(L"%g%s", double(fSize), unit == LayoutUnit::dp ? L"dp" : L"px");
    return s;
}

}  // namespace SOUI

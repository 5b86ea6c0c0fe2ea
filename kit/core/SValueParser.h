// Parsers for the literal value forms of layout attributes. Named values
// (strings, colours, dimensions of the value tables) are resolved by the
// named-value tables before these run.
#pragma once

#include "kit/core/SGeometry.h"
#include "kit/core/SLayoutSize.h"
#include "kit/core/SString.h"

namespace SOUI {

// Colours are 0xAABBGGRR: red in the low byte, alpha in the high byte.
constexpr COLORREF RGBA(unsigned r, unsigned g, unsigned b, unsigned a)
{
    return COLORREF((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16) | ((a & 0xFF) << 24));
}
constexpr unsigned GetAValue(COLORREF c)
{
    return (c >> 24) & 0xFF;
}
// "No colour": white with alpha 0, never a colour a layout can mean.
constexpr COLORREF CR_INVALID = 0x00FFFFFF;
// The colour with its alpha scaled by `alpha` (255 keeps it).
constexpr COLORREF ScaleAlpha(COLORREF c, BYTE alpha)
{
    return (c & 0x00FFFFFF) | (COLORREF(GetAValue(c) * unsigned(alpha) / 255) << 24);
}

// "#RGB", "#RRGGBB", "#RRGGBBAA", "rgb(r,g,b)", "rgba(r,g,b,a)" (a 0-255).
bool ParseColor(std::wstring_view text, COLORREF* out);

// "0" and "false" (any case) are off, anything else is on.
bool ParseBool(std::wstring_view text);

// The filter names of a "filter" attribute: none, low, medium, high (any
// case), as the levels 0-3 of the render target's filters.
bool ParseFilterLevel(const SStringW& text, UINT* level);

// Decimal or 0x-hex integer with leading blanks and sign; not a number gives 0.
inline int ParseIntValue(std::wstring_view text)
{
    return ParseInt(text);
}

// "l,t,r,b", or one number for all four sides, or "h,v" for both pairs.
bool ParseRect(std::wstring_view text, CRect* out);
// The same with layout lengths (padding, margins in dp).
bool ParseLayoutRect(std::wstring_view text, SLayoutSize out[4]);
// "w,h" (sizes) or "x,y" (points) of two numbers.
bool ParseIntPair(std::wstring_view text, int* a, int* b);
bool ParseFloatPair(std::wstring_view text, float* a, float* b);

// "face:Setup,size:18,bold:1,underline:1,italic:1,strike:1,weight:700".
// A size without "px" is in dp: text scales with its host.
// Fields not given keep the values already in *out, so a window's font can
// be written over the default font.
struct FontDesc {
    SStringW face;
    SLayoutSize size{12.0f, LayoutUnit::px};
    int weight = FW_NORMAL;
    bool underline = false;
    bool italic = false;
    bool strike = false;
    bool operator==(const FontDesc& o) const
    {
        return face == o.face && size.fSize == o.size.fSize && size.unit == o.size.unit && weight == o.weight &&
            underline == o.underline && italic == o.italic && strike == o.strike;
    }
    // Height in pixels at the given scale (percent).
    int PixelHeight(int scale) const { return size.ToPixels(scale); }
};
bool ParseFont(std::wstring_view text, FontDesc* inout);

// Accelerator codes: the virtual key in the low word, modifier flags
// (MOD_ALT, MOD_CONTROL, MOD_SHIFT) in the high word. "esc", "enter", "n",
// "ctrl+s", "alt+f4", "f1"; 0 for text that names no key.
DWORD ParseAccelerator(std::wstring_view text);
SStringW FormatAccelerator(DWORD code);
inline constexpr DWORD MakeAccel(WORD vk, WORD mods)
{
    return DWORD(vk) | (DWORD(mods) << 16);
}

}  // namespace SOUI

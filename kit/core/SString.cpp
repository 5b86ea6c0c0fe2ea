/*
 * Holds the parts of the string type that need not sit in the header: the CRT formatting calls for
 * both character widths, integer parsing, code page conversion and streaming. TStringT::FormatV
 * measures with VFormatLength, then writes with VFormatInto. Both ParseInt overloads share one
 * template, so wide and narrow text follow the same rules.
 */
#include "kit/core/SString.h"

#include "base/TextConvert.h"

#include <cstdio>
#include <climits>
#include <cwchar>
#include <ostream>

namespace SOUI {
namespace detail {

// The length leaves out the terminator. The call uses up args, which is why FormatV passes a copy
// and keeps the original for writing.
int VFormatLength(const wchar_t* fmt, va_list args)
{
    return _vscwprintf(fmt, args);
}
int VFormatLength(const char* fmt, va_list args)
{
    return _vscprintf(fmt, args);
}
void VFormatInto(wchar_t* buf, size_t count, const wchar_t* fmt, va_list args)
{
    _vsnwprintf(buf, count, fmt, args);
}
void VFormatInto(char* buf, size_t count, const char* fmt, va_list args)
{
    _vsnprintf(buf, count, fmt, args);
}

}  // namespace detail

namespace {

template <class T> int ParseIntT(std::basic_string_view<T> s, bool* ok)
{
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == T('-') || s[i] == T('+'))) negative = s[i++] == T('-');
    unsigned base = 10;
    // The sign comes before the prefix, so "-0x10" gives -16. A bare "0x" has no digits after it
    // and counts as a failure.
    if (i + 1 < s.size() && s[i] == T('0') && (s[i + 1] == T('x') || s[i + 1] == T('X'))) {
        base = 16;
        i += 2;
    }
    // Accumulate in 64 bits and wrap like the C runtime's 32-bit results do
    // for hexadecimal colours such as 0xFF000000.
    unsigned long long value = 0;
    bool any = false;
    for (; i < s.size(); ++i) {
        T c = s[i];
        unsigned digit;
        if (c >= T('0') && c <= T('9'))
            digit = unsigned(c - T('0'));
        else if (base == 16 && c >= T('a') && c <= T('f'))
            digit = unsigned(c - T('a') + 10);
        else if (base == 16 && c >= T('A') && c <= T('F'))
            digit = unsigned(c - T('A') + 10);
        else
            break;
        any = true;
        // Past this bound further digits are read but no longer added, so the 64-bit value cannot
        // overflow.
        if (value < (1ull << 40)) value = value * base + digit;
    }
    if (ok) *ok = any;
    if (!any) return 0;
    // Decimal numbers saturate: 3000000000 gives INT_MAX. The extra 1 lets -2147483648 through
    // unchanged.
    if (base == 10 && value > 0x7FFFFFFFull + (negative ? 1 : 0)) return negative ? INT_MIN : INT_MAX;
    unsigned int bits = unsigned(value);
    // Negating as unsigned avoids signed overflow for INT_MIN. Hexadecimal keeps its low 32 bits,
    // so 0xFF000000 comes back as -16777216.
    return negative ? int(0u - bits) : int(bits);
}

}  // namespace

int ParseInt(std::wstring_view text, bool* ok)
{
    return ParseIntT(text, ok);
}
int ParseInt(std::string_view text, bool* ok)
{
    return ParseIntT(text, ok);
}

SStringW S_CA2W(std::string_view text, UINT codePage)
{
    return SStringW(base::WideFromCodePage(codePage, text));
}

SStringA S_CW2A(std::wstring_view text, UINT codePage)
{
    return SStringA(base::CodePageFromWide(codePage, text));
}

std::ostream& operator<<(std::ostream& os, const SStringW& s)
{
    return os << S_CW2A(s.view()).str();
}
std::ostream& operator<<(std::ostream& os, const SStringA& s)
{
    return os << s.str();
}

}  // namespace SOUI

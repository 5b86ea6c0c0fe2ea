/*
 * Turns attribute text into colours, flags, rectangles, pairs, fonts and accelerator codes, and
 * accelerator codes back into text. The list forms share one splitter that trims the parts, then
 * check the number of parts before converting. Parsers that return bool write their result only
 * after the whole text has been accepted, so a caller's earlier value survives a bad attribute.
 */
#include "kit/core/SValueParser.h"

#include <cwchar>

namespace SOUI {

namespace {

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Splits "a,b,c" and trims every part.
std::vector<SStringW> Fields(std::wstring_view text)
{
    auto parts = SplitString(SStringW(text), L',');
    for (auto& p : parts) p.Trim();
    return parts;
}

// Accepts an optional sign and decimal digits only, where ParseInt alone would also take hex. A
// lone sign or an empty part is refused.
bool StrictInt(const SStringW& s, int* out)
{
    bool ok = false;
    SStringW t(s);
    t.Trim();
    const wchar_t* p = t.c_str();
    if (*p == L'-' || *p == L'+') ++p;
    if (*p == 0) return false;
    for (; *p; ++p)
        if (*p < L'0' || *p > L'9') return false;
    *out = ParseInt(t.view(), &ok);
    return ok;
}

}  // namespace

bool ParseColor(std::wstring_view text, COLORREF* out)
{
    SStringW s(text);
    s.Trim();
    if (s.IsEmpty()) return false;
    if (s[0] == L'#') {
        int n = s.GetLength() - 1;
        if (n != 3 && n != 6 && n != 8) return false;
        unsigned v[8] = {};
        for (int i = 0; i < n; ++i) {
            int d = HexDigit(s[i + 1]);
            if (d < 0) return false;
            v[i] = unsigned(d);
        }
        // A short digit is doubled by multiplying by 17: "#8" style digits give 8 * 17 = 136,
        // which is 0x88, and F gives 255. Longer forms pair two digits, and only the eight-digit
        // form carries its own alpha, in last place.
        if (n == 3)
            *out = RGBA(v[0] * 17, v[1] * 17, v[2] * 17, 255);
        else
            *out = RGBA(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5], n == 8 ? v[6] * 16 + v[7] : 255);
        return true;
    }
    SStringW lower(s);
    lower.MakeLower();
    bool hasAlpha = lower.Left(5) == L"rgba(";
    if (!hasAlpha && lower.Left(4) != L"rgb(") return false;
    if (lower[lower.GetLength() - 1] != L')') return false;
    int open = lower.Find(L'(');
    // Takes what lies between the brackets: "rgb(1,2,3)" has length 10 and its bracket at 3, so 5
    // characters from index 4 give "1,2,3".
    auto parts = Fields(lower.Mid(open + 1, lower.GetLength() - open - 2).view());
    if (parts.size() != (hasAlpha ? 4u : 3u)) return false;
    int c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < parts.size(); ++i) {
        // Out-of-range channels are refused, not clamped: 256 or -1 fails the whole colour.
        if (!StrictInt(parts[i], &c[i]) || c[i] < 0 || c[i] > 255) return false;
    }
    *out = RGBA(unsigned(c[0]), unsigned(c[1]), unsigned(c[2]), unsigned(c[3]));
    return true;
}

bool ParseBool(std::wstring_view text)
{
    SStringW s(text);
    s.Trim();
    // Empty text therefore counts as on, as does "no".
    return !(s == L"0" || s.EqualsNoCase(L"false"));
}

bool ParseFilterLevel(const SStringW& text, UINT* level)
{
    static const wchar_t* const kNames[] = {L"none", L"low", L"medium", L"high"};
    SStringW v(text);
    v.Trim();
    // The position in kNames is the level, so the order of the names matters.
    for (UINT i = 0; i < 4; ++i) {
        if (v.EqualsNoCase(kNames[i])) {
            *level = i;
            return true;
        }
    }
    return false;
}

bool ParseRect(std::wstring_view text, CRect* out)
{
    auto parts = Fields(text);
    int v[4] = {};
    if (parts.size() != 1 && parts.size() != 2 && parts.size() != 4) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        bool ok = false;
        v[i] = ParseInt(parts[i].view(), &ok);
        if (!ok) return false;
    }
    // One number fills all sides; "4,2" gives left and right 4, top and bottom 2.
    if (parts.size() == 1)
        *out = CRect(v[0], v[0], v[0], v[0]);
    else if (parts.size() == 2)
        *out = CRect(v[0], v[1], v[0], v[1]);
    else
        *out = CRect(v[0], v[1], v[2], v[3]);
    return true;
}

bool ParseLayoutRect(std::wstring_view text, SLayoutSize out[4])
{
    auto parts = Fields(text);
    if (parts.size() != 1 && parts.size() != 2 && parts.size() != 4) return false;
    SLayoutSize v[4];
    for (size_t i = 0; i < parts.size(); ++i)
        if (!SLayoutSize::Parse(parts[i].view(), &v[i])) return false;
    if (parts.size() == 1)
        v[1] = v[2] = v[3] = v[0];
    else if (parts.size() == 2)
        v[2] = v[0], v[3] = v[1];
    // Copied out only now, so a bad third length cannot leave the caller with half a rectangle.
    for (int i = 0; i < 4; ++i) out[i] = v[i];
    return true;
}

bool ParseIntPair(std::wstring_view text, int* a, int* b)
{
    auto parts = Fields(text);
    if (parts.size() != 2) return false;
    bool ok1 = false, ok2 = false;
    int x = ParseInt(parts[0].view(), &ok1), y = ParseInt(parts[1].view(), &ok2);
    if (!ok1 || !ok2) return false;
    *a = x, *b = y;
    return true;
}

bool ParseFloatPair(std::wstring_view text, float* a, float* b)
{
    auto parts = Fields(text);
    if (parts.size() != 2) return false;
    wchar_t* end = nullptr;
    float x = wcstof(parts[0].c_str(), &end);
    // wcstof leaves end at the start when it finds no number. Text after a number is ignored, so
    // "1.5x" reads as 1.5.
    if (end == parts[0].c_str()) return false;
    float y = wcstof(parts[1].c_str(), &end);
    if (end == parts[1].c_str()) return false;
    *a = x, *b = y;
    return true;
}

bool ParseFont(std::wstring_view text, FontDesc* inout)
{
    // Works on a copy: a bad field late in the list leaves the caller's font as it was. Fields
    // apply in order, so of "bold:1,weight:400" the weight stands.
    FontDesc f = *inout;
    for (auto& field : Fields(text)) {
        if (field.IsEmpty()) continue;
        int colon = field.Find(L':');
        if (colon <= 0) return false;
        SStringW key = field.Left(colon), value = field.Mid(colon + 1);
        key.Trim();
        value.Trim();
        if (key.EqualsNoCase(L"face"))
            f.face = value;
        else if (key.EqualsNoCase(L"size")) {
            if (!SLayoutSize::Parse(value.view(), &f.size) || f.size.fSize <= 0) return false;
            // Text follows the host's scale unless a size says "px".
            SStringW unit(value);
            // "18" becomes 18 dp, while "18px" keeps its pixels and does not grow with the scale.
            if (!unit.MakeLower().Trim().Right(2).EqualsNoCase(L"px")) f.size.unit = LayoutUnit::dp;
        } else if (key.EqualsNoCase(L"bold"))
            f.weight = ParseBool(value.view()) ? FW_BOLD : FW_NORMAL;
        else if (key.EqualsNoCase(L"weight"))
            f.weight = ParseInt(value.view());
        else if (key.EqualsNoCase(L"underline"))
            f.underline = ParseBool(value.view());
        else if (key.EqualsNoCase(L"italic"))
            f.italic = ParseBool(value.view());
        else if (key.EqualsNoCase(L"strike"))
            f.strike = ParseBool(value.view());
        // Other keys (charset, adding) are accepted and have no effect here.
    }
    *inout = f;
    return true;
}

namespace {
struct KeyName {
    const wchar_t* name;
    WORD vk;
};
// Several names may share a key. FormatAccelerator takes the first match, so the spelling to be
// shown must stand before its synonyms: VK_ESCAPE is written "Esc", not "Escape".
const KeyName kKeys[] = {
    {L"esc", VK_ESCAPE}, {L"escape", VK_ESCAPE}, {L"enter", VK_RETURN}, {L"return", VK_RETURN},
    {L"tab", VK_TAB},    {L"space", VK_SPACE},   {L"back", VK_BACK},    {L"backspace", VK_BACK},
    {L"del", VK_DELETE}, {L"delete", VK_DELETE}, {L"ins", VK_INSERT},   {L"insert", VK_INSERT},
    {L"home", VK_HOME},  {L"end", VK_END},       {L"pgup", VK_PRIOR},   {L"pgdn", VK_NEXT},
    {L"left", VK_LEFT},  {L"right", VK_RIGHT},   {L"up", VK_UP},        {L"down", VK_DOWN},
};
}  // namespace

// Takes the parts in any order, any number of modifiers but one key. "ctrl+s" gives vk 'S' (0x53)
// and MOD_CONTROL (2), together 0x00020053. Modifiers alone give 0.
DWORD ParseAccelerator(std::wstring_view text)
{
    WORD mods = 0, vk = 0;
    for (auto& part : SplitString(SStringW(text), L'+')) {
        SStringW p(part);
        p.Trim().MakeLower();
        if (p == L"ctrl")
            mods |= MOD_CONTROL;
        else if (p == L"alt")
            mods |= MOD_ALT;
        else if (p == L"shift")
            mods |= MOD_SHIFT;
        else if (vk)
            return 0;  // two keys
        else if (p.GetLength() == 1 && ((p[0] >= L'a' && p[0] <= L'z') || (p[0] >= L'0' && p[0] <= L'9')))
            vk = WORD(AsciiUpper(p[0]));
        else if (p.GetLength() >= 2 && p[0] == L'f' && ParseInt(p.Mid(1).view()) >= 1 &&
                 ParseInt(p.Mid(1).view()) <= 24)
            vk = WORD(VK_F1 + ParseInt(p.Mid(1).view()) - 1);
        else {
            for (const auto& k : kKeys)
                if (p == k.name) vk = k.vk;
            if (!vk) return 0;
        }
    }
    return vk ? MakeAccel(vk, mods) : 0;
}

// Writes modifiers in the fixed order Ctrl, Alt, Shift, whatever order was parsed. A key that is
// neither a letter, a digit, F1 to F24 nor in kKeys adds nothing after them.
SStringW FormatAccelerator(DWORD code)
{
    WORD vk = LOWORD(code), mods = HIWORD(code);
    SStringW s;
    if (mods & MOD_CONTROL) s += L"Ctrl+";
    if (mods & MOD_ALT) s += L"Alt+";
    if (mods & MOD_SHIFT) s += L"Shift+";
    if ((vk >= L'A' && vk <= L'Z') || (vk >= L'0' && vk <= L'9'))
        s += wchar_t(vk);
    else if (vk >= VK_F1 && vk <= VK_F24)
        s.AppendFormat(L"F%d", vk - VK_F1 + 1);
    else {
        for (const auto& k : kKeys)
            if (k.vk == vk) {
                SStringW n(k.name);
                n.SetAt(0, AsciiUpper(n[0]));
                s += n;
                break;
            }
    }
    return s;
}

}  // namespace SOUI

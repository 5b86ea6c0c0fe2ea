/*
 * Pins down the string class and its helpers, mostly through tables of input and expected result:
 * null handling, comparison, formatting, splitting, slicing, number parsing, UTF-8 conversion and
 * use as a map key. The edge cases in the tables are the contract that callers depend on.
 */
#include "kit/core/SString.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <unordered_map>

using namespace SOUI;

TEST(SString, NullAndEmptyBehaveAlike)
{
    SStringW a((const wchar_t*)nullptr), b;
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a == (const wchar_t*)nullptr);
    EXPECT_STREQ(L"", (const wchar_t*)a);
    EXPECT_EQ(0, a.CompareNoCase((const wchar_t*)nullptr));
}

TEST(SString, CompareNoCaseFoldsAsciiOnly)
{
    // The result counts by its sign alone, so it is reduced to -1, 0 or 1 before comparing. A
    // string that is a prefix of the other sorts first, and É (0xC9) stays below é (0xE9).
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {
        {L"comboboxEx", L"comboboxex", 0},
        {L"COLORTEXT", L"colorText", 0},
        {L"abc", L"abd", -1},
        {L"abc", L"ab", 1},
        {L"", L"a", -1},
        {L"É", L"é", -1},  // no locale folding beyond ASCII
    };
    for (const auto& c : cases) {
        int r = SStringW(c.a).CompareNoCase(c.b);
        EXPECT_EQ(c.sign, (r > 0) - (r < 0)) << c.a << L" vs " << c.b;
    }
}

TEST(SString, FormatUsesWideStringsForPercentS)
{
    SStringW s;
    s.Format(L"%d,%d", 800, -1);
    EXPECT_EQ(SStringW(L"800,-1"), s);
    s.Format(L"%s,%s", L"LAYOUT", L"主窗口");
    EXPECT_EQ(SStringW(L"LAYOUT,主窗口"), s);
    // Width 5 with zero padding and one decimal turns 2.5 into 002.5, added after the existing
    // text.
    s.AppendFormat(L"|%05.1f", 2.5);
    EXPECT_EQ(SStringW(L"LAYOUT,主窗口|002.5"), s);
    SStringA a;
    a.Format("%s=%x", "id", 255);
    EXPECT_EQ(SStringA("id=ff"), a);
    // Longer than any fixed buffer would be.
    s.Format(L"%s%s", std::wstring(3000, L'x').c_str(), L"end");
    EXPECT_EQ(3003, s.GetLength());
    EXPECT_EQ(SStringW(L"end"), s.Right(3));
}

TEST(SString, SplitKeepsEmptyFields)
{
    // n separators give n + 1 fields, so ":x:" gives three and an empty string gives one empty
    // field, never an empty list.
    struct Case {
        const wchar_t* in;
        std::vector<std::wstring> out;
    } cases[] = {
        {L"LAYOUTGLOBAL:part_main_caption", {L"LAYOUTGLOBAL", L"part_main_caption"}},
        {L"part", {L"part"}},
        {L"A:B:C", {L"A", L"B", L"C"}},
        {L":x:", {L"", L"x", L""}},
        {L"", {L""}},
    };
    for (const auto& c : cases) {
        auto parts = SplitString(SStringW(c.in), L':');
        std::vector<std::wstring> got;
        for (auto& p : parts) got.push_back(p.str());
        EXPECT_EQ(c.out, got) << c.in;
    }
}

TEST(SString, TrimSliceAndReplace)
{
    SStringW s(L" \t text \r\n");
    EXPECT_EQ(SStringW(L"text"), s.Trim());
    SStringW t(L"face:Setup,size:18");
    EXPECT_EQ(4, t.Find(L':'));
    EXPECT_EQ(15, t.ReverseFind(L':'));
    EXPECT_EQ(SStringW(L"face"), t.Left(4));
    EXPECT_EQ(SStringW(L"Setup"), t.Mid(5, 5));
    EXPECT_EQ(SStringW(L"18"), t.Right(2));
    // A start past the end gives an empty string, and the Left below with too large a count gives
    // the whole string.
    EXPECT_EQ(SStringW(), t.Mid(100));
    EXPECT_EQ(SStringW(L"face:Setup,size:18"), t.Left(100));
    SStringW r(L"aXbXXc");
    // Returns the number of matches, not the growth: three X become six.
    EXPECT_EQ(3, r.Replace(L"X", L"XX"));  // replacement text is not rescanned
    EXPECT_EQ(SStringW(L"aXXbXXXXc"), r);
    EXPECT_EQ(SStringW(L"ab-cd"), SStringW(L"AB-Cd").MakeLower());
}

TEST(SString, ParseIntTable)
{
    // Parsing stops at the first character that doesn't fit, so 33.19 gives 33, and it fails only
    // when no digit was read. Decimal values are clamped to the int range, but 0xFF000000 keeps
    // its 32 bits and comes out negative.
    struct Case {
        const wchar_t* in;
        int value;
        bool ok;
    } cases[] = {
        {L"0", 0, true},
        {L" -12", -12, true},
        {L"+7", 7, true},
        {L"0x1F", 31, true},
        {L"0XfF", 255, true},
        {L"0xFF000000", int(0xFF000000u), true},
        {L"33.19", 33, true},
        {L"12px", 12, true},
        {L"abc", 0, false},
        {L"", 0, false},
        {L"-", 0, false},
        {L"99999999999", INT_MAX, true},
        {L"-2147483648", INT_MIN, true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected flag, so the check fails if ParseInt leaves it
        // unwritten.
        bool ok = !c.ok;
        EXPECT_EQ(c.value, ParseInt(std::wstring_view(c.in), &ok)) << c.in;
        EXPECT_EQ(c.ok, ok) << c.in;
    }
    EXPECT_EQ(-5, ParseInt(std::string_view(" -5")));
}

TEST(SString, Utf8RoundTrip)
{
    // U+1F600 takes two wchar_t units on Windows but must become one 4-byte sequence, F0 9F 98 80,
    // not two 3-byte ones.
    const wchar_t* text = L"Osvin一键系统重装(联运版) \U0001F600";
    SStringA utf8 = S_CW2A(text);
    EXPECT_EQ(SStringA("Osvin\xE4\xB8\x80\xE9\x94\xAE\xE7\xB3\xBB\xE7\xBB\x9F\xE9\x87\x8D\xE8\xA3\x85("
                       "\xE8\x81\x94\xE8\xBF\x90\xE7\x89\x88) \xF0\x9F\x98\x80"),
              utf8);
    EXPECT_EQ(SStringW(text), S_CA2W(utf8.view()));
    EXPECT_TRUE(S_CA2W("").IsEmpty());
}

TEST(SString, NoCaseMapsFindAnySpelling)
{
    // The hash has to fold case just as the equality does, or equal keys could land in different
    // buckets.
    std::unordered_map<SStringW, int, NoCaseHash, NoCaseEqual> m;
    m[L"comboboxEx"] = 1;
    EXPECT_EQ(1u, m.count(L"COMBOBOXEX"));
    std::map<SStringW, int, NoCaseLess> ordered;
    ordered[L"Window"] = 1;
    // Finds the entry made as "Window" and overwrites its 1 with 2; the key keeps its first
    // spelling.
    ordered[L"window"] = 2;
    EXPECT_EQ(1u, ordered.size());
    EXPECT_EQ(2, ordered[L"WINDOW"]);
}

TEST(SString, PairKeysCompareByContent)
{
    // std::pair compares with <=>; it must see the text, not the pointers.
    std::map<std::pair<SStringW, int>, int> m;
    m[{SStringW(L"sk_btn"), 100}] = 1;
    EXPECT_EQ(1u, m.count({SStringW(L"sk_btn"), 100}));
    // The strings decide first: "a" is below "b" even though 1 is above 0.
    EXPECT_TRUE((std::pair<SStringW, int>(L"a", 1) < std::pair<SStringW, int>(L"b", 0)));
}

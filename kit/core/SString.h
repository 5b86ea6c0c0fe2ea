// The UI layer's string types: a small value type over std::basic_string with
// the CString-like surface the window code is written against.
//
// SStringW is the working type everywhere (window texts, names, attribute
// values); SStringA carries UTF-8 (XML, logs). SStringT is SStringW because the
// whole program is built with UNICODE.
#pragma once

#include <windows.h>

#include <algorithm>
#include <compare>
#include <cstdarg>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace SOUI {

namespace detail {
// Character-width specific helpers; defined in SString.cpp.
int VFormatLength(const wchar_t* fmt, va_list args);
int VFormatLength(const char* fmt, va_list args);
void VFormatInto(wchar_t* buf, size_t count, const wchar_t* fmt, va_list args);
void VFormatInto(char* buf, size_t count, const char* fmt, va_list args);
}  // namespace detail

// ASCII-only case folding: names and attribute values of the layouts are
// ASCII, and a locale-dependent fold would make lookups differ between users.
template <class T> constexpr T AsciiLower(T c)
{
    return (c >= T('A') && c <= T('Z')) ? T(c - T('A') + T('a')) : c;
}
template <class T> constexpr T AsciiUpper(T c)
{
    return (c >= T('a') && c <= T('z')) ? T(c - T('a') + T('A')) : c;
}
template <class T> constexpr bool IsBlank(T c)
{
    return c == T(' ') || c == T('\t') || c == T('\r') || c == T('\n') || c == T('\v') || c == T('\f');
}

template <class T> class TStringT {
public:
    using XCHAR = T;
    using StdString = std::basic_string<T>;
    using View = std::basic_string_view<T>;

    TStringT() = default;
    TStringT(const T* s) : m_str(Safe(s)) {}  // null reads as empty
    TStringT(const T* s, int len)
        : m_str(s ? StdString(s, len < 0 ? std::char_traits<T>::length(s) : size_t(len)) : StdString())
    {
    }
    TStringT(T ch, int repeat = 1) : m_str(size_t(repeat > 0 ? repeat : 0), ch) {}
    TStringT(const StdString& s) : m_str(s) {}
    TStringT(StdString&& s) : m_str(std::move(s)) {}
    TStringT(View v) : m_str(v) {}

    // Plain C strings are what the Win32 calls take.
    operator const T*() const { return m_str.c_str(); }
    const T* c_str() const { return m_str.c_str(); }
    const StdString& str() const { return m_str; }
    StdString& str() { return m_str; }
    View view() const { return m_str; }

    int GetLength() const { return int(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    T GetAt(int i) const { return m_str[size_t(i)]; }
    void SetAt(int i, T ch) { m_str[size_t(i)] = ch; }
    T operator[](int i) const { return m_str[size_t(i)]; }

    // Gives a writable buffer of at least `len` characters; ReleaseBuffer
    // trims to the given length, or to the first terminator for -1.
    T* GetBufferSetLength(int len)
    {
        m_str.resize(size_t(len > 0 ? len : 0));
        return m_str.data();
    }
    void ReleaseBuffer(int len = -1)
    {
        if (len < 0) len = int(std::char_traits<T>::length(m_str.c_str()));
        m_str.resize(size_t(len));
    }

    int Compare(const T* s) const { return m_str.compare(Safe(s)); }
    int CompareNoCase(const T* s) const { return CompareNoCase(View(Safe(s))); }
    int CompareNoCase(View other) const
    {
        size_t n = std::min(m_str.size(), other.size());
        for (size_t i = 0; i < n; ++i) {
            T a = AsciiLower(m_str[i]), b = AsciiLower(other[i]);
            if (a != b) return a < b ? -1 : 1;
        }
        return m_str.size() == other.size() ? 0 : (m_str.size() < other.size() ? -1 : 1);
    }
    bool EqualsNoCase(View other) const { return CompareNoCase(other) == 0; }
    bool EqualsNoCase(const T* other) const { return CompareNoCase(View(Safe(other))) == 0; }

    int Find(T ch, int start = 0) const { return ToIndex(m_str.find(ch, size_t(start < 0 ? 0 : start))); }
    int Find(const T* s, int start = 0) const { return ToIndex(m_str.find(s, size_t(start < 0 ? 0 : start))); }
    int ReverseFind(T ch) const { return ToIndex(m_str.rfind(ch)); }
    int FindOneOf(const T* set) const { return ToIndex(m_str.find_first_of(set)); }

    TStringT Left(int n) const { return TStringT(m_str.substr(0, size_t(Clamp(n)))); }
    TStringT Right(int n) const
    {
        size_t c = size_t(Clamp(n));
        return TStringT(m_str.substr(m_str.size() - c));
    }
    TStringT Mid(int first, int count = -1) const
    {
        if (first < 0) first = 0;
        if (size_t(first) >= m_str.size()) return TStringT();
        return TStringT(m_str.substr(size_t(first), count < 0 ? StdString::npos : size_t(count)));
    }

    TStringT& MakeLower()
    {
        for (auto& c : m_str) c = AsciiLower(c);
        return *this;
    }
    TStringT& MakeUpper()
    {
        for (auto& c : m_str) c = AsciiUpper(c);
        return *this;
    }
    TStringT& TrimLeft()
    {
        size_t i = 0;
        while (i < m_str.size() && IsBlank(m_str[i])) ++i;
        m_str.erase(0, i);
        return *this;
    }
    TStringT& TrimRight()
    {
        size_t n = m_str.size();
        while (n > 0 && IsBlank(m_str[n - 1])) --n;
        m_str.resize(n);
        return *this;
    }
    TStringT& Trim() { return TrimRight().TrimLeft(); }
    TStringT& TrimLeft(T ch)
    {
        size_t i = 0;
        while (i < m_str.size() && m_str[i] == ch) ++i;
        m_str.erase(0, i);
        return *this;
    }
    TStringT& TrimRight(T ch)
    {
        size_t n = m_str.size();
        while (n > 0 && m_str[n - 1] == ch) --n;
        m_str.resize(n);
        return *this;
    }

    // Replaces every occurrence; returns how many were replaced.
    int Replace(const T* from, const T* to)
    {
        View f(from), t(to);
        if (f.empty()) return 0;
        int count = 0;
        for (size_t pos = m_str.find(f); pos != StdString::npos; pos = m_str.find(f, pos + t.size())) {
            m_str.replace(pos, f.size(), t);
            ++count;
        }
        return count;
    }
    int Replace(T from, T to)
    {
        int count = 0;
        for (auto& c : m_str)
            if (c == from) c = to, ++count;
        return count;
    }
    int Insert(int index, const T* s)
    {
        m_str.insert(size_t(std::min<int>(std::max(index, 0), GetLength())), s);
        return GetLength();
    }
    int Delete(int index, int count = 1)
    {
        if (index >= 0 && index < GetLength()) m_str.erase(size_t(index), size_t(count));
        return GetLength();
    }

    // printf-style formatting with the Windows CRT's rules: in a wide format
    // string %s takes a wide string.
    void Format(const T* fmt, ...)
    {
        va_list args;
        va_start(args, fmt);
        FormatV(fmt, args);
        va_end(args);
    }
    void AppendFormat(const T* fmt, ...)
    {
        va_list args;
        va_start(args, fmt);
        TStringT more;
        more.FormatV(fmt, args);
        va_end(args);
        m_str += more.m_str;
    }
    void FormatV(const T* fmt, va_list args)
    {
        va_list probe;
        va_copy(probe, args);
        int len = detail::VFormatLength(fmt, probe);
        va_end(probe);
        if (len <= 0) {
            m_str.clear();
            return;
        }
        m_str.assign(size_t(len) + 1, T(0));
        detail::VFormatInto(m_str.data(), m_str.size(), fmt, args);
        m_str.resize(size_t(len));
    }

    TStringT& operator+=(const TStringT& s)
    {
        m_str += s.m_str;
        return *this;
    }
    TStringT& operator+=(const T* s)
    {
        if (s) m_str += s;
        return *this;
    }
    TStringT& operator+=(T ch)
    {
        m_str += ch;
        return *this;
    }
    TStringT& Append(const T* s, int len)
    {
        m_str.append(s, size_t(len));
        return *this;
    }

    friend TStringT operator+(const TStringT& a, const TStringT& b) { return TStringT(a.m_str + b.m_str); }
    friend TStringT operator+(const TStringT& a, const T* b)
    {
        TStringT r(a);
        r += b;
        return r;
    }
    friend TStringT operator+(const T* a, const TStringT& b)
    {
        TStringT r(a);
        r += b;
        return r;
    }
    friend TStringT operator+(const TStringT& a, T b)
    {
        TStringT r(a);
        r += b;
        return r;
    }

    friend bool operator==(const TStringT& a, const TStringT& b) { return a.m_str == b.m_str; }
    friend bool operator==(const TStringT& a, const T* b) { return a.m_str == View(Safe(b)); }
    friend bool operator==(const T* a, const TStringT& b) { return b == a; }
    friend bool operator!=(const TStringT& a, const TStringT& b) { return !(a == b); }
    friend bool operator!=(const TStringT& a, const T* b) { return !(a == b); }
    friend bool operator!=(const T* a, const TStringT& b) { return !(b == a); }
    friend bool operator<(const TStringT& a, const TStringT& b) { return a.m_str < b.m_str; }
    // Without this, C++20's synthesised comparisons (std::pair, std::tuple)
    // would compare the converted pointers.
    friend std::strong_ordering operator<=>(const TStringT& a, const TStringT& b)
    {
        return a.m_str.compare(b.m_str) <=> 0;
    }

private:
    static const T* Safe(const T* s)
    {
        static const T empty[1] = {};
        return s ? s : empty;
    }
    static int ToIndex(size_t pos) { return pos == StdString::npos ? -1 : int(pos); }
    int Clamp(int n) const { return n < 0 ? 0 : (n > GetLength() ? GetLength() : n); }

    StdString m_str;
};

using SStringW = TStringT<wchar_t>;
using SStringA = TStringT<char>;
using SStringT = SStringW;

// Splits at every `sep`; empty fields are kept, so "a,,b" gives three parts.
template <class T> std::vector<TStringT<T>> SplitString(const TStringT<T>& s, T sep)
{
    std::vector<TStringT<T>> parts;
    const auto& str = s.str();
    size_t start = 0;
    for (;;) {
        size_t pos = str.find(sep, start);
        parts.emplace_back(
            str.substr(start, pos == std::basic_string<T>::npos ? std::basic_string<T>::npos : pos - start));
        if (pos == std::basic_string<T>::npos) break;
        start = pos + 1;
    }
    return parts;
}

// Parses an integer the way the layouts write them: leading blanks, an
// optional sign, decimal digits or "0x" hexadecimal. Parsing stops at the
// first character that is not a digit; no digits at all give 0 and *ok false.
int ParseInt(std::wstring_view text, bool* ok = nullptr);
int ParseInt(std::string_view text, bool* ok = nullptr);

// Conversions between UTF-16 and a multi-byte code page (UTF-8 by default).
SStringW S_CA2W(std::string_view text, UINT codePage = CP_UTF8);
SStringA S_CW2A(std::wstring_view text, UINT codePage = CP_UTF8);

// Ordering and hashing that ignore ASCII case, for maps of names.
struct NoCaseLess {
    bool operator()(const SStringW& a, const SStringW& b) const { return a.CompareNoCase(b.view()) < 0; }
};
struct NoCaseHash {
    size_t operator()(const SStringW& s) const noexcept
    {
        size_t h = 1469598103934665603ull;
        for (wchar_t c : s.view()) h = (h ^ size_t(AsciiLower(c))) * 1099511628211ull;
        return h;
    }
};
struct NoCaseEqual {
    bool operator()(const SStringW& a, const SStringW& b) const
    {
        return a.GetLength() == b.GetLength() && a.CompareNoCase(b.view()) == 0;
    }
};

// Streams as UTF-8, for diagnostics and test failure messages.
std::ostream& operator<<(std::ostream& os, const SStringW& s);
std::ostream& operator<<(std::ostream& os, const SStringA& s);

}  // namespace SOUI

template <class T> struct std::hash<SOUI::TStringT<T>> {
    size_t operator()(const SOUI::TStringT<T>& s) const noexcept { return std::hash<std::basic_string<T>>()(s.str()); }
};

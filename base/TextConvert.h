#pragma once
// UTF-8 <-> UTF-16, the program's one pair of conversions, and the same for
// the other code pages that outside text comes in (the ANSI and OEM code
// pages of tools and old APIs, 936). Invalid input is replaced (U+FFFD),
// never dropped, so a bad byte in a path or a server reply still shows in
// the log.

#include <string>
#include <string_view>

namespace base {

std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromUtf8(std::string_view utf8);

// Text of `codePage` (a UINT: CP_ACP, CP_OEMCP, CP_UTF8, 936, ...). The status forms
// are false when Windows refuses the text or the code page, and then leave
// `out` as it was; an empty input gives an empty output and true. The other
// forms give an empty result for a refused text.
bool WideFromCodePage(unsigned codePage, std::string_view text, std::wstring& out);
bool CodePageFromWide(unsigned codePage, std::wstring_view text, std::string& out);
std::wstring WideFromCodePage(unsigned codePage, std::string_view text);
std::string CodePageFromWide(unsigned codePage, std::wstring_view text);

// `text` in `codePage` only where every character has its own form there:
// false, and `out` as it was, when a character would become a best-fit look-
// alike (U+FF02 as '"', U+2216 as '\\', U+2002 as a blank) or the default
// character, or when the bytes do not read back as `text`. A path or name
// that a command line carries must use this: a converted form that differs
// names another file, or brings switches or ".." of its own.
bool ExactCodePageFromWide(unsigned codePage, std::wstring_view text, std::string& out);

// Text of a code page read one character at a time: a byte that starts no
// character (a lead byte before a line break, a blank or the end) becomes
// U+FFFD alone and the byte after it is read afresh, where a conversion of
// the whole text lets such a byte take the next one with it. Line breaks
// and blanks are single bytes in every ANSI code page, so no line joins the
// next. Valid text reads as with WideFromCodePage.
std::wstring WideFromCodePageByCharacter(unsigned codePage, std::string_view text);

}  // namespace base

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

}  // namespace base

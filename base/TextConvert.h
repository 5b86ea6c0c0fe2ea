#pragma once
// UTF-8 <-> UTF-16, the program's one pair of conversions. Invalid input
// is replaced (U+FFFD), never dropped, so a bad byte in a path or a server
// reply still shows in the log.

#include <string>
#include <string_view>

namespace base {

std::string Utf8FromWide(std::wstring_view wide);
std::wstring WideFromUtf8(std::string_view utf8);

}  // namespace base

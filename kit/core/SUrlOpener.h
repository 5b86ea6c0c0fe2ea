#pragma once
// The one way the program opens a web address in the user's browser: links,
// web pages, the product site and the advert panels all go through it, so a
// test can put a recorder in its place once for everything.

#include <windows.h>

#include <functional>
#include <string>

namespace SOUI {

// Opens one address; true when it was handed on. The default is the shell's
// "open" verb with the owner as parent, true when the shell answered above 32.
using UrlOpener = std::function<bool(HWND owner, const std::wstring& url)>;

// Replaces the process-wide opener; an empty one restores the default.
// Returns the previous opener.
UrlOpener SetUrlOpener(UrlOpener opener);

// http:// and https:// addresses, letter case ignored.
bool IsWebAddress(const std::wstring& url);

// Hands a web address to the opener; anything else (a file, a program, a
// script address) is refused and false returned.
bool OpenWebAddress(HWND owner, const std::wstring& url);

}  // namespace SOUI

// The product's web site, opened in the user's browser.
#pragma once

#include <windows.h>

#include <string>

// The built-in product page, used when the server gives none: the service
// settings' product page.
std::wstring BuiltInProductPage();

// Opens the server's product site, else the built-in page, through the
// program's URL opener; true when it was opened. An address that is not
// http(s) falls back to the built-in page, and one of those that is not
// either opens nothing.
bool OpenProductSite(HWND owner);

// The address OpenProductSite would open for a server's site; empty for
// none.
std::wstring ProductSiteAddress(const std::wstring& serverSite, const std::wstring& builtInPage);

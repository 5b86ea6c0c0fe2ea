// Query parameters and form fields: how they are encoded and put on a URL.
#pragma once

#include <map>
#include <string>

namespace async_http_client {

// Keys in ordinary byte order.
using Parameters = std::map<std::string, std::string>;

// "key=value" pairs in key order joined by "&". Keys go out exactly as stored;
// each value byte other than ASCII letters, digits and ! ' ( ) * - . _ ~
// becomes %XX (upper-case hex), so a value holding "&" or "=" cannot add or
// split fields.
std::string EncodeQueryParams(const Parameters& parameters);

// The URL with the encoded pairs after "?", or after "&" when the URL already
// has a query. An empty collection leaves the URL unchanged.
std::string AppendQueryToUrl(const std::string& url, const Parameters& parameters);

// False for an empty URL and for one that ends in white space or in one of
// "?", "#", "&", "%": such a URL was cut off or meant to be completed with
// parameters, which must go through Parameters instead.
bool IsUrlUsable(const std::string& url);

}  // namespace async_http_client

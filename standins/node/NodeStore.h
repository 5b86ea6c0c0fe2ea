// The cookie jar and the local storage of the stand-in, kept in the files the
// program names (both may be one file: each line says which it is).
//   cookie <TAB> host <TAB> name <TAB> value
//   storage <TAB> origin <TAB> key <TAB> value
// Lines are UTF-8; every change rewrites the file, keeping the other lines.
#pragma once

#include <string>
#include <vector>

namespace node_standin {

// "name=value; name2=value2" for a request to host, empty when none.
std::string CookieHeader(const std::wstring& file, const std::string& host);
// Takes the Set-Cookie values of one reply from host; "Max-Age=0" deletes.
void StoreCookies(const std::wstring& file, const std::string& host, const std::vector<std::string>& setCookies);
// A cookie set by the page itself.
void StoreCookie(const std::wstring& file, const std::string& host, const std::string& name, const std::string& value);
void StoreLocalValue(const std::wstring& file, const std::string& origin, const std::string& key,
                     const std::string& value);
std::string LocalValue(const std::wstring& file, const std::string& origin, const std::string& key);

// Host and origin of an address ("127.0.0.1:8080", "http://127.0.0.1:8080").
std::string HostOf(const std::string& url);
std::string OriginOf(const std::string& url);

}  // namespace node_standin

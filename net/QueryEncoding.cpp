#include "net/QueryEncoding.h"

namespace async_http_client {

namespace {

bool IsUnreserved(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
    case '!':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '_':
    case '~':
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string EncodeQueryParams(const Parameters& parameters)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    bool first = true;
    for (const auto& [key, value] : parameters) {
        if (!first) out += '&';
        first = false;
        out += key;
        out += '=';
        for (const char ch : value) {
            const auto c = static_cast<unsigned char>(ch);
            if (IsUnreserved(c)) {
                out += ch;
            } else {
                out += '%';
                out += kHex[c >> 4];
                out += kHex[c & 0x0F];
            }
        }
    }
    return out;
}

std::string AppendQueryToUrl(const std::string& url, const Parameters& parameters)
{
    if (parameters.empty()) return url;
    // A query exists when a "?" follows at least one other character. Tested
    // directly rather than with a regular expression: libstdc++'s matcher
    // recurses once per character and can exhaust the stack on a long URL.
    const auto mark = url.find('?');
    const char* separator = (mark != std::string::npos && mark > 0) ? "&" : "?";
    return url + separator + EncodeQueryParams(parameters);
}

bool IsUrlUsable(const std::string& url)
{
    if (url.empty()) return false;
    switch (url.back()) {
    case '\n':
    case '\r':
    case '\t':
    case ' ':
    case '?':
    case '#':
    case '&':
    case '%':
        return false;
    default:
        return true;
    }
}

}  // namespace async_http_client

// An HTTP reply as the client hands it back, and the parsing of the header
// lines that libcurl delivered for it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace async_http_client {

// Orders header names byte by byte after ASCII lower-casing, so "ETag" and
// "etag" share one position. Locale-independent on purpose: header names are
// ASCII tokens whatever the user's code page.
struct HeaderNameLess {
    bool operator()(std::string_view a, std::string_view b) const noexcept;
};

// Request headers and parsed response headers. Names that differ only in
// letter case are all kept; multimap insertion puts a new one after those
// already present, so the order received is kept.
using Headers = std::multimap<std::string, std::string, HeaderNameLess>;

struct Response {
    std::string http_version;
    int32_t status = -1;  // -1 until a status line has been read
    std::string reason;   // the rest of the status line, as received
    Headers headers;
    std::string body;      // raw bytes
    std::string location;  // value of a "Location" header, empty otherwise
};

struct HttpResult {
    std::unique_ptr<Response> response;  // never null once a request returned
    int32_t curl_code = 0;               // CURLcode of the transfer; 0 is success
    // The body passed the client's bound: the transfer stopped there
    // (CURLE_WRITE_ERROR) and the body is empty. Status and headers are the
    // server's: it answered, with nothing the caller can read.
    bool reply_over_limit = false;
};

// Whether a request header's name or value can go out inside its one line:
// false for a CR, LF or NUL, which would end the line where the text says
// and let the rest be headers, or with an empty line a request, of its own.
bool IsSendableHeaderText(std::string_view text) noexcept;

// The name of a refused header as a log line may show it: its line breaks
// and other control characters escaped. Never the value, which may be a
// secret (the download token).
std::string HeaderNameForLog(std::string_view name);

// A new response: empty texts, no headers, status -1.
std::unique_ptr<Response> MakeResponse();

// Fills version, status, reason, headers and location from the header text
// that libcurl delivered (all header lines, CR LF kept). Only the first header
// block counts: status and headers are those of the first response received.
void ParseResponseHeaders(const std::string& header_text, Response& response);

}  // namespace async_http_client

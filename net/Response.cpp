/*
 * Turns the header text of a reply into a Response, and supplies the name ordering and text checks
 * that headers need. The first line gives version, status and reason; the lines after it, up to
 * the first blank one, become entries of the multimap, which HeaderNameLess sorts. Fields for
 * which nothing is read keep the values MakeResponse gave them.
 */
#include "net/Response.h"

#include "base/TextConvert.h"
#include "base/TextEscape.h"

#include <algorithm>
#include <sstream>

namespace async_http_client {

namespace {

char AsciiLower(char c) noexcept
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool HeaderNameLess::operator()(std::string_view a, std::string_view b) const noexcept
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Compared as unsigned so that bytes above 0x7F sort after ASCII whether or not plain char
        // is signed.
        return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
    });
}

bool IsSendableHeaderText(std::string_view text) noexcept
{
    // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
    // end before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string HeaderNameForLog(std::string_view name)
{
    return base::Utf8FromWide(base::EscapeStringLiteral(base::WideFromUtf8(name), base::StringLiteral::json));
}

std::unique_ptr<Response> MakeResponse()
{
    return std::make_unique<Response>();
}

void ParseResponseHeaders(const std::string& header_text, Response& response)
{
    if (header_text.empty()) return;

    std::istringstream lines(header_text);
    std::string line;
    std::getline(lines, line);
    {
        std::istringstream status_line(line);
        std::string version;
        int32_t status = 0;
        if (status_line >> version) response.http_version = version;
        // A failed extraction would store 0; the status stays -1 unless a
        // number was really read.
        if (status_line >> status) {
            response.status = status;
            // Takes what follows the number, so "HTTP/1.1 200 OK" gives " OK" with its leading
            // space and the trailing CR.
            std::getline(status_line, response.reason);
        }
    }

    while (std::getline(lines, line)) {
        if (line == "\r") break;
        if (line.size() < 2) continue;
        // Splits at the first ": ", so a value may contain another one; a line without it is
        // skipped.
        const auto sep = line.find(": ");
        if (sep == std::string::npos) continue;
        std::string name = line.substr(0, sep);
        std::string value = line.substr(sep + 2);
        if (!value.empty() && value.back() == '\r') value.pop_back();
        // Copied before the moves below empty the strings; with several such headers the last one
        // wins.
        if (name == "Location" || name == "location") response.location = value;
        response.headers.emplace(std::move(name), std::move(value));
    }
}

}  // namespace async_http_client

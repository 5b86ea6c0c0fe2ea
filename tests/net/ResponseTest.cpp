/*
 * Checks how header text becomes a Response: ParseResponseHeaders takes the raw text and fills the
 * status line fields, the location and a map of headers that ignores the case of names. Most tests
 * build an empty Response, parse one text into it and compare the fields, with -1 standing for a
 * status that was never read. ValuesOf gathers the values stored under one name in map order, so
 * repeated headers can be compared as a list.
 */
#include "net/Response.h"

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

using namespace async_http_client;

namespace {

std::vector<std::string> ValuesOf(const Headers& headers, const std::string& name)
{
    std::vector<std::string> out;
    auto [first, last] = headers.equal_range(name);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    return out;
}

}  // namespace

TEST(Response, MadeEmpty)
{
    const auto r = MakeResponse();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->status, -1);
    EXPECT_TRUE(r->http_version.empty() && r->reason.empty() && r->body.empty() && r->location.empty());
    EXPECT_TRUE(r->headers.empty());
}

TEST(Response, HeaderNamesShareAPositionWhateverTheirCase)
{
    Headers h;
    h.emplace("Set-Cookie", "a");
    h.emplace("set-cookie", "b");
    h.emplace("SET-COOKIE", "c");
    h.emplace("Accept", "x");
    EXPECT_EQ(ValuesOf(h, "sEt-CoOkIe"), (std::vector<std::string>{"a", "b", "c"}));
    // Accept was added last yet comes first: the map is ordered by name, and the three spellings
    // of Set-Cookie count as one key behind it.
    EXPECT_EQ(h.begin()->first, "Accept");
}

TEST(Response, ParsesStatusLineAndHeaders)
{
    Response r;
    ParseResponseHeaders("HTTP/1.1 404 Not Found\r\n"
                         "X-Dup: one\r\n"
                         "Content-Length: 0\r\n"
                         "x-dup: two\r\n"
                         "X-Empty:\r\n"     // no blank after the colon: skipped
                         "NoSeparator\r\n"  // skipped
                         "X\r\n"
                         "location: /first\r\n"
                         "Location: /second\r\n"
                         "X-Value: a: b\r\n"
                         "\r\n",
                         r);
    EXPECT_EQ(r.http_version, "HTTP/1.1");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.reason, " Not Found\r");  // the rest of the line, unchanged
    EXPECT_EQ(ValuesOf(r.headers, "X-DUP"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(r.headers.count("X-Empty"), 0u);
    EXPECT_EQ(r.headers.count("NoSeparator"), 0u);
    EXPECT_EQ(ValuesOf(r.headers, "x-value"), (std::vector<std::string>{"a: b"}));
    EXPECT_EQ(r.location, "/second");
    // Six are stored: two X-Dup, Content-Length, two Location and X-Value. The X-Empty,
    // NoSeparator and X lines add nothing.
    EXPECT_EQ(r.headers.size(), 6u);
}

TEST(Response, OnlyTheFirstHeaderBlockCounts)
{
    Response r;
    // The blank line after Location: /a ends the parse, so the second status line and X-Later
    // leave no trace.
    ParseResponseHeaders("HTTP/1.1 301 Moved\r\nLocation: /a\r\n\r\n"
                         "HTTP/1.1 200 OK\r\nX-Later: 1\r\n\r\n",
                         r);
    EXPECT_EQ(r.status, 301);
    EXPECT_EQ(r.location, "/a");
    EXPECT_EQ(r.headers.count("X-Later"), 0u);
}

TEST(Response, StatusStaysUnsetWithoutAStatusLine)
{
    for (const char* text : {"", "garbage\r\n", "HTTP/1.1 abc\r\n"}) {
        Response r;
        ParseResponseHeaders(text, r);
        EXPECT_EQ(r.status, -1) << '"' << text << '"';
    }
}

#include "net/QueryEncoding.h"

#include <gtest/gtest.h>

using namespace async_http_client;

TEST(QueryEncoding, UrlUsability)
{
    const struct {
        const char* url;
        bool usable;
    } cases[] = {
        {"", false},
        {"http://h/p?", false},
        {"http://h/p#", false},
        {"http://h/p?a=1&", false},
        {"http://h/p%", false},
        {"http://h/p ", false},
        {"http://h/p\t", false},
        {"http://h/p\r", false},
        {"http://h/p\n", false},
        {"http://h/p", true},
        {"http://h/p?a=1", true},
        {"h", true},  // no test of scheme or host
    };
    for (const auto& c : cases) EXPECT_EQ(IsUrlUsable(c.url), c.usable) << '"' << c.url << '"';
}

TEST(QueryEncoding, ValuesAreEncodedKeysAreNot)
{
    EXPECT_EQ(EncodeQueryParams({}), "");
    EXPECT_EQ(EncodeQueryParams({{"k", ""}}), "k=");
    EXPECT_EQ(EncodeQueryParams({{"q", "a /+"}}), "q=a%20%2F%2B");
    EXPECT_EQ(EncodeQueryParams({{"a b&", "1"}}), "a b&=1");
    EXPECT_EQ(EncodeQueryParams({{"u", "AZaz09!'()*-._~"}}), "u=AZaz09!'()*-._~");
    // A value cannot add or split fields.
    EXPECT_EQ(EncodeQueryParams({{"url", "http://x/?a=1&b=2"}}), "url=http%3A%2F%2Fx%2F%3Fa%3D1%26b%3D2");
    // UTF-8 bytes one by one, upper-case hex; "%" itself is encoded.
    EXPECT_EQ(EncodeQueryParams({{"n", "\xE4\xB8\xAD%"}}), "n=%E4%B8%AD%25");
    // Pairs in byte order of the keys.
    EXPECT_EQ(EncodeQueryParams({{"b", "2"}, {"B", "1"}, {"a", "3"}}), "B=1&a=3&b=2");
}

TEST(QueryEncoding, AppendPicksTheSeparator)
{
    const Parameters p{{"x", "1 2"}};
    EXPECT_EQ(AppendQueryToUrl("http://h/p", {}), "http://h/p");
    EXPECT_EQ(AppendQueryToUrl("http://h/p?a=1", {}), "http://h/p?a=1");
    EXPECT_EQ(AppendQueryToUrl("http://h/p", p), "http://h/p?x=1%202");
    EXPECT_EQ(AppendQueryToUrl("http://h/p?a=1", p), "http://h/p?a=1&x=1%202");
    // A "?" counts only after at least one other character.
    EXPECT_EQ(AppendQueryToUrl("?a=1", p), "?a=1?x=1%202");
}

TEST(QueryEncoding, AppendHandlesAVeryLongUrl)
{
    const std::string url = "http://h/p?" + std::string(200000, 'a');
    EXPECT_EQ(AppendQueryToUrl(url, {{"x", "1"}}), url + "&x=1");
}

/*
 * Drives HttpClient against the test service and checks what goes out, what comes back and how a
 * transfer can be cut short. A test makes a client for one URL, applies limits, a resume offset or
 * an abort check, sends, and compares the HttpResult with the service's echo, byte pattern or
 * request records. Failed transfers are expected as curl_code in the result, while an unusable
 * URL, a refused option or a throwing callback is expected to raise an exception. The CA file, the
 * service settings and the log sinks belong to the process, so tests that change them also reset
 * them.
 */
#include "net/HttpClient.h"
#include "app/ServiceSettings.h"
#include "net/TlsTrust.h"

#include "base/SubsystemLog.h"
#include "tests/fakes/ProgramLogFile.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <vector>

using namespace async_http_client;
using nlohmann::json;
namespace svc = test_service;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    // Keeps the CA file chosen by a TLS test from reaching the next test, which may expect another
    // one.
    void TearDown() override { SetTrustedCaFile(""); }

    // Checks that the request succeeded and parses the echoed description of it. The checks are
    // EXPECTs because ASSERT cannot be used in a function that returns a value; parsing therefore
    // goes ahead even after a failed check.
    static json Echo(const HttpResult& r)
    {
        EXPECT_EQ(r.curl_code, 0);
        EXPECT_EQ(r.response->status, 200);
        return json::parse(r.response->body);
    }
};

std::vector<std::string> EchoedHeader(const json& echo, const std::string& name)
{
    return svc::HeaderValues(echo, name);
}

}  // namespace

TEST_F(HttpClientTest, RejectsUnusableUrlsAtConstruction)
{
    for (const std::string& url : {std::string(), svc::HttpUrl("/echo?"), svc::HttpUrl("/echo ")}) {
        try {
            HttpClient client(url);
            ADD_FAILURE() << "accepted \"" << url << '"';
        } catch (const LibcurlRuntimeError&) {
            // The libcurl type is caught ahead of RuntimeError, so that it is reported as the
            // wrong type instead of being taken by the handler below.
            ADD_FAILURE() << "wrong exception type for \"" << url << '"';
        } catch (const RuntimeError& e) {
            EXPECT_STREQ(e.what(), "Error Invalid url!");
        }
    }
}

TEST_F(HttpClientTest, RefusedOptionThrowsWithItsCode)
{
    HttpClient client(svc::HttpUrl("/echo"));
    try {
        // The value is a long because libcurl reads numeric options as long from a variable
        // argument list.
        client.handle->SetOption(static_cast<CURLoption>(99999), 0L);
        FAIL() << "an unknown option was accepted";
    } catch (const LibcurlRuntimeError& e) {
        EXPECT_EQ(e.code, CURLE_UNKNOWN_OPTION);
    }
}

TEST_F(HttpClientTest, GetReturnsStatusHeadersAndBody)
{
    HttpClient client(svc::HttpUrl("/bytes/5000"));
    const HttpResult r = client.Get();
    EXPECT_EQ(r.curl_code, 0);
    EXPECT_EQ(r.response->http_version, "HTTP/1.1");
    EXPECT_EQ(r.response->status, 200);
    // The reason keeps the space before it and the CR after it from the status line, so code that
    // compares it must allow for both.
    EXPECT_EQ(r.response->reason, " OK\r");
    EXPECT_EQ(r.response->body, svc::PatternBytes(0, 5000));
    auto length = r.response->headers.find("content-length");
    // An ASSERT, since the next line would otherwise dereference the end iterator.
    ASSERT_NE(length, r.response->headers.end());
    EXPECT_EQ(length->second, "5000");
}

TEST_F(HttpClientTest, ErrorStatusIsNotATransferFailure)
{
    for (int status : {404, 500}) {
        HttpClient client(svc::HttpUrl("/status/" + std::to_string(status)));
        const HttpResult r = client.Get();
        EXPECT_EQ(r.curl_code, 0);
        EXPECT_EQ(r.response->status, status);
        EXPECT_EQ(r.response->body, "status " + std::to_string(status));
    }
}

TEST_F(HttpClientTest, ParametersAreEncodedOntoTheUrl)
{
    // Keys go out as stored, values encoded.
    const Parameters p{{"q", "a /+~*"}, {"k/y", "&=x"}};
    {
        HttpClient client(svc::HttpUrl("/echo"));
        // "k/y" goes out before "q" although it was given second: the pairs follow the order of
        // the keys. The slash stays as it is in the key but becomes %2F in the value.
        EXPECT_EQ(Echo(client.GetWithParams(p, {}, {}))["target"], "/echo?k/y=%26%3Dx&q=a%20%2F%2B~*");
    }
    {
        HttpClient client(svc::HttpUrl("/echo?first=1"));
        // The URL already has a query, so the parameters are joined with "&" instead of "?".
        EXPECT_EQ(Echo(client.GetWithParams(p, {}, {}))["target"], "/echo?first=1&k/y=%26%3Dx&q=a%20%2F%2B~*");
    }
    {
        HttpClient client(svc::HttpUrl("/echo?first=1"));
        // With no parameters the URL is left alone, without a trailing separator.
        EXPECT_EQ(Echo(client.GetWithParams({}, {}, {}))["target"], "/echo?first=1");
    }
}

TEST_F(HttpClientTest, RequestHeadersGoOutInOrderWithDuplicates)
{
    Headers h;
    h.emplace("X-Token", "t1");
    h.emplace("User-Agent", "ov-test");
    // The names differ only in case and count as the same key; equal keys keep the order in which
    // they were added, hence t1 before t2.
    h.emplace("x-token", "t2");
    // libcurl takes a line with nothing after the colon as a request to leave that header out, so
    // an empty value needs special handling to be sent.
    h.emplace("X-Empty", "");
    HttpClient client(svc::HttpUrl("/echo"));
    const json echo = Echo(client.GetWithHeaders(h, {}));
    EXPECT_EQ(EchoedHeader(echo, "X-Token"), (std::vector<std::string>{"t1", "t2"}));
    EXPECT_EQ(EchoedHeader(echo, "User-Agent"), (std::vector<std::string>{"ov-test"}));
    EXPECT_EQ(EchoedHeader(echo, "X-Empty"), (std::vector<std::string>{""})) << "an empty value is sent too";
}

// A CR, LF or NUL in a header's name or value would end its line there: the
// rest would be a header, or after an empty line a whole request, of its
// own. Such a request is not sent at all, and one log line names the
// header but never shows its value (it may be the download token).
TEST_F(HttpClientTest, AHeaderWithALineBreakOrNulSendsNothing)
{
    std::ostringstream lines;
    const auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(lines);
    // Only the message is written, without time or level, so the searches below see nothing but
    // the logged text.
    sink->set_pattern("%v");
    base::SetProgramLogSinks({sink});
    // Takes the sink away on any way out of the test. It is declared after the stream, so it is
    // destroyed first, and the logger never holds a sink whose stream is gone.
    struct Detach {
        ~Detach() { base::SetProgramLogSinks({}); }
    } detach;
    // In the NUL row, 21 counts "secret", the NUL, the 13 characters after it and the literal's
    // own terminating NUL; without a length the value would be just "secret".
    const struct {
        const char* what;
        std::string name;
        std::string value;
    } cases[] = {
        {"a header added", "User-Agent", "x\r\nX-Injected: 1"},
        {"a second request", "X-Korrin-Token", "x\r\n\r\nGET /smuggled HTTP/1.1\r\nHost: localhost"},
        {"a bare LF", "X-Korrin-Token", "secret\nX-Injected: 1"},
        {"a bare CR", "X-Korrin-Token", "secret\rX-Injected: 1"},
        {"a NUL", "X-Korrin-Token", std::string("secret\0X-Injected: 1", 21)},
        {"in the name", "X-Injected: 1\r\nX-Own", "v"},
    };
    for (const auto& c : cases)
        for (const bool post : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (post ? " (POST)" : " (GET)"));
            // Empties the captured log, so that the count of one line below is for this request
            // alone.
            lines.str("");
            const size_t before = svc::Requests().size();
            // A harmless header goes along with the bad one: the whole request must be dropped,
            // not only the bad line.
            Headers h{{"X-Plain", "1"}, {c.name, c.value}};
            HttpClient client(svc::HttpUrl("/echo"));
            const HttpResult r = post ? client.Post(h, "a=1", "text/plain", {}, {}) : client.GetWithHeaders(h, {});
            EXPECT_EQ(r.curl_code, CURLE_BAD_FUNCTION_ARGUMENT);
            // A status of -1 means that no status line was received. The response object still
            // exists and can be read.
            EXPECT_EQ(r.response->status, -1);
            EXPECT_EQ(svc::Requests().size(), before) << "the service saw a request";
            const std::string logged = lines.str();
            // Exactly one line break also shows that a break inside the header did not split the
            // log entry.
            EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
            EXPECT_NE(logged.find("请求头 " + HeaderNameForLog(c.name) + " "), std::string::npos) << logged;
            // In the last row the name itself contains "Injected" and may appear in its log form,
            // so the search for leaked text makes sense only where the name is sendable.
            if (IsSendableHeaderText(c.name)) {
                for (const char* part : {"secret", "Injected", "smuggled"})
                    EXPECT_EQ(logged.find(part), std::string::npos) << logged;
            }
        }
    HttpClient client(svc::HttpUrl("/echo"));
    // An ordinary space inside a value is no reason to refuse it.
    EXPECT_EQ(EchoedHeader(Echo(client.GetWithHeaders({{"X-Plain", "1 2"}}, {})), "X-Plain"),
              std::vector<std::string>{"1 2"});
}

TEST_F(HttpClientTest, ResponseHeadersAreParsedAsReceived)
{
    HttpClient client(svc::RawReplyUrl("HTTP/1.1 302 Found\r\n"
                                       "Location: http://127.0.0.1/next\r\n"
                                       "Set-Cookie: a=1\r\n"
                                       "X-Colon-Only:\r\n"
                                       "set-cookie: b=2\r\n"
                                       "Content-Length: 4\r\n"
                                       "\r\n"
                                       "moved"));
    const HttpResult r = client.Get();
    EXPECT_EQ(r.curl_code, 0);
    EXPECT_EQ(r.response->status, 302);  // not followed
    EXPECT_EQ(r.response->location, "http://127.0.0.1/next");
    // Looked up in a third spelling: the name is matched without regard to case, and both cookies
    // come back in the order received.
    auto [first, last] = r.response->headers.equal_range("SET-COOKIE");
    ASSERT_EQ(std::distance(first, last), 2);
    EXPECT_EQ(first->second, "a=1");
    EXPECT_EQ(std::next(first)->second, "b=2");
    // A header line with nothing after its colon is not stored, so a lookup cannot tell it from a
    // missing one.
    EXPECT_EQ(r.response->headers.count("X-Colon-Only"), 0u);
    // Content-Length announces 4 bytes while the reply carries 5, so the final "d" is not part of
    // the body.
    EXPECT_EQ(r.response->body, "move");
    EXPECT_EQ(svc::RequestsFor("/raw").size(), 1u);
}

TEST_F(HttpClientTest, PostSendsTheExactBodyWithoutExpect)
{
    // The length 7 keeps the NUL and what follows it. The body must be sent by length, not as a C
    // string.
    const std::string body("a\0b&c=\xFF", 7);
    Headers h;
    h.emplace("content-type", "text/plain");
    HttpClient client(svc::HttpUrl("/echo"));
    const json echo = Echo(client.Post(h, body, "application/octet-stream", {}, {}));
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["body_length"], 7);
    const auto recorded = svc::RequestsFor("/echo");
    ASSERT_EQ(recorded.size(), 1u);
    // The exact bytes are checked through the service's record, because 0xFF is not valid UTF-8
    // and cannot stand as it is in a JSON string.
    EXPECT_EQ(svc::RecordedBody(recorded[0]), body);
    // The caller's line first, then the one for the content type argument.
    EXPECT_EQ(EchoedHeader(echo, "Content-Type"), (std::vector<std::string>{"text/plain", "application/octet-stream"}));
    EXPECT_TRUE(EchoedHeader(echo, "Expect").empty());
}

TEST_F(HttpClientTest, PostIgnoresParametersOfTheUrlItself)
{
    HttpClient client(svc::HttpUrl("/echo?keep=1"));
    const json echo = Echo(client.Post({}, "x", "", {}, {}));
    // A query already in the URL stays in the request target of a POST; it is neither dropped nor
    // moved into the body.
    EXPECT_EQ(echo["target"], "/echo?keep=1");
}

TEST_F(HttpClientTest, FormPostEncodesTheFields)
{
    HttpClient client(svc::HttpUrl("/echo"));
    const json echo = Echo(client.PostForm({{"b", "x=y"}, {"a", "1&2 3"}}));
    // The fields are ordered by key, so "a" comes first although it was given second. A space
    // becomes %20, not "+", and an "&" or "=" inside a value is encoded so that it cannot split a
    // field.
    EXPECT_EQ(echo["body"], "a=1%262%203&b=x%3Dy");
    EXPECT_EQ(EchoedHeader(echo, "Content-Type"), (std::vector<std::string>{"application/x-www-form-urlencoded"}));
}

TEST_F(HttpClientTest, RefusedConnectionIsReportedNotThrown)
{
    HttpClient client(svc::RefusedUrl("/x"));
    const HttpResult r = client.Get();
    // A refused connection gives a result with the code set and no status, so callers have to
    // check curl_code rather than wait for an exception.
    EXPECT_EQ(r.curl_code, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(r.response->status, -1);
    HttpClient post(svc::RefusedUrl("/x"));
    const HttpResult p = post.PostForm({{"a", "1"}});
    EXPECT_EQ(p.curl_code, CURLE_COULDNT_CONNECT);
    EXPECT_EQ(p.response->status, -1);
}

TEST_F(HttpClientTest, ConnectTimeoutEndsAHangingConnect)
{
    HttpClient client(svc::BlackholeUrl("/x"));
    client.SetConnectTimeout(300);
    const auto began = std::chrono::steady_clock::now();
    const HttpResult r = client.Get();
    const auto took = std::chrono::steady_clock::now() - began;
    EXPECT_EQ(r.curl_code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(r.response->status, -1);
    // The lower limit lies a little under the 300 ms set, to allow for timer rounding; it shows
    // that the client really waited and was not turned away at once.
    EXPECT_GE(took, std::chrono::milliseconds(250));
    EXPECT_LT(took, std::chrono::seconds(10));
}

TEST_F(HttpClientTest, TotalTimeoutEndsARequestWhoseBodyStalls)
{
    // The status line and part of the body arrive, then nothing: only the
    // limit on the whole request ends it, as a transfer failure.
    // The limit also runs while the status line and the first bytes come, so
    // it leaves a busy machine seconds for them; the held rest (30 s) is far
    // past it.
    HttpClient client(svc::HttpUrl("/bytes/100000?hold=1000&gate=never"));
    client.SetTotalTimeout(3000);
    const auto began = std::chrono::steady_clock::now();
    const HttpResult r = client.Get();
    const auto took = std::chrono::steady_clock::now() - began;
    // Opens the gate, so that the service does not go on holding the reply after the client has
    // given up.
    svc::Release("never");
    EXPECT_EQ(r.curl_code, CURLE_OPERATION_TIMEDOUT);
    // The status and the first 1000 bytes are kept although the transfer failed. A status of 200
    // therefore does not prove that the body is complete; curl_code has to be checked as well.
    EXPECT_EQ(r.response->status, 200);
    EXPECT_EQ(r.response->body, svc::PatternBytes(0, 1000));
    EXPECT_GE(took, std::chrono::milliseconds(2950));
    EXPECT_LT(took, std::chrono::seconds(20));

    HttpClient unlimited(svc::HttpUrl("/bytes/1000?delay_ms=700"));
    // Zero switches the limit off. Taken literally as 0 ms, it would fail this reply, which comes
    // after 700 ms.
    unlimited.SetTotalTimeout(0);
    EXPECT_EQ(unlimited.Get().curl_code, 0);
}

TEST_F(HttpClientTest, ResumeAsksForTheRestAndGetsIt)
{
    HttpClient client(svc::HttpUrl("/bytes/100000"));
    client.SetResumeFrom(65537);
    const HttpResult r = client.Get();
    EXPECT_EQ(r.curl_code, 0);
    EXPECT_EQ(r.response->status, 206);
    // The pattern is asked for by offset and length: 34463 bytes starting at 65537. The body holds
    // only the part asked for, not the bytes before the offset.
    EXPECT_EQ(r.response->body, svc::PatternBytes(65537, 100000 - 65537));
    const auto recorded = svc::RequestsFor("/bytes/100000");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(svc::HeaderValues(recorded[0], "Range"), (std::vector<std::string>{"bytes=65537-"}));
}

TEST_F(HttpClientTest, ResumeAgainstAServerWithoutRangesFailsInsteadOfRestarting)
{
    // A whole body appended to a partial file would corrupt it.
    HttpClient client(svc::HttpUrl("/bytes/100000?ranges=0"));
    client.SetResumeFrom(1000);
    const HttpResult r = client.Get();
    // The server ignores the range and answers 200 with the whole body. The status alone looks
    // like a success; the code is what tells the caller not to append.
    EXPECT_EQ(r.curl_code, CURLE_RANGE_ERROR);
    EXPECT_EQ(r.response->status, 200);
}

TEST_F(HttpClientTest, DroppedConnectionKeepsWhatArrived)
{
    HttpClient client(svc::HttpUrl("/bytes/100000?cut=30000"));
    const HttpResult r = client.Get();
    EXPECT_EQ(r.curl_code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(r.response->status, 200);
    // The bytes that arrived before the cut stay in the body, so its size is the offset from which
    // a later request could resume.
    EXPECT_EQ(r.response->body, svc::PatternBytes(0, 30000));
}

TEST_F(HttpClientTest, ChunkedReplyIsReassembled)
{
    // 300001 is not a multiple of 7000: 42 full chunks make 294000, and a shorter one of 6001
    // bytes comes last.
    HttpClient client(svc::HttpUrl("/bytes/300001?chunked=7000"));
    const HttpResult r = client.Get();
    EXPECT_EQ(r.curl_code, 0);
    EXPECT_EQ(r.response->body, svc::PatternBytes(0, 300001));
}

TEST_F(HttpClientTest, WriteCallbackReceivesTheBodyInstead)
{
    std::string received;
    HttpClient client(svc::HttpUrl("/bytes/200000"));
    const HttpResult r = client.GetToCallback({}, [&](const char* data, size_t length) {
        // The body arrives in pieces, so each one is appended. Returning true asks for the next.
        received.append(data, length);
        return true;
    });
    EXPECT_EQ(r.curl_code, 0);
    EXPECT_TRUE(r.response->body.empty());
    EXPECT_EQ(received, svc::PatternBytes(0, 200000));
}

// A body read into memory stops at the bound of the settings in force when
// the client was made (GET and POST alike), comes back empty and is logged
// once; one at the bound is whole, and a write callback gets every byte.
TEST_F(HttpClientTest, ABodyHeldInMemoryStopsAtTheReplyBound)
{
    ov_test::ProgramLogFile log;
    ServiceSettings settings;
    settings.replyLimitBytes = 65536;
    // The settings must be in place before the clients below are made, because a client takes its
    // bound when it is constructed.
    SetServiceSettings(settings);
    struct Case {
        const char* what;
        std::string path;
        bool post;
        bool over;
    } cases[] = {
        {"at the bound", "/bytes/65536", false, false},
        {"one byte past it", "/bytes/65537", false, true},
        {"far past it", "/bytes/1000000", false, true},
        {"a POST's reply", "/bytes/1000000", true, true},
        // The rest never comes: the transfer ends where the bound is passed.
        {"the rest held back", "/bytes/1000000?hold=100000&gate=never", false, true},
    };
    // Running total of the log lines expected: the first case adds none and each of the four
    // others adds one. A second line for the same reply would break the equality.
    size_t logged = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpClient client(svc::HttpUrl(c.path));
        // Twice the 10 s allowed below, so that the reply with its rest held back cannot pass the
        // check by running into this timeout.
        client.SetTotalTimeout(20000);
        const auto began = std::chrono::steady_clock::now();
        const HttpResult r = c.post ? client.Post({}, "x", "text/plain", {}, {}) : client.Get();
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
        EXPECT_EQ(r.response->status, 200);
        EXPECT_EQ(r.reply_over_limit, c.over);
        EXPECT_EQ(r.curl_code, c.over ? CURLE_WRITE_ERROR : CURLE_OK);
        // Past the bound the body is emptied, not cut to 65536 bytes, so a shortened reply cannot
        // be taken for a whole one.
        EXPECT_EQ(r.response->body, c.over ? std::string() : svc::PatternBytes(0, 65536));
        logged += c.over ? 1 : 0;
        EXPECT_EQ(log.LinesWith({"应答过大，传输中止", "上限=65536 bytes"}).size(), logged);
    }

    size_t received = 0;
    HttpClient file(svc::HttpUrl("/bytes/1000000"));
    // With a callback the client does not gather the body in memory, so the bound does not apply:
    // 1000000 bytes pass, and no log line is added.
    const HttpResult r = file.GetToCallback({}, [&](const char*, size_t length) {
        received += length;
        return true;
    });
    EXPECT_EQ(r.curl_code, CURLE_OK);
    EXPECT_FALSE(r.reply_over_limit);
    EXPECT_EQ(received, 1000000u);
    EXPECT_EQ(log.LinesWith({"应答过大"}).size(), logged);
    SetServiceSettings(DefaultServiceSettings());
}

TEST_F(HttpClientTest, WriteCallbackCanAbort)
{
    int calls = 0;
    HttpClient client(svc::HttpUrl("/bytes/1000000"));
    // The first call returns true (1 < 2) and the second false (2 < 2). The body is large enough
    // to come in several pieces, and the count of 2 shows that nothing is delivered after the
    // refusal.
    const HttpResult r = client.GetToCallback({}, [&](const char*, size_t) { return ++calls < 2; });
    EXPECT_EQ(r.curl_code, CURLE_WRITE_ERROR);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(r.response->status, 200);
}

TEST_F(HttpClientTest, ExceptionFromACallbackEndsTheTransferAndReachesTheCaller)
{
    // A type of the test's own, so that EXPECT_THROW proves the caller gets the original exception
    // and not a general one put in its place.
    struct DiskFull : std::runtime_error {
        DiskFull() : std::runtime_error("disk full") {}
    };
    int calls = 0;
    HttpClient client(svc::HttpUrl("/bytes/1000000"));
    // libcurl is C code, and an exception must not unwind through it. It has to be held until the
    // transfer has returned and only then raised again.
    EXPECT_THROW(client.GetToCallback({},
                                      [&](const char*, size_t) -> bool {
                                          ++calls;
                                          throw DiskFull();
                                      }),
                 DiskFull);
    EXPECT_EQ(calls, 1);
}

TEST_F(HttpClientTest, ProgressSeesGrowingCountsBelowTheTotal)
{
    // The service sends the first 100000 bytes and holds the rest until the
    // progress callback has seen them, so a partial count is always reported.
    constexpr int64_t kSize = 300000;
    std::vector<std::pair<int64_t, int64_t>> calls;
    bool released = false;
    HttpClient client(svc::HttpUrl("/bytes/300000?hold=100000&gate=progress"));
    const HttpResult r = client.GetWithHeaders({}, [&](int64_t now, int64_t total) {
        calls.emplace_back(now, total);
        // The flag opens the gate just once. The service sends the remaining 200000 bytes only
        // after this, so the request cannot finish unless progress is reported on the way.
        if (!released && now >= 100000) {
            released = true;
            svc::Release("progress");
        }
    });
    EXPECT_EQ(r.curl_code, 0);
    EXPECT_EQ(r.response->body, svc::PatternBytes(0, kSize));
    EXPECT_TRUE(released);
    int64_t last = 0;
    for (const auto& [now, total] : calls) {
        // The total may be 0 while the length is not yet known, so a callback must not divide by
        // it unchecked.
        EXPECT_TRUE(total == 0 || total == kSize) << total;
        // The callback never reports now equal to total, so the end of a transfer has to be read
        // from the result, not from progress.
        EXPECT_LT(now, kSize);  // no call at 100 %
        // The same count may be reported twice, but it never goes back.
        EXPECT_GE(now, last);
        last = now;
    }
}

TEST_F(HttpClientTest, ClientCanMakeASecondRequestAfterCallbacksAreGone)
{
    HttpClient client(svc::HttpUrl("/bytes/100000"));
    {
        // The string dies with this block while the client lives on. A callback kept from the
        // first request would write into a destroyed object during the second.
        std::string sink;
        client.GetToCallbackWithProgress(
            {},
            [&](const char* d, size_t n) {
                sink.append(d, n);
                return true;
            },
            [](int64_t, int64_t) {});
    }
    const HttpResult r = client.Get();
    EXPECT_EQ(r.curl_code, 0);
    // The body is gathered in memory again, which shows that the second request no longer uses the
    // earlier write callback.
    EXPECT_EQ(r.response->body.size(), 100000u);
}

TEST_F(HttpClientTest, GetAfterAPostOnTheSameClientIsAGet)
{
    HttpClient client(svc::HttpUrl("/echo"));
    // The return value is not needed; Echo is used for its checks that the POST went through.
    Echo(client.PostForm({{"a", "1"}}));
    const json echo = Echo(client.Get());
    // A libcurl handle keeps its options between requests, so the method and body of the POST have
    // to be undone or the next request would repeat them.
    EXPECT_EQ(echo["method"], "GET");
    EXPECT_EQ(echo["body_length"], 0);
}

TEST_F(HttpClientTest, TlsWithTheIssuingCaSucceeds)
{
    // Set before the client is made, so that the choice is in force for its connection.
    SetTrustedCaFile(svc::CaFile());
    HttpClient client(svc::HttpsUrl("/echo"));
    const json echo = Echo(client.Get());
    EXPECT_EQ(echo["path"], "/echo");
}

TEST_F(HttpClientTest, TlsRefusesACertificateFromAnotherCa)
{
    SetTrustedCaFile(svc::OtherCaFile());
    HttpClient client(svc::HttpsUrl("/echo"));
    const HttpResult r = client.Get();
    EXPECT_NE(r.curl_code, 0);
    EXPECT_EQ(r.response->status, -1);
    // The certificate is refused during the handshake, before the request is sent, so the service
    // has nothing on record.
    EXPECT_TRUE(svc::RequestsFor("/echo").empty());
}

TEST_F(HttpClientTest, TlsRefusesAHostNameTheCertificateDoesNotName)
{
    // The certificate names "localhost" only.
    SetTrustedCaFile(svc::CaFile());
    // The CA is the right one here, so only the host name can make the check fail: the address is
    // an IP, which the certificate does not name.
    HttpClient client(svc::HttpsIpUrl("/echo"));
    const HttpResult r = client.Get();
    EXPECT_NE(r.curl_code, 0);
    EXPECT_TRUE(svc::RequestsFor("/echo").empty());
}

TEST_F(HttpClientTest, AbortCheckEndsATransferThatSendsNothing)
{
    // Silent before the status line and silent in the middle of the body:
    // the check is asked in both, so neither holds the caller.
    for (const std::string path : {"/bytes/1000?delay_ms=30000", "/bytes/100000?hold=1000&gate=never"}) {
        HttpClient client(svc::HttpUrl(path));
        const auto began = std::chrono::steady_clock::now();
        // Turns true 300 ms after the start. It goes by the clock and not by received data, so it
        // can end a transfer only if it is asked while nothing arrives.
        client.SetAbortCheck([&] { return std::chrono::steady_clock::now() - began > std::chrono::milliseconds(300); });
        size_t received = 0;
        const HttpResult r = client.GetToCallback({}, [&](const char*, size_t n) {
            received += n;
            return true;
        });
        // An abort has a code of its own, which lets a caller tell it from a timeout or a write
        // callback that refused.
        EXPECT_EQ(r.curl_code, CURLE_ABORTED_BY_CALLBACK) << path;
        EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10)) << path;
        // At most the 1000 bytes sent before the hold can have come; in the first case the delay
        // of 30 s is over long after the abort.
        EXPECT_LE(received, 1000u) << path;
    }
}

TEST_F(HttpClientTest, WriteCallbackSeesTheStatusOfTheReplyItReceives)
{
    for (const bool resume : {false, true}) {
        HttpClient client(svc::HttpUrl("/bytes/5000"));
        if (resume) client.SetResumeFrom(1000);
        // Before a request the client reports 0, unlike the -1 found in the result of a request
        // that got no status line.
        EXPECT_EQ(client.ResponseStatus(), 0);
        std::vector<long> seen;
        const HttpResult r = client.GetToCallback({}, [&](const char*, size_t) {
            // The client is asked from inside its own callback: the status is already known when
            // the first piece of the body arrives, so a caller can tell a partial reply (206) from
            // a whole one (200) before it writes anything.
            seen.push_back(client.ResponseStatus());
            return true;
        });
        EXPECT_EQ(r.curl_code, 0);
        // Without this the loop below would pass on an empty list and prove nothing.
        ASSERT_FALSE(seen.empty());
        for (long status : seen) EXPECT_EQ(status, resume ? 206 : 200);
    }
}

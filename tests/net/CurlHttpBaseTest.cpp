/*
 * Runs the blocking curl request classes, one for queries and one for posts, and a run-once guard
 * through their public members. Most tests build a URL from the test service, run a request, and
 * then check the object's fields and what the service echoed or recorded. The fields describe the
 * latest run, so one object can be run again with another address or body. The trusted CA file and
 * the service settings are shared by the whole process, so a test that changes them must not leave
 * them changed for the next one.
 */
#include "net/CurlHttpPost.h"
#include "net/CurlHttpQuery.h"
#include "net/OnceUntilSuccess.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "net/TlsTrust.h"

#include "tests/fakes/ProgramLogFile.h"
#include "tests/service/TestService.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using nlohmann::json;
namespace svc = test_service;

namespace {

class CurlHttpBaseTest : public ::testing::Test {
protected:
    // The CA file is set through a free function, not on a request object, so it would carry over
    // into later tests. TearDown runs even when an ASSERT ends a test early.
    void TearDown() override { async_http_client::SetTrustedCaFile(""); }
};

// libcurl's own text for a code, widened because GetErrorText gives wide characters.
std::wstring CurlText(CURLcode code)
{
    return Utf8ToWide(curl_easy_strerror(code));
}

}  // namespace

TEST(OnceUntilSuccess, RunsOnceAcrossThreadsAndRetriesAfterAFailure)
{
    OnceUntilSuccess once;
    std::atomic<int> calls{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // A small barrier: each thread counts itself in and yields until eight have arrived,
            // so that the calls to Run overlap. Without it the first thread could finish before
            // the last one starts.
            ++ready;
            while (ready < 8) std::this_thread::yield();
            // Run must return true in the seven threads whose callable is not run as well; they
            // share the success of the one that ran.
            EXPECT_TRUE(once.Run([&] {
                ++calls;
                return true;
            }));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(calls, 1);

    OnceUntilSuccess flaky;
    int attempts = 0;
    // The callable fails once: attempts becomes 1, and 1 > 1 is false. The second Run calls it
    // again, 2 > 1 is true, and the third returns true without calling it, so attempts stays at 2.
    EXPECT_FALSE(flaky.Run([&] { return ++attempts > 1; }));
    EXPECT_TRUE(flaky.Run([&] { return ++attempts > 1; }));
    EXPECT_TRUE(flaky.Run([&] { return ++attempts > 1; }));
    EXPECT_EQ(attempts, 2);
}

TEST_F(CurlHttpBaseTest, QuerySendsTheDefaultHeadersAndKeepsTheBody)
{
    const std::string url = svc::HttpUrl("/echo");
    CCurlHttpQuery query(url.c_str(), 0, 0);
    ASSERT_TRUE(query.Run()) << WideToUtf8(query.GetErrorText());
    EXPECT_TRUE(query.done);
    EXPECT_FALSE(query.running);
    EXPECT_FALSE(query.busy);
    const json echo = json::parse(query.response);
    EXPECT_EQ(echo["method"], "GET");
    // Comparing the whole list shows that the header went out exactly once, not merely that it is
    // there.
    EXPECT_EQ(svc::HeaderValues(echo, "Connection"), (std::vector<std::string>{"keep-alive"}));
    EXPECT_EQ(svc::HeaderValues(echo, "Cache-Control"), (std::vector<std::string>{"no-cache"}));
}

TEST_F(CurlHttpBaseTest, AddressIsEncodedOnceBeforeItIsSent)
{
    const struct {
        std::string path;
        // The request target as the service received it. In the second row the bytes D6 D0 are not
        // valid UTF-8, so they are read in the code page and become the same character as in the
        // first row. In the third row "%26" must not turn into "%2526".
        const char* target;
    } cases[] = {
        {"/echo?name=a b\xE4\xB8\xAD", "/echo?name=a%20b%E4%B8%AD"},  // UTF-8
        {"/echo?name=\xD6\xD0", "/echo?name=%E4%B8%AD"},              // ANSI (code page 936)
        {"/echo?v=1%262&w=%E4%B8%AD", "/echo?v=1%262&w=%E4%B8%AD"},   // escapes kept
    };
    for (const auto& c : cases) {
        const std::string url = svc::HttpUrl(c.path);
        CCurlHttpQuery query(url.c_str(), 0, 0);
        ASSERT_TRUE(query.Run()) << c.path << ": " << WideToUtf8(query.GetErrorText());
        EXPECT_EQ(json::parse(query.response)["target"], c.target) << c.path;
    }
}

TEST_F(CurlHttpBaseTest, CallersOwnHeadersReplaceTheDefaults)
{
    const std::string url = svc::HttpUrl("/echo");
    CCurlHttpQuery query(url.c_str(), 0, 0);
    // One header of the caller's own is enough to drop both defaults; a caller that still wants
    // them has to add them too.
    ASSERT_TRUE(query.AddHeader("X-Own: 1"));
    ASSERT_TRUE(query.Run());
    const json echo = json::parse(query.response);
    EXPECT_EQ(svc::HeaderValues(echo, "X-Own"), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(svc::HeaderValues(echo, "Connection").empty());
    EXPECT_TRUE(svc::HeaderValues(echo, "Cache-Control").empty());
}

// A line with a break inside would bring headers, or a request, of its own:
// it is refused, and the request goes nowhere until the list is freed.
TEST_F(CurlHttpBaseTest, AHeaderLineWithALineBreakIsRefusedAndNothingIsSent)
{
    const std::string url = svc::HttpUrl("/echo");
    for (const char* line : {"X-Own: x\r\nX-Injected: 1", "X-Own: x\n\nGET /smuggled HTTP/1.1", "X-Own: x\rY"}) {
        SCOPED_TRACE(line);
        // The count covers requests to any path, since a smuggled request would not go to "/echo".
        const size_t before = svc::Requests().size();
        CCurlHttpQuery query(url.c_str(), 0, 0);
        // A good line goes in first: the refused one must stop the whole request, not just be left
        // out of it.
        ASSERT_TRUE(query.AddHeader("X-Plain: 1"));
        EXPECT_FALSE(query.AddHeader(line));
        EXPECT_FALSE(query.Run());
        EXPECT_EQ(query.last_code, CURLE_BAD_FUNCTION_ARGUMENT);
        EXPECT_EQ(svc::Requests().size(), before) << "the service saw a request";
        // Freeing the list also lifts the refusal. The good line has to be added again, and the
        // single "1" in the echo shows that the earlier copy is gone.
        query.FreeHeaders();
        ASSERT_TRUE(query.AddHeader("X-Plain: 1"));
        ASSERT_TRUE(query.Run()) << WideToUtf8(query.GetErrorText());
        const json echo = json::parse(query.response);
        EXPECT_EQ(svc::HeaderValues(echo, "X-Plain"), (std::vector<std::string>{"1"}));
        EXPECT_TRUE(svc::HeaderValues(echo, "X-Injected").empty());
    }
}

TEST_F(CurlHttpBaseTest, PostSendsTheBodyUpToItsFirstNul)
{
    const std::string url = svc::HttpUrl("/echo");
    CCurlHttpPost post(url.c_str(), 0, 0);
    // The explicit length 14 (7 characters, the NUL, 6 more) is needed to get the NUL and "hidden"
    // into the string; built from the literal alone it would already end after "b=2".
    post.body = std::string("a=1&b=2\0hidden", 14);
    ASSERT_TRUE(post.Run()) << WideToUtf8(post.GetErrorText());
    const json echo = json::parse(post.response);
    EXPECT_EQ(echo["method"], "POST");
    EXPECT_EQ(echo["body"], "a=1&b=2");
    EXPECT_EQ(svc::HeaderValues(echo, "Content-Type"), (std::vector<std::string>{"application/x-www-form-urlencoded"}));
}

TEST_F(CurlHttpBaseTest, StatusIsNotJudgedAndAnEmptyBodyIsFine)
{
    const struct {
        const char* path;
        const char* body;
    } cases[] = {{"/status/404", "status 404"}, {"/bytes/0", ""}, {"/status/204", ""}};
    for (const auto& c : cases) {
        const std::string url = svc::HttpUrl(c.path);
        CCurlHttpQuery query(url.c_str(), 0, 0);
        // Run answers for the transfer, not for the HTTP status: a 404 that arrives whole is a
        // success with last_code 0.
        EXPECT_TRUE(query.Run()) << c.path << ": " << WideToUtf8(query.GetErrorText());
        EXPECT_EQ(query.response, c.body) << c.path;
        EXPECT_EQ(query.last_code, 0) << c.path;
    }
}

TEST_F(CurlHttpBaseTest, TransferFailuresLeaveTheCodeAndLibcurlsText)
{
    const struct {
        std::string url;
        // The second row sets only the connect limit and the third only the total limit, so each
        // timeout can be put down to its own argument.
        int32_t connect_ms, total_ms;
        CURLcode code;
    } cases[] = {
        {svc::RefusedUrl("/x"), 0, 0, CURLE_COULDNT_CONNECT},
        {svc::BlackholeUrl("/x"), 300, 0, CURLE_OPERATION_TIMEDOUT},
        {svc::HttpUrl("/bytes/1000?delay_ms=20000"), 0, 300, CURLE_OPERATION_TIMEDOUT},
        {svc::HttpUrl("/bytes/100000?cut=1000"), 0, 0, CURLE_PARTIAL_FILE},
    };
    for (const auto& c : cases) {
        CCurlHttpQuery query(c.url.c_str(), c.connect_ms, c.total_ms);
        EXPECT_FALSE(query.Run()) << c.url;
        EXPECT_EQ(query.last_code, c.code) << c.url;
        EXPECT_EQ(query.GetErrorText(), CurlText(c.code)) << c.url;
        EXPECT_FALSE(query.done);
        // A failed run must release the object as well, or it could not be used again.
        EXPECT_FALSE(query.busy);
    }
}

TEST_F(CurlHttpBaseTest, SecondRequestReusesHandleAndConnectionWithAFreshResponse)
{
    const std::string url = svc::HttpUrl("/bytes/1000");
    CCurlHttpQuery query(url.c_str(), 0, 0);
    ASSERT_TRUE(query.Run());
    CURL* const first_handle = query.easy.get();
    ASSERT_TRUE(query.Run());
    EXPECT_EQ(query.easy.get(), first_handle);
    // 1000 bytes, not 2000: the second run starts with an empty response instead of appending to
    // the first.
    EXPECT_EQ(query.response, svc::PatternBytes(0, 1000));
    const auto recorded = svc::RequestsFor("/bytes/1000");
    ASSERT_EQ(recorded.size(), 2u);
    // The same client port in both records means that the second request went over the connection
    // of the first.
    EXPECT_EQ(recorded[0]["client_port"], recorded[1]["client_port"]);
    // The defaults were added once, not once per request.
    EXPECT_EQ(svc::HeaderValues(recorded[1], "Connection"), (std::vector<std::string>{"keep-alive"}));
}

TEST_F(CurlHttpBaseTest, ErrorTextIsClearedByTheNextRequest)
{
    CCurlHttpQuery query(svc::RefusedUrl("/x").c_str(), 0, 0);
    ASSERT_FALSE(query.Run());
    query.url = svc::HttpUrl("/bytes/10");
    ASSERT_TRUE(query.Run());
    EXPECT_STREQ(query.GetErrorText(), L"");
    EXPECT_EQ(query.last_code, 0);
}

TEST_F(CurlHttpBaseTest, HooksCanRefuseAndSeeTheDebugTrace)
{
    // Overrides two hooks: one records the transfer's code and then vetoes the result, the other
    // collects the request headers from libcurl's trace.
    struct Picky : CCurlHttpQuery {
        using CCurlHttpQuery::CCurlHttpQuery;
        bool AfterPerform(CURLcode code) override
        {
            seen = code;
            return false;
        }
        int OnDebug(CURL* handle, curl_infotype type, char* data, size_t size) override
        {
            // The trace data has no terminating NUL, so it must be taken by its size.
            if (type == CURLINFO_HEADER_OUT) header_out.append(data, size);
            return CCurlHttpQuery::OnDebug(handle, type, data, size);
        }
        // Starts as a failure code, so that the check for CURLE_OK proves the hook was called.
        CURLcode seen = CURLE_FAILED_INIT;
        std::string header_out;
    };
    const std::string url = svc::HttpUrl("/echo");
    Picky query(url.c_str(), 0, 0);
    query.debug = true;
    EXPECT_FALSE(query.Run());
    EXPECT_EQ(query.seen, CURLE_OK);
    // The transfer itself went well, yet the hook's false makes Run fail and leaves done unset.
    // The response is kept.
    EXPECT_FALSE(query.done);
    EXPECT_FALSE(query.response.empty());
    EXPECT_NE(query.header_out.find("GET /echo HTTP/1.1"), std::string::npos) << query.header_out;
}

TEST_F(CurlHttpBaseTest, WriteRefusesNullOrEmptyPieces)
{
    CCurlHttpQuery query("http://127.0.0.1/", 0, 0);
    char byte = 'x';
    // libcurl ends a transfer when the write callback returns a count other than the one offered,
    // and this value cannot be mistaken for a byte count.
    EXPECT_EQ(query.OnWrite(nullptr, 1, 1), static_cast<size_t>(-1));
    EXPECT_EQ(query.OnWrite(&byte, 0, 1), static_cast<size_t>(-1));
    EXPECT_EQ(query.OnWrite(&byte, 1, 0), static_cast<size_t>(-1));
    EXPECT_EQ(query.OnWrite(&byte, 1, 1), 1u);
    EXPECT_EQ(query.response, "x");
}

// A reply longer than the bound of the settings in force when the request
// was made stops there: the request fails, its response is empty, one line
// is logged; the next request starts unmarked.
TEST_F(CurlHttpBaseTest, AReplyPastTheBoundFailsEmpty)
{
    ov_test::ProgramLogFile log;
    ServiceSettings settings;
    settings.replyLimitBytes = 65536;
    SetServiceSettings(settings);
    const std::string at = svc::HttpUrl("/bytes/65536");
    // The service sends 100000 bytes, which is past the bound of 65536, and holds the rest. The
    // run can end early only if it stops at the bound; otherwise it would wait for the 20 s limit.
    const std::string past = svc::HttpUrl("/bytes/1000000?hold=100000&gate=never");
    CCurlHttpQuery query(past.c_str(), 0, 20000);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_FALSE(query.Run());
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10)) << "the rest is not waited for";
    EXPECT_TRUE(query.reply_over_limit);
    EXPECT_EQ(query.last_code, CURLE_WRITE_ERROR);
    EXPECT_TRUE(query.response.empty());
    EXPECT_EQ(log.LinesWith({"应答过大，传输中止", "HTTP状态=200", "上限=65536 bytes"}).size(), 1u);

    // Exactly 65536 bytes still pass, and one byte more on the same object fails: the bound itself
    // is allowed.
    CCurlHttpPost post(at.c_str(), 0, 0);
    post.body = "x";
    EXPECT_TRUE(post.Run());
    EXPECT_FALSE(post.reply_over_limit);
    EXPECT_EQ(post.response, svc::PatternBytes(0, 65536));
    post.url = svc::HttpUrl("/bytes/65537");
    EXPECT_FALSE(post.Run());
    EXPECT_TRUE(post.reply_over_limit);
    EXPECT_TRUE(post.response.empty());
    EXPECT_EQ(log.LinesWith({"应答过大"}).size(), 2u);
    // The checks above are EXPECTs, so a failed one does not skip this reset.
    SetServiceSettings(DefaultServiceSettings());
}

TEST_F(CurlHttpBaseTest, TlsIsVerifiedAgainstTheTrustedCa)
{
    const std::string url = svc::HttpsUrl("/echo");
    async_http_client::SetTrustedCaFile(svc::CaFile());
    {
        CCurlHttpQuery query(url.c_str(), 0, 0);
        EXPECT_TRUE(query.Run()) << WideToUtf8(query.GetErrorText());
    }
    async_http_client::SetTrustedCaFile(svc::OtherCaFile());
    {
        // A new object for the second CA: a connection kept open from the first would not go
        // through the certificate check again.
        CCurlHttpQuery query(url.c_str(), 0, 0);
        EXPECT_FALSE(query.Run());
        EXPECT_NE(query.last_code, 0);
        EXPECT_STRNE(query.GetErrorText(), L"");
    }
    // The one record is from the first request; the second ended in the TLS handshake, before any
    // HTTP was sent.
    EXPECT_EQ(svc::RequestsFor("/echo").size(), 1u);
}

// HTTP replies from a server that says anything: the loopback service's raw
// route sends each reply byte for byte into both clients. Neither may crash,
// hang or throw; a well-made reply arrives with its status and body.
#include "net/CurlHttpQuery.h"
#include "net/HttpClient.h"
#include "tests/robustness/Robustness.h"
#include "app/StringUtil.h"
#include "tests/service/TestService.h"

namespace {

using robust::Rng;
namespace svc = test_service;

// Input: one flag byte (1: a well-made reply whose status is the three
// digits after "HTTP/1.1 " and whose body follows the blank line), then the
// reply's bytes.
constexpr char kWellMade = 1;

// Raw bytes may hold CRLF pairs or NULs, so whoever frames a body has to go by its length and not
// by its content. The empty body is a case of its own: WellMade then has to use Content-Length.
std::string Body(Rng& rng)
{
    switch (rng.Below(4)) {
    case 0:
        return "{\"code\":0,\"msg\":\"\xE6\x88\x90\xE5\x8A\x9F\"}";
    case 1:
        return rng.Bytes(rng.Size(3000));
    case 2:
        return std::string(rng.Size(4000), 'x');
    default:
        return "";
    }
}

std::string WellMade(Rng& rng)
{
    // A 204 has no body by the HTTP rules, so none is drawn for it. The 301 and 302 replies get no
    // Location header, so even a client that follows redirects has nothing to follow and must hand
    // back the reply itself.
    const int status = rng.Pick({200, 201, 204, 206, 301, 302, 400, 403, 404, 500, 503});
    std::string body = status == 204 ? "" : Body(rng);
    // The reason phrase may be empty or non-ASCII, but the text before the status must keep its
    // nine characters: Check reads the three digits at offset 9.
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + rng.Pick({"OK", "", "\xE6\x88\x90"}) + "\r\n";
    if (rng.Percent(50)) reply += "Content-Type: application/json\r\n";
    if (rng.Percent(30)) reply += "Set-Cookie: a=1\r\nX-Empty:\r\n";
    // An empty body does not go out chunked; it is announced as Content-Length: 0, which holds for
    // each 204 too.
    if (rng.Percent(50) || body.empty()) {
        reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    } else {
        reply += "Transfer-Encoding: chunked\r\n\r\n";
        // Each round writes the size in hex, CRLF, the piece, CRLF. A body of 1000 bytes cut at
        // 700 becomes 2bc, 700 bytes, 12c, 300 bytes, and then the closing zero chunk. The pieces
        // are cut by position, so a CRLF inside the body does no harm to the framing.
        for (size_t at = 0; at < body.size();) {
            const size_t piece = std::min<size_t>(body.size() - at, 1 + rng.Below(700));
            char size[16];
            std::snprintf(size, sizeof(size), "%zx\r\n", piece);
            reply += size + body.substr(at, piece) + "\r\n";
            at += piece;
        }
        reply += "0\r\n\r\n";
    }
    return reply;
}

// Builds a reply in the order of the wire: status line, up to a handful of headers, perhaps the
// blank line, then a body. Some status lines are correct, so that a client gets past them and
// meets the damage further on.
std::string Malformed(Rng& rng)
{
    std::string reply;
    switch (rng.Below(4)) {
    case 0:
        reply = rng.Pick({"HTTP/1.1 200 OK\r\n", "HTTP/1.0 200\r\n", "HTTP/1.1 999 X\r\n", "HTTP/1.1 20 OK\r\n",
                          "HTTP/1.1 abc\r\n", "HTTP/2 200\r\n", "HTTP/1.1 200 OK\n", "ICY 200 OK\r\n",
                          "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n", "\r\n", "",
                          "HTTP/1.1 200 OK\r\nHTTP/1.1 404 No\r\n"});
        break;
    case 1:
        reply = "HTTP/1.1 200 " + std::string(rng.Size(9000), 'r') + "\r\n";
        break;
    case 2:
        reply = rng.Bytes(rng.Size(200));
        break;
    default:
        reply = "HTTP/1.1 " + std::to_string(rng.Edgy32()) + " X\r\n";
        break;
    }
    // The headers are drawn independently of each other and of the body. One reply can therefore
    // repeat Content-Length with different values, or combine it with a chunked encoding.
    for (size_t n = rng.Size(6); n > 0; --n) {
        switch (rng.Below(8)) {
        case 0:
            reply += "Content-Length: " +
                rng.Pick({std::string("0"), std::string("-1"), std::string("99999999999999999999"),
                          std::to_string(rng.Edgy32()), std::string("12, 13"), std::string("x")}) +
                "\r\n";
            break;
        case 1:
            reply += rng.Pick({"Transfer-Encoding: chunked\r\n", "Transfer-Encoding: gzip, chunked\r\n",
                               "Transfer-Encoding: identity\r\n"});
            break;
        case 2:
            reply +=
                rng.Pick({"Content-Encoding: gzip\r\n", "Content-Encoding: deflate\r\n", "Content-Encoding: br\r\n"});
            break;
        case 3:
            reply +=
                "Location: " + rng.Pick({std::string("http://127.0.0.1/x"), std::string(""), std::string(6000, 'L')}) +
                "\r\n";
            break;
        case 4:
            reply += rng.Pick({" folded: continuation\r\n", "NoColon\r\n", ": no name\r\n", "X: a\0b\r\n"});
            break;
        case 5:
            reply += "X-Long: " + std::string(rng.Size(12000), 'h') + "\r\n";
            break;
        default:
            reply += "Set-Cookie: " + rng.Bytes(rng.Size(40)) + "\r\n";
            break;
        }
    }
    // Without this line the header block does not end here, and a client may take the body that
    // follows for more headers.
    if (rng.Percent(80)) reply += "\r\n";
    switch (rng.Below(4)) {
    case 0:
        // Chunk framing that stops short, is not hex, has the largest 64-bit size or lacks its
        // end. It is sent whether or not a header announced chunks, so a client may also meet it
        // as a plain body.
        reply += rng.Pick({"5\r\nabc", "zz\r\nabc\r\n0\r\n\r\n", "FFFFFFFFFFFFFFFF\r\nabc\r\n", "3\r\nabc\r\n",
                           "0\r\nTrailer: x\r\n\r\n", "1;ext=\"\r\nx\r\n0\r\n\r\n"});
        break;
    case 1:
        reply += "\x1F\x8B\x08\x00" + rng.Bytes(rng.Size(100));
        break;  // a gzip head, then garbage
    default:
        reply += Body(rng);
        break;
    }
    return reply;
}

std::string Generate(Rng& rng)
{
    // Only a reply that leaves here unchanged carries the flag. The well-made ones drawn on the
    // next line may be mutated, so they go out with flag 0 and no status or body is expected of
    // them.
    if (rng.Percent(30)) return kWellMade + WellMade(rng);
    std::string reply = rng.Percent(50) ? Malformed(rng) : WellMade(rng);
    if (rng.Percent(60)) reply = robust::Mutate(rng, reply, 1 + static_cast<int>(rng.Below(5)));
    // The route takes the reply from the request line, which the server
    // reads up to 64 KiB.
    if (reply.size() > 18000) reply.resize(18000);
    return '\0' + reply;
}

// Returns an empty string for a pass, else the failure text. The input must hold at least the flag
// byte, which Generate puts in front of each reply.
std::string Check(const std::string& input)
{
    const std::string reply = input.substr(1);
    const std::string url = svc::RawReplyUrl(reply);
    std::string expectedBody;
    int expectedStatus = -1;
    if (input[0] == kWellMade) {
        expectedStatus = std::stoi(reply.substr(9, 3));
        // The first blank line ends the headers, because WellMade writes no empty line before it;
        // later ones belong to the body.
        const size_t blank = reply.find("\r\n\r\n");
        expectedBody = reply.substr(blank + 4);
        if (reply.find("Transfer-Encoding: chunked") != std::string::npos) {
            std::string joined;
            // Undoes the chunking of WellMade. With 2bc at offset 0, eol is 3 and the data starts
            // at 5; the next size line is at 3 + 2 + 700 + 2 = 707. The zero chunk ends the loop,
            // so this must run on flagged replies only.
            for (size_t at = 0;;) {
                const size_t eol = expectedBody.find("\r\n", at);
                const size_t size = std::stoul(expectedBody.substr(at, eol - at), nullptr, 16);
                if (size == 0) break;
                joined += expectedBody.substr(eol + 2, size);
                at = eol + 2 + size + 2;
            }
            expectedBody = joined;
        }
    }

    async_http_client::HttpClient client(url);
    client.SetConnectTimeout(2000);
    const async_http_client::HttpResult result = client.Get();
    // This is asked of malformed replies too: a failed transfer still has to give a response
    // object, while its code and status are left open.
    if (!result.response) return "HttpClient returned no response";
    if (expectedStatus >= 0) {
        if (result.curl_code != 0)
            return "HttpClient failed a well-made reply: code " + std::to_string(result.curl_code);
        if (result.response->status != expectedStatus)
            return "HttpClient status " + std::to_string(result.response->status);
        if (result.response->body != expectedBody) return "HttpClient body differs";
    }

    CCurlHttpQuery query(url.c_str(), 2000, 5000);
    const bool ran = query.Run();
    // This client normalises its address (ANSI text to UTF-8, reserved
    // characters kept): the service then sends another reply than the one
    // asked for, which only has to come back without harm.
    if (expectedStatus >= 0 && UrlEncodeUtf8(url) == url) {
        // Here only the outcome and the body are compared; the status is checked through
        // HttpClient alone.
        if (!ran) return "CCurlHttpBase failed a well-made reply";
        if (query.response != expectedBody) return "CCurlHttpBase body differs";
    }
    return {};
}

}  // namespace

ROBUSTNESS_FAMILY(HttpReplies)
{
    robust::Family f;
    f.name = "HTTP replies (HttpClient, CCurlHttpBase)";
    f.seed = 0x4854545052455001ull;
    f.count = 1000;
    f.boundMs = 15000;
    f.generate = Generate;
    f.check = Check;
    return f;
}

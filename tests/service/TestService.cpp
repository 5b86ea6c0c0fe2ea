/*
 * Lets a test steer a local HTTP service and look at what the client under test sent to it.
 * Addresses come from environment variables, and commands go out as plain GET requests to paths
 * under /__control/, with their arguments in the query. A test first sets up pages, faults or
 * strict mode, then runs the client, then reads the record back as JSON and takes single requests
 * apart. A listener resets the service as each test starts, so whatever a test needs must be set
 * up after that point.
 */
#include "tests/service/TestService.h"

#include "base/InternetHandle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wininet.h>

#include <cstdlib>
#include <stdexcept>

namespace test_service {

namespace {

// An empty variable counts as missing. ADD_FAILURE only records the failure and carries on, so the
// throw is what keeps a caller from building a URL without a server.
std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        ADD_FAILURE() << name << " is not set: run this test through tests/service/run_with_server.py";
        throw std::runtime_error(std::string(name) + " is not set");
    }
    return value;
}

// Returns the body whatever the HTTP status, which is not looked at; it throws only when the
// session or the request cannot be opened.
std::string FetchWithWinInet(const std::string& url)
{
    // Declared before the request, so it is destroyed after it and the request handle closes
    // first. Direct access keeps a configured proxy out of the way.
    const base::UniqueInternetHandle session(InternetOpenA("ov-test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0));
    if (!session) throw std::runtime_error("InternetOpen failed: " + std::to_string(GetLastError()));
    // Control URLs repeat, so both flags matter: without them an answer from the cache could stand
    // in for a call to the service.
    const base::UniqueInternetHandle request(InternetOpenUrlA(session.get(), url.c_str(), nullptr, 0,
                                                              INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0));
    if (!request) throw std::runtime_error("InternetOpenUrl " + url + " failed: " + std::to_string(GetLastError()));
    std::string body;
    char buffer[16384];
    // The end of the body is a successful read of 0 bytes, hence the loop tests this count as well
    // as the result.
    DWORD got = 0;
    while (InternetReadFile(request.get(), buffer, sizeof buffer, &got) && got > 0) body.append(buffer, got);
    return body;
}

// Changes ASCII letters only, so the result does not depend on the locale.
char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

}  // namespace

std::string HttpUrl(const std::string& path)
{
    return Env("OV_TEST_HTTP_URL") + path;
}
std::string HttpsUrl(const std::string& path)
{
    return Env("OV_TEST_HTTPS_URL") + path;
}
std::string HttpsIpUrl(const std::string& path)
{
    return Env("OV_TEST_HTTPS_IP_URL") + path;
}
std::string RefusedUrl(const std::string& path)
{
    return Env("OV_TEST_REFUSED_URL") + path;
}
std::string BlackholeUrl(const std::string& path)
{
    return Env("OV_TEST_BLACKHOLE_URL") + path;
}
std::string CaFile()
{
    return Env("OV_TEST_CA_FILE");
}
std::string OtherCaFile()
{
    return Env("OV_TEST_OTHER_CA_FILE");
}

// The record is one JSON value per line. Blank lines are skipped and a last line without a newline
// still counts; a line that is not JSON throws.
std::vector<nlohmann::json> Requests()
{
    const std::string text = FetchWithWinInet(HttpUrl("/__control/requests"));
    std::vector<nlohmann::json> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(nlohmann::json::parse(text.substr(start, end - start)));
        start = end + 1;
    }
    return out;
}

namespace {

class ResetBeforeEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        const char* url = std::getenv("OV_TEST_HTTP_URL");
        if (url == nullptr || *url == '\0') return;  // the test's own check reports it
        // A failed reset is reported as a test failure here, instead of an exception leaving the
        // listener and passing through the test framework.
        try {
            Reset();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "resetting the test service: " << e.what();
        }
    }
};

// Initialising this constant runs the lambda before the tests start, so no main has to register
// the listener. Append hands the object to GoogleTest, which deletes it.
const bool kResetRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ResetBeforeEachTest);
    return true;
}();

}  // namespace

void Release(const std::string& gate)
{
    // The gate goes into the query as it stands, so its name must need no percent-encoding.
    FetchWithWinInet(HttpUrl("/__control/release?gate=" + gate));
}

// Each call fetches the record anew, so the entries can be moved out of that temporary list. A
// request without a path compares as an empty one.
std::vector<nlohmann::json> RequestsFor(const std::string& path)
{
    std::vector<nlohmann::json> out;
    for (auto& r : Requests())
        if (r.value("path", "") == path) out.push_back(std::move(r));
    return out;
}

// Headers are recorded as an array of name and value pairs, not as an object, so a header sent
// twice gives two values in the order recorded.
std::vector<std::string> HeaderValues(const nlohmann::json& request, const std::string& name)
{
    std::vector<std::string> out;
    for (const auto& pair : request.at("headers"))
        if (SameName(pair.at(0).get<std::string>(), name)) out.push_back(pair.at(1).get<std::string>());
    return out;
}

std::string RecordedBody(const nlohmann::json& request)
{
    return Base64Decode(request.at("body_b64").get<std::string>());
}

// Collects 6 bits per character and writes a byte once 8 are there. For "TWE=": T (19) and W (22)
// make 12 bits, giving "M" with 4 left; E (4) makes 10, giving "a" with 2 left, which are dropped.
// Bits already written stay above the low `count` bits and are masked off.
std::string Base64Decode(const std::string& text)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (const char c : text) {
        const auto pos = kAlphabet.find(c);
        if (pos == std::string::npos) continue;
        bits = (bits << 6) | static_cast<unsigned>(pos);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

// The pattern depends on the absolute offset, so a part of a body can be checked without its
// beginning. Below 239 the three remainders are equal and the byte is k itself: offset 5 and
// length 3 give 5, 6, 7.
std::string PatternBytes(uint64_t offset, size_t length)
{
    std::string out(length, '\0');
    for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>(PatternByte(offset + i));
    return out;
}

namespace {

// Encodes letters and digits too, so no list of reserved characters is needed: "a&" becomes
// "%61%26".
std::string PercentEncodeAll(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // A char may be negative from 0x80 up, and the shift would then give an index outside
        // kHex.
        const auto c = static_cast<unsigned char>(ch);
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0x0F];
    }
    return out;
}

}  // namespace

std::string ServiceBase(const std::string& prefix, bool https)
{
    return (https ? HttpsUrl() : HttpUrl()) + "/" + prefix + "/";
}

nlohmann::json Fixture()
{
    return nlohmann::json::parse(FetchWithWinInet(HttpUrl("/__control/fixture")));
}

// `fault` must be an object, or null, which turns into one; setting a member of any other kind
// throws. A "route" it already holds is overwritten.
void Fault(const std::string& route, nlohmann::json fault)
{
    fault["route"] = route;
    FetchWithWinInet(HttpUrl("/__control/fault?json=" + PercentEncodeAll(fault.dump())));
}

std::string ServiceIniText()
{
    return FetchWithWinInet(HttpUrl("/__control/service-ini"));
}

void SetStrict(bool on)
{
    FetchWithWinInet(HttpUrl(std::string("/__control/strict?on=") + (on ? "1" : "0")));
}

void Reset()
{
    FetchWithWinInet(HttpUrl("/__control/reset"));
}

std::vector<nlohmann::json> RequestsForRoute(const std::string& route)
{
    std::vector<nlohmann::json> out;
    for (auto& r : Requests())
        if (r.value("route", "") == route) out.push_back(std::move(r));
    return out;
}

// A repeated name keeps its last value, and a part without "=" gets an empty one: "a=1&a=2&b"
// gives a = "2" and b = "". A "+" stays a plus sign.
nlohmann::json DecodePairs(const std::string& text)
{
    nlohmann::json pairs = nlohmann::json::object();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        const size_t eq = part.find('=');
        auto decode = [](const std::string& text) {
            std::string out;
            for (size_t i = 0; i < text.size(); ++i) {
                // A "%" with fewer than two characters after it is kept as it is; two that do not
                // start as a hexadecimal number make stoi throw.
                if (text[i] == '%' && i + 2 < text.size()) {
                    out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    out += text[i];
                }
            }
            return out;
        };
        // Only the first "=" divides, so "k=a=b" gives k the value "a=b".
        pairs[decode(part.substr(0, eq))] = eq == std::string::npos ? "" : decode(part.substr(eq + 1));
        start = end + 1;
    }
    return pairs;
}

nlohmann::json QueryOf(const nlohmann::json& request)
{
    return DecodePairs(request.value("query", ""));
}

std::string RawReplyUrl(const std::string& reply)
{
    return HttpUrl("/raw?r=" + PercentEncodeAll(reply));
}

void SetPage(const std::string& path, const std::string& html, int status, const std::vector<std::string>& setCookies,
             const std::string& gate)
{
    std::string url = HttpUrl("/__control/page?path=" + PercentEncodeAll(path) + "&html=" + PercentEncodeAll(html) +
                              "&status=" + std::to_string(status));
    // One parameter per cookie keeps them apart, and encoding protects the ";" and "=" inside
    // them.
    for (const std::string& cookie : setCookies) url += "&set_cookie=" + PercentEncodeAll(cookie);
    if (!gate.empty()) url += "&gate=" + PercentEncodeAll(gate);
    FetchWithWinInet(url);
}

}  // namespace test_service

namespace test_service {

// The URL-safe alphabet without padding lets the body stand in the query unencoded. `type` is
// added as it is, so it must be fit for a query itself. An empty body leaves b64 empty.
std::string BodyPath(const std::string& body, const std::string& type)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string b64;
    size_t i = 0;
    for (; i + 2 < body.size(); i += 3) {
        // Without the uint8_t casts, a byte from 0x80 up could be sign-extended and overwrite the
        // bits of its neighbours.
        const uint32_t v = (uint8_t(body[i]) << 16) | (uint8_t(body[i + 1]) << 8) | uint8_t(body[i + 2]);
        for (int k = 18; k >= 0; k -= 6) b64 += kAlphabet[(v >> k) & 63];
    }
    // One byte left over needs two digits, two bytes need three: "Ma" is padded to 0x4D6100, whose
    // top three groups 19, 22 and 4 give "TWE".
    if (i + 1 == body.size()) {
        const uint32_t v = uint8_t(body[i]) << 16;
        b64 += kAlphabet[(v >> 18) & 63];
        b64 += kAlphabet[(v >> 12) & 63];
    } else if (i + 2 == body.size()) {
        const uint32_t v = (uint8_t(body[i]) << 16) | (uint8_t(body[i + 1]) << 8);
        for (int k = 18; k >= 6; k -= 6) b64 += kAlphabet[(v >> k) & 63];
    }
    return "/body?type=" + type + "&b64=" + b64;
}

}  // namespace test_service

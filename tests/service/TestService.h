// What a test binary needs of the loopback test service (service.py): its
// addresses, its request record and the byte pattern of its /bytes bodies.
// The binary must run under run_with_server.py (ov_add_service_gtest does
// that), which passes the addresses in the environment.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace test_service {

// Base URLs, without a trailing slash; each call fails the test (and throws)
// when the variable is missing.
std::string HttpUrl(const std::string& path = "");       // http://127.0.0.1:port
std::string HttpsUrl(const std::string& path = "");      // https://localhost:port
std::string HttpsIpUrl(const std::string& path = "");    // the HTTPS server by its IP
std::string RefusedUrl(const std::string& path = "");    // connections are refused
std::string BlackholeUrl(const std::string& path = "");  // connections hang
std::string CaFile();                                    // the CA that issued the server certificate
std::string OtherCaFile();                               // an unrelated CA

// Every request the service recorded so far, oldest first (fetched with
// WinINet, so that the client under test does not check itself).
std::vector<nlohmann::json> Requests();
// Lets the /bytes bodies held at gate `name` (hold=N&gate=name) go on.
void Release(const std::string& gate);
// The recorded requests for one path.
std::vector<nlohmann::json> RequestsFor(const std::string& path);
// Values of one header of a recorded request (names compared without case).
std::vector<std::string> HeaderValues(const nlohmann::json& request, const std::string& name);
// The recorded body bytes (the first 64 KiB).
std::string RecordedBody(const nlohmann::json& request);

// Standard Base64 (characters outside the alphabet are skipped).
std::string Base64Decode(const std::string& text);

// Byte k of every /bytes body, and a run of them.
inline uint8_t PatternByte(uint64_t k)
{
    return static_cast<uint8_t>((k % 251) ^ (k % 241) ^ (k % 239));
}
std::string PatternBytes(uint64_t offset, size_t length);

// Serves `html` at `path` (any query) with that status and one Set-Cookie
// header per entry, from now on; with a gate, each answer waits for
// Release(gate).
void SetPage(const std::string& path, const std::string& html, int status = 200,
             const std::vector<std::string>& setCookies = {}, const std::string& gate = "");

// --- the emulator of the maker's services (emulator.py) ---------------------

// The base URL of one emulated host, ending in "/": "web", "res", "app",
// "log", "mgmt", "acct", "fb", "cms", "ad", "files", "probe", "page"; over
// HTTPS with the name "localhost" when `https` is set.
std::string ServiceBase(const std::string& prefix, bool https = false);
// The fixture as the service loaded it, every file with its "md5" and
// "size" (secrets included: for the tests' own checks only).
nlohmann::json Fixture();
// A fault for coming calls of one route ("catalogue", "tools", "video_ad",
// "drivers", "resource", "login_token", "download_token", "download_log",
// "crash_log", "config", "files", "probe", "page"): `fault` holds "kind" and
// its members, optionally "skip" and "times" (see emulator.py), e.g.
// {"kind":"status","status":500} or {"kind":"missing","member":"msg"}.
void Fault(const std::string& route, nlohmann::json fault);
// The text of a service.ini that aims every setting at the emulator (HTTPS
// by "localhost" with the test CA, the probe over HTTP, the fixture's secrets).
std::string ServiceIniText();
// Strict mode refuses what fails verification; off, it is only recorded.
void SetStrict(bool on);
// Makes the service as a fresh one is: no record, no faults, no pages, no
// held bodies, strict mode as the fixture has it. Every test starts with it, so that the cases of a binary run
// whole in one process see what they would see each in a process of its own.
void Reset();
// The recorded requests that one emulated route served, oldest first; each
// holds "verdict" ("ok", "bad", "refused") and "problems".
std::vector<nlohmann::json> RequestsForRoute(const std::string& route);
// The query of a recorded request as decoded pairs.
nlohmann::json QueryOf(const nlohmann::json& request);
// "k=v&k=v" text (a query or a form body) as percent-decoded pairs.
nlohmann::json DecodePairs(const std::string& text);

// Percent-encodes a whole reply for the /raw route.
std::string RawReplyUrl(const std::string& reply);
// The path (without server) of a /body reply that carries `body` with that
// content type; put HttpUrl or HttpsUrl in front.
std::string BodyPath(const std::string& body, const std::string& type);

}  // namespace test_service

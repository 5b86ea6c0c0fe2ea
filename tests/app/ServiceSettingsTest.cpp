/*
 * Checks how service.ini in the program folder becomes a ServiceSettings, and which addresses may
 * then receive the token. Each loading test writes its file into a temporary folder, or leaves it
 * out, and compares the loaded fields with defaults or normalized values. The host list links the
 * two halves: loading derives it from the service addresses or takes it from the TokenHosts line,
 * and MaySendToken compares a URL's host with it.
 */
#include "app/ServiceSettings.h"

#include "tests/app/TestTempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// service.ini as a person would save it with Notepad: UTF-16LE with a BOM.
void WriteIni(const std::wstring& path, const std::wstring& text)
{
    // Binary mode keeps the stream from adding a carriage return at each 0x0A byte, which would
    // shift the UTF-16 units after it.
    std::ofstream file(std::filesystem::path(path), std::ios::binary);
    file.write("\xFF\xFE", 2);
    // The length is in bytes, two for each wchar_t as on Windows.
    file.write(reinterpret_cast<const char*>(text.data()), static_cast<std::streamsize>(text.size() * 2));
}

}  // namespace

TEST(ServiceSettings, WithoutAFileNothingIsConfiguredAndNoFileIsMade)
{
    TestTempDir program;
    const ServiceSettings s = LoadServiceSettings(program.str());
    for (const std::string* text :
         {&s.webService, &s.resourceService, &s.appService, &s.logService, &s.accountSite, &s.manageSite,
          &s.feedbackSite, &s.cmsService, &s.advertService, &s.productPage, &s.tutorialPage, &s.helpPage,
          &s.signingSalt, &s.applicationKey, &s.probeUrl, &s.caFile})
        EXPECT_EQ(*text, "");
    EXPECT_TRUE(s.tokenHosts.empty());
    // Unlike the addresses, the limits have working defaults without a file; the reply limit is 8
    // * 1024 * 1024 bytes.
    EXPECT_EQ(s.probeLimitMs, 10000);
    EXPECT_EQ(s.driverListLimitMs, 60000);
    EXPECT_EQ(s.resourceLimitMs, 30000);
    EXPECT_EQ(s.replyLimitBytes, 8388608);
    EXPECT_FALSE(std::filesystem::exists(program / L"service.ini"));

    // Until start-up hands settings over, the process has the defaults.
    EXPECT_EQ(CurrentServiceSettings().webService, "");
}

// Covers overriding, normalizing and falling back in one file. The derived host list comes out as
// two names: WebService and AccountSite share web.example.test, which is listed once without its
// port, LogService adds the second, and the plain http ResourceService adds none. ProductPage is
// https too, but its host is not taken.
TEST(ServiceSettings, ServiceIniInTheProgramFolderOverridesTheDefaults)
{
    TestTempDir program;
    WriteIni(program / L"service.ini",
             L"[Service]\r\n"
             L"WebService = https://Web.Example.test:8443/web\r\n"
             L"LogService=https://log.example.test/log/\r\n"
             L"ResourceService=http://plain.example.test/res/\r\n"
             L"AccountSite=https://web.example.test/acct/\r\n"
             L"SigningSalt=0123456789abcdefghijABCDEFGH\r\n"
             L"ApplicationKey=ABCDEFGHIJ0123456789\r\n"
             L"ProbeUrl=http://127.0.0.1:9/probe/\r\n"
             L"ProbeLimitMs=2500\r\n"
             L"DriverListLimitMs=soon\r\n"
             L"DownloadStallLimitMs=1500\r\n"
             L"ResourceLimitMs=1500\r\n"
             L"ReplyLimitBytes=65536\r\n"
             L"ProductPage=https://example.test/产品/\r\n"
             L"CaFile=C:\\certs\\ca.pem\r\n");
    const ServiceSettings s = LoadServiceSettings(program.str());
    // The address keeps the case in which it was written; only the host copied into tokenHosts is
    // lowered.
    EXPECT_EQ(s.webService, "https://Web.Example.test:8443/web/");  // a base always ends in "/"
    EXPECT_EQ(s.logService, "https://log.example.test/log/");
    EXPECT_EQ(s.resourceService, "http://plain.example.test/res/");
    EXPECT_EQ(s.signingSalt, "0123456789abcdefghijABCDEFGH");
    EXPECT_EQ(s.applicationKey, "ABCDEFGHIJ0123456789");
    EXPECT_EQ(s.probeUrl, "http://127.0.0.1:9/probe/");
    EXPECT_EQ(s.probeLimitMs, 2500);
    EXPECT_EQ(s.driverListLimitMs, 60000);  // not a number: the default stays
    EXPECT_EQ(s.downloadStallLimitMs, 1500);
    // This limit has no line in the file, so its default stays beside the stall limit that was
    // overridden.
    EXPECT_EQ(s.engineStopLimitMs, 60000);
    EXPECT_EQ(s.resourceLimitMs, 1500);
    EXPECT_EQ(s.replyLimitBytes, 65536);
    // The file is UTF-16 but the settings hold UTF-8, so the two Chinese characters come back as
    // three bytes each.
    EXPECT_EQ(s.productPage, "https://example.test/\xE4\xBA\xA7\xE5\x93\x81/");
    EXPECT_EQ(s.caFile, "C:\\certs\\ca.pem");
    EXPECT_EQ(s.feedbackSite, "");
    // No TokenHosts line: the distinct hosts of the https services only.
    EXPECT_EQ(s.tokenHosts, (std::vector<std::string>{"web.example.test", "log.example.test"}));
}

// WebService is set in each case, yet web.example.test appears in neither result: a TokenHosts
// line switches the derived list off, even when it is empty. Names are split at commas and
// semicolons, trimmed and lowered.
TEST(ServiceSettings, TokenHostsLineReplacesTheDerivedList)
{
    const struct {
        const wchar_t* line;
        std::vector<std::string> hosts;
    } cases[] = {
        {L"TokenHosts=LocalHost, cdn.example.test;127.0.0.1", {"localhost", "cdn.example.test", "127.0.0.1"}},
        {L"TokenHosts=", {}},  // listed as empty: the token goes nowhere
    };
    for (const auto& c : cases) {
        TestTempDir program;
        WriteIni(program / L"service.ini",
                 std::wstring(L"[Service]\r\nWebService=https://web.example.test/\r\n") + c.line + L"\r\n");
        EXPECT_EQ(LoadServiceSettings(program.str()).tokenHosts, c.hosts) << testing::PrintToString(c.hosts);
    }
}

TEST(ServiceSettings, TokenGoesOnlyToListedHttpsHosts)
{
    ServiceSettings s;
    // The names are in lower case, as loading would leave them, and the IPv6 address is listed
    // without the brackets it has in a URL.
    s.tokenHosts = {"localhost", "cdn.example.test", "127.0.0.1", "::1"};
    const struct {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://localhost:8443/files/a", true},
        {"HTTPS://LocalHost/files/a", true},  // scheme and host without case
        {"https://localhost", true},
        {"http://localhost/files/a", false},             // plain http never
        {"https://other.example.test/files/a", false},   // not listed
        {"https://cdn.example.test.evil.test/", false},  // a listed name as a prefix
        {"https://evil.test/?h=localhost", false},
        {"https://localhost@evil.test/files/a", false},  // user info: the host is after "@"
        {"https://user:pw@localhost:8443/files/a", true},
        {"https://127.0.0.1:8443/files/a", true},  // an IP literal as listed
        {"https://127.0.0.2/files/a", false},
        {"https://[::1]:8443/files/a", true},
        {"https://localhost\\@evil.test/", false},  // parsers disagree on this one
        {"localhost/files/a", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MaySendToken(s, c.url), c.allowed) << c.url;

    // An empty list allows no host; it does not mean that there is no restriction. The same
    // localhost address was accepted above.
    s.tokenHosts.clear();
    EXPECT_FALSE(MaySendToken(s, "https://localhost/files/a"));
}

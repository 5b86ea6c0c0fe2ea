#include "base/SubsystemLog.h"
#include "base/TextConvert.h"
#include "base/Win32Error.h"
#include "tests/base/LogLinesTest.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <shellapi.h>

#include <sstream>
#include <stdexcept>
#include <string>

namespace {

class SubsystemLogTest : public base_test::LogLinesTest {};

TEST_F(SubsystemLogTest, AFailedCallLeavesCallPlaceArgumentCodeAndTextAndKeepsTheLastError)
{
    const std::wstring path = L"C:\\no-such-folder-\x4e2d\\file.txt";
    const bool ok = OV_WIN32_BOOL(app, warn, path, DeleteFileW(path.c_str()));
    EXPECT_FALSE(ok);
    const DWORD code = GetLastError();
    EXPECT_TRUE(code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND) << code;

    const std::string line = Lines();
    EXPECT_NE(line.find("[app][warning][SubsystemLogTest.cpp:"), std::string::npos) << line;
    EXPECT_NE(line.find("] DeleteFileW(path.c_str()) failed on '" + base::Utf8FromWide(path) + "'"), std::string::npos)
        << line;
    EXPECT_NE(line.find(base::Win32ErrorText(code)), std::string::npos) << line;
}

TEST_F(SubsystemLogTest, StatusCallsLogOnlyWhenTheyFailAndEachSubsystemWritesThroughItsOwnLogger)
{
    HKEY key = nullptr;
    const DWORD status = OV_WIN32_STATUS(net, err, "Software\\none",
                                         RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\none\\x\\y", 0, KEY_READ, &key));
    EXPECT_EQ(status, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OV_WIN32_STATUS(disk, err, "x", static_cast<LSTATUS>(ERROR_SUCCESS)), static_cast<DWORD>(ERROR_SUCCESS));
    OV_LOG_WIN32_CODE(kit, info, "GetObjectW", "bitmap", ERROR_INVALID_HANDLE);
    base::LogText(base::Subsystem::ui, spdlog::level::debug, OV_SOURCE_LOC, "plain line");

    const std::string lines = Lines();
    EXPECT_NE(lines.find("[net][error][SubsystemLogTest.cpp:"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] RegOpenKeyExW("), std::string::npos) << lines;
    EXPECT_NE(lines.find("failed on 'Software\\none': [0x00000002]"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("[disk]"), std::string::npos) << "a success leaves no line";
    EXPECT_NE(lines.find("[kit][info][SubsystemLogTest.cpp:"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] GetObjectW failed on 'bitmap': [0x00000006]"), std::string::npos) << lines;
    EXPECT_NE(lines.find("[ui][debug][SubsystemLogTest.cpp:"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] plain line"), std::string::npos) << lines;
    // The tag names the logger; the text itself carries none.
    EXPECT_EQ(lines.find("] ["), std::string::npos) << lines;
}

// The shell's answers are no system error codes (as one, 31 would read "A
// device attached to the system is not functioning"): the line names them.
TEST_F(SubsystemLogTest, AFailedShellExecuteIsLoggedWithItsAnswerAndASuccessfulOneIsNot)
{
    const auto answer = [](INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); };
    SetLastError(ERROR_INVALID_DATA);
    EXPECT_EQ(OV_SHELL_EXECUTE(ui, err, L"C:\\tools\\\x4e2d.exe", answer(SE_ERR_NOASSOC)), SE_ERR_NOASSOC);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    EXPECT_EQ(OV_SHELL_EXECUTE(kit, warn, L"http://127.0.0.1/", answer(0)), 0);
    EXPECT_EQ(OV_SHELL_EXECUTE(ui, err, L"C:\\tools\\ok.exe", answer(42)), 42);

    const std::string lines = Lines();
    EXPECT_NE(lines.find("[ui][error][SubsystemLogTest.cpp:"), std::string::npos) << lines;
    EXPECT_NE(
        lines.find("] answer(SE_ERR_NOASSOC) failed on 'C:\\tools\\\xe4\xb8\xad.exe': answer 31 (SE_ERR_NOASSOC)"),
        std::string::npos)
        << lines;
    EXPECT_NE(lines.find("[kit][warning][SubsystemLogTest.cpp:"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] answer(0) failed on 'http://127.0.0.1/': answer 0 (out of memory or resources)"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("ok.exe"), std::string::npos) << lines;
}

TEST_F(SubsystemLogTest, CaughtExceptionsAreNamedWithTheirBoundary)
{
    try {
        throw std::runtime_error("bad reply");
    } catch (...) {
        OV_LOG_CAUGHT(net, "write callback");
    }
    try {
        throw 42;
    } catch (...) {
        OV_LOG_CAUGHT(kit, "window procedure");
    }
    const std::string lines = Lines();
    EXPECT_NE(lines.find("[net][error][SubsystemLogTest.cpp:"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] exception stopped at the write callback: bad reply"), std::string::npos) << lines;
    EXPECT_NE(lines.find("[kit][error][SubsystemLogTest.cpp:"), std::string::npos) << lines;
    EXPECT_NE(lines.find("] exception stopped at the window procedure: an exception of unknown type"),
              std::string::npos)
        << lines;
}

TEST_F(SubsystemLogTest, WithoutAProgramLogLinesAreDropped)
{
    base::SetProgramLogSinks({});
    EXPECT_EQ(base::SubsystemLogger(base::Subsystem::disk), nullptr);
    SetLastError(ERROR_BUSY);
    OV_LOG_LAST_ERROR(disk, err, "WriteFile", "\\\\.\\PhysicalDrive1");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_TRUE(Lines().empty());
}

TEST(Win32ErrorText, GivesCodeAndSystemTextOnOneLineAndKeepsTheLastError)
{
    SetLastError(ERROR_BUSY);
    const std::string text = base::Win32ErrorText(ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
    EXPECT_EQ(text.rfind("[0x00000005] ", 0), 0u) << text;
    EXPECT_GT(text.size(), 13u) << "the system's text follows the code";
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_EQ(base::Win32ErrorText(0x2000FFFF).rfind("[0x2000FFFF] ", 0), 0u);
}

TEST(UrlForLog, KeepsWhereARequestWentAndDropsWhatMayBeSecret)
{
    const struct {
        const char* url;
        const char* shown;
    } cases[] = {
        {"http://127.0.0.1:8080/api/login?user=a&token=s3cret#top", "http://127.0.0.1:8080/api/login"},
        {"https://user:pass@host.example/path", "https://host.example/path"},
        {"https://host.example/a@b/c?x", "https://host.example/a@b/c"},
        {"host.example/only", "host.example/only"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::UrlForLog(std::string_view(c.url)), c.shown) << c.url;
        EXPECT_EQ(base::UrlForLog(base::WideFromUtf8(c.url)), base::WideFromUtf8(c.shown)) << c.url;
    }
}

TEST(TextConvert, RoundTripsAndReplacesInvalidInput)
{
    struct Case {
        std::wstring wide;
        std::string utf8;
    };
    const Case cases[] = {
        {L"", ""},
        {L"plain", "plain"},
        {L"\x4e2d\x6587", "\xe4\xb8\xad\xe6\x96\x87"},
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},  // embedded nulls are kept
        {L"\U0001F600", "\xf0\x9f\x98\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::Utf8FromWide(c.wide), c.utf8);
        EXPECT_EQ(base::WideFromUtf8(c.utf8), c.wide);
    }
    EXPECT_EQ(base::WideFromUtf8("a\xff"), std::wstring(L"a\xfffd"));
}

TEST_F(SubsystemLogTest, TheFrontFormatsBothWidthsAndKeepsDebuggerOnlyLinesOutOfTheFile)
{
    const int line = __LINE__ + 1;
    base::LogFormat(base::Subsystem::bll, spdlog::level::info, OV_SOURCE_LOC, L"{} of {} \x4e2d", 3, L"five");
    base::LogFormat(base::Subsystem::kit, spdlog::level::warn, OV_SOURCE_LOC, "{}-{}", "narrow", 7);
    base::LogText(base::Subsystem::ui, spdlog::level::info, OV_SOURCE_LOC, L"to both\r\n",
                  base::LogTarget::fileAndDebugger);
    base::LogText(base::Subsystem::net, spdlog::level::trace, OV_SOURCE_LOC, L"Authorization: secret\r\n",
                  base::LogTarget::debugger);
    const std::string lines = Lines();
    EXPECT_NE(lines.find("[bll][info][SubsystemLogTest.cpp:" + std::to_string(line) + "] 3 of five \xE4\xB8\xAD\r\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("[kit][warning][SubsystemLogTest.cpp:" + std::to_string(line + 1) + "] narrow-7\r\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("[ui][info][SubsystemLogTest.cpp:" + std::to_string(line + 2) + "] to both\r\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("secret"), std::string::npos) << lines;
}

}  // namespace

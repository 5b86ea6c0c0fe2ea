// Usage events through the account stand-in's reporter, and the crash report
// against the loopback service: in-process for the form and the once-only
// rule, and in a child that really crashes under the crash-capture stand-in.
#include "tests/UI/AccountTestFixture.h"
#include "UI/modules/CodeData.h"
#include "UI/modules/DumpCatchUpload.h"
#include "tests/fakes/StandinFolder.h"
#include "app/StringUtil.h"
#include "tests/fakes/DialogAnswers.h"
#include "tests/fakes/ScopedServiceSettings.h"
#include "tests/service/TestService.h"
#include "tests/fakes/ToolCopy.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using account_test::EventReports;
using account_test::ReadText;
using account_test::WriteText;

std::wstring Wide(const std::string& text)
{
    return Utf8ToWide(text);
}

// The decoded fields of a form body.
std::map<std::string, std::string> DecodeForm(const std::string& body)
{
    // Callers look fields up with operator[], which turns a missing name into an empty string and
    // inserts it. A check on the number of fields therefore has to come before the first lookup,
    // as the crash form test does.
    std::map<std::string, std::string> fields;
    const nlohmann::json pairs = test_service::DecodePairs(body);
    for (auto it = pairs.begin(); it != pairs.end(); ++it) fields[it.key()] = it.value().get<std::string>();
    return fields;
}

// Every test here starts with the account module initialised on three sites. The first and third
// are pages of the loopback service, and the second is a URL that refuses connections.
class EventsTest : public account_test::AccountModuleFixture {
protected:
    // The base set-up runs first because InitOnSites works on what it prepares. A failed ASSERT
    // here makes the test framework skip the test body, so no test runs on a half-initialised
    // module.
    void SetUp() override
    {
        AccountModuleFixture::SetUp();
        ASSERT_TRUE(InitOnSites(Wide(test_service::HttpUrl("/acct/")), Wide(test_service::RefusedUrl("/mgmt/")),
                                Wide(test_service::HttpUrl("/page/"))));
    }
    // The texts of the one system box shown, with that title and no owner.
    std::vector<std::wstring> OneBox(const std::wstring& title)
    {
        // An ASSERT cannot be used in a function that returns a value, so the count is checked
        // with EXPECT and the next line returns early. Without that return, the index below would
        // read past an empty list.
        EXPECT_EQ(answers_.SeenDialogs().size(), 1u);
        if (answers_.SeenDialogs().size() != 1) return {};
        const auto& box = answers_.SeenDialogs()[0];
        EXPECT_TRUE(box.info.systemBox);
        EXPECT_EQ(box.info.title, title);
        EXPECT_EQ(box.info.owner, nullptr);
        EXPECT_TRUE(box.expected);
        return box.texts;
    }
    static bool Has(const std::vector<std::wstring>& texts, const std::wstring& text)
    {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    ov_test::DialogAnswers answers_;
};

TEST(CodeData, MembersInKeyOrderAllStrings)
{
    CCodeData record;
    record.SetWindow(L"MainWnd");
    record.SetType(L"user_device");
    record.SetButton(L"");
    record.extra.strings[L"event_type"] = L"device";
    record.extra.strings[L"网卡"] = L"有线 \"1\"";
    EXPECT_EQ(record.ToJson(),
              "{\"button\":\"\",\"ext_data\":{\"event_type\":\"device\",\"网卡\":\"有线 \\\"1\\\"\"},"
              "\"type\":\"user_device\",\"window\":\"MainWnd\"}");
}

TEST_F(EventsTest, ReportEventReachesTheReporterWithItsEventType)
{
    // This call brings its own event_type, so "device" is kept and the last argument, "parameter",
    // does not appear in the output. In the next two calls the map has no event_type, and
    // "parameter" fills it in, even when the map is empty.
    ReportEvent(L"MainWnd", L"", L"user_device", {{L"event_type", L"device"}, {L"net", L"eth0"}}, L"parameter");
    ReportEvent(L"MainWnd", L"btn", L"click", {{L"click_position", L"2"}}, L"parameter");
    ReportEvent(L"", L"", L"process", {}, L"parameter");
    const std::vector<std::string> expected = {
        "1\t{\"button\":\"\",\"ext_data\":{\"event_type\":\"device\",\"net\":\"eth0\"},\"type\":\"user_device\","
        "\"window\":\"MainWnd\"}",
        "1\t{\"button\":\"btn\",\"ext_data\":{\"click_position\":\"2\",\"event_type\":\"parameter\"},"
        "\"type\":\"click\",\"window\":\"MainWnd\"}",
        "1\t{\"button\":\"\",\"ext_data\":{\"event_type\":\"parameter\"},\"type\":\"process\",\"window\":\"\"}",
    };
    // Comparing the whole vector checks the number of reports and their order as well as their
    // text.
    EXPECT_EQ(EventReports(dir_.str()), expected);
}

TEST(ExceptionText, LineOfTheReport)
{
    // Codes, flags and the parameter count are padded to 8 hex digits and the address to 16, so
    // 0x1234 becomes 0x0000000000001234.
    EXPECT_EQ(FormatExceptionText(0xC0000005, 0, "Windows 10", reinterpret_cast<void*>(0x1234), 2),
              "ExceptionCode:0xc0000005,ExceptionFlags:0x00000000,SysName:Windows 10,"
              "ExceptionAddress:0x0000000000001234,NumberParameters:0x00000002\n\n\n");
    // A system name of 2000 characters gives an empty string, not a shortened line.
    EXPECT_EQ(FormatExceptionText(1, 1, std::string(2000, 'x'), nullptr, 0), "") << "too long to format";
}

// The form carries the account module's values over SetInfo's, every field
// encoded; the reply is shown once, and a second crash sends nothing.
TEST_F(EventsTest, CrashFormIsSentOnceAndItsReplyShown)
{
    // The page's reply and the expected box are both set before OnCrash, because the upload and
    // its box happen inside that call.
    test_service::SetPage("/log/DoLoadLog.php", "已收到");
    answers_.Expect(L"提示", ov_test::DialogAnswers::EndWith(IDOK));
    // The service address ends at "/log/", while the request is looked for under
    // "/log/DoLoadLog.php": the uploader adds the page name itself.
    ov_test::ScopedServiceSettings settings([](ServiceSettings& s) { s.logService = test_service::HttpUrl("/log/"); });
    CBLLDumpCatchUpload upload;
    // These three values must not turn up in the form. The checks on mcode, vform and uid below
    // compare with the account module's values instead.
    upload.SetInfo("v-old", "u-old", "m-old");
    // Zero-initialising the record gives the flags their expected value of 0x00000000 in the
    // report.
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    record.NumberParameters = 2;
    EXCEPTION_POINTERS pointers{&record, nullptr};
    // The text holds the characters that matter to a form body. Left unencoded, "dump a&b=c 100%"
    // would split at the ampersand into a cut-off exception field and an extra field b.
    EXPECT_EQ(upload.OnCrash(&pointers, "dump a&b=c 100%"), 1);
    // The return value is 1 again although nothing is sent, so only the request count below tells
    // the two calls apart.
    EXPECT_EQ(upload.OnCrash(&pointers, "second"), 1);

    const auto requests = test_service::RequestsFor("/log/DoLoadLog.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "POST");
    const std::string body = test_service::RecordedBody(requests[0]);
    // This looks at the raw body, before decoding, to show that the ampersand was really encoded.
    EXPECT_EQ(body.find("a&b"), std::string::npos) << body;
    auto fields = DecodeForm(body);
    ASSERT_EQ(fields.size(), 4u) << body;
    // rfind with position 0 finds the text only at the very start, so this is a "starts with"
    // check. It stops after "SysName:" because the system's name depends on the machine, and the
    // rest of the line is checked separately below.
    EXPECT_EQ(
        fields["exception"].rfind("dump a&b=c 100%ExceptionCode:0xc0000005,ExceptionFlags:0x00000000,SysName:", 0), 0u)
        << fields["exception"];
    EXPECT_NE(fields["exception"].find(",NumberParameters:0x00000002\n\n\n"), std::string::npos);
    IAccountDeviceInfo* device = account_->GetDeviceInfo();
    EXPECT_EQ(fields["mcode"], WideToUtf8(device->GetMachineId()));
    EXPECT_EQ(fields["vform"], WideToUtf8(device->GetVersionInfo()));
    EXPECT_EQ(fields["uid"], WideToUtf8(account_->GetUser()->GetUserId()));

    // OneBox also fails if more than one box was shown, so this covers the second OnCrash call
    // too.
    EXPECT_TRUE(Has(OneBox(L"提示"), L"已收到")) << "the reply, once";
}

TEST_F(EventsTest, FailedUploadShowsTheErrorText)
{
    answers_.Expect(L"错误", ov_test::DialogAnswers::EndWith(IDOK));
    ov_test::ScopedServiceSettings settings(
        [](ServiceSettings& s) { s.logService = test_service::RefusedUrl("/log"); });
    CBLLDumpCatchUpload upload;
    // OnCrash accepts null exception pointers and still returns 1 when the upload fails.
    EXPECT_EQ(upload.OnCrash(nullptr, "no record"), 1);
    EXPECT_GE(OneBox(L"错误").size(), 2u) << "the error text and the button";
    // The exception field holds just the text passed in, with no "ExceptionCode:" line after it.
    EXPECT_EQ(upload.Fields().at("exception"), "no record") << "without a record the text alone";
}

// A worker thread of a child crashes with the crash-capture stand-in loaded:
// the stand-in calls the uploader on that thread, one form reaches the
// service, the filter the child had set before is handed the crash (so that
// a test's main can name where it happened), and the child ends with the
// exception's code.
TEST(CrashReport, ThreadCrashInAChildSendsOneForm)
{
    test_service::SetPage("/log/DoLoadLog.php", "收到了");
    ov_test::StandinFolder standins;
    standins.SetKnobs(L"catchhelper", R"({"text":"standin dump from the crash test"})");
    TestTempDir data;
    WriteText(data / L"config.ini", "");
    // The child gets three arguments: the quoted path of config.ini, the log service address and
    // the account service address. The text files it leaves beside config.ini are read further
    // down.
    const unsigned long code =
        ov_test::RunBesideTest(L"ui_crash_child.exe",
                               L"\"" + (data / L"config.ini") + L"\" " + Wide(test_service::HttpUrl("/log/")) + L" " +
                                   Wide(test_service::HttpUrl("/acct/")),
                               60000);
    EXPECT_EQ(code, static_cast<unsigned long>(EXCEPTION_ACCESS_VIOLATION));

    const auto requests = test_service::RequestsFor("/log/DoLoadLog.php");
    ASSERT_EQ(requests.size(), 1u);
    auto fields = DecodeForm(test_service::RecordedBody(requests[0]));
    EXPECT_EQ(fields["exception"].rfind("standin dump from the crash test"
                                        "ExceptionCode:0xc0000005,ExceptionFlags:0x00000000,SysName:",
                                        0),
              0u)
        << fields["exception"];
    // The child wrote the account module's values it saw.
    const std::string expected = ReadText(data / L"expected.txt");
    // The child's file has one "name=value" line each for mcode, uid and vform, in that order, and
    // the form's fields are put together in the same layout for comparison.
    EXPECT_EQ("mcode=" + fields["mcode"] + "\nuid=" + fields["uid"] + "\nvform=" + fields["vform"] + "\n", expected);
    const std::string box = ReadText(data / L"box.txt");
    EXPECT_EQ(box.rfind("提示|system|", 0), 0u) << box;
    EXPECT_NE(box.find("|收到了"), std::string::npos) << "the reply, answered through the dialog observer: " << box;
    const std::string faulted = ReadText(data / L"filter.txt");
    EXPECT_NE(faulted.find("ui_crash_child.exe"), std::string::npos)
        << "the earlier filter names the place: " << faulted;

    const std::vector<std::string> log = standins.LogLines(L"catchhelper");
    std::vector<std::string> calls;
    // An entry without a "call" member becomes an empty string, so it shows up as a mismatch in
    // the comparison and does not throw.
    for (const std::string& entry : log) calls.push_back(nlohmann::json::parse(entry).value("call", ""));
    EXPECT_EQ(calls, (std::vector<std::string>{"export", "SetObserver", "crash", "SetInfo", "OnCrash"}));
}

}  // namespace

/*
 * Builds the page failure record and passes it to the account module's reporter when the server
 * settings switch reporting on.
 */
#include "UI/modules/WebPageLoadReport.h"

#include "UI/modules/AccountModule.h"
#include "app/Base64Ex.h"
#include "app/StringUtil.h"

#include <nlohmann/json.hpp>

std::string WebPageLoadFailJson(const std::wstring& pageUrl)
{
    // "page.htm?id=7#top" is cut to "page.htm"; without either mark, find_first_of gives npos and
    // the whole text stays.
    const std::wstring address = pageUrl.substr(0, pageUrl.find_first_of(L"?#"));
    const std::string bytes = WideToUtf8(address);
    // The keys of every event record in ascending order.
    nlohmann::json record = {
        {"button", ""},
        {"ext_data", {{"describe", "load_web_page_fail"}, {"url", Base64Encode(bytes.data(), bytes.size())}}},
        {"type", "process"},
        {"window", ""},
    };
    return record.dump();
}

void ReportWebPageLoadFail(const std::wstring& pageUrl)
{
    CAccountModule* account = CAccountModule::Instance();
    IAccountServerConfig* server = account->GetServerConfig();
    IAccountReporter* reporter = account->GetReporter();
    if (server == nullptr || reporter == nullptr) return;
    const wchar_t* reportSwitch = server->GetReportSwitch();
    // Only the exact text "1" lets the report through; a null switch counts as off.
    if (reportSwitch == nullptr || std::wstring(reportSwitch) != L"1") return;
    reporter->Report(L"3", Utf8ToWide(WebPageLoadFailJson(pageUrl)).c_str());
}

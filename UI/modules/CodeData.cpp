/*
 * Collects the fields of a usage event, turns them into JSON and hands it to the account module's
 * reporter. ReportEvent fills a record and passes it to SendCodeData, which can also be called
 * with a record filled elsewhere.
 */
#include "UI/modules/CodeData.h"

#include "UI/modules/AccountModule.h"
#include "app/StringUtil.h"

CCodeData::~CCodeData() = default;

void CCodeData::SetWindow(const std::wstring& window)
{
    strings[L"window"] = window;
}

void CCodeData::SetButton(const std::wstring& button)
{
    strings[L"button"] = button;
}

void CCodeData::SetType(const std::wstring& type)
{
    strings[L"type"] = type;
}

std::string CCodeData::ToJson()
{
    // Copied on each call, so changes to extra show up in the next ToJson.
    objects[L"ext_data"] = extra;
    return ToString();
}

void SendCodeData(const std::wstring& reportType, CCodeData& record)
{
    const std::wstring json = Utf8ToWide(record.ToJson());
    IAccountReporter* reporter = CAccountModule::Instance()->GetReporter();
    // Without a reporter the event is dropped silently.
    if (reporter == nullptr) return;
    reporter->Report(reportType.c_str(), json.c_str());
}

void ReportEvent(std::wstring window, std::wstring button, std::wstring type,
                 std::map<std::wstring, std::wstring> parameters, std::wstring defaultEventType)
{
    CCodeData record;
    record.SetWindow(window);
    record.SetButton(button);
    record.SetType(type);
    for (const auto& [key, value] : parameters) record.extra.strings[key] = value;
    // An event_type among the parameters wins; the default is used only when the key is absent,
    // not when its value is empty.
    if (record.extra.strings.find(L"event_type") == record.extra.strings.end())
        record.extra.strings[L"event_type"] = defaultEventType;
    SendCodeData(kReportTypeUsage, record);
}

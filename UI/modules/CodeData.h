// Usage events: JSON records handed to the account module's reporter, which
// sends them to the maker's log service.
//
//     ReportEvent(L"MainWnd", L"", L"user_device", {{L"event_type", L"device"}}, L"parameter");
//     // {"button":"","ext_data":{"event_type":"device"},"type":"user_device","window":"MainWnd"}
#pragma once

#include "app/JJsonCpp.h"

// windows.h maps the name ReportEvent onto the event log's ReportEventW:
// taken here, so that the declaration below and every call to it are
// spelled alike whatever a source file includes after this header.
#include <windows.h>

#include <map>
#include <string>

// One event record; members in ascending key order, every value a string.
class CCodeData : public CjJsonCpp {
public:
    ~CCodeData() override;

    void SetWindow(const std::wstring& window);
    void SetButton(const std::wstring& button);
    void SetType(const std::wstring& type);

    // The record's UTF-8 text, with the extra data as "ext_data".
    virtual std::string ToJson();

    // The event's parameters, one string member each.
    CjJsonCpp extra;
};

// Report types of the reporter.
constexpr wchar_t kReportTypeUsage[] = L"1";
constexpr wchar_t kReportTypeProcess[] = L"3";

// Hands the record to the reporter with the report type; the reporter's
// answer is not used, and nothing happens without a reporter.
void SendCodeData(const std::wstring& reportType, CCodeData& record);

// A usage event (report type "1"): the parameters become the extra data, and
// "event_type" = defaultEventType is added when they have no such key.
void ReportEvent(std::wstring window, std::wstring button, std::wstring type,
                 std::map<std::wstring, std::wstring> parameters, std::wstring defaultEventType);

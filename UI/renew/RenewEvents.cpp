/*
 * Reports a chosen image as one usage event. FormatSystemDescription and ArchDisplayText build its
 * description in UTF-8, which is widened for the parameter map handed to ReportEvent.
 */
#include "UI/renew/RenewEvents.h"

#include "BLL/SystemImageCatalog.h"
#include "UI/modules/CodeData.h"
#include "UI/renew/RenewText.h"
#include "app/StringUtil.h"

#include <map>
#include <string>

void ReportProcessWithImage(const SelectedSystemImageInfo& image)
{
    const std::string description = FormatSystemDescription(image.system_val.c_str(), image.mirror.version.c_str(),
                                                            ArchDisplayText(image.mirror.arch));
    std::map<std::wstring, std::wstring> parameters;
    parameters[L"event_type"] = L"parameter";
    parameters[L"condition_result"] = L"1";
    // An empty entry rather than none, so the key is still present in the map.
    parameters[L"condition_cause"] = L"";
    parameters[L"system"] = Utf8ToWide(description);
    ReportEvent(L"MainWnd", L"", L"process", parameters, L"parameter");
}

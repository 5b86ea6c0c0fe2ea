// The usage event sent when a web page of the program fails to load.
#pragma once

#include <string>

// When the account module's report switch is "1": one process event (report
// type "3") whose extra data holds "describe" = "load_web_page_fail" and
// "url" = Base64 of the page address in UTF-8. The address is sent without
// its query and fragment: the query can carry the user's session.
void ReportWebPageLoadFail(const std::wstring& pageUrl);

// The event's JSON text for an address, as it is handed to the reporter.
std::string WebPageLoadFailJson(const std::wstring& pageUrl);

// The report of one finished download to the maker's log service, and the
// two headers that a group of service requests carries.
#pragma once

#include "net/Response.h"

#include <cstdint>
#include <string>
#include <utility>

// The fixed browser text every "User-Agent" value starts with (115
// characters, ending in one blank).
inline constexpr char kServiceUserAgentPrefix[] =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/58.0.3029.110 Safari/537.3 ";

std::pair<std::string, std::string> MakeUserAgentHeader(std::string value);
std::pair<std::string, std::string> MakeTokenHeader(std::string value);

// The headers for a request to `url`: "User-Agent" (the prefix and the
// server setting "downloadUA") always, "X-Korrin-Token" (the server setting
// "downloadToken") only where MaySendToken allows it. Both settings are read
// afresh on every call.
async_http_client::Headers MakeServiceRequestHeaders(const std::string& url);

// The signed report body: {"data":<inner text>,"sign":...,"source_sys":...},
// every inner value a JSON string.
struct DownloadLogRecord {
    std::string file_url;
    std::string download_mode;  // "http" or "xl"
    uint64_t file_size = 0;
    int64_t start_time = 0;
    int64_t end_time = 0;
    uint64_t downloaded_size = 0;
    int32_t status = 0;
};
std::string BuildDownloadLogData(const DownloadLogRecord& record, const std::string& machineId,
                                 const std::string& nonce);
std::string BuildDownloadLogBody(const std::string& dataText, const std::string& sourceSys,
                                 const std::string& applicationKey);

// POSTs one report to <log service>logs/resource/downloadlogs with a
// 3000 ms connect time-out; the outcome goes only to the debug console.
// Nothing is sent when the log service or the key is not configured.
void UploadDownloadLog(const std::string& file_url, const std::string& download_mode, uint64_t file_size,
                       int64_t start_time, int64_t end_time, uint64_t downloaded_size, int32_t status);

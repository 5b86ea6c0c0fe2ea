// The download of one toolbox tool into the toolbox folder: a size probe,
// then the transfer, written and flushed block by block, with progress at
// most every 100 ms. A file is only ever left in place complete: the
// transfer writes "<name>.part" beside it and renames it once whole; a
// failed, stopped or short transfer deletes what arrived.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "net/HttpClient.h"

namespace toolbox {

// (percent, bytes per second); false stops the download.
using ToolProgress = std::function<bool(int32_t percent, int32_t bytesPerSecond)>;

struct ToolDownloadResult {
    std::wstring path;  // folder + "\" + file name
    // The file is there and complete (downloaded now, or found with the
    // announced size); false: nothing may be run.
    bool ready = false;
    bool downloaded = false;  // a transfer wrote the file
};

ToolDownloadResult DownloadTool(const std::wstring& folder, const std::wstring& fileName, const std::string& url,
                                const async_http_client::Headers& headers, const ToolProgress& progress,
                                long connectTimeoutMs = 3000);

}  // namespace toolbox

#include "UI/toolbox/ToolDownload.h"

#include <windows.h>

#include <cstdio>
#include <filesystem>

#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/StringUtil.h"
#include "base/SubsystemLog.h"

namespace toolbox {

ToolDownloadResult DownloadTool(const std::wstring& folder, const std::wstring& fileName, const std::string& url,
                                const async_http_client::Headers& headers, const ToolProgress& progress,
                                long connectTimeoutMs)
{
    ToolDownloadResult result;
    result.path = folder + L"\\" + fileName;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);

    // The probe stops at the first data once the total is known, so a
    // complete file costs one short request.
    int64_t total = 0;
    {
        async_http_client::HttpClient probe(url);
        probe.SetConnectTimeout(connectTimeoutMs);
        const async_http_client::HttpResult r = probe.GetToCallbackWithProgress(
            headers, [&](const char*, size_t) { return total == 0; },
            [&](int64_t, int64_t announced) {
                if (announced > 0) total = announced;
            });
        // libcurl reports no progress once a small body has arrived whole:
        // the announced length is in the headers as well.
        if (total == 0 && r.response && r.response->status == 200) {
            const auto length = r.response->headers.find("Content-Length");
            if (length != r.response->headers.end()) total = _strtoi64(length->second.c_str(), nullptr, 10);
            if (total < 0) total = 0;
        }
    }
    const uint64_t existing = GetFileSizeByPath(result.path);
    // A total of 0 is unknown: the file is fetched, not taken as complete.
    if (total > 0 && existing == static_cast<uint64_t>(total)) {
        result.ready = true;
        return result;
    }

    // The transfer writes beside the target and puts the file in place only
    // once it is whole: a program that is ended mid-way (or dies) leaves no
    // partial tool under the name that a later click opens unchecked.
    const std::wstring part = result.path + L".part";
    // Still open when the transfer is left by a throw (of the client, or of
    // the progress function, which ends the click's task): then it is closed
    // and what arrived is deleted with it.
    struct PartFile {
        const std::wstring& path;
        FILE* file;
        void Close()
        {
            if (file) fclose(file);
            file = nullptr;
        }
        ~PartFile()
        {
            if (!file) return;
            Close();
            OV_WIN32_BOOL(ui, err, path, DeleteFileW(path.c_str()));
        }
    } owner{part, _wfopen(part.c_str(), L"wb")};
    FILE* const file = owner.file;
    if (!file) {
        OV_LOG_ERROR(L"工具文件无法写入: {}", part);
        return result;
    }
    int64_t received = 0, secondBytes = 0;
    int32_t speed = 0;
    const ULONGLONG start = GetTickCount64();
    ULONGLONG lastReport = start, lastSpeed = start;
    bool stopped = false, writeFailed = false;
    async_http_client::HttpClient client(url);
    client.SetConnectTimeout(connectTimeoutMs);
    const async_http_client::HttpResult r = client.GetToCallback(headers, [&](const char* data, size_t length) {
        received += static_cast<int64_t>(length);
        secondBytes += static_cast<int64_t>(length);
        if (fwrite(data, 1, length, file) != length || fflush(file) != 0) {
            writeFailed = true;
            return false;
        }
        const int32_t percent = total > 0 ? static_cast<int32_t>(static_cast<double>(received) / total * 100.0) : 0;
        const ULONGLONG now = GetTickCount64();
        if (now - lastReport >= 100) {
            lastReport = now;
            if (progress && !progress(percent, speed)) {
                stopped = true;
                return false;
            }
        }
        if (now - lastSpeed >= 1000) {
            lastSpeed = now;
            speed = static_cast<int32_t>(secondBytes);
            secondBytes = 0;
        }
        return true;
    });
    owner.Close();
    const int32_t status = r.response ? r.response->status : -1;
    // An error page is no tool: only a whole 200 body counts.
    const bool complete =
        !stopped && !writeFailed && r.curl_code == 0 && status == 200 && (total == 0 || received == total);
    if (!complete) {
        OV_LOG_ERROR(L"工具下载未完成: {}, 传输码: {}, 状态码: {}", Utf8ToWide(url), r.curl_code, status);
        OV_WIN32_BOOL(ui, err, part, DeleteFileW(part.c_str()));
        return result;
    }
    if (!OV_WIN32_BOOL(ui, err, result.path,
                       MoveFileExW(part.c_str(), result.path.c_str(), MOVEFILE_REPLACE_EXISTING))) {
        OV_WIN32_BOOL(ui, err, part, DeleteFileW(part.c_str()));
        return result;
    }
    result.ready = true;
    result.downloaded = true;
    return result;
}

}  // namespace toolbox

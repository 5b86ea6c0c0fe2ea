// winsock2.h must come before windows.h, and curl's headers pull it in.
#include <winsock2.h>

#include "BLL/DownloadLogHelper.h"

#include "app/DebugConsole.h"
#include "net/HttpClient.h"
#include "BLL/ServiceAccount.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"

#include <nlohmann/json.hpp>

namespace {

// The path has no leading slash and is appended to the configured service address as it stands, so
// that setting has to end in one.
constexpr char kDownloadLogPath[] = "logs/resource/downloadlogs";
constexpr long kConnectTimeoutMs = 3000;

void Debug(const std::wstring& text)
{
    console::Console::Instance().Command(text);
}

}  // namespace

std::pair<std::string, std::string> MakeUserAgentHeader(std::string value)
{
    return {"User-Agent", std::move(value)};
}

std::pair<std::string, std::string> MakeTokenHeader(std::string value)
{
    return {"X-Korrin-Token", std::move(value)};
}

async_http_client::Headers MakeServiceRequestHeaders(const std::string& url)
{
    async_http_client::Headers headers;
    headers.insert(MakeUserAgentHeader(kServiceUserAgentPrefix + WideToUtf8(AccountServerValue(L"downloadUA"))));
    // The token setting is read only after the address has been accepted. For any other `url` the
    // request goes out with the User-Agent header alone.
    if (MaySendToken(CurrentServiceSettings(), url))
        headers.insert(MakeTokenHeader(WideToUtf8(AccountServerValue(L"downloadToken"))));
    return headers;
}

std::string BuildDownloadLogData(const DownloadLogRecord& r, const std::string& machineId, const std::string& nonce)
{
    // Every number is turned into text first, so a size of 1024 is sent as "1024". The object
    // sorts its members by name, so the order of the lines here has no effect on the text.
    const nlohmann::json data = {
        {"file_url", r.file_url},
        {"download_mode", r.download_mode},
        {"file_size", std::to_string(r.file_size)},
        {"start_time", std::to_string(r.start_time)},
        {"end_time", std::to_string(r.end_time)},
        {"downloaded_size", std::to_string(r.downloaded_size)},
        {"status", std::to_string(r.status)},
        {"m_id", machineId},
        {"nonce_str", nonce},
    };
    return data.dump();
}

std::string BuildDownloadLogBody(const std::string& dataText, const std::string& sourceSys,
                                 const std::string& applicationKey)
{
    // The inner JSON goes in as one string, and its quotes are escaped only when the body is
    // dumped. The sign is taken over the unescaped text followed by the key, so `dataText` must be
    // the same string in both places. Dumping the record a second time with a fresh nonce would
    // break the match.
    const nlohmann::json body = {
        {"source_sys", sourceSys},
        {"data", dataText},
        {"sign", Md5HexOfString((dataText + applicationKey).c_str(), false)},
    };
    return body.dump();
}

void UploadDownloadLog(const std::string& file_url, const std::string& download_mode, uint64_t file_size,
                       int64_t start_time, int64_t end_time, uint64_t downloaded_size, int32_t status)
{
    // The casts to size_t serve the %zu format. In a 32-bit build they could shorten the sizes
    // shown here, while the record below keeps all 64 bits.
    Debug(FormatString(L"UploadDownloadLog - 开始上传下载日志，URL: %s，模式: %s，文件大小: %zu，已下载: %zu，状态: %d",
                       Utf8ToWide(file_url).c_str(), Utf8ToWide(download_mode).c_str(), static_cast<size_t>(file_size),
                       static_cast<size_t>(downloaded_size), status));
    const ServiceSettings settings = CurrentServiceSettings();
    // Both settings are needed: one gives the address, the other the key for the sign. The test
    // comes before any account data is read.
    if (settings.logService.empty() || settings.applicationKey.empty()) {
        Debug(L"日志上传失败，日志服务未配置");
        return;
    }
    const std::string sourceSys = WideToUtf8(AccountVersionInfo());
    const std::string machineId = WideToUtf8(AccountMachineId());
    Debug(L"构建下载日志JSON数据");
    const DownloadLogRecord record{file_url, download_mode, file_size, start_time, end_time, downloaded_size, status};
    const std::string data = BuildDownloadLogData(record, machineId, WideToUtf8(MakeNonceString()));
    const std::string body = BuildDownloadLogBody(data, sourceSys, settings.applicationKey);

    const std::string url = settings.logService + kDownloadLogPath;
    Debug(FormatString(L"日志上传URL: %s", Utf8ToWide(url).c_str()));
    async_http_client::HttpClient client(url);
    client.SetConnectTimeout(kConnectTimeoutMs);
    Debug(L"发送日志上传请求");
    // The headers are built from the same `url` that the client posts to, so the decision about
    // the token is made for the real target.
    const async_http_client::HttpResult r =
        client.Post(MakeServiceRequestHeaders(url), body, "application/json", {}, {});
    Debug(FormatString(L"日志上传响应状态: %d", r.response->status));
    // Only 200 counts as success; a 204, for instance, is logged as a failure. The caller gets no
    // result either way.
    if (r.response->status == 200)
        Debug(L"日志上传成功");
    else
        Debug(FormatString(L"日志上传失败，状态码: %d", r.response->status));
}

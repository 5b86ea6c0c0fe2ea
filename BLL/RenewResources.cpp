// libcurl brings winsock2.h, which must come before windows.h.
#include "net/HttpClient.h"

#include "BLL/RenewResources.h"

#include "BLL/DownloadLogHelper.h"
#include "BLL/InstallSystemConfig.h"
#include "BLL/RequestSigning.h"
#include "base/JsonNesting.h"
#include "app/Log.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "net/NetworkProbe.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <limits>

namespace {

constexpr long kConnectTimeoutMs = 4000;

// A member that is missing or not a string gives an empty text and does not throw, so a reply can
// be accepted with an empty url.
std::string Text(const nlohmann::json& result, const char* key)
{
    const auto it = result.find(key);
    return it != result.end() && it->is_string() ? it->get<std::string>() : std::string();
}

int64_t Size(const nlohmann::json& result)
{
    const auto it = result.find("file_size");
    if (it == result.end()) return 0;
    // Unsigned values are tested first because is_number_integer accepts them too. One above the
    // int64_t range, such as 9223372036854775808, gives 0 and not a negative size. Fractions and
    // strings also give 0; a negative integer is passed on unchanged.
    if (it->is_number_unsigned()) {
        const uint64_t value = it->get<uint64_t>();
        return value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? static_cast<int64_t>(value) : 0;
    }
    return it->is_number_integer() ? it->get<int64_t>() : 0;
}

// One request; throws what the client or the signing throws. A cancel ends
// the transfer at libcurl's next progress call, about once a second.
ResourceReply AskFor(const ServiceSettings& settings, const std::string& name, const std::function<bool()>& cancelled)
{
    const std::string url = settings.resourceService + kResourceRequestPath;
    async_http_client::Parameters parameters{{"val", name}};
    AddSignedAccountParams(parameters);
    async_http_client::HttpClient client(url);
    client.SetConnectTimeout(kConnectTimeoutMs);
    // A limit of 0 or less sets no total time-out here; the connect time-out applies regardless.
    if (settings.resourceLimitMs > 0) client.SetTotalTimeout(settings.resourceLimitMs);
    // An empty function is not handed to the client, so such a request runs without an abort
    // check.
    if (cancelled) client.SetAbortCheck(cancelled);
    const async_http_client::HttpResult result = client.GetWithParams(parameters, MakeServiceRequestHeaders(url), {});
    // Read where it is, not copied. A reply past the client's bound comes with
    // its status and no body, which reads as malformed.
    return ReadRenewResourceReply(result.response->status, result.response->body, name);
}

}  // namespace

std::string PePackageName(bool pePlus, const std::string& suffix)
{
    return (pePlus ? "OVWinPE_Plus" : "OVWinPE_v2.3") + suffix;
}

std::vector<std::string> RenewResourceNames(const SelectedSystemImageInfo& image, bool pePlus,
                                            const std::string& suffix)
{
    // The order matters to RequestRenewResources, which asks for the names one by one and stops at
    // the first failure.
    std::vector<std::string> names{"boot", PePackageName(pePlus, suffix)};
    const int arch = GetArchType(image.mirror.arch);
    // An architecture that GetArchType does not know adds no driver or update names, which leaves
    // four names in all.
    if (arch == 1 || arch == 2) {
        const std::string a = arch == 2 ? "x64" : "x86";
        // Only "win7" gets the update packages; every other family, unknown ones included, takes
        // the Win10 drivers. With "amdx64" that makes ten names for win7 and six for the rest, for
        // example "Devices_Win10x64_db".
        if (GetInstallSystemType(image.system_val) == 1) {
            names.insert(names.end(),
                         {"win7-fix-KB4490628-" + a, "Windows6.1-KB2990941-v3-" + a, "Windows6.1-KB3087873-v2-" + a,
                          "win7-fix-KB4474419-v3-" + a, "Devices_Win7" + a + "_db", "Devices_Win7" + a + "_7z"});
        } else {
            names.insert(names.end(), {"Devices_Win10" + a + "_db", "Devices_Win10" + a + "_7z"});
        }
    }
    names.insert(names.end(), {"DaemonX64_v1.1", "DaemonX86_v1.1"});
    return names;
}

ResourceReply ReadRenewResourceReply(int32_t status, const std::string& body, const std::string& name)
{
    ResourceReply reply;
    // Any other status returns the reply with its default kind, and the body is not looked at.
    if (status != 200) return reply;
    // Set in advance, so that the early returns below report a malformed reply unless they choose
    // another kind.
    reply.kind = ResourceReplyKind::Parse;
    // The nesting is checked before parsing, since very deep JSON could exhaust the stack.
    if (!JsonNestingWithin(body)) return reply;
    const nlohmann::json root = nlohmann::json::parse(body, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return reply;
    const auto code = root.find("code");
    // The code must be a whole number: 200.0 or "200" is refused. A missing code counts as a
    // refusal by the service, while a missing "result" further down counts as malformed.
    if (code == root.end() || !code->is_number_integer() || code->get<int64_t>() != 200) {
        reply.kind = ResourceReplyKind::Service;
        return reply;
    }
    const auto result = root.find("result");
    if (result == root.end() || !result->is_object()) return reply;
    reply.kind = ResourceReplyKind::Accepted;
    reply.info.name = name;
    reply.info.url = Text(*result, "url");
    reply.info.file_name = Text(*result, "file_name");
    reply.info.file_size = Size(*result);
    reply.info.file_md5 = Text(*result, "file_md5");
    return reply;
}

ResourceRequestResult RequestRenewResources(const std::vector<std::string>& names, RenewResourceMap& resources,
                                            const std::function<bool()>& cancelled)
{
    // The settings are fetched once, so all names in the list are requested with the same values.
    const ServiceSettings settings = CurrentServiceSettings();
    for (const std::string& name : names) {
        // Checked before each name, so a cancel between two requests starts no further transfer.
        // Entries stored for earlier names stay in `resources`, here and on every other failure.
        if (cancelled && cancelled()) return {ResourceRequestFailure::Cancelled, name};
        OV_LOG_TRACE(L"正在获取资源信息：{}", Utf8ToWide(name));
        // Without a service there is nothing to ask.
        if (settings.resourceService.empty() || settings.signingSalt.empty()) {
            OV_LOG_ERROR(L"请求WSS失败：未配置资源服务或签名盐");
            return {ResourceRequestFailure::Request, name};
        }
        try {
            const ResourceReply reply = AskFor(settings, name, cancelled);
            switch (reply.kind) {
            case ResourceReplyKind::Accepted:
                // A repeated name replaces its earlier entry. The continue belongs to the for
                // loop, not the switch, and moves on to the next name.
                resources.insert_or_assign(name, reply.info);
                continue;
            case ResourceReplyKind::Parse:
                OV_LOG_ERROR(L"解析JSON错误");
                return {ResourceRequestFailure::Parse, name};
            case ResourceReplyKind::Service:
                OV_LOG_ERROR(L"请求WSS失败");
                return {ResourceRequestFailure::Request, name};
            // Only this kind leaves the switch and reaches the checks below, which work out why no
            // 200 came back.
            case ResourceReplyKind::Status:
                break;
            }
            // The cancel is asked about first because an aborted transfer can end up here as well,
            // and would otherwise be reported as a request or network failure.
            if (cancelled && cancelled()) {
                OV_LOG_ERROR(L"请求WSS失败");
                return {ResourceRequestFailure::Cancelled, name};
            }
            // The network is probed only after a request has failed, to tell an unreachable
            // service from a computer that is offline.
            if (IsNetworkAvailable()) {
                OV_LOG_ERROR(L"请求WSS失败");
                return {ResourceRequestFailure::Request, name};
            }
            OV_LOG_ERROR(L"请求WSS资源失败：{}，本地网络不可用！", Utf8ToWide(name));
            // The name returned with each failure tells the caller which resource stopped the run.
            return {ResourceRequestFailure::NetworkDown, name};
        } catch (const std::exception& e) {
            OV_LOG_ERROR(L"标准异常，请求WSS失败");
            OV_LOG_ERROR(L"{}：{}", Utf8ToWide(name), Utf8ToWide(e.what()));
            return {ResourceRequestFailure::Exception, name};
        } catch (...) {
            // Catches thrown values that do not derive from std::exception, so nothing thrown by
            // the request leaves this function.
            OV_LOG_ERROR(L"非标准异常，请求WSS失败");
            return {ResourceRequestFailure::Exception, name};
        }
    }
    // Reached when every name was accepted. An empty list also ends here, even without a
    // configured service, because that test sits inside the loop.
    return {};
}

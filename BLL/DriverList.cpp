/*
 * Asks the web service for driver packages that match a list of hardware ids and sorts the answer
 * into a map by id. RequestDriverList builds a signed body from the query, posts it and passes a
 * 200 reply to ReadDriverListReply, which checks the envelope before it reads packages. Failures
 * come back as a non-zero code with a text in the query's `error_text`, while members of an
 * unexpected JSON kind throw. The query must have its system and hardware ids filled in before the
 * request, because the body is built from whatever they hold at that moment.
 */
#include "BLL/DriverList.h"

#include "net/HttpClient.h"
#include "base/JsonNesting.h"
#include "app/Log.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>

namespace {

constexpr char kDriverListPath[] = "Index/Driver/list";
constexpr long kConnectTimeoutMs = 4000;
// Any transfer code stands for "not configured": nothing was sent.
constexpr int kNotConfigured = CURLE_URL_MALFORMAT;

// A missing member gives an empty text, but one that is present and not a string, null included,
// makes get throw. That exception passes through ReadDriverListReply to its caller.
std::wstring Text(const nlohmann::json& item, const char* name)
{
    const auto it = item.find(name);
    if (it == item.end()) return {};
    return Utf8ToWide(it->get<std::string>());
}

DriverPackageInfo ReadPackage(const nlohmann::json& item)
{
    DriverPackageInfo p;
    p.device_id = Text(item, "device_id");
    p.url = Text(item, "url");
    p.md5 = Text(item, "md5");
    // Without "size" the field keeps its 0. A fraction is cut off, so 1536.7 becomes 1536, and a
    // size given as a string throws.
    if (const auto it = item.find("size"); it != item.end()) {
        if (it->is_number_float())
            p.size = static_cast<int64_t>(it->get<double>());
        else
            p.size = it->get<int64_t>();
    }
    p.name = Text(item, "name");
    p.version = Text(item, "version");
    p.date = Text(item, "date");
    p.manufacturer = Text(item, "manufacturer");
    p.class_ = Text(item, "class");
    return p;
}

}  // namespace

DriverQuery::DriverQuery(std::wstring machineId, std::wstring version_)
    : machine_id(std::move(machineId)), version(std::move(version_))
{
}

bool DriverQuery::SetSystem(const std::wstring& key)
{
    // The comparison is exact, letter case included: "10.0X64" is refused.
    for (const wchar_t* known : {L"10.0x64", L"10.0x86", L"6.1x64", L"6.1x86"}) {
        if (key == known) {
            system = key;
            return true;
        }
    }
    return false;
}

std::string SignJsonWithSalt(const std::string& compactJson, const std::string& salt)
{
    return Md5HexOfString((compactJson + salt).c_str(), false);
}

std::string BuildDriverListBody(const DriverQuery& query, const std::string& nonce, const std::string& salt)
{
    nlohmann::json body = nlohmann::json::object();
    body["m_id"] = WideToUtf8(query.machine_id);
    body["version_information"] = WideToUtf8(query.version);
    body["nonce_str"] = nonce;
    body["system"] = WideToUtf8(query.system);
    // The sign covers the four members present at this point, dumped in name order: m_id,
    // nonce_str, system, version_information. A member added above this line would become part of
    // the signed text, and moving the line below `device_arr` would sign the ids as well.
    body["sign"] = SignJsonWithSalt(body.dump(), salt);
    nlohmann::json ids = nlohmann::json::array();
    for (const std::wstring& id : query.hardware_ids) ids.push_back(WideToUtf8(id));
    // All ids travel in a single device entry. The explicit array calls keep the outer list an
    // array although it has one element, and make "compatible_ids" an empty array.
    body["device_arr"] = nlohmann::json::array(
        {nlohmann::json{{"id", ""}, {"compatible_ids", nlohmann::json::array()}, {"hardware_ids", ids}}});
    return body.dump();
}

namespace {

bool CodeFits(const nlohmann::json& member)
{
    // The unsigned case has to come first, because is_number_integer is true for unsigned values
    // too. Read as int64_t, 18446744073709551615 would turn into -1 and seem to fit.
    if (member.is_number_unsigned()) return member.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX);
    if (member.is_number_integer()) {
        const int64_t value = member.get<int64_t>();
        return value >= INT32_MIN && value <= INT32_MAX;
    }
    return false;
}

}  // namespace

int ReadDriverListReply(const std::string& body, DriverQuery& query, DriverPackageMap& packages)
{
    // Text nested without end counts as no JSON: reading or freeing it would
    // overflow the stack.
    nlohmann::json reply = JsonNestingWithin(body) ? nlohmann::json::parse(body, nullptr, false)
                                                   : nlohmann::json(nlohmann::json::value_t::discarded);
    // Unreadable text becomes an empty object, so it fails the member check below and gives -1.
    // Valid JSON of another kind, such as a bare array, throws instead.
    if (reply.is_discarded()) reply = nlohmann::json::object();
    if (!reply.is_object()) throw std::runtime_error("the driver-list reply is not an object");
    if (!reply.contains("code") || !reply.contains("result") || !reply.contains("msg")) {
        query.error_text = L"返回数据异常";
        return -1;
    }
    // Only a whole number that fits counts as a code: narrowed, 4294967496
    // would read as 200 and a fraction 200.5 as well.
    const nlohmann::json& member = reply["code"];
    if (member.is_number() && !CodeFits(member)) {
        query.error_text = L"返回数据异常";
        return -1;
    }
    // Numbers that do not fit are gone by now; a code that is a string or null throws here.
    const int code = member.get<int>();
    if (code != 200) {
        query.error_text = Utf8ToWide(reply["msg"].get<std::string>());
        return code;
    }
    const nlohmann::json& result = reply["result"];
    if (!result.is_array()) throw std::runtime_error("\"result\" is not an array");
    if (result.empty()) {
        query.error_text = L"Result数据为空";
        return -2;
    }
    // Only the first element of "result" is read; further ones are ignored.
    const nlohmann::json& first = result[0];
    if (!first.is_object() || !first.contains("data")) {
        query.error_text = L"Result中，不包含data对象";
        return -2;
    }
    const nlohmann::json& data = first["data"];
    // The walk follows the ids that were asked for, so packages the service lists under other ids
    // are dropped. If "data" is not an object, find matches nothing and the call still returns 0.
    for (const std::wstring& id : query.hardware_ids) {
        const auto it = data.find(WideToUtf8(id));
        if (it == data.end()) continue;
        if (!it->is_array()) throw std::runtime_error("a hardware id's packages are not an array");
        // Skipping an empty list before operator[] keeps ids without packages out of the map.
        if (it->empty()) continue;
        // Packages are appended to what the map already holds. A caller that reuses a map for a
        // second query therefore keeps the earlier entries.
        std::vector<DriverPackageInfo>& list = packages[id];
        for (const auto& item : *it) list.push_back(ReadPackage(item));
    }
    return 0;
}

int RequestDriverList(DriverQuery& query, DriverPackageMap& packages)
{
    const ServiceSettings settings = CurrentServiceSettings();
    if (settings.webService.empty() || settings.signingSalt.empty()) {
        OV_LOG_ERROR(L"driver list: the web service or the signing salt is not configured");
        query.error_text = L"网络异常";
        return kNotConfigured;
    }
    const std::string body = BuildDriverListBody(query, WideToUtf8(MakeNonceString()), settings.signingSalt);
    async_http_client::HttpClient client(settings.webService + kDriverListPath);
    client.SetConnectTimeout(kConnectTimeoutMs);
    // This limit covers the whole request, connecting included, whereas the one above covers the
    // connect phase alone.
    client.SetTotalTimeout(settings.driverListLimitMs);
    const async_http_client::HttpResult r = client.Post({}, body, "application/json", {}, {});
    // A reply past the client's bound was answered: it reads as malformed.
    if (r.curl_code != 0 && !r.reply_over_limit) {
        OV_LOG_ERROR("driver list: transfer failed with code {}", r.curl_code);
        query.error_text = L"网络异常";
        return r.curl_code;
    }
    if (r.response->status != 200) {
        query.error_text = L"网页访问失败";
        return r.response->status;
    }
    return ReadDriverListReply(r.response->body, query, packages);
}

/*
 * Builds the parameter sets that accompany service requests and computes their MD5 signatures.
 * Both Add functions put in the identity fields through SetIdentity, drop an old "sign", sign the
 * remaining pairs and store the digest, so a pair added afterwards is not covered by it. The JSON
 * form hashes the text of JsonSigningText plus the salt, the query form the joined fields plus the
 * key. SignJsonParams and SignQueryParams fetch their secret from the current service settings on
 * each call.
 */
#include "BLL/RequestSigning.h"

#include "app/JsonCppData.h"
#include "BLL/probes/MachineCode.h"
#include "app/ProductSettings.h"
#include "BLL/ServiceAccount.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"

#include <mutex>

namespace {

std::mutex g_commonLock;

void SetIdentity(async_http_client::Parameters& parameters, const std::wstring& machineId, const std::wstring& version)
{
    parameters["m_id"] = WideToUtf8(machineId);
    parameters["version_information"] = WideToUtf8(version);
    parameters["nonce_str"] = WideToUtf8(MakeNonceString());
}

}  // namespace

void AddSignedAccountParams(async_http_client::Parameters& parameters)
{
    SetIdentity(parameters, AccountMachineId(), AccountVersionInfo());
    // A set that was signed before still holds its old digest, which would otherwise be hashed as
    // one of the pairs.
    parameters.erase("sign");
    // The right side of the assignment is evaluated first (C++17), so the map has no "sign" entry
    // yet while the digest is computed.
    parameters["sign"] = SignJsonParams(parameters);
}

async_http_client::Parameters AddSignedCommonParams(const async_http_client::Parameters& parameters)
{
    std::lock_guard<std::mutex> lock(g_commonLock);
    async_http_client::Parameters copy = parameters;
    SetIdentity(copy, GetMachineCode(), GetChannelId());
    copy.erase("sign");
    copy["sign"] = SignJsonParams(copy);
    return copy;
}

std::string BuildQueryString(const async_http_client::Parameters& parameters)
{
    return async_http_client::EncodeQueryParams(parameters);
}

std::string JsonSigningText(const async_http_client::Parameters& parameters)
{
    CJsonCppData holder;
    {
        auto strings = holder.Strings();
        for (const auto& [key, value] : parameters) (*strings)[Utf8ToWide(key)] = Utf8ToWide(value);
    }
    return WideToUtf8(holder.ToString());
}

std::string SignJsonParamsWithSalt(const async_http_client::Parameters& parameters, const std::string& salt)
{
    // The digest is over the OEM code-page bytes of the text, as the service
    // computes it; for ASCII values these are the UTF-8 bytes.
    return WideToUtf8(Md5HexOfWide(Utf8ToWide(JsonSigningText(parameters) + salt), false));
}

std::string SignQueryParamsWithKey(const async_http_client::Parameters& parameters, const std::string& key)
{
    const std::string text = JoinQueryFields(parameters) + "&key=" + key;
    return Md5HexOfString(text.c_str(), false);
}

std::string SignJsonParams(const async_http_client::Parameters& parameters)
{
    return SignJsonParamsWithSalt(parameters, CurrentServiceSettings().signingSalt);
}

std::string SignQueryParams(const async_http_client::Parameters& parameters)
{
    return SignQueryParamsWithKey(parameters, CurrentServiceSettings().applicationKey);
}

std::wstring CdnPathOf(const std::wstring& speedSetting)
{
    static const wchar_t* const kSegments[] = {L"downs-win-ph9dhk", L"downs-win-ue30xd", L"downs-win-sdmd7g",
                                               L"downs-win-wfzug0", L"downs-win-0pqjmd", L"downs-win-xgzkya"};
    // The whole text has to match: an empty setting, or a segment with a slash already in front,
    // falls through to the default path.
    for (const wchar_t* segment : kSegments)
        if (_wcsicmp(speedSetting.c_str(), segment) == 0) return L"/" + speedSetting;
    return L"/downs-win-ph9dhk";
}

std::wstring GetDownloadCdnPath()
{
    return CdnPathOf(AccountServerValue(L"ThunderDownloadSpeed"));
}

// The common parameters of the requests to the maker's web services and
// their two signatures.
//
// m_id, version_information and nonce_str go into every signed request; sign
// proves it comes from the program: the JSON form (MD5 of the compact JSON
// of every pair followed by the signing salt) for the resource, catalogue,
// tool and driver services, the query form (MD5 of "k=v&...&key=" and the
// application key) for the download engine's token requests. Both digests
// are over the raw values; only the text put on a URL is encoded. The salt
// and the key come from the service settings and are never logged.
#pragma once

#include "net/QueryEncoding.h"

#include <string>

// Sets m_id and version_information from the account module's device
// information and a fresh nonce_str (replacing entries of those names),
// then sign over the pairs as they stand.
void AddSignedAccountParams(async_http_client::Parameters& parameters);
// A copy of the parameters with m_id = the machine code, version_information
// = the channel id, a fresh nonce_str and sign; serialised under one lock.
async_http_client::Parameters AddSignedCommonParams(const async_http_client::Parameters& parameters);

// "k=v" pairs in key order joined by "&", each value percent-encoded, so
// that no value can add, split or override a parameter.
std::string BuildQueryString(const async_http_client::Parameters& parameters);

// 32 upper-case hexadecimal digits with the settings' salt or key.
std::string SignJsonParams(const async_http_client::Parameters& parameters);
std::string SignQueryParams(const async_http_client::Parameters& parameters);
// The same with the secret given.
std::string SignJsonParamsWithSalt(const async_http_client::Parameters& parameters, const std::string& salt);
std::string SignQueryParamsWithKey(const async_http_client::Parameters& parameters, const std::string& key);
// The compact JSON text the JSON form signs (without the salt).
std::string JsonSigningText(const async_http_client::Parameters& parameters);

// "/" + the server setting "ThunderDownloadSpeed" when it is one of the
// known CDN segments (letter case ignored, kept as received), else
// "/downs-win-ph9dhk".
std::wstring GetDownloadCdnPath();
std::wstring CdnPathOf(const std::wstring& speedSetting);

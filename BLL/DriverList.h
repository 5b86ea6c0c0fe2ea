// The network-driver list: the hardware ids of the computer's network
// adapters go to the web service, which answers with downloadable driver
// packages per id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class DriverQuery {
public:
    DriverQuery(std::wstring machineId, std::wstring version);

    // Accepts exactly "10.0x64", "10.0x86", "6.1x64" or "6.1x86"; anything
    // else leaves `system` as it was and answers false.
    bool SetSystem(const std::wstring& key);

    std::wstring machine_id;  // sent as m_id
    std::wstring version;     // sent as version_information
    std::vector<std::wstring> hardware_ids;
    std::wstring system;
    std::wstring error_text;  // why the last request failed
};

struct DriverPackageInfo {
    std::wstring device_id;
    std::wstring url;
    std::wstring md5;
    int64_t size = 0;
    std::wstring name;
    std::wstring version;
    std::wstring date;
    std::wstring manufacturer;
    std::wstring class_;  // JSON member "class"
};

using DriverPackageMap = std::map<std::wstring, std::vector<DriverPackageInfo>>;

// The "sign" of the request: MD5 (upper-case hex) of the compact JSON of
// exactly m_id, nonce_str, system and version_information, in UTF-8,
// followed by the salt.
std::string SignJsonWithSalt(const std::string& compactJson, const std::string& salt);
// The whole request body (device_arr unsigned) for a given nonce and salt.
std::string BuildDriverListBody(const DriverQuery& query, const std::string& nonce, const std::string& salt);

// POSTs the query to <web service>Index/Driver/list (connect time-out
// 4000 ms, the settings' limit on the whole request) and fills `packages`.
// 0: read (possibly nothing found); a transfer code with "网络异常" (also
// when the service or the salt is not configured); the HTTP status with
// "网页访问失败"; -1 "返回数据异常"; the service's "code" with its "msg";
// -2 "Result数据为空" or "Result中，不包含data对象". A member of the wrong JSON
// kind throws (a std::exception) to the caller, as do the client's errors.
int RequestDriverList(DriverQuery& query, DriverPackageMap& packages);
// The reading of a 200 reply's body (the codes above from -2 upwards).
int ReadDriverListReply(const std::string& body, DriverQuery& query, DriverPackageMap& packages);

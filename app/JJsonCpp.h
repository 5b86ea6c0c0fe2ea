// JSON object built from typed member maps and written as compact UTF-8
// text by jsoncpp (members in ascending byte order of their keys, raw
// UTF-8, no blanks). Base of the usage-event and crash-report records.
#pragma once

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

class CjJsonCpp {
public:
    CjJsonCpp() = default;
    virtual ~CjJsonCpp();
    CjJsonCpp(const CjJsonCpp&) = default;
    CjJsonCpp& operator=(const CjJsonCpp&) = default;

    // The text of ToJsonValue; "null" when every map is empty.
    virtual std::string ToString();
    // Strings, then string lists (an empty list adds nothing), then nested
    // objects, then object lists; an object list under the empty key is
    // appended to the root itself (making it an array).
    void ToJsonValue(Json::Value& value) const;

    std::map<std::wstring, CjJsonCpp> objects;
    std::map<std::wstring, std::wstring> strings;
    std::map<std::wstring, std::vector<std::wstring>> stringLists;
    std::map<std::wstring, std::vector<CjJsonCpp>> objectLists;
};

// The compact writer both jsoncpp classes use.
std::string WriteCompactJson(const Json::Value& value);

// The one jsoncpp reader for text from outside (replies, files): jsoncpp's
// default reader settings with the nesting bounded by kMaxJsonNesting.
// False (value kept) for text it does not take. Never throws.
bool ReadJsonCppText(const std::string& utf8, Json::Value& value);

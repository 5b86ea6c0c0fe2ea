/*
 * Converts typed member maps to jsoncpp values and handles JSON text in both directions. ToString
 * builds the tree with ToJsonValue, which calls itself for nested objects, and WriteCompactJson
 * turns it into text.
 */
#include "app/JJsonCpp.h"

#include "base/JsonNesting.h"
#include "app/StringUtil.h"

#include <memory>

std::string WriteCompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

bool ReadJsonCppText(const std::string& utf8, Json::Value& value)
{
    if (!JsonNestingWithin(utf8)) return false;
    try {
        Json::CharReaderBuilder builder;
        // One level above the check made earlier, so that check decides first.
        builder["stackLimit"] = static_cast<Json::UInt>(kMaxJsonNesting + 1);
        const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value parsed;
        std::string errors;
        if (!reader->parse(utf8.data(), utf8.data() + utf8.size(), &parsed, &errors)) return false;
        // Assigned only after a complete parse, which keeps the caller's value on failure.
        value = std::move(parsed);
        return true;
    } catch (const std::exception&) {
        // jsoncpp reports some limits by throwing.
        return false;
    }
}

CjJsonCpp::~CjJsonCpp() = default;

std::string CjJsonCpp::ToString()
{
    Json::Value value;
    ToJsonValue(value);
    return WriteCompactJson(value);
}

void CjJsonCpp::ToJsonValue(Json::Value& value) const
{
    value = Json::Value();
    for (const auto& [key, text] : strings) value[WideToUtf8Exact(key)] = WideToUtf8Exact(text);
    for (const auto& [key, list] : stringLists)
        for (const auto& item : list) value[WideToUtf8Exact(key)].append(WideToUtf8Exact(item));
    // Assignment replaces what an earlier map stored under the same key: with "a" in both strings
    // and objects, the object wins.
    for (const auto& [key, object] : objects) {
        Json::Value nested;
        object.ToJsonValue(nested);
        value[WideToUtf8Exact(key)] = nested;
    }
    // The empty key needs a root that is still null or an array, as jsoncpp cannot append to an
    // object.
    for (const auto& [key, list] : objectLists) {
        for (const auto& object : list) {
            Json::Value nested;
            object.ToJsonValue(nested);
            if (key.empty())
                value.append(nested);
            else
                value[WideToUtf8Exact(key)].append(nested);
        }
    }
}

#include "JJsonCpp.h"

#include "StringUtil.h"

std::string WriteCompactJson(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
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
    for (const auto& [key, object] : objects) {
        Json::Value nested;
        object.ToJsonValue(nested);
        value[WideToUtf8Exact(key)] = nested;
    }
    for (const auto& [key, list] : objectLists) {
        for (const auto& object : list) {
            Json::Value nested;
            object.ToJsonValue(nested);
            if (key.empty()) value.append(nested);
            else value[WideToUtf8Exact(key)].append(nested);
        }
    }
}

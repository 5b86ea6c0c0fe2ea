/*
 * Turns five containers of wide strings into one compact JSON text. ToString takes an Access to
 * each container, converts keys and values to UTF-8 while filling a Json::Value tree, then widens
 * the written text again. The constructor and destructor manage the critical sections that those
 * Access objects enter when locking is on.
 */
#include "app/JsonCppData.h"

#include "app/JJsonCpp.h"
#include "app/StringUtil.h"

namespace {

std::string Utf8(const std::wstring& text)
{
    std::string utf8;
    WideToUtf8(text, utf8);
    return utf8;
}

Json::Value FlatToJson(const CJsonCppData::FlatObject& flat)
{
    Json::Value object(Json::objectValue);
    for (const auto& [key, text] : flat) object[Utf8(key)] = Utf8(text);
    return object;
}

}  // namespace

CJsonCppData::CJsonCppData()
{
    for (auto& lock : locks_) InitializeCriticalSection(&lock);
}

CJsonCppData::~CJsonCppData()
{
    for (auto& lock : locks_) DeleteCriticalSection(&lock);
}

std::wstring CJsonCppData::ToString()
{
    // These live until the return, so with locking on the four keyed containers are held together,
    // entered in index order 0, 1, 2, 3.
    auto strings = Strings();
    auto objectLists = ObjectLists();
    auto stringLists = StringLists();
    auto topList = TopList();
    auto objects = Objects();
    if (strings->empty() && objectLists->empty() && stringLists->empty() && topList->empty() && objects->empty())
        return {};

    Json::Value root;
    for (const auto& [key, text] : *strings) root[Utf8(key)] = Utf8(text);
    for (const auto& [key, list] : *objectLists) {
        Json::Value& member = root[Utf8(key)];
        for (const auto& flat : list)
            if (!flat.empty()) member.append(FlatToJson(flat));
        // With nothing appended the member is still null; this writes [] rather than null.
        if (member.isNull()) member = Json::Value(Json::arrayValue);
    }
    for (const auto& [key, list] : *stringLists) {
        Json::Value& member = root[Utf8(key)];
        for (const auto& text : list) member.append(Utf8(text));
        if (member.isNull()) member = Json::Value(Json::arrayValue);
    }
    for (const auto& flat : *topList)
        if (!flat.empty()) root.append(FlatToJson(flat));
    for (const auto& [key, flat] : *objects)
        if (!flat.empty()) root[Utf8(key)] = FlatToJson(flat);

    std::wstring text;
    Utf8ToWide(WriteCompactJson(root), text);
    return text;
}

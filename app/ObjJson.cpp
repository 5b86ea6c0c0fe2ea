/*
 * Keeps a JSON value beside a flag that says whether it is an array, and checks that flag before a
 * member or element is read or written. Wide keys and values are turned into UTF-8 and passed to
 * the narrow overloads. Members and elements come out as copies, so changing one leaves its parent
 * alone.
 */
#include "app/ObjJson.h"

#include "base/JsonNesting.h"
#include "app/StringUtil.h"

CObjJson::CObjJson(bool isArray)
    : value_(isArray ? nlohmann::json::array() : nlohmann::json::object()), isArray_(isArray)
{
}

void CObjJson::RequireObject() const
{
    // This throws a const char*, which a handler for std::exception does not catch.
    if (isArray_) throw "No Is ObjJson";
}

void CObjJson::RequireArray() const
{
    if (!isArray_) throw "No Is ArrayJson";
}

bool CObjJson::Parse(const std::string& utf8)
{
    if (!JsonNestingWithin(utf8)) return false;
    // The false argument turns a syntax error into a discarded value instead of an exception.
    nlohmann::json parsed = nlohmann::json::parse(utf8, nullptr, false);
    if (parsed.is_discarded()) return false;
    // The flag is read before the move empties parsed. A bare scalar such as 5 is accepted too and
    // counts as a non-array.
    isArray_ = parsed.is_array();
    value_ = std::move(parsed);
    return true;
}

bool CObjJson::HasMember(const std::string& key) const
{
    RequireObject();
    return value_.is_object() && value_.contains(key);
}

bool CObjJson::HasMember(const std::wstring& key) const
{
    return HasMember(WideToUtf8Exact(key));
}

CObjJson CObjJson::GetMember(const std::string& key) const
{
    RequireObject();
    CObjJson member(false);
    if (!value_.is_object()) return member;
    auto it = value_.find(key);
    if (it == value_.end()) return member;
    member.value_ = *it;
    // Without the flag, Size and GetElement would refuse an array member.
    member.isArray_ = it->is_array();
    return member;
}

CObjJson CObjJson::GetMember(const std::wstring& key) const
{
    return GetMember(WideToUtf8Exact(key));
}

void CObjJson::SetString(const std::string& key, const std::string& utf8Value)
{
    RequireObject();
    // Adds or replaces the member. A null value becomes an object here, while another scalar
    // raises nlohmann-json's type error.
    value_[key] = utf8Value;
}

void CObjJson::SetString(const std::string& key, const std::wstring& value)
{
    SetString(key, WideToUtf8Exact(value));
}

void CObjJson::SetValue(const std::string& key, const nlohmann::json& value)
{
    RequireObject();
    value_[key] = value;
}

void CObjJson::SetInt(const std::string& key, int64_t value)
{
    RequireObject();
    value_[key] = value;
}

int32_t CObjJson::GetInt(const std::string& key) const
{
    RequireObject();
    // A number outside 32 bits is narrowed without an error: 4294967297 comes back as 1.
    return value_.at(key).get<int32_t>();
}

int64_t CObjJson::GetInt64(const std::string& key) const
{
    RequireObject();
    return value_.at(key).get<int64_t>();
}

std::string CObjJson::GetString(const std::string& key) const
{
    RequireObject();
    return value_.at(key).get<std::string>();
}

size_t CObjJson::Size() const
{
    RequireArray();
    return value_.size();
}

CObjJson CObjJson::GetElement(size_t index) const
{
    RequireArray();
    CObjJson element(false);
    element.value_ = value_.at(index);
    element.isArray_ = element.value_.is_array();
    return element;
}

void CObjJson::Append(const nlohmann::json& value)
{
    RequireArray();
    value_.push_back(value);
}

std::wstring CObjJson::ToWideString() const
{
    // dump() throws when a stored string is not valid UTF-8.
    return Utf8ToWideSkipBom(value_.dump());
}

std::wstring BuildJsonObjectText(const std::vector<std::pair<std::wstring, std::wstring>>& pairs)
{
    CObjJson object(false);
    for (const auto& [key, value] : pairs) object.SetString(WideToUtf8Exact(key), WideToUtf8Exact(value));
    return object.ToWideString();
}

// JSON value over nlohmann-json that knows whether it is an object or an
// array. Object accessors throw the plain C string "No Is ObjJson" on an
// array, array accessors "No Is ArrayJson" on an object; a member of an
// unsuitable type lets nlohmann-json's own type error through.
// Output is compact, members in ascending byte order of their UTF-8 keys,
// non-ASCII text as raw UTF-8.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CObjJson {
public:
    explicit CObjJson(bool isArray = false);

    // Replaces the value with the parsed UTF-8 text; false (value kept) when
    // the text is not JSON or nests deeper than kMaxJsonNesting. Never throws.
    bool Parse(const std::string& utf8);

    bool HasMember(const std::string& key) const;
    bool HasMember(const std::wstring& key) const;
    // A copy of the member; an empty object when absent.
    CObjJson GetMember(const std::string& key) const;
    CObjJson GetMember(const std::wstring& key) const;
    void SetString(const std::string& key, const std::string& utf8Value);
    void SetString(const std::string& key, const std::wstring& value);
    void SetString(const std::string& key, const char* utf8Value) { SetString(key, std::string(utf8Value)); }
    void SetString(const std::string& key, const wchar_t* value) { SetString(key, std::wstring(value)); }
    void SetValue(const std::string& key, const nlohmann::json& value);
    void SetInt(const std::string& key, int64_t value);
    // Typed getters; nlohmann-json's type error when the member is absent or
    // of another type.
    int32_t GetInt(const std::string& key) const;
    int64_t GetInt64(const std::string& key) const;
    std::string GetString(const std::string& key) const;  // UTF-8

    // Array access.
    size_t Size() const;
    CObjJson GetElement(size_t index) const;  // out of range: nlohmann's error
    void Append(const nlohmann::json& value);

    // The compact text as UTF-16.
    std::wstring ToWideString() const;

    bool IsArray() const { return isArray_; }
    const nlohmann::json& Value() const { return value_; }

private:
    void RequireObject() const;
    void RequireArray() const;

    nlohmann::json value_;
    bool isArray_ = false;
};

// The JSON object of the pairs as string members (a repeated key keeps its
// last value), e.g. {"a":"2","b":"1"}; "{}" for no pairs.
std::wstring BuildJsonObjectText(const std::vector<std::pair<std::wstring, std::wstring>>& pairs);

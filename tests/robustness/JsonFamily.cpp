// JSON from services: CObjJson::Parse and the jsoncpp reader take any text;
// what they accept survives writing and reading again, and the two jsoncpp
// classes write the values of an accepted reply as JSON that reads back.
#include "app/JJsonCpp.h"
#include "app/JsonCppData.h"
#include "base/JsonNesting.h"
#include "app/ObjJson.h"
#include "tests/robustness/Robustness.h"
#include "app/StringUtil.h"

namespace {

using robust::Rng;

// Replies that parse as they stand. They hold a size above 32 bits, a null where a text is usual,
// a surrogate pair in escapes, and roots that are not objects.
const char* const kReplies[] = {
    "{\"code\":0,\"msg\":\"\xE6\x88\x90\xE5\x8A\x9F\",\"data\":{\"list\":[{\"id\":1,\"name\":\"Win10\","
    "\"size\":5368709120,\"md5\":\"d41d8cd98f00b204e9800998ecf8427e\"},{\"id\":2,\"name\":\"\"}]}}",
    "{\"code\":-1,\"msg\":null,\"data\":[]}",
    "[{\"a\":[1,2.5,-3e10,true,false,null]},\"\\u4e2d\\ud83d\\ude00\\n\\\"\"]",
    "{\"token\":\"abc\",\"expire\":1700000000,\"user\":{\"vip\":true,\"tags\":[\"x\",\"y\"]}}",
    "{}",
    "[]",
    "0",
    "\"text\"",
};

// The result is always quoted but not always valid JSON. Lone surrogate escapes and stray bytes
// from 0x80 to 0xFF may have to be refused, and brackets inside the quotes must not count as
// nesting, neither for the parsers nor for NestingOf.
std::string RandomString(Rng& rng)
{
    std::string s = "\"";
    const size_t n = rng.Size(24);
    for (size_t i = 0; i < n; ++i) {
        switch (rng.Below(8)) {
        case 0:
            s += rng.Pick({"\\n", "\\\"", "\\\\", "\\/", "\\u0000", "\\ud800", "\\udfff", "\\ud83d\\ude00", "\\u4e2d"});
            break;
        case 1:
            s += "\xE4\xB8\xAD";
            break;  // valid UTF-8
        case 2:
            s += static_cast<char>(0x80 + rng.Below(0x80));
            break;  // a stray byte
        case 3:
            s += rng.Pick({"[", "]", "{", "}", ",", ":"});
            break;
        default:
            s += static_cast<char>('a' + rng.Below(26));
            break;
        }
    }
    return s + "\"";
}

std::string RandomNumber(Rng& rng)
{
    // The long integers lie at the edges of 64 bits: the largest unsigned value, one above it, and
    // one below the smallest signed value. Forms such as 01, 1., .5, +1 and NaN are outside the
    // JSON grammar, so a parser that takes them is caught against accept in CheckJson.
    return rng.Pick({"0",
                     "-0",
                     "1",
                     "-1",
                     "1.5",
                     "1e308",
                     "1e999999",
                     "-1e-999999",
                     "18446744073709551615",
                     "18446744073709551616",
                     "-9223372036854775809",
                     "99999999999999999999999",
                     "0.1e1",
                     "01",
                     "1.",
                     ".5",
                     "+1",
                     "NaN",
                     "Infinity",
                     "0x10"});
}

std::string RandomValue(Rng& rng, int depth)
{
    // Beyond depth 12 only the first four cases remain, and these do not recurse. A container at
    // depth 12 can still have members at depth 13, and there the recursion ends.
    const uint32_t pick = depth > 12 ? rng.Below(4) : rng.Below(7);
    switch (pick) {
    case 0:
        return RandomString(rng);
    case 1:
        return RandomNumber(rng);
    case 2:
        return rng.Pick({"true", "false", "null", "nul", "True"});
    case 3:
        return rng.Percent(50) ? "[]" : "{}";
    case 4: {
        std::string s = "[";
        const size_t n = rng.Size(5);
        for (size_t i = 0; i < n; ++i) s += (i ? "," : "") + RandomValue(rng, depth + 1);
        return s + "]";
    }
    default: {
        std::string s = "{";
        const size_t n = rng.Size(5);
        // About one key in ten is the fixed dup, so an object can hold the same key twice.
        for (size_t i = 0; i < n; ++i)
            s += (i ? "," : "") + (rng.Percent(90) ? RandomString(rng) : std::string("\"dup\"")) + ":" +
                RandomValue(rng, depth + 1);
        return s + "}";
    }
    }
}

// Nesting around the bound and far past it, in arrays, objects and mixes.
std::string DeepText(Rng& rng)
{
    // The depth is either 100000 or between two below and two above the bound, so both the last
    // accepted and the first refused depth are met.
    const size_t depth = rng.Percent(30) ? 100000 : kMaxJsonNesting - 2 + rng.Below(5);
    std::string open, close;
    for (size_t i = 0; i < depth; ++i) {
        const bool object = rng.Percent(30);
        open += object ? "{\"k\":" : "[";
        close += object ? "}" : "]";
    }
    // The closing brackets were collected from the outside in and must be written from the inside
    // out. An array around an object collects ] and then }, which reversed gives [{"k":1}].
    return open + "1" + std::string(close.rbegin(), close.rend());
}

// A backslash skips the character after it, so an escaped quote does not end the string. For
// ["[",{}] the result is 2, since the bracket in the quotes is passed over. Closing brackets
// without an opening one leave the depth at 0, where a subtraction would wrap.
size_t NestingOf(const std::string& text)
{
    // The oracle: depth of brackets outside strings, as any JSON reader sees it.
    size_t depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::wstring Wide(const std::string& utf8)
{
    return Utf8ToWideSkipBom(utf8);
}

// The writers get what the users hand them: wide texts from a reply.
void FillWriters(const nlohmann::json& object, CjJsonCpp& out, CJsonCppData* flat, int depth)
{
    // Numbers, booleans and nulls match no branch and are left out, so the writers see texts,
    // lists and objects only. Below 64 levels nested objects are dropped, which bounds this
    // recursion and that of the writers' data.
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::wstring key = Wide(it.key());
        const nlohmann::json& v = *it;
        if (v.is_string()) {
            out.strings[key] = Wide(v.get<std::string>());
            if (flat) (*flat->Strings())[key] = out.strings[key];
        } else if (v.is_object() && depth < 64) {
            // The flat writer takes one nested level, so the recursion gets nullptr for it and its
            // text members are copied right here. Deeper members reach the record only.
            FillWriters(v, out.objects[key], nullptr, depth + 1);
            if (flat)
                for (auto m = v.begin(); m != v.end(); ++m)
                    if (m->is_string()) (*flat->Objects())[key][Wide(m.key())] = Wide(m->get<std::string>());
        } else if (v.is_array() && !key.empty()) {
            // An array with both kinds of element, such as ["a",{}], puts its key into both list
            // maps. DropRepeatedKeys has to settle that before anything is written.
            for (const auto& e : v) {
                if (e.is_string())
                    out.stringLists[key].push_back(Wide(e.get<std::string>()));
                else if (e.is_object() && depth < 64)
                    FillWriters(e, out.objectLists[key].emplace_back(), nullptr, depth + 1);
            }
        }
    }
}

// The keys the writers were given a text for: one map each, so each key in
// exactly one, as a reply's object has it.
void DropRepeatedKeys(CjJsonCpp& c)
{
    // The order decides which kind wins: text, then text list, then object, then object list.
    // Texts must come first, because CheckWriters looks up each entry of strings and expects a
    // string there.
    for (const auto& [key, text] : c.strings) {
        c.stringLists.erase(key);
        c.objects.erase(key);
        c.objectLists.erase(key);
    }
    for (const auto& [key, list] : c.stringLists) {
        c.objects.erase(key);
        c.objectLists.erase(key);
    }
    for (const auto& [key, object] : c.objects) c.objectLists.erase(key);
    // Nested objects are cleaned after the repeated ones are gone, since each of them is written
    // with the same four maps.
    for (auto& [key, object] : c.objects) DropRepeatedKeys(object);
    for (auto& [key, list] : c.objectLists)
        for (auto& object : list) DropRepeatedKeys(object);
}

// Fills both writers from one object, writes them, and reads the texts back with the parsers of
// the program. The repeated keys must go before ToString, or one member could hide another.
std::string CheckWriters(const nlohmann::json& object)
{
    CjJsonCpp record;
    CJsonCppData flat;
    FillWriters(object, record, &flat, 0);
    DropRepeatedKeys(record);
    Json::Value back;
    const std::string text = record.ToString();
    if (!ReadJsonCppText(text, back)) return "CjJsonCpp wrote text its reader refuses: " + robust::Escape(text, 300);
    for (const auto& [key, value] : record.strings) {
        // On a non-const value jsoncpp's operator[] adds a null for a missing key. A lost member
        // thus shows up as not being a string, and both kinds of loss end in the same message.
        const Json::Value& member = back[WideToUtf8Exact(key)];
        if (!member.isString() || member.asString() != WideToUtf8Exact(value))
            return "CjJsonCpp lost the string member " + robust::Escape(WideToUtf8Exact(key), 80);
    }
    const std::wstring flatText = flat.ToString();
    // An empty text is let through as nothing written; anything else must parse. The values of the
    // flat writer are not compared.
    if (!flatText.empty()) {
        CObjJson parsed;
        if (!parsed.Parse(WideToUtf8Exact(flatText)))
            return "CJsonCppData wrote text that does not parse: " + robust::Escape(WideToUtf8Exact(flatText), 300);
    }
    return {};
}

std::string CheckJson(const std::string& text)
{
    // Nesting equal to the bound is still allowed; only one level more counts as too deep. The
    // result is used for both parsers below.
    const bool tooDeep = NestingOf(text) > kMaxJsonNesting;

    CObjJson json(false);
    // Puts a known member in place first. A refused text must leave exactly this value, so a
    // half-finished parse that has already replaced it is found.
    json.SetString("before", "kept");
    const bool parsed = json.Parse(text);
    if (parsed && tooDeep) return "CObjJson took text nested beyond the bound";
    // Within the bound the grammar alone decides. Deeper texts are left out here, because they
    // must be refused even when they are well formed.
    if (!tooDeep && parsed != nlohmann::json::accept(text)) return "CObjJson::Parse disagrees with the JSON grammar";
    if (!parsed && json.ToWideString() != L"{\"before\":\"kept\"}") return "a refused text changed the value";
    if (parsed) {
        const std::wstring wide = json.ToWideString();
        CObjJson again;
        // The values are compared and not the texts, since spacing, escapes and the form of
        // numbers may change in writing.
        if (!again.Parse(WideToUtf8Exact(wide)) || again.Value() != json.Value())
            return "the written text does not read back as the same value";
        try {
            if (json.IsArray()) {
                // An empty array has no element 0 to ask for.
                if (json.Size() > 0) json.GetElement(0).ToWideString();
            } else if (json.Value().is_object()) {
                json.HasMember("code");
                json.GetMember(L"data").ToWideString();
                json.GetString("msg");
            }
        } catch (const nlohmann::json::exception&) {
            // A member of another type or missing: the users' catch takes it.
        }
        // The writers model an object with named members, so arrays and plain values at the root
        // do not reach them.
        if (json.Value().is_object()) {
            const std::string writers = CheckWriters(json.Value());
            if (!writers.empty()) return writers;
        }
    }

    // The same test as above with jsoncpp: the text kept stands for the old value. This reader is
    // not held to the grammar of accept, only to the nesting bound and to reading back what it
    // wrote.
    Json::Value value("kept");
    const bool read = ReadJsonCppText(text, value);
    if (read && tooDeep) return "the jsoncpp reader took text nested beyond the bound";
    if (!read && value != Json::Value("kept")) return "a text the jsoncpp reader refused changed the value";
    if (read) {
        Json::Value back;
        const std::string written = WriteCompactJson(value);
        if (!ReadJsonCppText(written, back) || !(back == value))
            return "jsoncpp's written text does not read back as the same value";
    }
    return {};
}

}  // namespace

ROBUSTNESS_FAMILY(Json)
{
    robust::Family f;
    f.name = "JSON (CObjJson, CjJsonCpp, CJsonCppData, jsoncpp reader)";
    f.seed = 0x4A534F4E00000001ull;
    f.count = 1500;
    // The first text would exhaust the stack of a parser that recursed without a limit. The second
    // is the shallowest one that must be refused.
    f.fixed = {
        std::string(100000, '[') + std::string(100000, ']'),
        std::string(kMaxJsonNesting + 1, '[') + std::string(kMaxJsonNesting + 1, ']'),
    };
    // Of ten draws one is deep nesting, one raw bytes, two are known replies and six are built by
    // RandomValue. There is no flag byte in front: CheckJson works out from the text itself what
    // must happen.
    f.generate = [](Rng& rng) {
        std::string text;
        switch (rng.Below(10)) {
        case 0:
            text = DeepText(rng);
            break;
        case 1:
            text = rng.Bytes(rng.Size(64));
            break;
        case 2:
        case 3:
            text = rng.Pick(kReplies);
            break;
        default:
            text = RandomValue(rng, 0);
            break;
        }
        // Half of the texts stay as drawn, so enough valid ones get past the parsers to the
        // reading back and the writers.
        if (rng.Percent(50)) text = robust::Mutate(rng, text, 1 + static_cast<int>(rng.Below(4)));
        return text;
    };
    f.check = CheckJson;
    return f;
}

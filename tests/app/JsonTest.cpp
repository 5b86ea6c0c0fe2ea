/*
 * Pins down the exact text and the error behaviour of the JSON helpers: the cases feed in text or
 * fill containers, then compare the serialised result, or the value that remains after a refusal.
 * Nested builds bracket towers on both sides of kMaxJsonNesting for the two parsers under test,
 * and ThrownText turns a thrown C string into something comparable. Whole texts are compared in
 * most places, so a change in key order, escaping or the treatment of empty containers shows up
 * here. The cases share no state.
 */
#include "app/JJsonCpp.h"
#include "app/JsonCppData.h"
#include "base/JsonNesting.h"
#include "app/ObjJson.h"
#include "app/StringUtil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Catches const char* alone, so an exception of another type leaves this function and fails the
// calling test. The fixed text for the case without a throw makes the failed comparison readable.
std::string ThrownText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const char* text) {
        return text;
    }
    return "(nothing thrown)";
}

TEST(CObjJson, ParseSetsTheArrayFlagAndKeepsTheOldValueOnError)
{
    CObjJson json(false);
    json.SetString("k", "v");
    EXPECT_FALSE(json.Parse("{broken"));
    EXPECT_FALSE(json.Parse(""));
    EXPECT_EQ(json.ToWideString(), L"{\"k\":\"v\"}");

    ASSERT_TRUE(json.Parse("[1,2,3]"));
    EXPECT_TRUE(json.IsArray());
    // The array that was just parsed replaced the object, so the object calls now throw a C string
    // instead of reporting "not found" or converting the value back.
    EXPECT_EQ(ThrownText([&] { json.HasMember("k"); }), "No Is ObjJson");
    EXPECT_EQ(ThrownText([&] { json.SetString("k", "v"); }), "No Is ObjJson");
    EXPECT_EQ(json.Size(), 3u);
    EXPECT_EQ(json.GetElement(1).Value(), 2);

    ASSERT_TRUE(json.Parse("{\"a\":1}"));
    EXPECT_FALSE(json.IsArray());
    EXPECT_EQ(ThrownText([&] { json.Size(); }), "No Is ArrayJson");
}

// Nested(3) gives "[[[]]]": the text is 2 * depth characters long and its innermost array is
// empty.
std::string Nested(size_t depth)
{
    std::string text;
    text.append(depth, '[');
    text.append(depth, ']');
    return text;
}

TEST(CObjJson, TextNestedBeyondTheBoundIsRefusedLikeBrokenText)
{
    // A hundred thousand levels once overflowed the stack in the parser's
    // users (dump, copy); the bound is far beyond any reply.
    CObjJson json(false);
    json.SetString("k", "v");
    EXPECT_FALSE(json.Parse(Nested(100000)));
    EXPECT_EQ(json.ToWideString(), L"{\"k\":\"v\"}");
    EXPECT_FALSE(json.Parse(Nested(kMaxJsonNesting + 1)));
    std::string objects;
    // The loop includes its upper bound, so it opens kMaxJsonNesting + 1 objects, one too many.
    // The same number of closing braces follows, which leaves the depth as the one reason to
    // refuse this text.
    for (size_t i = 0; i <= kMaxJsonNesting; ++i) objects += "{\"a\":";
    objects += "1" + std::string(kMaxJsonNesting + 1, '}');
    EXPECT_FALSE(json.Parse(objects));

    ASSERT_TRUE(json.Parse(Nested(kMaxJsonNesting)));
    EXPECT_EQ(json.ToWideString().size(), 2 * kMaxJsonNesting);
    // Brackets inside strings are text, not nesting.
    ASSERT_TRUE(json.Parse("{\"s\":\"" + Nested(100000) + "\\\"[\"}"));
    // The string holds 100000 opening and 100000 closing brackets, then the escaped quote, which
    // counts as one character after parsing, and one more bracket: 200002.
    EXPECT_EQ(json.GetString("s").size(), 200002u);
}

TEST(ReadJsonCppText, ReadsRepliesAndRefusesBrokenOrTooDeepText)
{
    // Starts with a recognisable value, so that the check after the three refusals can tell an
    // untouched output from one that was cleared or half filled.
    Json::Value value("kept");
    EXPECT_FALSE(ReadJsonCppText(Nested(100000), value));
    EXPECT_FALSE(ReadJsonCppText(Nested(kMaxJsonNesting + 1), value));
    EXPECT_FALSE(ReadJsonCppText("{\"a\":", value));
    EXPECT_EQ(value.asString(), "kept");
    ASSERT_TRUE(ReadJsonCppText("{\"code\":0,\"list\":[\"\xE4\xB8\xAD\"]}", value));
    EXPECT_EQ(value["code"].asInt(), 0);
    EXPECT_EQ(value["list"][0].asString(), "\xE4\xB8\xAD");
    ASSERT_TRUE(ReadJsonCppText(Nested(kMaxJsonNesting), value));
    EXPECT_EQ(WriteCompactJson(value).size(), 2 * kMaxJsonNesting);
}

TEST(CObjJson, MembersByNarrowAndWideKeys)
{
    CObjJson json(false);
    ASSERT_TRUE(json.Parse("{\"list\":[1,2],\"obj\":{\"x\":\"y\"},\"\xE9\x94\xAE\":\"\xE5\x80\xBC\",\"n\":7}"));
    EXPECT_TRUE(json.HasMember("list"));
    // U+952E is the wide form of the UTF-8 bytes E9 94 AE in the parsed text, so a wide key has to
    // be converted to UTF-8 before the lookup.
    EXPECT_TRUE(json.HasMember(std::wstring(L"\u952E")));
    EXPECT_FALSE(json.HasMember("missing"));

    const CObjJson list = json.GetMember("list");
    EXPECT_TRUE(list.IsArray());
    const CObjJson obj = json.GetMember(std::wstring(L"obj"));
    EXPECT_FALSE(obj.IsArray());
    EXPECT_EQ(obj.GetString("x"), "y");
    // Asking for an absent member gives an empty object, not null and not an exception, so a
    // caller who must tell absent from empty has to ask HasMember first.
    const CObjJson missing = json.GetMember("missing");
    EXPECT_FALSE(missing.IsArray());
    EXPECT_TRUE(missing.Value().is_object());
    EXPECT_TRUE(missing.Value().empty());
    EXPECT_EQ(json.GetInt("n"), 7);
    EXPECT_EQ(json.GetInt64("n"), 7);
    EXPECT_THROW(json.GetInt("obj"), nlohmann::json::exception);
}

TEST(CObjJson, CompactKeyOrderedRawUtf8Output)
{
    CObjJson json(false);
    json.SetString("b", L"\u4E2D\u6587");
    json.SetString("a", "x\"y\\z/");
    json.SetInt("c", -5);
    json.SetValue("d", nlohmann::json::array({1, "two"}));
    // Setting a key again overwrites its value, so "a" appears once below. The keys come out
    // sorted although "b" was set first.
    json.SetString("a", "replaced");
    EXPECT_EQ(json.ToWideString(), L"{\"a\":\"replaced\",\"b\":\"\u4E2D\u6587\",\"c\":-5,\"d\":[1,\"two\"]}");
    json.SetString("e", "q\"\\\n/");
    EXPECT_NE(json.ToWideString().find(L"\"e\":\"q\\\"\\\\\\n/\""), std::wstring::npos);
}

TEST(BuildJsonObjectText, PairsAsStringMembers)
{
    EXPECT_EQ(BuildJsonObjectText({}), L"{}");
    EXPECT_EQ(BuildJsonObjectText({{L"b", L"1"}, {L"a", L"2"}}), L"{\"a\":\"2\",\"b\":\"1\"}");
    // With a repeated key the later pair wins, and the output has a single member.
    EXPECT_EQ(BuildJsonObjectText({{L"k", L"1"}, {L"k", L"\u4E8C"}}), L"{\"k\":\"\u4E8C\"}");
}

TEST(CjJsonCpp, BuildsFromTypedMaps)
{
    CjJsonCpp empty;
    EXPECT_EQ(empty.ToString(), "null");
    CjJsonCpp onlyEmptyList;
    onlyEmptyList.stringLists[L"k"] = {};
    // A list without entries adds no member, so the record still counts as having no content and
    // is written as null.
    EXPECT_EQ(onlyEmptyList.ToString(), "null");

    CjJsonCpp record;
    record.strings[L"z"] = L"\u4E2D";
    record.strings[L"a"] = L"q\"/";
    record.stringLists[L"list"] = {L"1", L"2"};
    CjJsonCpp child;
    child.strings[L"c"] = L"d";
    record.objects[L"obj"] = child;
    // An empty child object is different from an empty list: its key stays and gets the value
    // null, as the expected text shows.
    record.objects[L"none"] = CjJsonCpp();
    record.objectLists[L"items"] = {child, child};
    EXPECT_EQ(record.ToString(),
              "{\"a\":\"q\\\"/\",\"items\":[{\"c\":\"d\"},{\"c\":\"d\"}],\"list\":[\"1\",\"2\"],\"none\":null,"
              "\"obj\":{\"c\":\"d\"},\"z\":\"\xE4\xB8\xAD\"}");

    CjJsonCpp rootArray;
    rootArray.objectLists[L""] = {child};
    EXPECT_EQ(rootArray.ToString(), "[{\"c\":\"d\"}]");
}

TEST(CjJsonCpp, CopiesAreDeep)
{
    CjJsonCpp original;
    CjJsonCpp child;
    child.strings[L"c"] = L"1";
    original.objects[L"o"] = child;
    CjJsonCpp copy(original);
    // Changes the nested child through the copy. Had the two records shared that child, the
    // original would read "2" as well.
    copy.objects[L"o"].strings[L"c"] = L"2";
    EXPECT_EQ(original.objects[L"o"].strings[L"c"], L"1");
    copy = copy;
    EXPECT_EQ(copy.objects[L"o"].strings[L"c"], L"2");
}

TEST(CJsonCppData, TextOfTheFiveContainers)
{
    CJsonCppData empty;
    EXPECT_EQ(empty.ToString(), L"");

    CJsonCppData one;
    one.Strings()->emplace(L"k", L"v");
    EXPECT_EQ(one.ToString(), L"{\"k\":\"v\"}");

    CJsonCppData emptyList;
    (*emptyList.StringLists())[L"k"];
    // Here a list without entries keeps its key and is written as [], unlike in CjJsonCpp, where
    // the key disappears.
    EXPECT_EQ(emptyList.ToString(), L"{\"k\":[]}");

    CJsonCppData data;
    (*data.Strings())[L"\u540D"] = L"\u4E2D\u6587";
    (*data.Strings())[L"b"] = L"1";
    (*data.ObjectLists())[L"rows"] = {{{L"x", L"1"}}, {}, {{L"y", L"2"}}};
    (*data.ObjectLists())[L"none"] = {{}};
    (*data.StringLists())[L"tags"] = {L"t1", L"t2"};
    (*data.Objects())[L"o"] = {{L"p", L"q"}};
    (*data.Objects())[L"skipped"] = {};
    // Empty objects are dropped: "rows" goes from three entries to two, "none" ends as [], and
    // "skipped" loses its key too. The key U+540D comes last because its first UTF-8 byte, E5, is
    // greater than any ASCII letter.
    EXPECT_EQ(data.ToString(),
              L"{\"b\":\"1\",\"none\":[],\"o\":{\"p\":\"q\"},\"rows\":[{\"x\":\"1\"},{\"y\":\"2\"}],"
              L"\"tags\":[\"t1\",\"t2\"],\"\u540D\":\"\u4E2D\u6587\"}");

    CJsonCppData top;
    top.TopList()->push_back({{L"a", L"1"}});
    top.TopList()->push_back({});
    top.SetLocking(true);  // locked access gives the same text
    EXPECT_EQ(top.ToString(), L"[{\"a\":\"1\"}]");
}

}  // namespace

// Stand-in of Windows' bcdedit.exe for the commands the program gives it.
//
// The system store of a BIOS machine is "\Boot\BCD" on its system drive;
// this stand-in keeps it there as a JSON text of its own (made on first use
// with the boot manager and the running system's loader), and "/store F"
// names another such file. Objects keep their elements in the order they
// were set; the boot manager's "displayorder" and "bootsequence" hold ids
// separated by blanks.
//
// Commands, each after an optional "/store F": none lists the boot manager
// and the loaders of the display order; "/enum" does the same, "/enum {id}"
// shows one object; "/create {guid} /d TEXT /application osloader" and
// "/create {guid} /d TEXT /device" make one (outside the display order, as
// bcdedit leaves it); "/set {id} NAME VALUE" sets an element; "/delete {id}"
// (with or without "/f") removes one and its place in the manager's lists;
// "/bootsequence {id}..." sets the one-time sequence. It prints as bcdedit
// does on a Chinese Windows: localised headings, English element names in a
// 24-character column.
#include "standins/systools/SystemTool.h"

#include "base/Handles.h"
#include "base/JsonNesting.h"
#include "standins/common/StandinFiles.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <cwctype>
#include <utility>

namespace {

using system_tool::Is;
using system_tool::PrintText;

// One entry of the store. The elements are a vector of pairs and not a map because Show prints
// them in the order they were set.
struct Object {
    std::wstring id;
    std::wstring type;  // "bootmgr", "osloader" or "device"
    std::vector<std::pair<std::wstring, std::wstring>> elements;

    // A missing element reads as an empty text, which Ids turns into an empty list, so callers
    // need no separate test for a list that was never set.
    std::wstring Get(const wchar_t* name) const
    {
        for (const auto& [n, v] : elements)
            if (Is(n, name)) return v;
        return {};
    }
    // A known name keeps its place and only its value changes; a new name goes to the end. Setting
    // "locale" again therefore does not move it in the listing.
    void Set(const std::wstring& name, const std::wstring& value)
    {
        for (auto& [n, v] : elements)
            if (Is(n, name.c_str())) {
                v = value;
                return;
            }
        elements.emplace_back(name, value);
    }
    void Remove(const wchar_t* name)
    {
        for (auto it = elements.begin(); it != elements.end(); ++it)
            if (Is(it->first, name)) {
                // The erase invalidates the iterator, so the function must return here and not go
                // on with the loop.
                elements.erase(it);
                return;
            }
    }
};

using Store = std::vector<Object>;

std::wstring SystemStorePath()
{
    wchar_t drive[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(L"SystemDrive", drive, MAX_PATH);
    // The call returns 0 when the variable is unset and the needed size when the buffer is too
    // small; both fall back to "C:", giving "C:\Boot\BCD".
    return (n > 0 && n < MAX_PATH ? std::wstring(drive) : std::wstring(L"C:")) + L"\\Boot\\BCD";
}

Store NewSystemStore()
{
    Object manager{L"{bootmgr}", L"bootmgr", {}};
    manager.Set(L"device", L"partition=C:");
    manager.Set(L"description", L"Windows Boot Manager");
    manager.Set(L"locale", L"zh-CN");
    manager.Set(L"default", L"{current}");
    // This id must match the second object below, since Listing finds the loaders through this
    // list. The "{memdiag}" of the tools list has no object and is only printed as text.
    manager.Set(L"displayorder", L"{current}");
    manager.Set(L"toolsdisplayorder", L"{memdiag}");
    manager.Set(L"timeout", L"30");
    Object system{L"{current}", L"osloader", {}};
    system.Set(L"device", L"partition=C:");
    system.Set(L"path", L"\\Windows\\system32\\winload.exe");
    system.Set(L"description", L"Windows 10");
    system.Set(L"locale", L"zh-CN");
    system.Set(L"osdevice", L"partition=C:");
    system.Set(L"systemroot", L"\\Windows");
    return {manager, system};
}

// The flag tells a file that opened but is empty from one that could not be opened; the returned
// text is empty in both cases.
std::string ReadFileText(const std::wstring& path, bool& exists)
{
    const base::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    exists = static_cast<bool>(file);
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (file && ::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    return text;
}

// A store that is missing or not of this stand-in's kind reads as none.
bool LoadStore(const std::wstring& path, Store& store)
{
    bool exists = false;
    const std::string text = ReadFileText(path, exists);
    if (!exists || !JsonNestingWithin(text)) return false;
    // With exceptions turned off, a text that does not parse gives a discarded value, which the
    // is_object test on the next line rejects.
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object() || !json.contains("objects") || !json["objects"].is_array()) return false;
    for (const nlohmann::json& o : json["objects"]) {
        // A missing id yields null from value(), which is not a string, so the entry is skipped.
        // The is_object test must come first because value() throws on anything but an object.
        if (!o.is_object() || !o.value("id", nlohmann::json()).is_string()) continue;
        Object object{standin::FromUtf8(o["id"].get<std::string>()), standin::FromUtf8(o.value("type", "")), {}};
        if (o.contains("elements") && o["elements"].is_array())
            for (const nlohmann::json& e : o["elements"])
                if (e.is_array() && e.size() == 2 && e[0].is_string() && e[1].is_string())
                    object.elements.emplace_back(standin::FromUtf8(e[0].get<std::string>()),
                                                 standin::FromUtf8(e[1].get<std::string>()));
        store.push_back(std::move(object));
    }
    return true;
}

bool SaveStore(const std::wstring& path, const Store& store)
{
    nlohmann::json objects = nlohmann::json::array();
    for (const Object& o : store) {
        nlohmann::json elements = nlohmann::json::array();
        // Two strings in braces become a JSON array of two, the form LoadStore asks for. An array
        // of such pairs keeps the order of the elements, which a JSON object with sorted keys
        // would lose.
        for (const auto& [n, v] : o.elements) elements.push_back({standin::ToUtf8(n), standin::ToUtf8(v)});
        objects.push_back({{"id", standin::ToUtf8(o.id)}, {"type", standin::ToUtf8(o.type)}, {"elements", elements}});
    }
    const std::string text = nlohmann::json{{"objects", objects}}.dump(1, '\t');
    const size_t slash = path.find_last_of(L'\\');
    // Makes only the last folder of the path. The result is not looked at, because the folder
    // usually exists already; if it is really absent, opening the file fails and the function
    // returns false.
    if (slash != std::wstring::npos) ::CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
    const base::UniqueFileHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
        written == text.size();
}

// The pointer leads into the vector and is good only until an object is added or erased. Null
// means no object has this id.
Object* Find(Store& store, const std::wstring& id)
{
    for (Object& o : store)
        if (Is(o.id, id.c_str())) return &o;
    return nullptr;
}

std::vector<std::wstring> Ids(const std::wstring& list)
{
    std::vector<std::wstring> ids;
    size_t pos = 0;
    while (pos < list.size()) {
        size_t end = list.find(L' ', pos);
        if (end == std::wstring::npos) end = list.size();
        // Blanks in a row give empty pieces, which are dropped: in "{a}  {b}" the second round has
        // pos and end both at 4 and adds nothing.
        if (end > pos) ids.push_back(list.substr(pos, end - pos));
        pos = end + 1;
    }
    return ids;
}

std::wstring Line(const std::wstring& name, const std::wstring& value)
{
    std::wstring line = name;
    // The column counts the bytes bcdedit prints, two for a Chinese character.
    size_t width = 0;
    for (wchar_t c : name) width += c < 0x80 ? 1 : 2;
    // "标识符" counts as 6, so 18 blanks follow; "description" gets 13. A name of 24 or more still
    // gets one blank to part it from its value, and an empty name gives a full blank column.
    line.append(width < 24 ? 24 - width : 1, L' ');
    return line + value + L"\r\n";
}

std::wstring Show(const Object& o)
{
    const std::wstring heading = o.type == L"bootmgr" ? L"Windows 启动管理器\r\n--------------------\r\n"
        : o.type == L"device"                         ? L"设备选项\r\n--------------\r\n"
                                                      : L"Windows 启动加载器\r\n-------------------\r\n";
    std::wstring text = heading + Line(L"标识符", o.id);
    for (const auto& [name, value] : o.elements) {
        const bool list = Is(name, L"displayorder") || Is(name, L"bootsequence") || Is(name, L"toolsdisplayorder");
        // Only the id lists are split. Any other value stays whole as a single item, so a
        // description such as "Windows Boot Manager" is not broken at its blanks.
        const std::vector<std::wstring> ids = list ? Ids(value) : std::vector<std::wstring>{value};
        // The name stands on the first line only and further ids line up below it. A list without
        // ids prints no line at all.
        for (size_t i = 0; i < ids.size(); ++i) text += Line(i == 0 ? name : L"", ids[i]);
    }
    return text;
}

// Shows what the manager's display order names, in that order, and passes over ids without an
// object. A loader fresh from "/create" appears only after "/set" has put its id in that list.
int Listing(Store& store)
{
    std::wstring text;
    if (const Object* manager = Find(store, L"{bootmgr}")) {
        text += L"\r\n" + Show(*manager);
        for (const std::wstring& id : Ids(manager->Get(L"displayorder")))
            if (const Object* o = Find(store, id)) text += L"\r\n" + Show(*o);
    }
    PrintText(text);
    return 0;
}

// Like NotFound and Done, it prints its message and returns the exit code, so Run can end a
// command with a single return.
int Invalid()
{
    PrintText(L"命令行参数无效。请运行 \"bcdedit /?\" 获得命令行帮助。\r\n参数错误。\r\n");
    return 1;
}

int NotFound()
{
    PrintText(L"找不到指定的项。\r\n参数错误。\r\n");
    return 1;
}

int Done()
{
    PrintText(L"操作成功完成。\r\n");
    return 0;
}

bool IsBracedGuid(const std::wstring& id)
{
    // 38 is 36 characters and two braces. Testing the size first also keeps front and back from
    // being called on an empty text.
    if (id.size() != 38 || id.front() != L'{' || id.back() != L'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        // With the brace at index 0 these places part the digits into groups of 8, 4, 4, 4 and 12.
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? id[i] != L'-' : !std::iswxdigit(id[i])) return false;
    }
    return true;
}

int Run(const std::vector<std::wstring>& args)
{
    // Drops the first argument, so that the command is at rest[0]; an empty list is copied as it
    // is.
    std::vector<std::wstring> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    std::wstring path = SystemStorePath();
    bool system = true;
    if (!rest.empty() && Is(rest[0], L"/store")) {
        if (rest.size() < 2) return Invalid();
        path = rest[1];
        system = false;
        // Once the store option is gone, the tests below count the same arguments with and without
        // it.
        rest.erase(rest.begin(), rest.begin() + 2);
    }
    Store store;
    if (!LoadStore(path, store)) {
        if (!system) {
            PrintText(L"无法打开启动配置数据存储。\r\n系统找不到指定的文件。\r\n");
            return 1;
        }
        // Only the system store is made on demand, and it is saved before the command is looked
        // at, so even a plain listing leaves the file behind. A store named with "/store" must
        // already be there.
        store = NewSystemStore();
        if (!SaveStore(path, store)) {
            PrintText(L"无法打开启动配置数据存储。\r\n拒绝访问。\r\n");
            return 1;
        }
    }
    if (rest.empty() || (rest.size() == 1 && Is(rest[0], L"/enum"))) return Listing(store);
    const std::wstring& command = rest[0];
    // Captures by reference, so it writes the store as it is at the time of the call; each command
    // changes the store first and then returns save().
    auto save = [&] {
        if (SaveStore(path, store)) return Done();
        PrintText(L"无法打开启动配置数据存储。\r\n拒绝访问。\r\n");
        return 1;
    };
    if (Is(command, L"/enum") && rest.size() == 2) {
        const Object* o = Find(store, rest[1]);
        if (!o) return NotFound();
        PrintText(L"\r\n" + Show(*o));
        return 0;
    }
    // At least five words are needed before rest[4] may be read; rest[5] is read only when there
    // are exactly six. A form that fits neither leaves the type empty and is refused below.
    if (Is(command, L"/create") && rest.size() >= 5 && Is(rest[2], L"/d")) {
        std::wstring type;
        if (rest.size() == 5 && Is(rest[4], L"/device"))
            type = L"device";
        else if (rest.size() == 6 && Is(rest[4], L"/application") && Is(rest[5], L"osloader"))
            type = L"osloader";
        if (type.empty() || !IsBracedGuid(rest[1])) return Invalid();
        if (Find(store, rest[1])) {
            PrintText(L"指定的项已存在。\r\n");
            return 1;
        }
        Object created{rest[1], type, {}};
        created.Set(L"description", rest[3]);
        store.push_back(std::move(created));
        if (!SaveStore(path, store)) return Invalid();
        PrintText(L"已成功创建项 " + rest[1] + L"。\r\n");
        return 0;
    }
    if (Is(command, L"/set") && rest.size() == 4) {
        Object* o = Find(store, rest[1]);
        if (!o) return NotFound();
        // The value is taken as one argument and stored unchecked. Several ids for "displayorder"
        // must thus come as one quoted text, separated by blanks.
        o->Set(rest[2], rest[3]);
        return save();
    }
    if (Is(command, L"/delete") && (rest.size() == 2 || (rest.size() == 3 && Is(rest[2], L"/f")))) {
        for (auto it = store.begin(); it != store.end(); ++it) {
            if (!Is(it->id, rest[1].c_str())) continue;
            store.erase(it);
            // The manager is looked up after the erase, which shifts the objects behind the
            // removed one and would leave an earlier pointer wrong. When the manager itself was
            // deleted, there are no lists to tidy.
            if (Object* manager = Find(store, L"{bootmgr}"))
                for (const wchar_t* list : {L"displayorder", L"bootsequence"}) {
                    std::wstring kept;
                    for (const std::wstring& id : Ids(manager->Get(list)))
                        if (!Is(id, rest[1].c_str())) kept += (kept.empty() ? L"" : L" ") + id;
                    // Taking "{b}" out of "{a} {b}" leaves "{a}". When nothing is left the element
                    // goes away entirely, so no empty list stays in the store.
                    if (kept.empty())
                        manager->Remove(list);
                    else
                        manager->Set(list, kept);
                }
            // Returning from inside the loop is required, as the erase has made the iterator
            // invalid.
            return save();
        }
        return NotFound();
    }
    if (Is(command, L"/bootsequence") && rest.size() >= 2) {
        Object* manager = Find(store, L"{bootmgr}");
        if (!manager) return NotFound();
        std::wstring sequence;
        for (size_t i = 1; i < rest.size(); ++i) {
            // Every id is checked before the manager is touched, so one unknown id leaves the old
            // sequence and the file as they were.
            if (!Find(store, rest[i])) return NotFound();
            sequence += (sequence.empty() ? L"" : L" ") + rest[i];
        }
        manager->Set(L"bootsequence", sequence);
        return save();
    }
    // Known commands with the wrong number of arguments end here too, because each test above
    // includes the count.
    return Invalid();
}

}  // namespace

int wmain()
{
    return system_tool::RunRecorded(L"bcdedit", Run);
}

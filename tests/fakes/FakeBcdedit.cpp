// A stand-in for bcdedit.exe in tests (Wine has none). Tests copy it as
// "bcdedit.exe" into a scratch folder that they hand to the tool locator as
// System32.
//
// It prints as bcdedit does on a Chinese Windows: code page 936, CR LF line
// ends, localised headings and identifier label, English element names in a
// 24-character column, the descriptions as stored.
//
// A store is a text file, UTF-8, one object per line: "id <tab>
// description", then, for what a command made, "<tab>type=osloader" or
// "<tab>type=device" and one "<tab>name=value" per element set. Lines of
// two fields are the boot loaders of the display order; created objects
// stay out of it, as bcdedit's /create leaves them. A "{bootmgr}" line
// holds the boot manager's own elements ("bootsequence").
//
// Beside the exe:
//   bcdedit_calls.txt  (written) see FakeToolCommon.h
//   bcdedit_store.txt  (read and written) the system store; made with two
//                      loaders when missing
//   bcdedit_mode.txt   (read, optional) "key=value" lines:
//                        slow=N   the listing comes in pieces N ms apart
//                        hold=1   the listing stops after its first piece
//                                 until bcdedit_go.txt exists beside the
//                                 store (60 s at most), so that a test can
//                                 act while it surely runs
//                        fail=1   every command fails (message, exit 1)
//                        fail_call=N   the Nth run of this copy fails
//                        fail_match=T  a run whose command line holds T fails
//                        map...   the path map (FakeToolCommon.h)
//
// Commands, each after an optional "/store <file>" (a store file that must
// exist; its path goes through the path map): no arguments lists the boot
// manager (its "displayorder" over several lines) and every loader;
// "/enum {id}" shows one object; "/delete {id}" and "/delete {id} /f"
// remove one; "/create {guid} /d <text> /application osloader" and
// "/create {guid} /d <text> /device" make one (a braced GUID not in use);
// "/set {id} <name> <value>" sets an element; "/bootsequence {id}..." sets
// the one-time sequence. An unknown id, anything else, or a missing store
// exits 1.
#include <windows.h>

#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "base/TextConvert.h"
#include "tests/fakes/FakeToolCommon.h"

namespace {

using namespace fake_tool;

struct Object {
    std::wstring id;
    std::wstring description;
    std::wstring type;  // empty: a loader of the display order
    std::vector<std::pair<std::wstring, std::wstring>> elements;
};

std::string Cp936(const std::wstring& text)
{
    return base::CodePageFromWide(936, text);
}

bool SameId(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// One element line: the name padded to 24 bytes (as printed), the value.
std::string Element(const std::wstring& name, const std::wstring& value)
{
    std::string line = Cp936(name);
    if (line.size() < 24)
        line.append(24 - line.size(), ' ');
    else
        line += ' ';
    return line + Cp936(value) + "\r\n";
}

std::vector<std::wstring> Fields(const std::wstring& line)
{
    std::vector<std::wstring> fields;
    size_t pos = 0;
    for (;;) {
        const size_t tab = line.find(L'\t', pos);
        fields.push_back(line.substr(pos, tab == std::wstring::npos ? std::wstring::npos : tab - pos));
        if (tab == std::wstring::npos) return fields;
        pos = tab + 1;
    }
}

std::vector<Object> LoadStore(const std::wstring& path, bool systemStore)
{
    const std::string text = ReadAll(path);
    if (systemStore && text.empty() && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return {{L"{current}", L"Windows 10", L"", {}},
                {L"{5b8e7c1a-3f2d-11ee-9a4c-806e6f6e6963}", L"Windows 7 旗舰版", L"", {}}};
    std::vector<Object> objects;
    const std::wstring wide = FromUtf8(text);
    size_t pos = 0;
    while (pos < wide.size()) {
        size_t end = wide.find(L'\n', pos);
        if (end == std::wstring::npos) end = wide.size();
        std::wstring line = wide.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        const std::vector<std::wstring> fields = Fields(line);
        if (fields.size() < 2) continue;
        Object o{fields[0], fields[1], L"", {}};
        for (size_t i = 2; i < fields.size(); ++i) {
            const size_t eq = fields[i].find(L'=');
            if (eq == std::wstring::npos) continue;
            const std::wstring name = fields[i].substr(0, eq);
            if (name == L"type")
                o.type = fields[i].substr(eq + 1);
            else
                o.elements.emplace_back(name, fields[i].substr(eq + 1));
        }
        objects.push_back(std::move(o));
    }
    return objects;
}

void SaveStore(const std::wstring& path, const std::vector<Object>& objects)
{
    std::string text;
    for (const Object& o : objects) {
        text += ToUtf8(o.id) + "\t" + ToUtf8(o.description);
        if (!o.type.empty()) text += "\ttype=" + ToUtf8(o.type);
        for (const auto& [name, value] : o.elements) text += "\t" + ToUtf8(name) + "=" + ToUtf8(value);
        text += "\n";
    }
    WriteAll(path, text, false);
}

Object* Find(std::vector<Object>& objects, const std::wstring& id)
{
    for (Object& o : objects)
        if (SameId(o.id, id)) return &o;
    return nullptr;
}

std::wstring ElementValue(const Object& o, const std::wstring& name)
{
    for (const auto& [n, v] : o.elements)
        if (SameId(n, name)) return v;
    return {};
}

std::string Show(const Object& o)
{
    if (o.type.empty()) {
        std::string block = Cp936(L"Windows 启动加载器\r\n") + "-------------------\r\n";
        block += Element(L"标识符", o.id);
        block += Element(L"device", L"partition=C:");
        block += Element(L"path", L"\\Windows\\system32\\winload.efi");
        block += Element(L"description", o.description);
        block += Element(L"locale", L"zh-CN");
        block += Element(L"osdevice", L"partition=C:");
        block += Element(L"systemroot", L"\\Windows");
        return block;
    }
    std::string block = o.type == L"osloader" ? Cp936(L"Windows 启动加载器\r\n") + "-------------------\r\n"
                                              : Cp936(L"设备选项\r\n") + "--------------\r\n";
    block += Element(L"标识符", o.id);
    block += Element(L"description", o.description);
    for (const auto& [name, value] : o.elements) block += Element(name, value);
    return block;
}

std::vector<std::string> Listing(const std::vector<Object>& objects)
{
    std::vector<std::string> pieces;
    std::string manager = "\r\n" + Cp936(L"Windows 启动管理器\r\n") + "--------------------\r\n";
    manager += Element(L"标识符", L"{bootmgr}");
    manager += Element(L"device", L"partition=\\Device\\HarddiskVolume1");
    manager += Element(L"path", L"\\EFI\\Microsoft\\Boot\\bootmgfw.efi");
    manager += Element(L"description", L"Windows Boot Manager");
    manager += Element(L"locale", L"zh-CN");
    pieces.push_back(manager);
    std::string order;
    bool first = true;
    for (const Object& o : objects) {
        if (!o.type.empty() || SameId(o.id, L"{bootmgr}")) continue;
        order += Element(first ? L"displayorder" : L"", o.id);
        first = false;
    }
    for (const Object& o : objects)
        if (SameId(o.id, L"{bootmgr}") && !ElementValue(o, L"bootsequence").empty())
            order += Element(L"bootsequence", ElementValue(o, L"bootsequence"));
    order += Element(L"toolsdisplayorder", L"{memdiag}");
    order += Element(L"timeout", L"30");
    pieces.push_back(order);
    for (const Object& o : objects)
        if (o.type.empty() && !SameId(o.id, L"{bootmgr}")) pieces.push_back("\r\n" + Show(o));
    return pieces;
}

int Fail()
{
    Print(Cp936(L"无法打开启动配置数据存储。\r\n拒绝访问。\r\n"));
    return 1;
}

int Invalid()
{
    Print(Cp936(L"命令行参数无效。\r\n"));
    return 1;
}

int NotFound()
{
    Print(Cp936(L"找不到指定的项。\r\n参数错误。\r\n"));
    return 1;
}

int Done()
{
    Print(Cp936(L"操作成功完成。\r\n"));
    return 0;
}

// "{8-4-4-4-12 hexadecimal digits}".
bool IsBracedGuid(const std::wstring& id)
{
    if (id.size() != 38 || id.front() != L'{' || id.back() != L'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? id[i] != L'-' : !iswxdigit(id[i])) return false;
    }
    return true;
}

// The runs of this copy so far, this one included.
size_t RunNumber(const std::wstring& dir)
{
    const std::string calls = ReadAll(dir + L"\\bcdedit_calls.txt");
    size_t n = 0;
    for (size_t pos = 0; (pos = calls.find("start\t", pos)) != std::string::npos; pos += 6)
        if (pos == 0 || calls[pos - 1] == '\n') ++n;
    return n;
}

bool Is(const std::wstring& arg, const wchar_t* word)
{
    return CompareStringOrdinal(arg.c_str(), -1, word, -1, TRUE) == CSTR_EQUAL;
}

int Run(const std::vector<std::wstring>& args, const std::map<std::string, std::string>& mode, const std::wstring& dir)
{
    if (mode.count("fail")) return Fail();
    if (mode.count("fail_call") && RunNumber(dir) == static_cast<size_t>(atoi(mode.at("fail_call").c_str())))
        return Fail();
    if (mode.count("fail_match") && !mode.at("fail_match").empty() &&
        ToUtf8(GetCommandLineW()).find(mode.at("fail_match")) != std::string::npos)
        return Fail();
    // args[0] is the program (empty for a line that starts with blanks).
    std::vector<std::wstring> rest;
    for (size_t i = 1; i < args.size(); ++i)
        if (!args[i].empty()) rest.push_back(args[i]);

    std::wstring storePath = dir + L"\\bcdedit_store.txt";
    bool systemStore = true;
    if (!rest.empty() && Is(rest[0], L"/store")) {
        if (rest.size() < 2) return Invalid();
        storePath = MapPath(ReadPathMap(dir + L"\\bcdedit_mode.txt"), rest[1]);
        systemStore = false;
        rest.erase(rest.begin(), rest.begin() + 2);
        if (GetFileAttributesW(storePath.c_str()) == INVALID_FILE_ATTRIBUTES) {
            Print(Cp936(L"无法打开启动配置数据存储。\r\n系统找不到指定的文件。\r\n"));
            return 1;
        }
    }
    std::vector<Object> objects = LoadStore(storePath, systemStore);

    if (rest.empty()) {
        const DWORD pause = mode.count("slow") ? static_cast<DWORD>(atoi(mode.at("slow").c_str())) : 0;
        bool held = !mode.count("hold");
        for (const std::string& piece : Listing(objects)) {
            Print(piece);
            if (!held) {
                held = true;
                const std::wstring go = dir + L"\\bcdedit_go.txt";
                const DWORD start = GetTickCount();
                while (GetFileAttributesW(go.c_str()) == INVALID_FILE_ATTRIBUTES && GetTickCount() - start < 60000)
                    Sleep(10);
            }
            if (pause) Sleep(pause);
        }
        return 0;
    }
    const std::wstring& command = rest[0];
    if (Is(command, L"/enum") && rest.size() == 2) {
        const Object* o = Find(objects, rest[1]);
        if (!o) return NotFound();
        Print(Show(*o));
        return 0;
    }
    if (Is(command, L"/delete") && (rest.size() == 2 || (rest.size() == 3 && Is(rest[2], L"/f")))) {
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            if (!SameId(it->id, rest[1])) continue;
            objects.erase(it);
            SaveStore(storePath, objects);
            return Done();
        }
        return NotFound();
    }
    if (Is(command, L"/create") && rest.size() >= 5 && Is(rest[2], L"/d")) {
        std::wstring type;
        if (rest.size() == 5 && Is(rest[4], L"/device"))
            type = L"device";
        else if (rest.size() == 6 && Is(rest[4], L"/application") && Is(rest[5], L"osloader"))
            type = L"osloader";
        else
            return Invalid();
        if (!IsBracedGuid(rest[1])) return Invalid();
        if (Find(objects, rest[1])) {
            Print(Cp936(L"指定的项已存在。\r\n"));
            return 1;
        }
        objects.push_back({rest[1], rest[3], type, {}});
        SaveStore(storePath, objects);
        Print(Cp936(L"已成功创建项 " + rest[1] + L"。\r\n"));
        return 0;
    }
    if (Is(command, L"/set") && rest.size() == 4) {
        Object* o = Find(objects, rest[1]);
        if (!o && SameId(rest[1], L"{bootmgr}")) {
            objects.push_back({L"{bootmgr}", L"Windows Boot Manager", L"bootmgr", {}});
            o = &objects.back();
        }
        if (!o) return NotFound();
        bool replaced = false;
        for (auto& [name, value] : o->elements)
            if (SameId(name, rest[2])) {
                value = rest[3];
                replaced = true;
            }
        if (!replaced) o->elements.emplace_back(rest[2], rest[3]);
        SaveStore(storePath, objects);
        return Done();
    }
    if (Is(command, L"/bootsequence") && rest.size() >= 2) {
        std::wstring sequence;
        for (size_t i = 1; i < rest.size(); ++i) {
            if (!Find(objects, rest[i])) return NotFound();
            sequence += (sequence.empty() ? L"" : L" ") + rest[i];
        }
        Object* manager = Find(objects, L"{bootmgr}");
        if (!manager) {
            objects.push_back({L"{bootmgr}", L"Windows Boot Manager", L"bootmgr", {}});
            manager = &objects.back();
        }
        bool replaced = false;
        for (auto& [name, value] : manager->elements)
            if (name == L"bootsequence") {
                value = sequence;
                replaced = true;
            }
        if (!replaced) manager->elements.emplace_back(L"bootsequence", sequence);
        SaveStore(storePath, objects);
        return Done();
    }
    return Invalid();
}

}  // namespace

int wmain()
{
    return fake_tool::RunFake(L"bcdedit", Run);
}

// A stand-in for bcdedit.exe in tests (Wine has none). Tests copy it as
// "bcdedit.exe" into a scratch folder that they hand to the tool locator as
// System32.
//
// It prints as bcdedit does on a Chinese Windows: code page 936, CR LF line
// ends, localised headings and identifier label, English element names in a
// 24-character column, the descriptions as stored.
//
// Beside the exe:
//   bcdedit_calls.txt  (written) see FakeToolCommon.h
//   bcdedit_store.txt  (read and written) the boot loaders in display order,
//                      one "id <tab> description" line each, UTF-8; made
//                      with two entries when missing
//   bcdedit_mode.txt   (read, optional) "key=value" lines:
//                        slow=N   the listing comes in pieces N ms apart
//                        hold=1   the listing stops after its first piece
//                                 until bcdedit_go.txt exists beside the
//                                 store (60 s at most), so that a test can
//                                 act while it surely runs
//                        fail=1   every command fails (message, exit 1)
//
// Commands: no arguments lists the boot manager (its "displayorder" over
// several lines) and every loader; "/enum {id}" shows one loader (exit 1
// for an unknown one); "/delete {id}" removes it (exit 1 for an unknown
// one). Anything else exits 1.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/fakes/FakeToolCommon.h"

namespace {

using namespace fake_tool;
using Entry = std::pair<std::wstring, std::wstring>;  // id, description

std::string Cp936(const std::wstring& text)
{
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n, '\0');
    WideCharToMultiByte(936, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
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

std::vector<Entry> LoadStore(const std::wstring& path)
{
    const std::string text = ReadAll(path);
    if (text.empty() && GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return {{L"{current}", L"Windows 10"}, {L"{5b8e7c1a-3f2d-11ee-9a4c-806e6f6e6963}", L"Windows 7 旗舰版"}};
    std::vector<Entry> entries;
    const std::wstring wide = FromUtf8(text);
    size_t pos = 0;
    while (pos < wide.size()) {
        size_t end = wide.find(L'\n', pos);
        if (end == std::wstring::npos) end = wide.size();
        std::wstring line = wide.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        const size_t tab = line.find(L'\t');
        if (tab != std::wstring::npos) entries.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    return entries;
}

void SaveStore(const std::wstring& path, const std::vector<Entry>& entries)
{
    std::string text;
    for (const Entry& e : entries) text += ToUtf8(e.first) + "\t" + ToUtf8(e.second) + "\n";
    WriteAll(path, text, false);
}

std::string Loader(const Entry& e)
{
    std::string block = Cp936(L"Windows 启动加载器\r\n") + "-------------------\r\n";
    block += Element(L"标识符", e.first);
    block += Element(L"device", L"partition=C:");
    block += Element(L"path", L"\\Windows\\system32\\winload.efi");
    block += Element(L"description", e.second);
    block += Element(L"locale", L"zh-CN");
    block += Element(L"osdevice", L"partition=C:");
    block += Element(L"systemroot", L"\\Windows");
    return block;
}

std::vector<std::string> Listing(const std::vector<Entry>& entries)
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
    for (size_t i = 0; i < entries.size(); ++i) order += Element(i == 0 ? L"displayorder" : L"", entries[i].first);
    order += Element(L"toolsdisplayorder", L"{memdiag}");
    order += Element(L"timeout", L"30");
    pieces.push_back(order);
    for (const Entry& e : entries) pieces.push_back("\r\n" + Loader(e));
    return pieces;
}

int Fail()
{
    Print(Cp936(L"无法打开启动配置数据存储。\r\n拒绝访问。\r\n"));
    return 1;
}

int Run(const std::vector<std::wstring>& args, const std::map<std::string, std::string>& mode, const std::wstring& dir)
{
    if (mode.count("fail")) return Fail();
    const std::wstring storePath = dir + L"\\bcdedit_store.txt";
    std::vector<Entry> entries = LoadStore(storePath);
    // args[0] is the program (empty for a line that starts with blanks).
    std::vector<std::wstring> rest;
    for (size_t i = 1; i < args.size(); ++i)
        if (!args[i].empty()) rest.push_back(args[i]);

    if (rest.empty()) {
        const DWORD pause = mode.count("slow") ? static_cast<DWORD>(atoi(mode.at("slow").c_str())) : 0;
        bool held = !mode.count("hold");
        for (const std::string& piece : Listing(entries)) {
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
    if (rest.size() == 2 && (rest[0] == L"/enum" || rest[0] == L"/delete")) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (CompareStringOrdinal(it->first.c_str(), -1, rest[1].c_str(), -1, TRUE) != CSTR_EQUAL) continue;
            if (rest[0] == L"/enum") {
                Print(Loader(*it));
            } else {
                entries.erase(it);
                SaveStore(storePath, entries);
                Print(Cp936(L"操作成功完成。\r\n"));
            }
            return 0;
        }
        Print(Cp936(L"找不到指定的项。\r\n参数错误。\r\n"));
        return 1;
    }
    Print(Cp936(L"命令行参数无效。\r\n"));
    return 1;
}

}  // namespace

int wmain()
{
    return fake_tool::RunFake(L"bcdedit", Run);
}

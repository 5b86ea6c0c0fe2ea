#include "ToolCopy.h"

#include <windows.h>

#include <stdexcept>

#ifndef OV_FAKES_DIR
#error "OV_FAKES_DIR must name the folder of the built fakes"
#endif

namespace ov_test {

std::wstring BuiltFakePath(const std::wstring& fileName)
{
    const std::string host = std::string(OV_FAKES_DIR) + "/" + ToUtf8(fileName);
    using ToDos = wchar_t*(__cdecl*)(const char*);
    auto toDos = reinterpret_cast<ToDos>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (toDos) {
        if (wchar_t* dos = toDos(host.c_str())) {
            std::wstring path = dos;
            HeapFree(GetProcessHeap(), 0, dos);
            return path;
        }
    }
    std::wstring path = FromUtf8(host);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

ToolCopy::ToolCopy(const std::wstring& fileName) : dir_(L"tool"), fileName_(fileName)
{
    if (!CopyFileW(BuiltFakePath(fileName).c_str(), ExePath().c_str(), FALSE))
        throw std::runtime_error("cannot copy the tool stand-in " + ToUtf8(fileName));
}

std::wstring ToolCopy::Stem() const
{
    const size_t dot = fileName_.find_last_of(L'.');
    return dir_.Join(dot == std::wstring::npos ? fileName_ : fileName_.substr(0, dot));
}

void ToolCopy::SetMode(const std::string& json)
{
    WriteFileBytes(Stem() + L".mode.json", json);
}

std::vector<nlohmann::json> ToolCopy::Calls() const
{
    std::vector<nlohmann::json> calls;
    const std::string text = ReadFileBytes(Stem() + L".calls.log");
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        nlohmann::json entry = nlohmann::json::parse(text.substr(pos, end - pos), nullptr, false);
        if (!entry.is_discarded())
            calls.push_back(std::move(entry));
        pos = end + 1;
    }
    return calls;
}

bool ToolCopy::WaitForEntry(const std::string& key, const std::string& value, unsigned timeoutMs) const
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        for (const nlohmann::json& entry : Calls())
            if (entry.contains(key) && (value.empty() || (entry[key].is_string() && entry[key] == value)))
                return true;
        if (GetTickCount64() >= deadline)
            return false;
        Sleep(20);
    }
}

} // namespace ov_test

/*
 * Copies a built fake tool into its own scratch folder, sets its behaviour through a mode file and
 * reads the calls it logged. SetMode and Calls find their files through Stem, so they stay beside
 * the copied exe. Apart from that, two functions start programs from the test binary's folder;
 * RunBesideTest builds on StartBesideTest and adds the wait.
 */
#include "tests/fakes/ToolCopy.h"

#include <windows.h>

#include <stdexcept>

#ifndef OV_FAKES_DIR
#error "OV_FAKES_DIR must name the folder of the built fakes"
#endif

namespace ov_test {

std::wstring BuiltFakePath(const std::wstring& fileName)
{
    return HostPathToDos(std::string(OV_FAKES_DIR) + "/" + ToUtf8(fileName));
}

bool StartBesideTest(const std::wstring& fileName, const std::wstring& arguments, base::UniqueHandle& process,
                     base::UniqueHandle& thread)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    // Keeps the test's folder with its backslash: "C:\bin\t.exe" gives "C:\bin\" before the name
    // is added.
    path = path.substr(0, path.find_last_of(L'\\') + 1) + fileName;
    // CreateProcessW may write into the command line, so it needs a buffer of its own.
    std::wstring line = L"\"" + path + L"\" " + arguments;
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(path.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    // The caller's handle objects take over both handles and close them.
    process.reset(info.hProcess);
    thread.reset(info.hThread);
    return true;
}

unsigned long RunBesideTest(const std::wstring& fileName, const std::wstring& arguments, unsigned timeoutMs)
{
    base::UniqueHandle process, thread;
    if (!StartBesideTest(fileName, arguments, process, thread)) return ~0ul;
    // Stays as it is on a timeout, so a killed program reports ~0 and not the 1 passed to
    // TerminateProcess.
    DWORD code = ~0ul;
    if (WaitForSingleObject(process.get(), timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.get(), &code);
    else
        TerminateProcess(process.get(), 1);
    return code;
}

ToolCopy::ToolCopy(const std::wstring& fileName) : dir_(L"tool"), fileName_(fileName)
{
    // ExePath needs dir_ and fileName_, both initialised by now.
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
        if (end == std::string::npos) end = text.size();
        // With exceptions off, a line that does not parse, such as one only half written, is
        // skipped; a later call reads the file afresh.
        nlohmann::json entry = nlohmann::json::parse(text.substr(pos, end - pos), nullptr, false);
        if (!entry.is_discarded()) calls.push_back(std::move(entry));
        pos = end + 1;
    }
    return calls;
}

bool ToolCopy::WaitForEntry(const std::string& key, const std::string& value, unsigned timeoutMs) const
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        // An empty value accepts any entry with the key, whatever its type. The log is checked
        // before the deadline, so a timeout of 0 still looks once.
        for (const nlohmann::json& entry : Calls())
            if (entry.contains(key) && (value.empty() || (entry[key].is_string() && entry[key] == value))) return true;
        if (GetTickCount64() >= deadline) return false;
        Sleep(20);
    }
}

}  // namespace ov_test

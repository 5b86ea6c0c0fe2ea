#include "FakeNetsh.h"

#include <windows.h>

#include <stdexcept>

#ifndef OV_FAKE_NETSH_EXE
#error "OV_FAKE_NETSH_EXE must name the built fake netsh"
#endif

namespace ov_test {

std::wstring BuiltFakeNetshPath()
{
    // The build knows the host path; Wine maps it to a DOS path.
    const std::string host = OV_FAKE_NETSH_EXE;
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
    std::wstring path = L"Z:" + FromUtf8(host);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

FakeNetsh::FakeNetsh() : dir_(L"netsh")
{
    if (!CopyFileW(BuiltFakeNetshPath().c_str(), ExePath().c_str(), FALSE))
        throw std::runtime_error("cannot copy the fake netsh");
}

void FakeNetsh::SetMode(const std::string& lines)
{
    WriteFileBytes(dir_.Join(L"netsh_mode.txt"), lines);
}

std::vector<NetshCall> FakeNetsh::Calls() const
{
    std::vector<NetshCall> calls;
    const std::wstring log = FromUtf8(ReadFileBytes(dir_.Join(L"netsh_calls.txt")));
    size_t pos = 0;
    while (pos < log.size()) {
        size_t end = log.find(L'\n', pos);
        if (end == std::wstring::npos)
            end = log.size();
        const std::wstring line = log.substr(pos, end - pos);
        pos = end + 1;
        const size_t tab = line.find(L'\t');
        if (tab == std::wstring::npos)
            continue;
        calls.push_back({std::wcstoul(line.substr(0, tab).c_str(), nullptr, 10), line.substr(tab + 1)});
    }
    return calls;
}

std::vector<std::wstring> FakeNetsh::Arguments() const
{
    std::vector<std::wstring> args;
    for (const NetshCall& call : Calls()) {
        const std::wstring& cl = call.commandLine;
        size_t end;
        if (!cl.empty() && cl[0] == L'"') {
            end = cl.find(L'"', 1);
            end = end == std::wstring::npos ? cl.size() : end + 1;
        } else {
            end = cl.find(L' ');
            if (end == std::wstring::npos)
                end = cl.size();
        }
        while (end < cl.size() && cl[end] == L' ')
            ++end;
        args.push_back(cl.substr(end));
    }
    return args;
}

} // namespace ov_test

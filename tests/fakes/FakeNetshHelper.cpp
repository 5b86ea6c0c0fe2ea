/*
 * Gives one test a private copy of the fake netsh and talks to it through files beside that copy.
 * SetMode writes the instructions a later run reads; Calls parses the log each run appends to, and
 * Arguments trims what Calls returns. Nothing is cached, so both read the log afresh.
 */
#include "tests/fakes/FakeNetsh.h"

#include <windows.h>

#include <stdexcept>

#ifndef OV_FAKE_NETSH_EXE
#error "OV_FAKE_NETSH_EXE must name the built fake netsh"
#endif

namespace ov_test {

std::wstring BuiltFakeNetshPath()
{
    return HostPathToDos(OV_FAKE_NETSH_EXE);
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
    for (const std::wstring& line : SplitLines(FromUtf8(ReadFileBytes(dir_.Join(L"netsh_calls.txt"))))) {
        const size_t tab = line.find(L'\t');
        // A line without a tab has no process id to split off and is skipped; later tabs stay in
        // the command line.
        if (tab == std::wstring::npos) continue;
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
            // The closing quote goes with the program; without one the whole line does, leaving
            // empty arguments.
            end = end == std::wstring::npos ? cl.size() : end + 1;
        } else {
            end = cl.find(L' ');
            if (end == std::wstring::npos) end = cl.size();
        }
        while (end < cl.size() && cl[end] == L' ') ++end;
        args.push_back(cl.substr(end));
    }
    return args;
}

}  // namespace ov_test

// A private copy of the fake netsh.exe for one test: a scratch folder that
// holds "netsh.exe", its instructions and its log of calls.
#pragma once

#include <string>
#include <vector>

#include "tests/fakes/TestScratch.h"

namespace ov_test {

struct NetshCall {
    unsigned long processId = 0;
    std::wstring commandLine;  // exactly as the fake received it
};

class FakeNetsh {
public:
    FakeNetsh();

    // Full path of this test's netsh.exe.
    std::wstring ExePath() const { return dir_.Join(L"netsh.exe"); }
    // The folder of ExePath(), also a scratch folder the test may use.
    const ScratchDir& Dir() const { return dir_; }

    // Instructions for the next runs (see FakeNetsh.cpp): "exit=5",
    // "hang=1", "fail_match=TEXT", "profiles=A|B". Replaces earlier ones.
    void SetMode(const std::string& lines);

    // Every run so far, in order.
    std::vector<NetshCall> Calls() const;
    // The command lines with the program part (the first, quoted or bare,
    // word and the blank after it) cut off.
    std::vector<std::wstring> Arguments() const;

private:
    ScratchDir dir_;
};

// Path of the built fake, as a Windows path.
std::wstring BuiltFakeNetshPath();

}  // namespace ov_test

// A private copy of one of the built tool stand-ins (build/fakes) in a
// scratch program folder: the tool finds its mode file beside itself and
// writes its calls there (JSON lines).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/fakes/TestScratch.h"
#include "base/Handles.h"

namespace ov_test {

class ToolCopy {
public:
    // fileName: e.g. L"KrUp.exe"; copied into a fresh folder.
    explicit ToolCopy(const std::wstring& fileName);

    // The scratch program folder, without a trailing backslash.
    const std::wstring& Folder() const { return dir_.Path(); }
    std::wstring ExePath() const { return dir_.Join(fileName_); }
    // Replaces "<stem>.mode.json".
    void SetMode(const std::string& json);
    // "<stem>.calls.log", one JSON value per line.
    std::vector<nlohmann::json> Calls() const;
    // Waits at most timeoutMs for an entry that holds `key` (== value, when
    // given); true when one came.
    bool WaitForEntry(const std::string& key, const std::string& value, unsigned timeoutMs) const;

private:
    std::wstring Stem() const;

    ScratchDir dir_;
    std::wstring fileName_;
};

// Path of a built stand-in tool in build/fakes, as a Windows path.
std::wstring BuiltFakePath(const std::wstring& fileName);

// Starts a program that lies beside the test binary (build/bin) with the
// arguments (appended after its quoted path), waits at most timeoutMs and
// answers its exit code; ~0u when it did not start or end in time (it is
// then ended).
unsigned long RunBesideTest(const std::wstring& fileName, const std::wstring& arguments, unsigned timeoutMs);
// The same, started only: the caller waits on the process.
bool StartBesideTest(const std::wstring& fileName, const std::wstring& arguments, base::UniqueHandle& process,
                     base::UniqueHandle& thread);

}  // namespace ov_test

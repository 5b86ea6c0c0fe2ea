// Shared pieces of the download tests: scratch folders, the engine beside
// the test binary, its knobs and log, the loopback server's range record,
// bounded waits and the helper child program.
#pragma once

#include "tests/fakes/TestScratch.h"
#include "base/Handles.h"

#include <windows.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace download_test {

std::wstring BinFolder();  // the test binary's folder, no trailing backslash
std::wstring DkPath();     // dk.dll there
std::wstring ChildPath();  // net_download_child.exe there

using ov_test::FileExists;
using ov_test::ReadFileBytes;  // empty when missing
using ov_test::WriteFileBytes;
uint64_t FileSize(const std::wstring& path);
std::string FileMd5(const std::wstring& path);  // upper-case hex, empty on failure
std::string PatternMd5(uint64_t size);          // MD5 of the server's first `size` pattern bytes

// Writes dk.standin.json into the folder.
void WriteKnobs(const std::wstring& folder, const nlohmann::json& knobs);

// Polls `condition` every 20 ms for up to `milliseconds`.
inline bool WaitFor(const std::function<bool()>& condition, int milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// [first, last] byte ranges of the recorded /bytes requests with seq > `afterSeq`.
std::vector<std::pair<uint64_t, uint64_t>> RecordedRanges(int afterSeq);
int LastRequestSeq();

// A started child program; ended (killed) on destruction when still running.
class Child {
public:
    explicit Child(const std::wstring& arguments);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return process_.is_valid(); }
    // Waits up to `milliseconds`; true when it ended.
    bool Wait(int milliseconds);
    DWORD ExitCode() const;
    void Kill();

private:
    base::UniqueHandle process_;
};

// Quotes one argument for a command line.
std::wstring Quote(const std::wstring& argument);

}  // namespace download_test

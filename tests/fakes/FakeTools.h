// Copies of the fake tools (dism.exe, bcdedit.exe, 7z.exe, shutdown.exe) in
// scratch folders that stand for the system folders, handed to the tool
// locator for as long as the FakeSystemFolders object lives. Nothing goes
// into the prefix's own System32.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/FakeHang.h"
#include "tests/fakes/TestScratch.h"
#include "app/ToolLocator.h"

namespace ov_test {

struct ToolCall {
    unsigned long processId = 0;
    std::wstring commandLine;      // exactly as the fake received it
    std::optional<long> exitCode;  // none while it runs (or when it was killed)
};

// One copy of a fake tool: the exe, its mode file and its calls file, in
// one folder.
class FakeToolCopy {
public:
    FakeToolCopy(const std::wstring& folder, const std::wstring& exeName, const std::wstring& builtPath,
                 const std::wstring& stem);

    const std::wstring& ExePath() const { return exe_; }
    const std::wstring& Folder() const { return folder_; }
    std::wstring File(const std::wstring& name) const { return folder_ + L"\\" + name; }
    // Replaces the mode file ("key=value" lines; see the fake's source).
    void SetMode(const std::string& lines) const;
    // Every run so far, in the order they started.
    std::vector<ToolCall> Calls() const;

private:
    std::wstring folder_;
    std::wstring exe_;
    std::wstring stem_;
};

// The first call of `tool` that has started and not ended, waited for up
// to `limitMs` (none when no such call came).
std::optional<ToolCall> WaitForRunningCall(const FakeToolCopy& tool, unsigned limitMs = 20000);
// Whether the process of a call is gone; one that still runs is ended
// (code 1), so that a failed check leaves nothing running.
bool ProcessGoneOrEnd(unsigned long processId);

// Path of a built fake, as a Windows path.
std::wstring BuiltFakeDismPath();
std::wstring BuiltFakeBcdeditPath();
std::wstring BuiltFake7zPath();
std::wstring BuiltFakeShutdownPath();

// A copy of the fake shutdown.exe in `folder` (a program folder that the
// test hands to the tool locator).
FakeToolCopy AddFakeShutdown(const std::wstring& folder);

// A scratch Windows folder with System32 and SysWOW64 (and a program
// folder, or the given one), which the tool locator uses while this object
// lives.
class FakeSystemFolders {
public:
    explicit FakeSystemFolders(const std::wstring& programFolder = L"");
    const tool_locator::ToolFolders& Folders() const { return folders_; }

    FakeToolCopy AddDism(const std::wstring& folder) const;
    FakeToolCopy AddBcdedit(const std::wstring& folder) const;
    FakeToolCopy Add7z(const std::wstring& folder) const;

private:
    ScratchDir root_;
    tool_locator::ToolFolders folders_;
    std::optional<tool_locator::ScopedToolFoldersForTesting> scoped_;
};

}  // namespace ov_test

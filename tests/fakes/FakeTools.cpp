/*
 * Puts copies of the built fake tools into test folders and follows their runs through the files
 * beside each copy. A run logs a start line at once and an exit line when it returns, and Calls
 * joins the two by process id. A call without an exit code is therefore still running or was ended
 * from outside, which WaitForRunningCall relies on to find a hanging tool.
 */
#include "tests/fakes/FakeTools.h"

#include <windows.h>

#include "base/Handles.h"

#include <stdexcept>

#ifndef OV_FAKE_DISM_EXE
#error "OV_FAKE_DISM_EXE must name the built fake dism"
#endif
#ifndef OV_FAKE_BCDEDIT_EXE
#error "OV_FAKE_BCDEDIT_EXE must name the built fake bcdedit"
#endif
#ifndef OV_FAKE_7Z_EXE
#error "OV_FAKE_7Z_EXE must name the built fake 7z"
#endif
#ifndef OV_FAKE_SHUTDOWN_EXE
#error "OV_FAKE_SHUTDOWN_EXE must name the built fake shutdown"
#endif

namespace ov_test {

std::wstring BuiltFakeDismPath()
{
    return HostPathToDos(OV_FAKE_DISM_EXE);
}
std::wstring BuiltFakeBcdeditPath()
{
    return HostPathToDos(OV_FAKE_BCDEDIT_EXE);
}
std::wstring BuiltFake7zPath()
{
    return HostPathToDos(OV_FAKE_7Z_EXE);
}
std::wstring BuiltFakeShutdownPath()
{
    return HostPathToDos(OV_FAKE_SHUTDOWN_EXE);
}

FakeToolCopy::FakeToolCopy(const std::wstring& folder, const std::wstring& exeName, const std::wstring& builtPath,
                           const std::wstring& stem)
    : folder_(folder), exe_(folder + L"\\" + exeName), stem_(stem)
{
    // The result is ignored because the folder may already exist; if it could not be made, the
    // copy below fails and throws.
    CreateDirectoryW(folder.c_str(), nullptr);
    if (!CopyFileW(builtPath.c_str(), exe_.c_str(), FALSE)) throw std::runtime_error("cannot copy a fake tool");
}

void FakeToolCopy::SetMode(const std::string& lines) const
{
    WriteFileBytes(File(stem_ + L"_mode.txt"), lines);
}

std::vector<ToolCall> FakeToolCopy::Calls() const
{
    std::vector<ToolCall> calls;
    for (const std::wstring& line : SplitLines(FromUtf8(ReadFileBytes(File(stem_ + L"_calls.txt"))))) {
        const size_t tab1 = line.find(L'\t');
        // A missing first tab carries npos over into tab2, so the one check below rejects both
        // kinds of incomplete line.
        const size_t tab2 = tab1 == std::wstring::npos ? tab1 : line.find(L'\t', tab1 + 1);
        if (tab2 == std::wstring::npos) continue;
        const std::wstring kind = line.substr(0, tab1);
        const unsigned long pid = std::wcstoul(line.substr(tab1 + 1, tab2 - tab1 - 1).c_str(), nullptr, 10);
        const std::wstring rest = line.substr(tab2 + 1);
        if (kind == L"start") {
            calls.push_back({pid, rest, std::nullopt});
        } else if (kind == L"exit") {
            // Searches from the newest call back, since Windows can reuse process ids: with two
            // starts of pid 40 and one exit between them, the second start stays open.
            for (auto it = calls.rbegin(); it != calls.rend(); ++it)
                if (it->processId == pid && !it->exitCode) {
                    it->exitCode = std::wcstol(rest.c_str(), nullptr, 10);
                    break;
                }
        }
    }
    return calls;
}

std::optional<ToolCall> WaitForRunningCall(const FakeToolCopy& tool, unsigned limitMs)
{
    const ULONGLONG deadline = GetTickCount64() + limitMs;
    for (;;) {
        for (const ToolCall& call : tool.Calls())
            if (!call.exitCode) return call;
        // Checked after the log was read, so a limit of 0 still looks once.
        if (GetTickCount64() >= deadline) return std::nullopt;
        Sleep(20);
    }
}

bool ProcessGoneOrEnd(unsigned long processId)
{
    const base::UniqueHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId));
    // A process that cannot be opened counts as gone; the zero wait catches one that has ended but
    // whose object is still held by a handle.
    if (!process || WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return true;
    TerminateProcess(process.get(), 1);
    // TerminateProcess returns before the process is fully gone, so this waits up to five seconds
    // for it.
    WaitForSingleObject(process.get(), 5000);
    return false;
}

FakeSystemFolders::FakeSystemFolders(const std::wstring& programFolder) : root_(L"sysdirs")
{
    folders_ = tool_locator::MakeToolFolders(root_.Join(L"Windows"),
                                             programFolder.empty() ? root_.Join(L"Program") : programFolder);
    // CreateDirectoryW makes one level at a time, so the Windows folder comes before the folders
    // inside it.
    for (const std::wstring& dir : {folders_.windows, folders_.system32, folders_.sysWow64, folders_.program})
        CreateDirectoryW(dir.c_str(), nullptr);
    scoped_.emplace(folders_);
}

FakeToolCopy FakeSystemFolders::AddDism(const std::wstring& folder) const
{
    return FakeToolCopy(folder, L"dism.exe", BuiltFakeDismPath(), L"dism");
}

FakeToolCopy FakeSystemFolders::AddBcdedit(const std::wstring& folder) const
{
    return FakeToolCopy(folder, L"bcdedit.exe", BuiltFakeBcdeditPath(), L"bcdedit");
}

FakeToolCopy FakeSystemFolders::Add7z(const std::wstring& folder) const
{
    return FakeToolCopy(folder, L"7z.exe", BuiltFake7zPath(), L"7z");
}

FakeToolCopy AddFakeShutdown(const std::wstring& folder)
{
    // The stem must match the one the fake gives RunFake, as both sides build the mode and calls
    // file names from it.
    return FakeToolCopy(folder, L"shutdown.exe", BuiltFakeShutdownPath(), L"shutdown");
}

}  // namespace ov_test

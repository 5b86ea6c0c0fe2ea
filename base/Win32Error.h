#pragma once
// The text of a Windows error code for the log: "[0x00000005] Access is
// denied." in UTF-8, the system's English message where it has one, with
// the trailing line break removed. The thread's last error is left as it
// was, so the text can be built between a failure and its report.

#include <windows.h>

#include <string>

namespace base {

std::string Win32ErrorText(DWORD code);

// The name of a failed ShellExecuteW's answer ("SE_ERR_FNF"; "out of memory
// or resources" for 0, "unknown answer" for any other).
const char* ShellExecuteAnswerName(INT_PTR answer) noexcept;

// Keeps the thread's last error across a scope (clean-up after a failure
// whose code is reported afterwards).
class LastErrorKeeper {
public:
    LastErrorKeeper() noexcept : code_(GetLastError()) {}
    LastErrorKeeper(const LastErrorKeeper&) = delete;
    LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;
    ~LastErrorKeeper() { SetLastError(code_); }
    DWORD code() const noexcept { return code_; }

private:
    DWORD code_;
};

}  // namespace base

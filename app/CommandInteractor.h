// Child-process runner: starts a command-line tool hidden, with its standard
// input, output and error on pipes, and collects what it writes while it runs.
//
// How to run a tool and read its output and exit code (the usual pattern of
// bcdedit, dism, netsh, 7z and shutdown callers):
//
//     command_interaction::CommandInteractor runner;           // one per use, on the stack
//     command_interaction::ProcessRecord* rec =
//         runner.Run("bcdedit.exe /enum all");                   // ANSI code page text
//     if (!rec)
//         return GetLastError();                                 // not started: why
//     std::string output;
//     while (runner.WaitOutput(rec, INFINITE))                    // false once all is read
//         output += runner.TakeOutput(rec);                       // raw bytes, the tool's code page
//     runner.WaitExit(rec);
//     DWORD exitCode = rec->exitCode;                             // valid after WaitExit
//
// WaitOutput returns true while output is pending and false only once the
// child has ended and everything it wrote has been read (or on time-out), so
// the loop above sees the last lines of a tool that writes and exits at once.
// WaitExit also waits until that last output is in the record; after it,
// one more TakeOutput returns whatever the loop did not take, and
// rec->exitCode holds the child's exit code.
//
// Arguments: the vector form of Run joins its arguments with blanks and
// quotes nothing. Pass every argument that may hold a blank or a quote (paths,
// labels, names from the service) through QuoteArgument (CommandLineQuote.h).
// A vector-form command line starts with two blanks, so the child's first
// word is empty; give the program's full path as the application name then.
//
// The child's standard input is a pipe on which nothing is ever written: a
// tool that stops to ask a question waits until the runner is destroyed, so
// pass the tools' "no prompt" switches (7z -y, dism /Quiet, shutdown without /i).
//
// Destroying the runner ends every child that still runs (exit code 0) and
// frees the records; the record pointers are invalid from then on.
//
// A runner made with a cancel check (the task's cancel flag) asks it while it
// waits: once it says true, WaitOutput and WaitExit end the child they wait
// for (exit code kCancelledExitCode, one log line) and return within a poll
// interval, so that a tool that never ends cannot hold a cancelled task, nor
// the program's close that joins it; and Launch starts nothing more (null,
// with kCancelledExitCode as the error, one log line). Without one, the
// waits are as long as the tool runs.
//
// Notes on a record's termination paths (all on the runner's worker thread):
//  - EXIT POINT (drained): the child has ended and the reads have emptied the
//    output pipe; the record finishes with the child's own exit code.
//  - EXIT POINT (read failed): a read could not be issued or failed while the
//    child ran; the child is terminated with kReadFailedExitCode.
//  - EXIT POINT (runner destroyed): a running child is terminated with exit
//    code 0 and its record finishes.
#pragma once

#include <windows.h>

#include "base/Handles.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace command_interaction {

// Exit code given to a child that the runner ends because its output could
// not be read: never 0, so that the caller never takes it for success.
// (ERROR_READ_FAULT.)
constexpr DWORD kReadFailedExitCode = 30;

// Exit code given to a child that a wait ends because its task was
// cancelled: never 0, so that the caller never takes it for success.
constexpr DWORD kCancelledExitCode = ERROR_CANCELLED;

// Asked while a wait runs; true once the task is cancelled.
using CancelCheck = std::function<bool()>;

// "\\.\Pipe\RemoteExeAnon.<pid>.<serial>", both 8 lower-case hex digits.
std::wstring MakePipeName(DWORD processId, uint32_t serial);

// Creates a one-instance byte-mode pipe under the next process-wide pipe name:
// *readEnd gets the server (inbound) end, *writeEnd the client end. The only
// flag accepted for either end is FILE_FLAG_OVERLAPPED (anything else fails
// with ERROR_INVALID_PARAMETER). On failure returns false with the system
// error set and stores nothing.
bool CreateOverlappedPipe(HANDLE* readEnd, HANDLE* writeEnd, SECURITY_ATTRIBUTES* attributes, DWORD readFlags,
                          DWORD writeFlags);

// Indexes into the four pipe handles of a child.
enum PipeIndex : int {
    kOutputRead = 0,   // read end of the child's output pipe (overlapped, the runner's)
    kInputRead = 1,    // the child's standard input
    kOutputWrite = 2,  // the child's standard output and error
    kInputWrite = 3,   // write end of the child's input pipe (overlapped, the runner's)
    kPipeCount = 4
};

// Starts `commandLine` (application name used only when not empty) with its
// standard handles on two new pipes; with `capture`, hidden and redirected.
// Returns the process handle (the caller owns it) and fills `pipes`, or null
// with every pipe handle closed and the system error set.
HANDLE CreateRedirectedProcess(const std::wstring& applicationName, const std::wstring& commandLine,
                               HANDLE (&pipes)[kPipeCount], bool capture);

class ProcessCreator {
public:
    virtual ~ProcessCreator() = default;
};

struct ReadContext;

// One child. Owned by its runner; users hold a plain pointer and read
// `process` and `exitCode` directly.
struct ProcessRecord {
    base::UniqueHandle process;      // open until the runner frees the record
    base::UniqueHandle outputEvent;  // manual reset: output appended or record finished
    std::mutex finishLock;
    std::mutex outputLock;
    std::string output;  // pending output, guarded by outputLock
    base::UniqueHandle pipes[kPipeCount];
    std::atomic<bool> finished{false};
    base::UniqueHandle finishedEvent;  // manual reset: set once finished
    DWORD exitCode = 0;                // the child's code once finished
    std::wstring program;              // for log lines: the program, never its arguments

    // Worker-thread state.
    bool processEnded = false;
    int drainReadsLeft = 0;
    ReadContext* pendingRead = nullptr;

    ProcessRecord() = default;
    ProcessRecord(const ProcessRecord&) = delete;
    ProcessRecord& operator=(const ProcessRecord&) = delete;
    ~ProcessRecord();
};

class CommandInteractor : public ProcessCreator {
public:
    // `cancelled` may be empty: the waits then never end a child.
    explicit CommandInteractor(CancelCheck cancelled = {});
    ~CommandInteractor() override;
    CommandInteractor(const CommandInteractor&) = delete;
    CommandInteractor& operator=(const CommandInteractor&) = delete;

    // Narrow forms take text in the ANSI code page. Each returns the new
    // record, or null when the process was not started (GetLastError says
    // why; kCancelledExitCode once the task is cancelled).
    ProcessRecord* Run(const std::string& commandLine);
    ProcessRecord* Run(const std::string& applicationName, const std::string& commandLine);
    // Command line: " " then " " + each argument, unquoted (see QuoteArgument).
    ProcessRecord* Run(const std::string& applicationName, const std::vector<std::string>& arguments);
    ProcessRecord* Launch(const std::wstring& applicationName, const std::wstring& commandLine);

    // True when output is pending or arrives within `timeoutMs` (INFINITE
    // allowed); false when the record has finished with nothing left to take,
    // or when the time ran out. Once the cancel check says true the child is
    // ended and the record finishes.
    bool WaitOutput(ProcessRecord* record, DWORD timeoutMs);
    // The pending output up to its first zero byte; empties the buffer.
    std::string TakeOutput(ProcessRecord* record);
    // Waits without limit for the child to end (or, once the cancel check
    // says true, ends it) and for its last output to be read into the
    // record; true when it has ended.
    bool WaitExit(ProcessRecord* record);

private:
    static unsigned __stdcall ThreadEntry(void* self);
    void WorkerLoop();
    static void __stdcall StartPipeReadApc(ULONG_PTR param);
    static void __stdcall ShutdownApc(ULONG_PTR param);
    static void __stdcall OnPipeReadCompleted(DWORD error, DWORD bytes, OVERLAPPED* overlapped);
    void IssueRead(ProcessRecord* record, ReadContext* context);
    void OnProcessEnded(ProcessRecord* record);
    void FinishProcessRecord(ProcessRecord* record, DWORD terminateCode);
    // Waits up to `timeoutMs` for `handle`, in slices while a cancel check is
    // set; true when it was signalled, false when the time ran out or the
    // task was cancelled (then the child is ended and its record finished).
    bool WaitOrCancel(ProcessRecord* record, HANDLE handle, DWORD timeoutMs);
    // Ends a child whose task was cancelled and waits for its record.
    void EndCancelled(ProcessRecord* record);

    const CancelCheck cancelled_;
    bool capture_ = true;
    std::atomic<bool> stop_{false};
    base::UniqueHandle worker_;
    DWORD workerId_ = 0;
    std::mutex recordsLock_;
    std::vector<std::unique_ptr<ProcessRecord>> records_;

    // Worker-thread state.
    std::vector<ProcessRecord*> watched_;  // records whose child has not been seen ending
    int outstandingReads_ = 0;
    bool shuttingDown_ = false;
};

}  // namespace command_interaction

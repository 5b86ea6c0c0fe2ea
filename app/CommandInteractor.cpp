/*
 * Starts children with their standard handles on pipes and gathers their output on one worker
 * thread per runner. The calling thread launches the child, stores its record and queues an APC;
 * the worker then issues overlapped reads, runs their completions during its alertable waits and
 * watches the process handles. Completions append to the record's output under outputLock and
 * signal an event, which the waiting methods and TakeOutput use from the caller's side. Every
 * ending goes through FinishProcessRecord, which sets the finished flag and events. The watch list
 * and read count belong to the worker thread and have no lock.
 */
#include "app/CommandInteractor.h"

#include "app/Log.h"
#include "app/StringUtil.h"
#include "base/SubsystemLog.h"

#include <process.h>

#include <algorithm>
#include <cstdio>

namespace command_interaction {

namespace {

constexpr DWORD kReadSize = 4096;
constexpr DWORD kPipeBufferSize = 4096;
// A destroyed runner waits this long for its cancelled reads to come back
// before it gives up on them.
constexpr DWORD kShutdownGraceMs = 5000;
// Time a terminated child is given to be gone before its code is read.
constexpr DWORD kTerminateWaitMs = 5000;
// How often a wait asks the cancel check.
constexpr DWORD kCancelPollMs = 100;

std::atomic<uint32_t> g_pipeSerial{0};

// The program a command line starts, for log lines: its arguments may hold
// what does not belong in a log (7-Zip passwords, user names).
std::wstring ProgramOf(const std::wstring& applicationName, const std::wstring& commandLine)
{
    if (!applicationName.empty()) return applicationName;
    size_t start = commandLine.find_first_not_of(L" \t");
    if (start == std::wstring::npos) return {};
    if (commandLine[start] == L'"') {
        size_t end = commandLine.find(L'"', start + 1);
        return commandLine.substr(start + 1, end == std::wstring::npos ? std::wstring::npos : end - start - 1);
    }
    return commandLine.substr(start, commandLine.find_first_of(L" \t", start) - start);
}

}  // namespace

struct ReadContext {
    OVERLAPPED overlapped{};  // first, so that the completion's OVERLAPPED* is the context
    char buffer[kReadSize + 1] = {};
    DWORD size = kReadSize;
    HANDLE pipe = nullptr;
    ProcessRecord* record = nullptr;
    CommandInteractor* runner = nullptr;
};

std::wstring MakePipeName(DWORD processId, uint32_t serial)
{
    return FormatString(L"\\\\.\\Pipe\\RemoteExeAnon.%08x.%08x", static_cast<unsigned>(processId),
                        static_cast<unsigned>(serial));
}

bool CreateOverlappedPipe(HANDLE* readEnd, HANDLE* writeEnd, SECURITY_ATTRIBUTES* attributes, DWORD readFlags,
                          DWORD writeFlags)
{
    if ((readFlags | writeFlags) & ~static_cast<DWORD>(FILE_FLAG_OVERLAPPED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::wstring name = MakePipeName(GetCurrentProcessId(), ++g_pipeSerial);
    // First instance only: a pipe of that name made beforehand by another
    // process must not receive the child's output.
    base::UniqueFileHandle read(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE | readFlags,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, kPipeBufferSize, kPipeBufferSize, 0, attributes));
    if (!read) {
        OV_LOG_LAST_ERROR(app, warn, "CreateNamedPipeW", name);
        return false;
    }
    base::UniqueFileHandle write(CreateFileW(name.c_str(), GENERIC_WRITE, 0, attributes, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL | writeFlags, nullptr));
    if (!write) {
        OV_LOG_LAST_ERROR(app, warn, "CreateFileW", name);
        return false;
    }
    *readEnd = read.release();
    *writeEnd = write.release();
    return true;
}

HANDLE CreateRedirectedProcess(const std::wstring& applicationName, const std::wstring& commandLine,
                               HANDLE (&pipes)[kPipeCount], bool capture)
{
    for (HANDLE& h : pipes) h = nullptr;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Built here and handed to `pipes` only once the child runs.
    base::UniqueHandle ends[kPipeCount];

    // Only the runner's ends are overlapped; the child gets plain synchronous handles, which is
    // what ordinary console tools expect.
    if (!CreateOverlappedPipe(ends[kInputRead].put(), ends[kInputWrite].put(), &inheritable, 0, FILE_FLAG_OVERLAPPED))
        return nullptr;
    if (!CreateOverlappedPipe(ends[kOutputRead].put(), ends[kOutputWrite].put(), &inheritable, FILE_FLAG_OVERLAPPED, 0))
        return nullptr;
    // The runner's own ends must not leak into the child, or the child would
    // hold both ends of its pipes.
    if (!OV_WIN32_BOOL(app, warn, "input pipe",
                       SetHandleInformation(ends[kInputWrite].get(), HANDLE_FLAG_INHERIT, 0)) ||
        !OV_WIN32_BOOL(app, warn, "output pipe", SetHandleInformation(ends[kOutputRead].get(), HANDLE_FLAG_INHERIT, 0)))
        return nullptr;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (capture) {
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        startup.hStdInput = ends[kInputRead].get();
        startup.hStdOutput = ends[kOutputWrite].get();
        startup.hStdError = ends[kOutputWrite].get();
    }
    std::wstring line = commandLine;  // CreateProcessW may write into it
    PROCESS_INFORMATION info{};
    if (!OV_WIN32_BOOL(app, warn, ProgramOf(applicationName, commandLine),
                       CreateProcessW(applicationName.empty() ? nullptr : applicationName.c_str(), line.data(), nullptr,
                                      nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)))
        return nullptr;
    base::UniqueHandle thread(info.hThread);
    // The child's ends stay open in the record too. The output pipe therefore does not break when
    // the child exits, which is why the worker learns of the end from the process handle.
    for (int i = 0; i < kPipeCount; ++i) pipes[i] = ends[i].release();
    return info.hProcess;
}

ProcessRecord::~ProcessRecord() = default;

// The worker reads workerId_ only in FinishProcessRecord, which it reaches through APCs queued
// after construction, so setting the id once the thread runs is in time. Without a worker, Launch
// refuses to start anything.
CommandInteractor::CommandInteractor(CancelCheck cancelled) : cancelled_(std::move(cancelled))
{
    unsigned id = 0;
    worker_.reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &CommandInteractor::ThreadEntry, this, 0, &id)));
    if (!worker_) OV_LOG_LAST_ERROR(app, err, "_beginthreadex", "command runner");
    workerId_ = id;
}

// The shutdown request is an APC, so it runs on the worker after the read starts queued before it.
// Records are freed after the wait for the worker, since its completions use plain pointers to
// them.
CommandInteractor::~CommandInteractor()
{
    stop_ = true;
    if (worker_) {
        if (OV_WIN32_BOOL(
                app, err, "command runner",
                QueueUserAPC(&CommandInteractor::ShutdownApc, worker_.get(), reinterpret_cast<ULONG_PTR>(this))))
            WaitForSingleObject(worker_.get(), INFINITE);
        worker_.reset();
    }
    std::lock_guard<std::mutex> lock(recordsLock_);
    for (auto& record : records_) {
        if (!record->finished) FinishProcessRecord(record.get(), 0);
    }
    records_.clear();
}

unsigned __stdcall CommandInteractor::ThreadEntry(void* self)
{
    try {
        static_cast<CommandInteractor*>(self)->WorkerLoop();
    } catch (...) {
        OV_LOG_CAUGHT(app, "command runner thread");
    }
    return 0;
}

// Each round waits alertably on the running children. APCs and read completions run inside that
// wait and may change watched_ and shuttingDown_, so the handle list is rebuilt every round.
void CommandInteractor::WorkerLoop()
{
    DWORD shutdownStart = 0;
    for (;;) {
        if (shuttingDown_) {
            if (outstandingReads_ == 0) break;
            if (GetTickCount() - shutdownStart > kShutdownGraceMs)
                break;  // reads that never came back: their contexts are left, not freed under the kernel
        }
        // The worker watches the children itself, so that a child's end is
        // noticed even while its read waits on a pipe that the runner holds open.
        HANDLE handles[MAXIMUM_WAIT_OBJECTS];
        ProcessRecord* owners[MAXIMUM_WAIT_OBJECTS];
        DWORD count = 0;
        bool more = false;
        for (ProcessRecord* record : watched_) {
            // An ended process stays signalled, so waiting on it again while its last read drains
            // would make the loop spin.
            if (record->processEnded) continue;
            if (count == MAXIMUM_WAIT_OBJECTS) {
                more = true;
                break;
            }
            owners[count] = record;
            handles[count++] = record->process.get();
        }
        // One wait takes at most 64 handles. With more children, or during shutdown, the wait ends
        // after 100 ms so that the rest can be polled or the grace period checked.
        DWORD timeout = (more || shuttingDown_) ? 100 : INFINITE;
        // The flag is set by ShutdownApc inside the wait; comparing before and after starts the
        // grace clock once.
        bool wasShuttingDown = shuttingDown_;
        DWORD result =
            count == 0 ? SleepEx(timeout, TRUE) : WaitForMultipleObjectsEx(count, handles, FALSE, timeout, TRUE);
        if (!wasShuttingDown && shuttingDown_) shutdownStart = GetTickCount();
        // WAIT_OBJECT_0 is 0, while WAIT_IO_COMPLETION (192) and WAIT_TIMEOUT (258) lie above the
        // largest count of 64, so this picks out a child that ended.
        if (count > 0 && result < WAIT_OBJECT_0 + count) {
            ProcessRecord* ended = owners[result - WAIT_OBJECT_0];
            if (!ended->processEnded && !ended->finished) OnProcessEnded(ended);
        } else if (more && result == WAIT_TIMEOUT) {
            // A copy is walked because OnProcessEnded can finish a record and erase it from
            // watched_.
            for (ProcessRecord* record : std::vector<ProcessRecord*>(watched_)) {
                if (!record->processEnded && !record->finished &&
                    WaitForSingleObject(record->process.get(), 0) == WAIT_OBJECT_0)
                    OnProcessEnded(record);
            }
        }
    }
}

// Runs on the worker because a ReadFileEx completion is delivered to the thread that issued the
// read. It owns the context that Launch released; a started read carries it on, otherwise it is
// deleted here and the child is terminated.
void __stdcall CommandInteractor::StartPipeReadApc(ULONG_PTR param)
{
    auto* context = reinterpret_cast<ReadContext*>(param);
    CommandInteractor* runner = context->runner;
    ProcessRecord* record = context->record;
    runner->watched_.push_back(record);
    runner->IssueRead(record, context);
    if (!record->pendingRead) {
        delete context;
        runner->FinishProcessRecord(record, kReadFailedExitCode);
    }
}

// Terminates what still runs with code 0 and sends each record through the same drain as a normal
// end. The loop then leaves once the cancelled reads have come back.
void __stdcall CommandInteractor::ShutdownApc(ULONG_PTR param)
{
    auto* runner = reinterpret_cast<CommandInteractor*>(param);
    runner->shuttingDown_ = true;
    for (ProcessRecord* record : std::vector<ProcessRecord*>(runner->watched_)) {
        if (record->finished || record->processEnded) continue;
        if (WaitForSingleObject(record->process.get(), 0) == WAIT_TIMEOUT) TerminateProcess(record->process.get(), 0);
        runner->OnProcessEnded(record);
    }
}

// Success shows in pendingRead alone: callers pass a record whose pendingRead is null and test it
// afterwards. On failure the context stays theirs to delete.
void CommandInteractor::IssueRead(ProcessRecord* record, ReadContext* context)
{
    context->overlapped = OVERLAPPED{};
    context->record = record;
    context->runner = this;
    context->pipe = record->pipes[kOutputRead].get();
    context->size = kReadSize;
    if (ReadFileEx(context->pipe, context->buffer, context->size, &context->overlapped,
                   &CommandInteractor::OnPipeReadCompleted)) {
        ++outstandingReads_;
        record->pendingRead = context;
    }
}

void CommandInteractor::OnProcessEnded(ProcessRecord* record)
{
    record->processEnded = true;
    // What the child wrote before it ended is in the pipe or in the pending
    // read; read that much more and no further, so that a grandchild that
    // keeps the pipe open and keeps writing cannot hold the record open.
    DWORD available = 0;
    if (!PeekNamedPipe(record->pipes[kOutputRead].get(), nullptr, 0, nullptr, &available, nullptr)) available = 0;
    // The division drops a remainder, hence the addition: 5000 waiting bytes give 1 + 2 = 3 reads,
    // one more than the two they need.
    record->drainReadsLeft = static_cast<int>(available / kReadSize) + 2;
    // A pending read is cancelled, not awaited, because it may have nothing more to receive. Its
    // completion still arrives, sees processEnded and finishes the record, so finishing here as
    // well would come too early.
    if (record->pendingRead)
        CancelIoEx(record->pipes[kOutputRead].get(), &record->pendingRead->overlapped);
    else
        FinishProcessRecord(record, 0);
}

// Takes in the data first, whatever state the record is in, and then decides between three cases:
// a finished record just drops the context, an ended child is drained, and a running child gets
// the next read. The context is reused for each read and deleted on each path that issues none.
void __stdcall CommandInteractor::OnPipeReadCompleted(DWORD error, DWORD bytes, OVERLAPPED* overlapped)
{
    auto* context = reinterpret_cast<ReadContext*>(overlapped);
    ProcessRecord* record = context->record;
    CommandInteractor* runner = context->runner;
    --runner->outstandingReads_;
    record->pendingRead = nullptr;

    if (error == ERROR_SUCCESS && bytes > 0) {
        context->buffer[bytes] = '\0';
        {
            std::lock_guard<std::mutex> lock(record->outputLock);
            record->output.append(context->buffer, bytes);
        }
        SetEvent(record->outputEvent.get());
    }

    if (record->finished) {
        delete context;
        return;
    }
    if (record->processEnded) {
        DWORD available = 0;
        // A cancelled read reports an error as well but goes on to the peek. Peeking first
        // matters, since a read on the empty pipe would wait on the write end that the runner
        // itself holds. The budget drops only when data is there.
        bool more = error != ERROR_BROKEN_PIPE &&
            PeekNamedPipe(record->pipes[kOutputRead].get(), nullptr, 0, nullptr, &available, nullptr) &&
            available > 0 && record->drainReadsLeft-- > 0;
        if (more) {
            runner->IssueRead(record, context);
            if (record->pendingRead) return;
        }
        delete context;
        runner->FinishProcessRecord(record, 0);
        return;
    }
    if (error == ERROR_SUCCESS) {
        // A zero-byte write completes a read with no data; that is not an end.
        runner->IssueRead(record, context);
        if (record->pendingRead) return;
        delete context;
        runner->FinishProcessRecord(record, kReadFailedExitCode);
        return;
    }
    delete context;
    if (error == ERROR_BROKEN_PIPE) {
        // Nobody can write any more; the record finishes when the child ends.
        return;
    }
    runner->FinishProcessRecord(record, kReadFailedExitCode);
}

// Called by the worker, by Launch when queuing fails and by the destructor. The first caller does
// the work under finishLock and later ones return. terminateCode counts only if the child still
// runs; one that has ended keeps its own code.
void CommandInteractor::FinishProcessRecord(ProcessRecord* record, DWORD terminateCode)
{
    {
        std::lock_guard<std::mutex> finishLock(record->finishLock);
        if (record->finished) return;
        SetEvent(record->outputEvent.get());
        if (WaitForSingleObject(record->process.get(), 0) == WAIT_TIMEOUT) {
            if (terminateCode == kReadFailedExitCode) {
                OV_LOG_LAST_ERROR(app, warn, "ReadFileEx", "child output pipe");
                OV_LOG_WARN("child process ended: its output could not be read (error {})", GetLastError());
            }
            TerminateProcess(record->process.get(), terminateCode);
            // TerminateProcess returns before the process is gone, and a code read too soon would
            // be STILL_ACTIVE (259).
            WaitForSingleObject(record->process.get(), kTerminateWaitMs);
        }
        DWORD code = 0;
        if (GetExitCodeProcess(record->process.get(), &code)) record->exitCode = code;
        for (base::UniqueHandle& h : record->pipes) h.reset();
        {
            // Set under outputLock, so that WaitOutput cannot test the flag, miss the change and
            // then reset the event signalled below.
            std::lock_guard<std::mutex> outputLock(record->outputLock);
            record->finished = true;
        }
        SetEvent(record->outputEvent.get());
        SetEvent(record->finishedEvent.get());
    }
    if (GetCurrentThreadId() == workerId_) {
        auto it = std::find(watched_.begin(), watched_.end(), record);
        if (it != watched_.end()) watched_.erase(it);
    }
}

ProcessRecord* CommandInteractor::Run(const std::string& commandLine)
{
    return Launch(std::wstring(), AnsiToWide(commandLine));
}

ProcessRecord* CommandInteractor::Run(const std::string& applicationName, const std::string& commandLine)
{
    return Launch(AnsiToWide(applicationName), AnsiToWide(commandLine));
}

ProcessRecord* CommandInteractor::Run(const std::string& applicationName, const std::vector<std::string>& arguments)
{
    std::string line = " ";
    for (const std::string& argument : arguments) line += " " + argument;
    return Launch(AnsiToWide(applicationName), AnsiToWide(line));
}

// The events and the read context are made before the process, so a failure there leaves no child
// behind. The record is stored before the APC is queued, as the worker uses a plain pointer to it.
ProcessRecord* CommandInteractor::Launch(const std::wstring& applicationName, const std::wstring& commandLine)
{
    if (!worker_) {
        SetLastError(ERROR_NOT_READY);
        return nullptr;
    }
    if (cancelled_ && cancelled_()) {
        OV_LOG_WARN(L"任务已取消，不再启动外部程序：{}", ProgramOf(applicationName, commandLine));
        SetLastError(kCancelledExitCode);
        return nullptr;
    }
    auto record = std::make_unique<ProcessRecord>();
    record->outputEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    record->finishedEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!record->outputEvent || !record->finishedEvent) {
        OV_LOG_LAST_ERROR(app, err, "CreateEventW", "child process record");
        return nullptr;
    }
    auto context = std::make_unique<ReadContext>();
    HANDLE pipes[kPipeCount];
    HANDLE process = CreateRedirectedProcess(applicationName, commandLine, pipes, capture_);
    if (!process) {
        DWORD error = GetLastError();
        OV_LOG_WARN(L"child process not started: error {} for {}", error, ProgramOf(applicationName, commandLine));
        SetLastError(error);
        return nullptr;
    }
    record->process.reset(process);
    record->program = ProgramOf(applicationName, commandLine);
    record->output.reserve(kReadSize);
    for (int i = 0; i < kPipeCount; ++i) record->pipes[i].reset(pipes[i]);

    ProcessRecord* raw = record.get();
    {
        std::lock_guard<std::mutex> lock(recordsLock_);
        records_.push_back(std::move(record));
    }
    context->record = raw;
    context->runner = this;
    // Once queued, the context belongs to the worker, which may even have deleted it before
    // release() runs; release() only drops the pointer. If queuing fails the caller still gets a
    // record, already finished.
    if (QueueUserAPC(&CommandInteractor::StartPipeReadApc, worker_.get(), reinterpret_cast<ULONG_PTR>(context.get())))
        context.release();
    else
        FinishProcessRecord(raw, kReadFailedExitCode);
    return raw;
}

bool CommandInteractor::WaitOutput(ProcessRecord* record, DWORD timeoutMs)
{
    if (!record) return false;
    // Asked before the pending output too: a tool that writes without pause
    // would otherwise never leave its reader waiting.
    if (cancelled_ && !record->finished && cancelled_()) EndCancelled(record);
    const DWORD start = GetTickCount();
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(record->outputLock);
            if (!record->output.empty()) return true;
            if (record->finished) return false;
            ResetEvent(record->outputEvent.get());
        }
        DWORD wait = INFINITE;
        if (timeoutMs != INFINITE) {
            DWORD elapsed = GetTickCount() - start;
            wait = elapsed >= timeoutMs ? 0 : timeoutMs - elapsed;
        }
        if (!WaitOrCancel(record, record->outputEvent.get(), wait)) {
            // Output may have arrived at the deadline or from the child just ended by the cancel,
            // so the buffer decides.
            std::lock_guard<std::mutex> lock(record->outputLock);
            return !record->output.empty();
        }
    }
}

std::string CommandInteractor::TakeOutput(ProcessRecord* record)
{
    if (!record) return {};
    std::lock_guard<std::mutex> lock(record->outputLock);
    ResetEvent(record->outputEvent.get());
    std::string taken;
    taken.swap(record->output);
    record->output.reserve(kReadSize);
    // Bytes after the first zero are dropped, not kept for the next call: ab, zero, cd gives ab.
    size_t zero = taken.find('\0');
    if (zero != std::string::npos) taken.resize(zero);
    return taken;
}

bool CommandInteractor::WaitExit(ProcessRecord* record)
{
    if (!record) return false;
    // WaitOrCancel returns false after a cancel even though it ended the child, so the process
    // handle is asked once more.
    if (!WaitOrCancel(record, record->process.get(), INFINITE) &&
        WaitForSingleObject(record->process.get(), 0) != WAIT_OBJECT_0)
        return false;
    // The process can end before its last output is read; this event comes after the drain.
    WaitForSingleObject(record->finishedEvent.get(), INFINITE);
    return true;
}

bool CommandInteractor::WaitOrCancel(ProcessRecord* record, HANDLE handle, DWORD timeoutMs)
{
    if (!cancelled_) return WaitForSingleObject(handle, timeoutMs) == WAIT_OBJECT_0;
    const DWORD start = GetTickCount();
    for (;;) {
        if (cancelled_()) {
            EndCancelled(record);
            return false;
        }
        DWORD slice = kCancelPollMs;
        if (timeoutMs != INFINITE) {
            const DWORD elapsed = GetTickCount() - start;
            if (elapsed >= timeoutMs) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
            // A limit of 250 ms is waited as 100, 100 and about 50, with the cancel check asked
            // before each slice.
            slice = std::min(slice, timeoutMs - elapsed);
        }
        const DWORD result = WaitForSingleObject(handle, slice);
        if (result == WAIT_OBJECT_0) return true;
        if (result != WAIT_TIMEOUT) return false;
    }
}

// Runs on the waiting caller's thread and leaves finishing the record to the worker. A child that
// ended by itself keeps its own exit code. Both waits are bounded at five seconds each, so a
// cancelled caller is held for about ten seconds at most.
void CommandInteractor::EndCancelled(ProcessRecord* record)
{
    if (WaitForSingleObject(record->process.get(), 0) == WAIT_TIMEOUT) {
        OV_LOG_WARN(L"任务已取消，结束外部程序：{}", record->program);
        if (!TerminateProcess(record->process.get(), kCancelledExitCode))
            OV_LOG_LAST_ERROR(app, warn, "TerminateProcess", record->program);
        WaitForSingleObject(record->process.get(), kTerminateWaitMs);
    }
    // The worker sees the end and finishes the record with the code.
    WaitForSingleObject(record->finishedEvent.get(), kTerminateWaitMs);
}

}  // namespace command_interaction

/*
 * Turns trace calls into time-stamped lines and writes them to the input pipe of a console
 * process. DebugConsolePrint builds the line and hands it to the shared Console instance, whose
 * text methods add the prefix or line end, convert wide text to the ANSI code page and finish in
 * Write. Write drops the bytes when the process has ended or no pipe is open.
 */
#include "app/DebugConsole.h"

#include "app/StringUtil.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace console {

Console::~Console()
{
    // The exit line must go out before the process is terminated, since Write drops bytes once the
    // process has ended.
    WriteExitLine(exitLine_);
    if (terminate_ && process_) TerminateProcess(process_.get(), 0);
}

bool Console::HasEnded() const
{
    // A zero timeout polls without waiting. With no process handle the answer is false, so Write
    // still needs its own test of the pipe.
    return process_ && WaitForSingleObject(process_.get(), 0) == WAIT_OBJECT_0;
}

void Console::Write(const std::string& bytes)
{
    if (HasEnded()) return;
    // No console attached: the line goes nowhere.
    if (!inputWrite_) return;
    DWORD written = 0;
    WriteFile(inputWrite_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (!outputRead_) return;
    DWORD available = 0;
    // ReadFile would block on an empty pipe, hence the peek. The bytes read are thrown away, which
    // makes room for the console's further output.
    if (PeekNamedPipe(outputRead_.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        std::vector<char> drain(available);
        DWORD read = 0;
        ReadFile(outputRead_.get(), drain.data(), available, &read, nullptr);
    }
}

void Console::WriteLine(const std::string& text)
{
    Write(WideToAnsi(prefix_) + text + "\r\n");
}

void Console::Command(const std::wstring& text)
{
    WriteLine(WideToAnsi(text));
}

void Console::CommandFormat(const wchar_t* format, ...)
{
    if (HasEnded()) return;
    va_list args;
    va_start(args, format);
    const std::wstring text = FormatStringV(format, args);
    va_end(args);
    Command(text);
}

void Console::WriteRaw(const std::string& text)
{
    Write(text + "\r\n");
}

void Console::WriteExitLine(const std::wstring& text)
{
    WriteRaw(WideToAnsi(text));
}

}  // namespace console

std::string GetLocalTimeText()
{
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    return FormatString("%d-%02d-%02d %02d:%02d:%02d.%03u", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
                        now.wSecond, static_cast<unsigned>(GetTickCount() % 1000));
}

void DebugConsolePrint(const wchar_t* format, const char* sourceFile, int line, int value)
{
    const char* file = sourceFile ? sourceFile : "";
    for (const char* p = file; *p; ++p)
        if (*p == '\\' || *p == '/') file = p + 1;
    const std::wstring time = AnsiToWide(GetLocalTimeText());
    const std::wstring name = AnsiToWide(file);
    // The caller's format follows the prefix, so its first conversion takes the fourth argument,
    // value; it can use one int at most.
    const std::wstring lineFormat = std::wstring(L"[%s][%s:%d] ") + (format ? format : L"");
    console::Console::Instance().CommandFormat(lineFormat.c_str(), time.c_str(), name.c_str(), line, value);
}

// Time-stamped trace lines for a console process attached to the program.
// This program attaches none, so the lines are formatted and discarded.
#pragma once

#include <windows.h>

#include "base/Handles.h"

#include <string>

namespace console {

template <typename T> class Singleton {
public:
    static T& Instance()
    {
        static T instance;
        return instance;
    }

protected:
    Singleton() = default;
    ~Singleton() = default;
    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;
};

class Console : public Singleton<Console> {
public:
    virtual ~Console();

    // Prefix, text and CR LF to the console's input; narrow (ANSI) text.
    void WriteLine(const std::string& text);
    // Wide text, converted to the ANSI code page.
    void Command(const std::wstring& text);
    // Wide printf-style format (C runtime rules).
    void CommandFormat(const wchar_t* format, ...);
    // Narrow text without the prefix.
    void WriteRaw(const std::string& text);
    // Wide text without the prefix.
    void WriteExitLine(const std::wstring& text);

    bool IsAttached() const { return process_.is_valid(); }

private:
    friend class Singleton<Console>;
    Console() = default;

    bool HasEnded() const;
    void Write(const std::string& bytes);

    base::UniqueHandle process_;
    base::UniqueHandle inputRead_;
    base::UniqueHandle inputWrite_;
    base::UniqueHandle outputRead_;
    base::UniqueHandle outputWrite_;
    std::wstring prefix_ = L"[log]";
    std::wstring exitLine_ = L"主进程已结束!";
    bool terminate_ = false;
};

}  // namespace console

// "[time][file:line] " + the formatted text, to the debug console.
void DebugConsolePrint(const wchar_t* format, const char* sourceFile, int line, int value);
// Local time "YYYY-MM-DD HH:MM:SS.mmm"; the milliseconds are the tick count
// modulo 1000.
std::string GetLocalTimeText();

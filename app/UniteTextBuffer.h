// Growable wide text buffer behind the error and info texts of CUniteBase.
// The block grows on demand, so a text of any length always fits.
#pragma once

#include <cstdint>
#include <string>

#include "app/StringUtil.h"

class UniteTextBuffer {
public:
    explicit UniteTextBuffer(uint32_t capacity = 0);
    ~UniteTextBuffer();
    UniteTextBuffer(const UniteTextBuffer& other);
    UniteTextBuffer& operator=(const UniteTextBuffer& other);

    // Records n (characters, terminator included) as the capacity; the block
    // is replaced by a fresh one of n characters (its text dropped) when
    // n >= the current capacity, else kept. Returns the previous capacity.
    uint32_t Reserve(uint32_t n);

    // Stores the formatted text, e.g. SetFormatted(L"Err:无法解析命令行参数\r\n%s", cmd).
    template <typename... Args> void SetFormatted(const wchar_t* format, Args... args)
    {
        SetText(FormatString(format, args...));
    }
    // Stores a plain text with its terminator.
    void SetText(const std::wstring& text);
    // Makes the text empty; the capacity stays.
    void Clear();

    // The text, or an empty string when none is held.
    const wchar_t* c_str() const { return text_ && text_[0] ? text_ : L""; }
    std::wstring str() const { return c_str(); }
    uint32_t capacity() const { return capacity_; }
    // The block itself (null before the first Reserve); exposed so that tests
    // and callers can tell whether the block was reused.
    const wchar_t* data() const { return text_; }

private:
    wchar_t* text_ = nullptr;
    uint32_t capacity_ = 0;
};

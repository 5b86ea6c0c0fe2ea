#include "app/UniteTextBuffer.h"

#include <cstring>
#include <cwchar>

UniteTextBuffer::UniteTextBuffer(uint32_t capacity)
{
    if (capacity > 0) Reserve(capacity);
}

UniteTextBuffer::~UniteTextBuffer()
{
    delete[] text_;
}

UniteTextBuffer::UniteTextBuffer(const UniteTextBuffer& other)
{
    Reserve(other.capacity_ > 0 ? other.capacity_ : 1);
    SetText(other.str());
}

UniteTextBuffer& UniteTextBuffer::operator=(const UniteTextBuffer& other)
{
    if (this != &other) SetText(other.str());
    return *this;
}

uint32_t UniteTextBuffer::Reserve(uint32_t n)
{
    const uint32_t previous = capacity_;
    // The recorded capacity never exceeds the block: a smaller n keeps the
    // block and lowers the capacity, so a later larger n always reallocates.
    if (n >= capacity_ || text_ == nullptr) {
        wchar_t* block = new wchar_t[n > 0 ? n : 1]();
        delete[] text_;
        text_ = block;
    }
    capacity_ = n;
    return previous;
}

void UniteTextBuffer::SetText(const std::wstring& text)
{
    const size_t length = std::wcslen(text.c_str());
    const uint32_t need = static_cast<uint32_t>(length + 1);
    Reserve(need);
    std::wmemcpy(text_, text.c_str(), length);
    text_[length] = L'\0';
}

void UniteTextBuffer::Clear()
{
    if (text_) text_[0] = L'\0';
}

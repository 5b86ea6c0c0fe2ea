/*
 * Turns a byte buffer into one line of Base64 text through the Windows crypto API, as narrow or
 * wide characters.
 */
#include "app/Base64Ex.h"

#include "app/StringUtil.h"

#include <windows.h>
#include <wincrypt.h>

#include <cstdlib>
#include <vector>

CBase64Ex::~CBase64Ex()
{
    std::free(output_);
}

std::string CBase64Ex::Base64Encode(const void* bytes, size_t length)
{
    // The limit of 1,073,741,823 bytes keeps the length, and the text a third longer, within a
    // DWORD.
    if (bytes == nullptr || length == 0 || length > 0x7FFFFFFFu / 2) return {};
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    const auto* data = static_cast<const BYTE*>(bytes);
    DWORD size = 0;
    // A null buffer asks for the needed size, terminator included.
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(length), flags, nullptr, &size) || size == 0) return {};
    std::vector<char> text(size, '\0');
    if (!CryptBinaryToStringA(data, static_cast<DWORD>(length), flags, text.data(), &size)) return {};
    // The second call reports the characters written, without the terminator.
    return std::string(text.data(), size < text.size() ? size : text.size());
}

std::wstring CBase64Ex::Base64EncodeToWide(const void* bytes, size_t length)
{
    return Utf8ToWide(Base64Encode(bytes, length));
}

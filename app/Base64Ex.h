// Base64 text of a byte buffer (RFC 4648 alphabet, "=" fill, no line breaks),
// made by the system's CryptBinaryToStringA. Build one on the stack, call an
// encoding operation and let it go.
#pragma once

#include <cstddef>
#include <string>

class CBase64Ex {
public:
    CBase64Ex() = default;
    virtual ~CBase64Ex();
    CBase64Ex(const CBase64Ex&) = delete;
    CBase64Ex& operator=(const CBase64Ex&) = delete;

    // Empty for an empty buffer, and on failure.
    std::string Base64Encode(const void* bytes, size_t length);
    std::wstring Base64EncodeToWide(const void* bytes, size_t length);

private:
    char* output_ = nullptr;  // unused by the encoders; freed by the destructor
};

// One-call forms for callers that need no object.
inline std::string Base64Encode(const void* bytes, size_t length)
{
    return CBase64Ex().Base64Encode(bytes, length);
}
inline std::wstring Base64EncodeToWide(const void* bytes, size_t length)
{
    return CBase64Ex().Base64EncodeToWide(bytes, length);
}

#define _CRT_RAND_S  // rand_s, before any C runtime header
#include "StringUtil.h"

#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

// ---------------------------------------------------------------------------
// Formatting

std::wstring FormatStringV(const wchar_t* format, va_list args)
{
    if (format == nullptr) return {};
    va_list counting;
    va_copy(counting, args);
    const int count = _vscwprintf(format, counting);
    va_end(counting);
    if (count < 0) return {};
    std::vector<wchar_t> buffer(static_cast<size_t>(count) + 1, L'\0');
    const int written = _vsnwprintf(buffer.data(), buffer.size(), format, args);
    if (written < 0) return {};
    return std::wstring(buffer.data());
}

std::string FormatStringV(const char* format, va_list args)
{
    if (format == nullptr) return {};
    va_list counting;
    va_copy(counting, args);
    const int count = _vscprintf(format, counting);
    va_end(counting);
    if (count < 0) return {};
    std::vector<char> buffer(static_cast<size_t>(count) + 1, '\0');
    const int written = _vsnprintf(buffer.data(), buffer.size(), format, args);
    if (written < 0) return {};
    return std::string(buffer.data());
}

std::wstring FormatStringRaw(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    std::wstring text = FormatStringV(format, args);
    va_end(args);
    return text;
}

std::string FormatStringRaw(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = FormatStringV(format, args);
    va_end(args);
    return text;
}

// ---------------------------------------------------------------------------
// Conversions

namespace {

size_t LengthToNull(const char* text, size_t length)
{
    const void* nul = std::memchr(text, 0, length);
    return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : length;
}

size_t LengthToNull(const wchar_t* text, size_t length)
{
    const wchar_t* nul = std::wmemchr(text, L'\0', length);
    return nul ? static_cast<size_t>(nul - text) : length;
}

// Converts exactly `length` bytes; false when the system refuses them.
bool MultiToWide(UINT codePage, const char* text, size_t length, std::wstring& out)
{
    if (length == 0) {
        out.clear();
        return true;
    }
    if (length > static_cast<size_t>(INT32_MAX)) return false;
    const int need = MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), nullptr, 0);
    if (need <= 0) return false;
    std::wstring result(static_cast<size_t>(need), L'\0');
    if (MultiByteToWideChar(codePage, 0, text, static_cast<int>(length), result.data(), need) != need) return false;
    out.swap(result);
    return true;
}

bool WideToMulti(UINT codePage, const wchar_t* text, size_t length, std::string& out)
{
    if (length == 0) {
        out.clear();
        return true;
    }
    if (length > static_cast<size_t>(INT32_MAX)) return false;
    const int need = WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (need <= 0) return false;
    std::string result(static_cast<size_t>(need), '\0');
    if (WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), result.data(), need, nullptr, nullptr) != need)
        return false;
    out.swap(result);
    return true;
}

std::wstring MultiToWideOrEmpty(UINT codePage, const char* text, size_t length)
{
    std::wstring out;
    return MultiToWide(codePage, text, length, out) ? out : std::wstring();
}

std::string WideToMultiOrEmpty(UINT codePage, const wchar_t* text, size_t length)
{
    std::string out;
    return WideToMulti(codePage, text, length, out) ? out : std::string();
}

}  // namespace

std::wstring Utf8ToWide(const std::string& utf8)
{
    return MultiToWideOrEmpty(CP_UTF8, utf8.data(), LengthToNull(utf8.data(), utf8.size()));
}

std::wstring Utf8ToWide(const char* utf8, size_t length)
{
    if (utf8 == nullptr || length == 0) return {};
    return MultiToWideOrEmpty(CP_UTF8, utf8, LengthToNull(utf8, length));
}

bool Utf8ToWide(const std::string& utf8, std::wstring& out)
{
    return MultiToWide(CP_UTF8, utf8.data(), LengthToNull(utf8.data(), utf8.size()), out);
}

std::wstring Utf8ToWideSkipBom(const std::string& utf8)
{
    size_t skip = 0;
    if (utf8.size() >= 3 && static_cast<unsigned char>(utf8[0]) == 0xEF &&
        static_cast<unsigned char>(utf8[1]) == 0xBB && static_cast<unsigned char>(utf8[2]) == 0xBF)
        skip = 3;
    return MultiToWideOrEmpty(CP_UTF8, utf8.data() + skip, utf8.size() - skip);
}

std::string WideToUtf8(const std::wstring& wide)
{
    return WideToMultiOrEmpty(CP_UTF8, wide.data(), LengthToNull(wide.data(), wide.size()));
}

std::string WideToUtf8Exact(const std::wstring& wide)
{
    return WideToMultiOrEmpty(CP_UTF8, wide.data(), wide.size());
}

std::string WideToUtf8(const wchar_t* wide, size_t length)
{
    if (wide == nullptr || length == 0) return {};
    return WideToMultiOrEmpty(CP_UTF8, wide, LengthToNull(wide, length));
}

bool WideToUtf8(const std::wstring& wide, std::string& out)
{
    return WideToMulti(CP_UTF8, wide.data(), LengthToNull(wide.data(), wide.size()), out);
}

std::wstring AnsiToWide(const std::string& ansi)
{
    return MultiToWideOrEmpty(CP_ACP, ansi.data(), LengthToNull(ansi.data(), ansi.size()));
}

bool AnsiToWide(const std::string& ansi, std::wstring& out)
{
    return MultiToWide(CP_ACP, ansi.data(), LengthToNull(ansi.data(), ansi.size()), out);
}

std::string WideToAnsi(const wchar_t* wide, size_t length)
{
    if (wide == nullptr || length == 0) return {};
    return WideToMultiOrEmpty(CP_ACP, wide, LengthToNull(wide, length));
}

std::string WideToAnsi(const std::wstring& wide)
{
    return WideToAnsi(wide.data(), wide.size());
}

std::string WideToOem(const std::wstring& wide)
{
    return WideToMultiOrEmpty(CP_OEMCP, wide.data(), LengthToNull(wide.data(), wide.size()));
}

bool WideToOem(const std::wstring& wide, std::string& out)
{
    return WideToMulti(CP_OEMCP, wide.data(), LengthToNull(wide.data(), wide.size()), out);
}

std::string Utf8ToOem(const std::string& utf8)
{
    std::wstring wide;
    std::string oem;
    if (!Utf8ToWide(utf8, wide) || !WideToOem(wide, oem)) return {};
    return oem;
}

std::string AnsiToUtf8(const std::string& ansi)
{
    std::wstring wide;
    std::string utf8;
    if (!AnsiToWide(ansi, wide) || !WideToUtf8(wide, utf8)) return {};
    return utf8;
}

std::wstring ExceptionTextToWide(const std::exception& e)
{
    const char* what = e.what();
    return what ? AnsiToWide(std::string(what)) : std::wstring();
}

// ---------------------------------------------------------------------------
// Trimming and splitting

std::wstring TrimCharsBothEnds(const std::wstring& text, const std::wstring& chars)
{
    const size_t first = text.find_first_not_of(chars);
    if (first == std::wstring::npos) return {};
    const size_t last = text.find_last_not_of(chars);
    return text.substr(first, last - first + 1);
}

std::wstring TrimString(const std::wstring& text)
{
    // All four at once: tool output ends in CR LF, and a tab may precede a blank.
    return TrimCharsBothEnds(text, L" \t\r\n");
}

std::string TrimNarrow(const std::string& ansi)
{
    return WideToOem(TrimString(AnsiToWide(ansi)));
}

void SplitAndTrim(const std::wstring& text, const std::wstring& delimiters, std::vector<std::wstring>& pieces)
{
    if (delimiters.empty()) {
        if (!text.empty()) pieces.push_back(TrimString(text));
        return;
    }
    size_t start = 0;
    size_t hit = text.find_first_of(delimiters, start);
    while (hit != std::wstring::npos) {
        pieces.push_back(TrimString(text.substr(start, hit - start)));
        start = hit + delimiters.size();
        if (start >= text.size()) break;
        hit = text.find_first_of(delimiters, start);
    }
    if (start < text.size()) pieces.push_back(TrimString(text.substr(start)));
}

// ---------------------------------------------------------------------------
// URL text

namespace {

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return c - 'a' + 10;
}

bool IsAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string UrlEncode(const std::string& text, bool keepReserved)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            out += "%20";
        } else if (c == '+') {
            out += "%2B";
        } else if (keepReserved && c == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) &&
                   IsHexDigit(text[i + 2])) {
            out.append(text, i, 3);
            i += 2;
        } else if (IsAsciiAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (keepReserved && (c == '&' || c == '/' || c == ':' || c == '=' || c == '?')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

std::string UrlDecode(const std::string& text)
{
    static const char kKeptEscapes[] = "_@!$&'()*,-./:;=?";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) && IsHexDigit(text[i + 2])) {
            const unsigned char value = static_cast<unsigned char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            if (IsAsciiAlnum(value) || (value != 0 && std::strchr(kKeptEscapes, value) != nullptr)) {
                out += '%';  // the escape stays as written
            } else if (value == '+') {
                out += ' ';
                i += 2;
            } else {
                out += static_cast<char>(value);
                i += 2;
            }
        } else {
            out += c;
        }
    }
    return out;
}

bool IsValidUtf8(const std::string& text)
{
    int expected = 0;
    bool sawHigh = false;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (expected > 0) {
            if (c < 0x80 || c > 0xBF) return false;
            --expected;
            continue;
        }
        if (c < 0x80) continue;
        sawHigh = true;
        if (c <= 0xBF) return false;
        if (c <= 0xDF) expected = 1;
        else if (c <= 0xEF) expected = 2;
        else if (c <= 0xF7) expected = 3;
        else if (c <= 0xFB) expected = 4;
        else if (c <= 0xFD) expected = 5;
        else expected = 4;
    }
    return expected == 0 && sawHigh;
}

std::string UrlEncodeUtf8(const std::string& address)
{
    std::string decoded = UrlDecode(address);
    if (!IsValidUtf8(decoded)) decoded = AnsiToUtf8(decoded);
    return UrlEncode(decoded, true);
}

std::string JoinQueryFields(const std::map<std::string, std::string>& fields)
{
    std::string out;
    for (const auto& [key, value] : fields) {
        if (!out.empty()) out += '&';
        out += key;
        out += '=';
        out += value;
    }
    return out;
}

std::wstring MakeNonceString()
{
    std::wstring nonce;
    nonce.reserve(32);
    for (int i = 0; i < 32; ++i) {
        unsigned int kind = 0;
        unsigned int pick = 0;
        rand_s(&kind);
        rand_s(&pick);
        switch (kind % 3) {
        case 0: nonce += static_cast<wchar_t>(L'A' + pick % 26); break;
        case 1: nonce += static_cast<wchar_t>(L'a' + pick % 26); break;
        default: nonce += static_cast<wchar_t>(L'0' + pick % 10); break;
        }
    }
    return nonce;
}

// ---------------------------------------------------------------------------
// MD5

namespace {

BCRYPT_ALG_HANDLE Md5Provider()
{
    // Opened once; CNG algorithm handles may be shared by all threads.
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        if (BCryptOpenAlgorithmProvider(&handle, BCRYPT_MD5_ALGORITHM, nullptr, 0) < 0) handle = nullptr;
        return handle;
    }();
    return provider;
}

void* NewMd5Hash()
{
    BCRYPT_ALG_HANDLE provider = Md5Provider();
    if (provider == nullptr) return nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0) < 0) return nullptr;
    return hash;
}

std::string DigestHex(const uint8_t digest[16], bool lowerCase)
{
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string hex;
    hex.reserve(32);
    for (int i = 0; i < 16; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace

Md5Context::Md5Context() : hash_(NewMd5Hash()) {}

Md5Context::~Md5Context()
{
    if (hash_) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash_));
}

Md5Context::Md5Context(Md5Context&& other) noexcept : hash_(other.hash_), failed_(other.failed_)
{
    other.hash_ = nullptr;
}

Md5Context& Md5Context::operator=(Md5Context&& other) noexcept
{
    if (this != &other) {
        if (hash_) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash_));
        hash_ = other.hash_;
        failed_ = other.failed_;
        other.hash_ = nullptr;
    }
    return *this;
}

void Md5Context::Reset()
{
    if (hash_) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(hash_));
    hash_ = NewMd5Hash();
    failed_ = false;
}

void Md5Update(Md5Context& context, const void* bytes, size_t count)
{
    if (context.hash_ == nullptr) {
        context.failed_ = true;
        return;
    }
    const auto* p = static_cast<const uint8_t*>(bytes);
    while (count > 0 && !context.failed_) {
        const ULONG chunk = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
        if (BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(context.hash_), const_cast<PUCHAR>(p), chunk, 0) < 0)
            context.failed_ = true;
        p += chunk;
        count -= chunk;
    }
}

bool Md5Final(uint8_t digest[16], Md5Context& context)
{
    bool ok = context.hash_ != nullptr && !context.failed_ &&
              BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(context.hash_), digest, 16, 0) >= 0;
    if (!ok) std::memset(digest, 0, 16);
    context.Reset();
    return ok;
}

std::string Md5HexOfString(const char* text, bool lowerCase)
{
    Md5Context context;
    if (text) Md5Update(context, text, std::strlen(text));
    uint8_t digest[16];
    if (!Md5Final(digest, context)) return {};
    return DigestHex(digest, lowerCase);
}

std::wstring Md5HexOfWide(const std::wstring& text, bool lowerCase)
{
    const std::string oem = WideToOem(text);
    return AnsiToWide(Md5HexOfString(oem.c_str(), lowerCase));
}

// Text helpers shared by every subsystem: formatting into wide strings,
// code-page conversions, trimming and splitting, URL text, the request nonce
// and MD5 digests as hexadecimal text.
//
// Encodings: wide strings are UTF-16. Narrow strings carry the encoding their
// function names: UTF-8, the ANSI code page (CP_ACP) or the OEM code page
// (CP_OEMCP); the two code pages are kept apart even where they coincide.
//
// Failure is reported by the result (empty text or false); nothing throws.
// Nothing here keeps state between calls; every function may run on any thread.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

// ---------------------------------------------------------------------------
// Formatting (printf rules of the C runtime: in a wide format %s takes a wide
// string, %hs a narrow one).

std::wstring FormatStringV(const wchar_t* format, va_list args);
std::string FormatStringV(const char* format, va_list args);
std::wstring FormatStringRaw(const wchar_t* format, ...);
std::string FormatStringRaw(const char* format, ...);

namespace string_util_detail {
// Only values the C runtime can take through "..." are accepted: a
// std::wstring passed by mistake must not compile (pass .c_str()).
template <typename T>
constexpr bool kPrintfArg = std::is_arithmetic_v<std::decay_t<T>> || std::is_pointer_v<std::decay_t<T>> ||
    std::is_enum_v<std::decay_t<T>> || std::is_null_pointer_v<std::decay_t<T>>;
}  // namespace string_util_detail

// The formatted text; empty when the format is malformed.
template <typename... Args> std::wstring FormatString(const wchar_t* format, Args... args)
{
    static_assert((string_util_detail::kPrintfArg<Args> && ...), "FormatString takes scalars and C strings only");
    return FormatStringRaw(format, args...);
}

// Narrow twin (the "Err:" texts of CRegistryEx).
template <typename... Args> std::string FormatString(const char* format, Args... args)
{
    static_assert((string_util_detail::kPrintfArg<Args> && ...), "FormatString takes scalars and C strings only");
    return FormatStringRaw(format, args...);
}

// ---------------------------------------------------------------------------
// Conversions. An empty input gives an empty output (true for status forms).

std::wstring Utf8ToWide(const std::string& utf8);             // up to the first null byte
std::wstring Utf8ToWide(const char* utf8, size_t length);     // view form
bool Utf8ToWide(const std::string& utf8, std::wstring& out);  // status form; out kept on failure
std::wstring Utf8ToWideSkipBom(const std::string& utf8);      // whole string, leading BOM skipped

std::string WideToUtf8(const std::wstring& wide);             // ends at the first null character
std::string WideToUtf8Exact(const std::wstring& wide);        // embedded null characters kept
std::string WideToUtf8(const wchar_t* wide, size_t length);   // view form
bool WideToUtf8(const std::wstring& wide, std::string& out);  // status form; out kept on failure

std::wstring AnsiToWide(const std::string& ansi);
bool AnsiToWide(const std::string& ansi, std::wstring& out);
std::string WideToAnsi(const wchar_t* wide, size_t length);  // view form
std::string WideToAnsi(const std::wstring& wide);

std::string WideToOem(const std::wstring& wide);
bool WideToOem(const std::wstring& wide, std::string& out);

std::string Utf8ToOem(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

// The exception's message, read as ANSI text.
std::wstring ExceptionTextToWide(const std::exception& e);

// ---------------------------------------------------------------------------
// Trimming and splitting.

// Strips any mix of blanks, tabs, CR and LF from both ends.
std::wstring TrimString(const std::wstring& text);
// Strips the leading and trailing characters that belong to `chars`.
std::wstring TrimCharsBothEnds(const std::wstring& text, const std::wstring& chars);
// ANSI in, trimmed, OEM out.
std::string TrimNarrow(const std::string& ansi);
// Appends the trimmed pieces of `text` split at any character of `delimiters`
// (empty pieces included; nothing for the end after a final delimiter).
void SplitAndTrim(const std::wstring& text, const std::wstring& delimiters, std::vector<std::wstring>& pieces);

// ---------------------------------------------------------------------------
// URL text (bytes in, bytes out).

std::string UrlEncode(const std::string& text, bool keepReserved);
std::string UrlDecode(const std::string& text);
// A request address made safe for libcurl: escapes kept, ANSI text turned
// into UTF-8, everything else percent-encoded once.
std::string UrlEncodeUtf8(const std::string& address);
// True when the text holds at least one byte >= 0x80 and all such bytes form
// well-made sequences.
bool IsValidUtf8(const std::string& text);
// key=value pairs joined by "&" in key order; nothing escaped.
std::string JoinQueryFields(const std::map<std::string, std::string>& fields);

// 32 random letters and digits from the system's cryptographic source.
std::wstring MakeNonceString();

// ---------------------------------------------------------------------------
// MD5 (RFC 1321).

// The state of RFC 1321's reference code, byte for byte: the four chaining
// words, the message length in bits (low word first) and the partial block.
// A default-made context holds the initial chaining values and length zero.
struct Md5Context {
    uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    uint32_t count[2] = {0u, 0u};
    uint8_t buffer[64] = {};
};
static_assert(sizeof(Md5Context) == 88, "Md5Context must keep the reference layout");

// Adds bytes to the digest.
void Md5Update(Md5Context& context, const void* bytes, size_t count);
// Pads, writes the digest and sets all 88 bytes of the context to zero; a
// context is used again only after `context = Md5Context{}`.
void Md5Final(uint8_t digest[16], Md5Context& context);
// The compression step: one 64-byte block into the four chaining words.
void Md5Transform(uint32_t state[4], const uint8_t block[64]);

// Digest of the bytes up to the null byte as 32 hex digits; empty on failure.
std::string Md5HexOfString(const char* text, bool lowerCase);
// Digest over the OEM code-page bytes of the text (request signatures and the
// machine identifier depend on these exact bytes).
std::wstring Md5HexOfWide(const std::wstring& text, bool lowerCase);

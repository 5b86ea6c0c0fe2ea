/*
 * Converts, trims, splits, formats and URL-encodes text, and computes MD5 digests. Conversions
 * between narrow encodings pass through UTF-16, and nearly all of them stop at the first null
 * character. The overloads that return a string give an empty one on failure, while those that
 * return bool let the caller tell failure from empty input. URL text is decoded, checked for UTF-8
 * and encoded again in that order, so existing escapes are not escaped twice. A digest takes any
 * number of Md5Update calls followed by one Md5Final, which wipes the context.
 */
#include "app/StringUtil.h"

#include "base/TextConvert.h"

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
    // The counting pass uses up the list it reads, so it gets a copy and `args` stays fresh for
    // the writing pass.
    va_copy(counting, args);
    const int count = _vscwprintf(format, counting);
    va_end(counting);
    if (count < 0) return {};
    // The count leaves out the terminator: "%d items" with 12 needs 8 characters and a buffer of
    // 9.
    std::vector<wchar_t> buffer(static_cast<size_t>(count) + 1, L'\0');
    const int written = _vsnwprintf(buffer.data(), buffer.size(), format, args);
    if (written < 0) return {};
    // Built up to the first null, so a null character printed by "%c" ends the result there.
    return std::wstring(buffer.data());
}

// Same two passes as the wide overload, with the count in bytes.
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

// The arguments pass through C varargs, so each must match its format specifier, and a string
// object has to be passed as a pointer to its characters.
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

// The text needs no terminator: the bytes 'a', 'b', 0, 'c' with length 4 give 2, and without a
// null the full length is returned.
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
    return base::WideFromCodePage(codePage, std::string_view(text, length), out);
}

bool WideToMulti(UINT codePage, const wchar_t* text, size_t length, std::string& out)
{
    return base::CodePageFromWide(codePage, std::wstring_view(text, length), out);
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
    // The casts matter where char is signed: 0xEF would be negative there and never equal the
    // constant.
    if (utf8.size() >= 3 && static_cast<unsigned char>(utf8[0]) == 0xEF &&
        static_cast<unsigned char>(utf8[1]) == 0xBB && static_cast<unsigned char>(utf8[2]) == 0xBF)
        skip = 3;
    // Passes on the full remaining length, so embedded nulls do not cut the text as they do in
    // Utf8ToWide.
    return MultiToWideOrEmpty(CP_UTF8, utf8.data() + skip, utf8.size() - skip);
}

std::string WideToUtf8(const std::wstring& wide)
{
    return WideToMultiOrEmpty(CP_UTF8, wide.data(), LengthToNull(wide.data(), wide.size()));
}

// For text whose embedded nulls must survive, such as the strings that SqlStatement binds.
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
    // Either half may fail, and then the result is empty, not partly converted.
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
    // Text made up entirely of `chars`, or empty, ends here, so the search from the back is sure
    // to find a character.
    if (first == std::wstring::npos) return {};
    const size_t last = text.find_last_not_of(chars);
    return text.substr(first, last - first + 1);
}

std::wstring TrimString(const std::wstring& text)
{
    // All four at once: tool output ends in CR LF, and a tab may precede a blank.
    return TrimCharsBothEnds(text, L" \t\r\n");
}

// The input is read in the ANSI code page and the result is in the OEM one, so bytes outside ASCII
// can differ even when nothing is trimmed.
std::string TrimNarrow(const std::string& ansi)
{
    return WideToOem(TrimString(AnsiToWide(ansi)));
}

// Adds to `pieces` without clearing it. With "," as delimiter, "a,,b" gives "a", an empty piece
// and "b", while "a," gives only "a", because nothing follows the last delimiter.
void SplitAndTrim(const std::wstring& text, const std::wstring& delimiters, std::vector<std::wstring>& pieces)
{
    // Without delimiters the whole text is one piece, and empty text gives none.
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

// Expects a character that IsHexDigit accepted; whatever is not a digit or a capital is taken for
// a lower-case letter.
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

// Blank and plus are escaped in both modes, so the output never uses '+' for a blank. With
// `keepReserved` the separators & / : = ? and well-formed escapes pass through, which suits a
// whole address; without it they are escaped, which suits a single field value.
std::string UrlEncode(const std::string& text, bool keepReserved)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Room for the worst case, in which each byte becomes three characters.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        // Must be unsigned: a negative char would give a negative index into the hex digits below.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ') {
            out += "%20";
        } else if (c == '+') {
            out += "%2B";
        } else if (keepReserved && c == '%' && i + 2 < text.size() && IsHexDigit(text[i + 1]) &&
                   IsHexDigit(text[i + 2])) {
            // Copies the escape as written, so "%2f" stays "%2f" and does not become "%252f". The
            // loop's own increment steps over the third character.
            out.append(text, i, 3);
            i += 2;
        } else if (IsAsciiAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
            out += static_cast<char>(c);
        } else if (keepReserved && (c == '&' || c == '/' || c == ':' || c == '=' || c == '?')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first: the byte 0xC3 becomes "%C3".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

// Decodes only in part: escapes of ASCII letters, digits and the listed punctuation stay escaped,
// so an encoded separator such as "%2F" is not confused with a real one. Others become raw bytes,
// for example "%C3%A9" two bytes, and a '%' without two hex digits after it is copied.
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
            // strchr also finds the terminator, so zero is ruled out first; otherwise "%00" would
            // count as a listed character.
            if (IsAsciiAlnum(value) || (value != 0 && std::strchr(kKeptEscapes, value) != nullptr)) {
                // Only the '%' is written; the two hex digits follow in the next rounds as
                // ordinary characters.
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

// Tests the pattern of lead and continuation bytes, not whether the encoded code points are legal.
// Pure ASCII gives false as well, since at least one high byte is required; UrlEncodeUtf8 can live
// with that because converting ASCII from the ANSI code page leaves it unchanged.
bool IsValidUtf8(const std::string& text)
{
    int expected = 0;
    bool sawHigh = false;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (expected > 0) {
            // Each byte owed to a lead byte must lie in 0x80 to 0xBF. The bytes C3 A9 pass, while
            // C3 followed by a plain letter fails.
            if (c < 0x80 || c > 0xBF) return false;
            --expected;
            continue;
        }
        if (c < 0x80) continue;
        sawHigh = true;
        // A continuation byte with no lead byte before it.
        if (c <= 0xBF) return false;
        if (c <= 0xDF)
            expected = 1;
        else if (c <= 0xEF)
            expected = 2;
        else if (c <= 0xF7)
            expected = 3;
        else if (c <= 0xFB)
            expected = 4;
        else if (c <= 0xFD)
            expected = 5;
        else
            expected = 4;
    }
    // A sequence cut off by the end of the text leaves `expected` above zero and fails.
    return expected == 0 && sawHigh;
}

// Accepts addresses that are plain, partly escaped or in the ANSI code page. "a%20b" is decoded to
// "a b" and encoded back to "a%20b", whereas encoding alone would leave raw ANSI bytes to be
// escaped as they are.
std::string UrlEncodeUtf8(const std::string& address)
{
    std::string decoded = UrlDecode(address);
    if (!IsValidUtf8(decoded)) decoded = AnsiToUtf8(decoded);
    return UrlEncode(decoded, true);
}

// The map yields its keys in ascending order, so equal fields give equal text however they were
// inserted. Nothing is escaped here; values that contain '&' or '=' must be encoded beforehand.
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
        // The kind is drawn before the character: kind 5 leaves 2, a digit, and pick 47 then gives
        // '7'. A given digit therefore turns up about once in 30 characters, a given letter about
        // once in 78.
        switch (kind % 3) {
        case 0:
            nonce += static_cast<wchar_t>(L'A' + pick % 26);
            break;
        case 1:
            nonce += static_cast<wchar_t>(L'a' + pick % 26);
            break;
        default:
            nonce += static_cast<wchar_t>(L'0' + pick % 10);
            break;
        }
    }
    return nonce;
}

// ---------------------------------------------------------------------------
// MD5

namespace {

// floor(abs(sin(i + 1)) * 2^32), i = 0..63.
constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Rotation amounts, four per round.
constexpr int kMd5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// `s` must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined; the shift
// table stays within 4 to 23.
inline uint32_t RotateLeft(uint32_t x, int s)
{
    return (x << s) | (x >> (32 - s));
}

// MD5 reads its words little-endian whatever the machine's order.
inline uint32_t LoadLe32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The counterpart of LoadLe32, used for both the message length and the finished digest.
inline void StoreLe32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

std::string DigestHex(const uint8_t digest[16], bool lowerCase)
{
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string hex;
    hex.reserve(32);
    for (int i = 0; i < 16; ++i) {
        // Two digits per byte, high half first, so 0x0F gives "0f" and the result has 32
        // characters whatever the digest.
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

}  // namespace

// Mixes one 64-byte block into the running state. The block is read byte by byte, so it needs no
// alignment, and Md5Update can pass the caller's memory directly.
void Md5Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLe32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Fully unrolled, every index, shift and constant folds into the code.
#pragma GCC unroll 64
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
        case 0:
            f = d ^ (b & (c ^ d));
            k = i;
            break;  // (b & c) | (~b & d)
        case 1:
            f = c ^ (d & (b ^ c));
            // Each round visits all 16 words in its own order: here steps 16, 17 and 18 read words
            // 1, 6 and 11.
            k = (1 + 5 * i) % 16;
            break;  // (b & d) | (c & ~d)
        case 2:
            f = b ^ c ^ d;
            // Steps 32, 33 and 34 read words 5, 8 and 11.
            k = (5 + 3 * i) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            // Steps 48, 49 and 50 read words 0, 7 and 14.
            k = (7 * i) % 16;
            break;
        }
        // Computed before the variables move on, since it needs the old `a` and `b`; the sums wrap
        // modulo 2^32, as MD5 requires.
        const uint32_t rotated = b + RotateLeft(a + f + x[k] + kMd5Sines[i], kMd5Shifts[round][i % 4]);
        // The order matters: each variable is copied before it is overwritten.
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    // Added to the old state, not stored over it, which chains this block to the ones before.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void Md5Update(Md5Context& context, const void* bytes, size_t count)
{
    // Also keeps a null pointer that comes with a zero count away from memcpy.
    if (count == 0) return;
    const auto* in = static_cast<const uint8_t*>(bytes);
    // The count is in bits, so shifting by 3 gives bytes and the mask the fill level of the
    // buffer. Read it before the count is updated below.
    size_t index = (context.count[0] >> 3) & 0x3F;
    // The length counts modulo 2^64 bits, as the padding records it.
    const uint64_t bits = ((uint64_t(context.count[1]) << 32) | context.count[0]) + (uint64_t(count) << 3);
    context.count[0] = static_cast<uint32_t>(bits);
    context.count[1] = static_cast<uint32_t>(bits >> 32);

    size_t used = 0;
    const size_t room = 64 - index;
    // With 60 bytes buffered and 100 arriving, 4 complete the buffer, 64 are hashed straight from
    // the input and the last 32 are buffered. Fewer bytes than `room` are only appended.
    if (count >= room) {
        std::memcpy(context.buffer + index, in, room);
        Md5Transform(context.state, context.buffer);
        for (used = room; count - used >= 64; used += 64) Md5Transform(context.state, in + used);
        index = 0;
    }
    std::memcpy(context.buffer + index, in + used, count - used);
}

void Md5Final(uint8_t digest[16], Md5Context& context)
{
    uint8_t length[8];
    // Saved before padding, because the padding goes through Md5Update and would be counted as
    // well.
    StoreLe32(length, context.count[0]);
    StoreLe32(length + 4, context.count[1]);
    // A single 1 bit, then zeros up to 56 bytes modulo 64, then the length.
    static const uint8_t padding[64] = {0x80};
    const size_t index = (context.count[0] >> 3) & 0x3F;
    // With 3 bytes in the buffer, 53 bytes of padding reach 56; with 60, there is no room left for
    // the length, so 60 bytes run on to 56 in the next block. The 8 length bytes then complete a
    // block, and Md5Update hashes it.
    Md5Update(context, padding, index < 56 ? 56 - index : 120 - index);
    Md5Update(context, length, 8);
    for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, context.state[i]);
    // The context held the message's tail; leave nothing of it behind.
    std::memset(static_cast<void*>(&context), 0, sizeof(context));
}

std::string Md5HexOfString(const char* text, bool lowerCase)
{
    Md5Context context;
    // A null pointer gives the same digest as an empty string.
    if (text) Md5Update(context, text, std::strlen(text));
    uint8_t digest[16];
    Md5Final(digest, context);
    return DigestHex(digest, lowerCase);
}

// Hashes the text's OEM code page bytes, so the digest of non-ASCII text depends on the system's
// code page. The hex digits are ASCII, so converting them back loses nothing.
std::wstring Md5HexOfWide(const std::wstring& text, bool lowerCase)
{
    const std::string oem = WideToOem(text);
    return AnsiToWide(Md5HexOfString(oem.c_str(), lowerCase));
}

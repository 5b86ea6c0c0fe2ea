/*
 * Checks the text helpers: formatting, conversion between UTF-16, UTF-8 and the Windows code
 * pages, trimming and splitting, URL escaping, and MD5. Many cases are tables of input and
 * expected output, and the exact bytes for ANSI and OEM text hold only under code page 936. The
 * MD5 tests work at three levels: whole strings, a context fed in pieces, and the bare block
 * transform. Known digests tie the levels together, so a fault in buffering or padding can be told
 * from one in the transform.
 */
#include "app/StringUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// "中文" in the bytes of each encoding.
const std::string kZhUtf8 = "\xE4\xB8\xAD\xE6\x96\x87";
// Two bytes for each character, against three in UTF-8, so a mix-up of the encodings changes the
// length as well.
const std::string kZhGbk = "\xD6\xD0\xCE\xC4";
const std::wstring kZhWide = L"\u4E2D\u6587";

// If this fails, failures in the conversion and MD5 tests below point to the environment and not
// to the helpers.
TEST(StringUtil, TestLocaleIsChinese)
{
    // Every exact-byte case below assumes the test prefix's code page.
    EXPECT_EQ(GetACP(), 936u);
    EXPECT_EQ(GetOEMCP(), 936u);
}

TEST(StringUtil, FormatStringWideAndNarrow)
{
    EXPECT_EQ(FormatString(L"Err:%s,%d", L"\u4E2D", 42), L"Err:\u4E2D,42");
    // Widths pad with zeros on the left, and a 64-bit argument needs the ll modifier: 0x1234567890
    // has ten digits and gains two zeros.
    EXPECT_EQ(FormatString(L"%08X-%04X-%012llX", 0xABCDu, 0x12u, 0x1234567890ULL), L"0000ABCD-0012-001234567890");
    EXPECT_EQ(FormatString(L"no args"), L"no args");
    EXPECT_EQ(FormatString("Err:%d,%s,%s", 5, "key", "CRegistryEx::Key"), "Err:5,key,CRegistryEx::Key");
    // Longer than any fixed buffer a caller might assume.
    const std::wstring longText(5000, L'x');
    // 5000 characters and the two brackets.
    EXPECT_EQ(FormatString(L"[%s]", longText.c_str()).size(), 5002u);
    // The cast picks the wide overload; a null format gives empty text.
    EXPECT_EQ(FormatString(static_cast<const wchar_t*>(nullptr)), L"");
}

TEST(StringUtil, ChineseRoundTripsThroughEveryEncoding)
{
    EXPECT_EQ(Utf8ToWide(kZhUtf8), kZhWide);
    EXPECT_EQ(WideToUtf8(kZhWide), kZhUtf8);
    EXPECT_EQ(AnsiToWide(kZhGbk), kZhWide);
    EXPECT_EQ(WideToAnsi(kZhWide), kZhGbk);
    // The OEM result equals the ANSI one because both code pages are 936.
    EXPECT_EQ(WideToOem(kZhWide), kZhGbk);
    EXPECT_EQ(Utf8ToOem(kZhUtf8), kZhGbk);
    EXPECT_EQ(AnsiToUtf8(kZhGbk), kZhUtf8);
    // The exception's narrow text is read as ANSI, not as UTF-8.
    EXPECT_EQ(ExceptionTextToWide(std::runtime_error(kZhGbk)), kZhWide);
}

// The outputs start as "old" because success on empty input must still overwrite them.
TEST(StringUtil, EmptyInputsGiveEmptyOutputsAndSuccess)
{
    std::wstring wide = L"old";
    std::string narrow = "old";
    EXPECT_TRUE(Utf8ToWide(std::string(), wide));
    EXPECT_EQ(wide, L"");
    EXPECT_TRUE(WideToUtf8(std::wstring(), narrow));
    EXPECT_EQ(narrow, "");
    // A length of 0 wins over the characters that are there, and a null pointer gives empty text
    // even with a length of 5.
    EXPECT_EQ(Utf8ToWide("abc", 0), L"");
    EXPECT_EQ(WideToUtf8(L"abc", 0), "");
    EXPECT_EQ(WideToAnsi(L"abc", 0), "");
    EXPECT_EQ(Utf8ToWide(nullptr, 5), L"");
}

TEST(StringUtil, NullCharactersEndTheTextExceptInTheExactForm)
{
    // The explicit count of 5 keeps the null and what follows it; building from the bare literal
    // would stop at "ab".
    const std::wstring withNull(L"ab\0cd", 5);
    EXPECT_EQ(WideToUtf8(withNull), "ab");
    EXPECT_EQ(WideToUtf8Exact(withNull), std::string("ab\0cd", 5));
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(AnsiToWide(std::string("ab\0cd", 5)), L"ab");
    EXPECT_EQ(WideToOem(withNull), "ab");
    // The view forms never read past the given length.
    EXPECT_EQ(Utf8ToWide("abcdef", 3), L"abc");
    EXPECT_EQ(WideToUtf8(L"abcdef", 2), "ab");
}

TEST(StringUtil, Utf8BomIsSkippedOnlyWhenWhole)
{
    EXPECT_EQ(Utf8ToWideSkipBom("\xEF\xBB\xBF"), L"");
    EXPECT_EQ(Utf8ToWideSkipBom("\xEF\xBB\xBF" + kZhUtf8), kZhWide);
    EXPECT_EQ(Utf8ToWideSkipBom(kZhUtf8), kZhWide);
    // Two bytes of a BOM are not a BOM: both are converted (as invalid UTF-8).
    EXPECT_FALSE(Utf8ToWideSkipBom("\xEF\xBB").empty());
}

TEST(StringUtil, InvalidUtf8IsReplacedNotDropped)
{
    // The literal is split because "b" is a hex digit and would otherwise be read as part of the
    // \xFF escape.
    const std::wstring text = Utf8ToWide(std::string("a\xFF"
                                                     "b"));
    ASSERT_EQ(text.size(), 3u);
    EXPECT_EQ(text[0], L'a');
    EXPECT_EQ(text[1], L'\xFFFD');
    EXPECT_EQ(text[2], L'b');
    // A character outside the code page becomes the default character.
    EXPECT_EQ(WideToAnsi(L"\u0E01\u4E2D"), "?" + kZhGbk.substr(0, 2));
}

// Whitespace inside the text stays; only the two ends are stripped, in whatever mix it comes.
TEST(StringUtil, TrimStripsAnyMixFromBothEnds)
{
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"", L""},
        {L"   ", L""},
        {L"\t \r\n", L""},
        {L"abc", L"abc"},
        {L"\t abc", L"abc"},
        {L"abc\r\n", L"abc"},
        {L" \r\n\tab c\n \r", L"ab c"},
        {L"a\r\nb", L"a\r\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimString(c.in), c.out) << "input: [" << WideToUtf8(c.in) << "]";
    // The ends are stripped independently, so two quotes in front and one behind all go.
    EXPECT_EQ(TrimCharsBothEnds(L"\"\"quoted\"", L"\""), L"quoted");
    EXPECT_EQ(TrimCharsBothEnds(L"xxxx", L"x"), L"");
    EXPECT_EQ(TrimNarrow(" \t" + kZhGbk + "\r\n"), kZhGbk);
}

// Pieces are appended to what the vector holds, hence the clear() calls between cases. "a&&b&"
// gives "a", "" and "b": an empty piece in the middle is kept, but a trailing separator adds none.
TEST(StringUtil, SplitAndTrimAtAmpersands)
{
    std::vector<std::wstring> pieces{L"kept"};
    SplitAndTrim(L"a&&b&", L"&", pieces);
    EXPECT_EQ(pieces, (std::vector<std::wstring>{L"kept", L"a", L"", L"b"}));

    pieces.clear();
    SplitAndTrim(L" k1=v1 & k2=v2 ", L"&", pieces);
    EXPECT_EQ(pieces, (std::vector<std::wstring>{L"k1=v1", L"k2=v2"}));

    pieces.clear();
    SplitAndTrim(L"", L"&", pieces);
    EXPECT_TRUE(pieces.empty());
}

// With keep set, reserved characters and complete escapes pass unchanged, so an address that is
// already escaped is not escaped twice. An incomplete or malformed escape has its percent sign
// encoded: "%4" becomes "%254". A space becomes "%20", not "+".
TEST(StringUtil, UrlEncodeTable)
{
    const struct {
        std::string in;
        bool keep;
        std::string out;
    } cases[] = {
        {"a b+c", false, "a%20b%2Bc"},
        {"AZaz09*-._", false, "AZaz09*-._"},
        {"~!", false, "%7E%21"},
        {"/a:b?c=d&e", false, "%2Fa%3Ab%3Fc%3Dd%26e"},
        {"/a:b?c=d&e", true, "/a:b?c=d&e"},
        {"%2F", true, "%2F"},
        {"%2F", false, "%252F"},
        {"100%", true, "100%25"},
        {"%4", true, "%254"},
        {"%zz", true, "%25zz"},
        {kZhUtf8, true, "%E4%B8%AD%E6%96%87"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.in, c.keep), c.out) << c.in;
}

// This does not undo UrlEncode: "a b+c" is encoded as "a%20b%2Bc", and that decodes to "a b c",
// because both "+" and "%2B" end as a space. Malformed escapes stay as they are.
TEST(StringUtil, UrlDecodeKeepsReservedEscapes)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a+b", "a b"},
        {"%2B", " "},
        {"%2F%41%5F", "%2F%41%5F"},  // '/', 'A', '_' stay escaped
        {"%E4%B8%AD", "\xE4\xB8\xAD"},
        {"%20", " "},
        {"%", "%"},
        {"%4", "%4"},
        {"%G1", "%G1"},
        {"%7E", "~"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.in), c.out) << c.in;
}

// The query may arrive in GBK, in UTF-8 or already escaped, and the result must be the same
// address each time.
TEST(StringUtil, UrlEncodeUtf8GivesTheSameAddressFromAnsiAndUtf8)
{
    const std::string expected = "http://127.0.0.1/s?q=%E4%B8%AD%E6%96%87&x=a%20b";
    EXPECT_EQ(UrlEncodeUtf8("http://127.0.0.1/s?q=" + kZhGbk + "&x=a+b"), expected);
    EXPECT_EQ(UrlEncodeUtf8("http://127.0.0.1/s?q=" + kZhUtf8 + "&x=a+b"), expected);
    EXPECT_EQ(UrlEncodeUtf8("http://127.0.0.1/s?q=%E4%B8%AD%E6%96%87&x=a%2Bb"), expected);
    // Decoding "%2F" would turn it into a path separator and change the address, so it has to stay
    // escaped.
    EXPECT_EQ(UrlEncodeUtf8("http://127.0.0.1/a%2Fb"), "http://127.0.0.1/a%2Fb");
}

// True means that the text contains multi-byte UTF-8, so empty and plain ASCII text give false.
// Sequences cut short fail too. The GBK bytes fail because 0xD6 announces a two-byte sequence, but
// 0xD0 is not a continuation byte.
TEST(StringUtil, IsValidUtf8)
{
    EXPECT_FALSE(IsValidUtf8(""));
    EXPECT_FALSE(IsValidUtf8("plain ascii"));
    EXPECT_TRUE(IsValidUtf8(kZhUtf8));
    EXPECT_TRUE(IsValidUtf8("x" + kZhUtf8 + "y"));
    EXPECT_FALSE(IsValidUtf8("\xE4"));
    EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));
    EXPECT_FALSE(IsValidUtf8("\x80"));
    EXPECT_FALSE(IsValidUtf8(kZhGbk));
}

TEST(StringUtil, JoinQueryFieldsInKeyOrderUnescaped)
{
    EXPECT_EQ(JoinQueryFields({}), "");
    // The fields come out sorted by key whatever order they were given in, an empty value keeps
    // its "=", and the space shows that nothing is escaped.
    EXPECT_EQ(JoinQueryFields({{"b", "2"}, {"a", "x y"}, {"c", ""}}), "a=x y&b=2&c=");
}

TEST(StringUtil, NonceIsThirtyTwoLettersAndDigits)
{
    const std::wstring a = MakeNonceString();
    const std::wstring b = MakeNonceString();
    ASSERT_EQ(a.size(), 32u);
    // iswalnum also accepts letters outside ASCII, so the range is checked separately.
    for (wchar_t c : a) EXPECT_TRUE(iswalnum(c) && c < 128) << static_cast<int>(c);
    EXPECT_NE(a, b);
}

// The second argument selects lower-case digits; false gives the same digest in upper case.
TEST(StringUtil, Md5MatchesRfc1321)
{
    const struct {
        const char* in;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Md5HexOfString(c.in, true), c.hex);
        std::string upper = c.hex;
        // toupper is undefined for negative values, hence the cast to unsigned char.
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Md5HexOfString(c.in, false), upper);
    }
}

// Wide text is converted to the OEM code page before hashing. For the first case that means the
// four bytes of kZhGbk, so another code page would give another digest.
TEST(StringUtil, Md5OfWideTextIsOverOemBytes)
{
    // Signatures and the machine identifier depend on these exact bytes.
    EXPECT_EQ(Md5HexOfWide(kZhWide, true), L"bcce109775e8e1972e9f5fcda3e12895");
    EXPECT_EQ(Md5HexOfWide(L"\u673A\u5668\u7801ABC", false), L"281D26BEF99A18FF29EEA1B766F4AED8");
    EXPECT_EQ(Md5HexOfWide(L"", true), L"d41d8cd98f00b204e9800998ecf8427e");
}

// Finishing wipes the caller's context, so it cannot take more data or be finished again
// afterwards.
std::string DigestOf(Md5Context& context)
{
    uint8_t digest[16];
    Md5Final(digest, context);
    std::string hex;
    // The leading zero has to be kept, so that 16 bytes always give 32 digits.
    for (uint8_t b : digest) hex += FormatString("%02x", static_cast<unsigned>(b));
    return hex;
}

// The piece size must not be 0, or the loop would never advance. Empty input makes no update call
// at all and hashes just the padding.
std::string Md5InPieces(const std::string& bytes, size_t piece)
{
    Md5Context context;
    // The last piece may be short: 1000 bytes in pieces of 130 are seven full pieces and one of
    // 90.
    for (size_t at = 0; at < bytes.size(); at += piece)
        Md5Update(context, bytes.data() + at, std::min(piece, bytes.size() - at));
    return DigestOf(context);
}

// A message long enough for many blocks, in a pattern no block repeats.
std::string PatternBytes(size_t size)
{
    std::string bytes(size, '\0');
    // Because 7 is odd, the values 3, 10, 17 and so on run through all 256 bytes before starting
    // over, so neighbouring blocks differ.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

TEST(StringUtil, Md5ContextGivesRfc1321TestSuite)
{
    const struct {
        const char* in;
        const char* hex;
    } suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : suite) {
        Md5Context context;
        Md5Update(context, c.in, std::strlen(c.in));
        EXPECT_EQ(DigestOf(context), c.hex) << '"' << c.in << '"';
        // Byte by byte crosses every block boundary the one call crossed.
        EXPECT_EQ(Md5InPieces(c.in, 1), c.hex) << '"' << c.in << '"';
    }
}

TEST(StringUtil, Md5OfPiecesOfEveryLengthMatchesOneCall)
{
    const std::string bytes = PatternBytes(1000);
    // The digest for one single call is asserted first; the loop then compares each split with it.
    ASSERT_EQ(Md5InPieces(bytes, bytes.size()), "10046f077f2082ac19676b8079f1cb1a");
    // Goes past two whole blocks of 64 bytes, so pieces smaller than, equal to and larger than a
    // block are tried.
    for (size_t piece = 1; piece <= 130; ++piece)
        EXPECT_EQ(Md5InPieces(bytes, piece), "10046f077f2082ac19676b8079f1cb1a") << "pieces of " << piece;
    // Tails around the padding's edge: the length fits the last block (55),
    // spills into one more (56, 63), or the message ends on a block (64).
    const struct {
        size_t size;
        const char* hex;
    } edges[] = {
        {55, "52c0e574e1198de5fe3f8f11440dcb1b"},  {56, "46c9907fc908ee68b1e7b8e71286a518"},
        {63, "a62f6d59e837867693f042f5b8f5a236"},  {64, "7160b8fb5e9e4023d549c3971fbaeead"},
        {119, "e84905d4214f4d1ca56c2cdcc152b143"}, {120, "e3eb5a6c8669ea01a8c185b8abc8a5dc"},
    };
    // Padding needs one marker byte and eight length bytes: 55 + 9 = 64 fills the block exactly,
    // while 56 + 9 = 65 needs another. 119 and 120 are the same two cases after one full block.
    for (const auto& e : edges)
        for (size_t piece : {size_t(1), size_t(7), e.size})
            EXPECT_EQ(Md5InPieces(bytes.substr(0, e.size), piece), e.hex) << e.size << " bytes in pieces of " << piece;
}

// Final must leave neither message bytes nor state behind. A zeroed context no longer has the MD5
// starting values, so it has to be replaced before it is used again.
TEST(StringUtil, Md5FinalZeroesTheWholeContext)
{
    Md5Context context;
    // 100 bytes are one full block of 64 and 36 bytes that wait in the buffer.
    const std::string bytes = PatternBytes(100);  // a partial block stays buffered
    Md5Update(context, bytes.data(), bytes.size());
    uint8_t digest[16];
    Md5Final(digest, context);
    // As large as the whole structure, so the comparison covers all its fields.
    const uint8_t zero[sizeof(Md5Context)] = {};
    EXPECT_EQ(std::memcmp(&context, zero, sizeof(zero)), 0);
    // A context made afresh computes the next digest from the start.
    context = Md5Context{};
    Md5Update(context, "abc", 3);
    EXPECT_EQ(DigestOf(context), "900150983cd24fb0d6963f7d28e17f72");
}

// Runs the transform alone, without context or padding code, so a failure here points at the
// rounds themselves.
TEST(StringUtil, Md5TransformOfPaddedEmptyBlockGivesEmptyDigestWords)
{
    // These are the standard MD5 starting values; the transform updates them in place.
    uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
    // The first byte is the padding marker and the other 63 are zero, including the length field
    // at the end.
    uint8_t block[64] = {0x80};  // no message bytes, a zero length
    Md5Transform(state, block);
    // The digest stores each word with its low byte first, so 0xD98C1DD4 is the "d41d8cd9" that
    // opens the digest of empty text.
    EXPECT_EQ(state[0], 0xD98C1DD4u);
    EXPECT_EQ(state[1], 0x04B2008Fu);
    EXPECT_EQ(state[2], 0x980980E9u);
    EXPECT_EQ(state[3], 0x7E42F8ECu);
}

}  // namespace

/*
 * Pins down the Base64 encoder, the growing text buffer and the error text that classes derived
 * from CUniteBase carry. The encoder's narrow and wide forms are held to the same table. The
 * buffer tests follow its recorded capacity through formatting, reserving and clearing, as callers
 * can see that number.
 */
#include "app/Base64Ex.h"
#include "app/UniteBase.h"
#include "app/UniteTextBuffer.h"

#include <gtest/gtest.h>

namespace {

TEST(Base64Ex, EncodesRfc4648WithPaddingAndNoLineBreaks)
{
    // The last input has an explicit length because it starts with a zero byte. Its bits 000000
    // 001111 111111 111110 are 0, 15, 63 and 62, which covers both '/' and '+'.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {"\xE4\xB8\xAD\xE6\x96\x87", "5Lit5paH"},
        {std::string("\0\xFF\xFE", 3), "AP/+"},
    };
    for (const auto& c : cases) {
        CBase64Ex encoder;
        EXPECT_EQ(encoder.Base64Encode(c.in.data(), c.in.size()), c.out) << c.in;
        EXPECT_EQ(encoder.Base64EncodeToWide(c.in.data(), c.in.size()), std::wstring(c.out.begin(), c.out.end()));
    }
    // Long input: one line, no CR/LF anywhere.
    const std::string big(3000, 'x');
    // 3000 bytes are 1000 full groups of three, so 4000 characters without padding.
    const std::string text = CBase64Ex().Base64Encode(big.data(), big.size());
    EXPECT_EQ(text.size(), 4000u);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
}

TEST(UniteTextBuffer, GrowsForLongTextAndReusesForShort)
{
    UniteTextBuffer buffer(260);
    const wchar_t* first = buffer.data();
    buffer.SetFormatted(L"Err:%s", L"short");
    EXPECT_STREQ(buffer.c_str(), L"Err:short");
    EXPECT_EQ(buffer.data(), first);  // reused

    const std::wstring longText(300, L'\u4E2D');
    buffer.SetFormatted(L"%s", longText.c_str());
    // 300 characters and the terminator: growth is exact, without spare room.
    EXPECT_EQ(buffer.capacity(), 301u);
    EXPECT_EQ(buffer.str(), longText);
}

TEST(UniteTextBuffer, ReserveReportsPreviousCapacity)
{
    UniteTextBuffer buffer(260);
    EXPECT_EQ(buffer.Reserve(10), 260u);
    // Reserve records the requested capacity even when it is smaller than before.
    EXPECT_EQ(buffer.capacity(), 10u);
    // After a smaller capacity was recorded, a larger text still fits.
    buffer.SetText(std::wstring(200, L'a'));
    EXPECT_EQ(buffer.str().size(), 200u);
    // 201 is what SetText recorded when 200 characters and a terminator did not fit in 10.
    EXPECT_EQ(buffer.Reserve(500), 201u);
}

TEST(UniteTextBuffer, ClearKeepsCapacity)
{
    UniteTextBuffer buffer(260);
    buffer.SetFormatted(L"Err:\u65E0\u6CD5\u89E3\u6790\u547D\u4EE4\u884C\u53C2\u6570\r\n%s", L"/x \"y\"");
    EXPECT_EQ(buffer.str(), L"Err:\u65E0\u6CD5\u89E3\u6790\u547D\u4EE4\u884C\u53C2\u6570\r\n/x \"y\"");
    // Taken after formatting, so the check covers Clear alone.
    const uint32_t capacity = buffer.capacity();
    buffer.Clear();
    EXPECT_STREQ(buffer.c_str(), L"");
    EXPECT_EQ(buffer.capacity(), capacity);
}

// Sets errorText_ from inside a subclass, as a failing method would; returning false lets a caller
// report and fail in one statement.
class Derived : public CUniteBase {
public:
    bool Fail(const wchar_t* what)
    {
        errorText_.SetFormatted(L"Err:%s", what);
        return false;
    }
};

TEST(CUniteBase, ErrorTextStaysUntilCleared)
{
    Derived object;
    EXPECT_STREQ(object.GetErrorText(), L"");
    EXPECT_STREQ(object.GetInfoText(), L"");
    EXPECT_FALSE(object.Fail(L"first"));
    EXPECT_STREQ(object.GetErrorText(), L"Err:first");
    EXPECT_STREQ(object.LastErrorText(), L"Err:first");
    object.Init();  // the base's Init leaves the text alone
    EXPECT_STREQ(object.GetErrorText(), L"Err:first");
    object.ClearError();
    EXPECT_STREQ(object.GetErrorText(), L"");
}

}  // namespace

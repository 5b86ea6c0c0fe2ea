#include "base/TextEscape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Text from outside can end neither a JSON nor a script literal; the two
// kinds differ in the single quote alone (JSON has no \' escape).
TEST(TextEscape, LiteralsAndMarkup)
{
    const struct {
        std::wstring text;
        std::wstring json;
        std::wstring script;
    } cases[] = {
        {L"plain 中文", L"plain 中文", L"plain 中文"},
        {L"it's", L"it's", L"it\\'s"},
        {L"a\\b\"c", L"a\\\\b\\\"c", L"a\\\\b\\\"c"},
        {L"line\nnext\r\t", L"line\\nnext\\r\\t", L"line\\nnext\\r\\t"},
        {L"</script>", L"\\u003c/script\\u003e", L"\\u003c/script\\u003e"},
        {std::wstring(L"x\u2028y\x01"), L"x\\u2028y\\u0001", L"x\\u2028y\\u0001"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::EscapeStringLiteral(c.text, base::StringLiteral::json), c.json);
        EXPECT_EQ(base::EscapeStringLiteral(c.text, base::StringLiteral::script), c.script);
    }
    EXPECT_EQ(base::EscapeMarkup(L"<a href=\"x\">&'</a>"), L"&lt;a href=&quot;x&quot;&gt;&amp;&apos;&lt;/a&gt;");
}

}  // namespace

// What the stand-in understands of a page: its title, its visible text, the
// size it asks for, the images it pulls in and the lines of its stand-in
// script blocks. No markup beyond that is interpreted.
#pragma once

#include <string>
#include <vector>

namespace node_standin {

struct Page {
    std::wstring title;
    std::wstring text;
    int width = 0;  // from <meta name="standin-size" content="WxH">; 0 = the view's
    int height = 0;
    int cursor = 0;        // from <meta name="standin-cursor" content="N">
    long background = -1;  // 0xRRGGBB from <meta name="standin-background" content="#RRGGBB">
    // From <meta name="standin-close" content="LINE">: the page's close
    // control, a cross in its top right-hand corner whose click runs the
    // script line LINE.
    std::wstring close;
    std::vector<std::string> images;       // src of each <img>, as written
    std::vector<std::wstring> directives;  // lines of <script type="text/x-standin">
};

Page ParsePage(const std::string& html);

std::wstring FromUtf8(const std::string& text);
std::string ToUtf8(const std::wstring& text);

// One directive line split into words: a word is a run without blanks, or a
// double-quoted text with \" and \\ escapes.
struct DirectiveWord {
    std::wstring text;
    bool quoted = false;
};
std::vector<DirectiveWord> SplitDirective(const std::wstring& line);

// An address of a sub-resource relative to the page's address: absolute
// http(s) addresses as they are, "/path" on the page's origin; others empty.
std::string ResolveUrl(const std::string& base, const std::string& ref);

}  // namespace node_standin

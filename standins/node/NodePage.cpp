#include "standins/node/NodePage.h"

#include "base/TextConvert.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>

namespace node_standin {

namespace {

// Maps byte for byte, so the length never changes and an offset found in the result is valid in
// the original. ParsePage and AttributeOf rely on that.
std::string Lower(const std::string& text)
{
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The value of attribute `name` inside one tag's text, quoted or not.
std::string AttributeOf(const std::string& tag, const std::string& lowerTag, const std::string& name)
{
    // Both tag strings must be the same text, and name must be lower case. A missing attribute and
    // an empty one both give an empty string.
    size_t at = 0;
    while ((at = lowerTag.find(name, at)) != std::string::npos) {
        // The blank before the name keeps "src" from matching inside "data-src": <img data-src=a
        // src=b> gives b.
        const bool wordStart = at > 0 && std::isspace(static_cast<unsigned char>(lowerTag[at - 1]));
        size_t p = at + name.size();
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
        if (!wordStart || p >= tag.size() || tag[p] != '=') {
            at += name.size();
            continue;
        }
        ++p;
        while (p < tag.size() && std::isspace(static_cast<unsigned char>(tag[p]))) ++p;
        if (p < tag.size() && (tag[p] == '"' || tag[p] == '\'')) {
            const char quote = tag[p];
            // Without a closing quote the value runs to the end of the tag.
            const size_t end = tag.find(quote, p + 1);
            return tag.substr(p + 1, end == std::string::npos ? std::string::npos : end - p - 1);
        }
        size_t end = p;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
        return tag.substr(p, end - p);
    }
    return {};
}

// Decodes in a single pass and never rescans its output, so "&amp;lt;" becomes "&lt;" and not "<".
// Entities outside the table are copied unchanged.
std::string DecodeEntities(const std::string& text)
{
    static const std::pair<const char*, const char*> kEntities[] = {{"&amp;", "&"},   {"&lt;", "<"},  {"&gt;", ">"},
                                                                    {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}};
    std::string out;
    for (size_t i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& [entity, plain] : kEntities) {
                if (text.compare(i, strlen(entity), entity) == 0) {
                    out += plain;
                    i += strlen(entity);
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

// A run of blanks is only remembered, and written as one space when the next visible character
// arrives. That drops leading and trailing blanks: "  a \n b " gives "a b".
std::string CollapseBlanks(const std::string& text)
{
    std::string out;
    bool blank = false;
    for (unsigned char c : text) {
        if (std::isspace(c)) {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

std::wstring FromUtf8(const std::string& text)
{
    return base::WideFromUtf8(text);
}

std::string ToUtf8(const std::wstring& text)
{
    return base::Utf8FromWide(text);
}

Page ParsePage(const std::string& html)
{
    Page page;
    const std::string lower = Lower(html);
    std::string visible;
    // A page without a body tag counts as body from its first character; otherwise text before the
    // tag is ignored.
    bool inBody = lower.find("<body") == std::string::npos;
    size_t i = 0;
    while (i < html.size()) {
        if (html[i] != '<') {
            if (inBody) visible += html[i];
            ++i;
            continue;
        }
        const size_t close = html.find('>', i);
        // An unclosed tag ends the scan, and the text gathered so far is kept.
        if (close == std::string::npos) break;
        const std::string tag = html.substr(i, close - i + 1);
        const std::string lowerTag = lower.substr(i, close - i + 1);
        size_t next = close + 1;
        if (lowerTag.rfind("<title", 0) == 0) {
            const size_t end = lower.find("</title", next);
            // If the end tag is missing, end - next is a huge count, which substr clamps to the
            // rest of the page.
            page.title = FromUtf8(CollapseBlanks(DecodeEntities(html.substr(next, end - next))));
            next = end == std::string::npos ? html.size() : lower.find('>', end) + 1;
        } else if (lowerTag.rfind("<script", 0) == 0 || lowerTag.rfind("<style", 0) == 0) {
            // The content is taken as one block, so a '<' inside code is not read as a tag and the
            // code never reaches the visible text.
            const bool script = lowerTag.rfind("<script", 0) == 0;
            const size_t end = lower.find(script ? "</script" : "</style", next);
            const std::string body = html.substr(next, end == std::string::npos ? std::string::npos : end - next);
            if (script && Lower(AttributeOf(tag, lowerTag, "type")) == "text/x-standin") {
                size_t start = 0;
                // The last line may lack a newline. A start equal to the size yields an empty
                // line, which is dropped below.
                while (start <= body.size()) {
                    size_t eol = body.find('\n', start);
                    if (eol == std::string::npos) eol = body.size();
                    std::wstring line = FromUtf8(body.substr(start, eol - start));
                    while (!line.empty() && iswspace(line.back())) line.pop_back();
                    size_t lead = 0;
                    while (lead < line.size() && iswspace(line[lead])) ++lead;
                    line.erase(0, lead);
                    // Blanks are trimmed first, so an indented # line is also skipped and a
                    // carriage return does not stay on the directive.
                    if (!line.empty() && line[0] != L'#') page.directives.push_back(line);
                    start = eol + 1;
                }
            }
            next = end == std::string::npos ? html.size() : lower.find('>', end) + 1;
        } else if (lowerTag.rfind("<meta", 0) == 0) {
            const std::string name = Lower(AttributeOf(tag, lowerTag, "name"));
            const std::string content = AttributeOf(tag, lowerTag, "content");
            if (name == "standin-size") {
                int w = 0, h = 0;
                // Both numbers must be present and positive: "800x600" sets the size, "800x"
                // leaves it alone.
                if (sscanf(content.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
                    page.width = w;
                    page.height = h;
                }
            } else if (name == "standin-background") {
                // "#ff8000" gives 0xff8000, with red in the high byte, the reverse of a Windows
                // COLORREF.
                if (content.size() == 7 && content[0] == '#')
                    page.background = strtol(content.c_str() + 1, nullptr, 16);
            } else if (name == "standin-cursor") {
                page.cursor = atoi(content.c_str());
            } else if (name == "standin-close") {
                page.close = FromUtf8(CollapseBlanks(DecodeEntities(content)));
            }
        } else if (lowerTag.rfind("<img", 0) == 0) {
            const std::string src = AttributeOf(tag, lowerTag, "src");
            // Kept as written, in page order and with repeats; nothing is resolved here.
            if (!src.empty()) page.images.push_back(src);
        } else if (lowerTag.rfind("<body", 0) == 0) {
            inBody = true;
        } else if (lowerTag.rfind("</body", 0) == 0) {
            inBody = false;
        } else if (inBody &&
                   (lowerTag.rfind("<br", 0) == 0 || lowerTag.rfind("<p", 0) == 0 || lowerTag.rfind("<div", 0) == 0 ||
                    lowerTag.rfind("</p", 0) == 0)) {
            // Keeps words on either side of a break apart: "one<br>two" reads "one two". Surplus
            // blanks are folded at the end.
            visible += ' ';
        }
        i = next;
    }
    page.text = FromUtf8(CollapseBlanks(DecodeEntities(visible)));
    return page;
}

// Splits on blanks, except inside quotes: say "a \"b\" c" gives say and a "b" c. The quoted flag
// tells a quoted word from a bare one with the same text.
std::vector<DirectiveWord> SplitDirective(const std::wstring& line)
{
    std::vector<DirectiveWord> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && iswspace(line[i])) ++i;
        if (i >= line.size()) break;
        DirectiveWord word;
        std::wstring& text = word.text;
        if (line[i] == L'"') {
            word.quoted = true;
            for (++i; i < line.size() && line[i] != L'"'; ++i) {
                // A backslash makes the next character literal, so \n stands for the letter n.
                if (line[i] == L'\\' && i + 1 < line.size()) ++i;
                text += line[i];
            }
            // Steps over the closing quote. If it was missing, i passes the end by one, which the
            // i < line.size() tests tolerate.
            ++i;
        } else {
            while (i < line.size() && !iswspace(line[i])) text += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

// Returns an empty string for a reference it does not resolve, such as "a.png" or one starting
// with "//".
std::string ResolveUrl(const std::string& base, const std::string& ref)
{
    const std::string lowerRef = Lower(ref);
    if (lowerRef.rfind("http://", 0) == 0 || lowerRef.rfind("https://", 0) == 0) return ref;
    if (ref.empty() || ref[0] != '/' || (ref.size() > 1 && ref[1] == '/')) return {};
    const size_t scheme = base.find("://");
    if (scheme == std::string::npos) return {};
    // The search starts after "://", so it finds the slash that ends the host. A base with path
    // /a/b.html and ref /img/x.png keeps scheme and host and takes the new path. With no such
    // slash, npos makes substr keep the whole base.
    const size_t pathStart = base.find('/', scheme + 3);
    return base.substr(0, pathStart) + ref;
}

}  // namespace node_standin

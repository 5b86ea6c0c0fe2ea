/*
 * Breaks text into lines and draws or measures them with extra space between them. DrawTextSpaced
 * hands the work to DrawTextW when there is no spacing or a single line is asked for; otherwise
 * BreakLines splits at line breaks and WrapParagraph wraps each paragraph, using Fit to measure.
 * The lines are views into the caller's text, so that text must stay alive and unchanged while
 * they are used. Measuring and wrapping go by the font selected in `dc`.
 */
#include "kit/render/TextLayout.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace SOUI::text {
namespace {

// CJK ideographs, kana, Hangul and full-width forms may break anywhere.
bool IsWideScript(wchar_t c)
{
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
        (c >= 0xFF00 && c <= 0xFFEF);
}

// Returns how many leading characters fit in `width`; a negative width counts as zero. When GDI
// cannot measure, the whole length is returned, so WrapParagraph takes the rest as one line and
// its loop ends.
int Fit(HDC dc, std::wstring_view s, int width)
{
    if (s.empty()) return 0;
    INT fit = 0;
    SIZE sz;
    if (!::GetTextExtentExPointW(dc, s.data(), int(s.size()), std::max(width, 0), &fit, nullptr, &sz))
        return int(s.size());
    return fit;
}

void WrapParagraph(HDC dc, std::wstring_view p, int width, std::vector<std::wstring_view>& out)
{
    while (!p.empty()) {
        const int fit = Fit(dc, p, width);
        if (size_t(fit) >= p.size()) {
            out.push_back(p);
            return;
        }
        // Searches back from the first character that does not fit for a break. With "hello world"
        // and fit 7, k goes 7, 6, 5 and stops at the space: "hello" is pushed and "world" remains.
        // Reading p[k] is in range because fit is below p.size() here.
        size_t cut = 0;
        for (size_t k = size_t(fit); k > 0; --k) {
            if (p[k] == L' ' || IsWideScript(p[k]) || IsWideScript(p[k - 1])) {
                cut = k;
                break;
            }
        }
        // With no break found, the word is cut where it overflows. At least one character is taken
        // even if none fits, or the loop would never end.
        if (cut == 0) cut = std::max<size_t>(size_t(fit), 1);
        size_t end = cut;
        while (end > 0 && p[end - 1] == L' ') --end;
        out.push_back(p.substr(0, end));
        p.remove_prefix(cut);
        while (!p.empty() && p.front() == L' ') p.remove_prefix(1);
    }
}

}  // namespace

std::vector<std::wstring_view> BreakLines(HDC dc, std::wstring_view text, int width, bool wordBreak)
{
    std::vector<std::wstring_view> lines;
    size_t start = 0;
    // The `<=` lets a text that ends in a line break yield a last empty line, and an empty text
    // yield one empty line. "a\r\n\r\nb" gives "a", "" and "b".
    while (start <= text.size()) {
        size_t nl = text.find(L'\n', start);
        size_t end = nl == std::wstring_view::npos ? text.size() : nl;
        std::wstring_view para = text.substr(start, end - start);
        if (!para.empty() && para.back() == L'\r') para.remove_suffix(1);
        if (para.empty() || !wordBreak)
            lines.push_back(para);
        else
            WrapParagraph(dc, para, width, lines);
        if (nl == std::wstring_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

int DrawTextSpaced(HDC dc, LPCWSTR text, int len, RECT* rc, UINT format, int lineSpacing)
{
    if (len < 0) len = int(std::wcslen(text));
    // Wine's DrawTextW centres (or bottom-aligns) a calculation too, so in a
    // zero-height rectangle the bottom ends half a line short; measure from
    // the top, as the vertical alignment does not change the extent.
    if (format & DT_CALCRECT) format &= ~UINT(DT_VCENTER | DT_BOTTOM);
    if (lineSpacing == 0 || (format & DT_SINGLELINE)) return ::DrawTextW(dc, text, len, rc, format);

    TEXTMETRICW tm;
    ::GetTextMetricsW(dc, &tm);
    const int lineHeight = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
    const std::vector<std::wstring_view> lines =
        BreakLines(dc, std::wstring_view(text, size_t(len)), rc->right - rc->left, (format & DT_WORDBREAK) != 0);
    const int n = int(lines.size());
    // Spacing goes between lines, not after the last: three lines of 16 with spacing 4 make 3 * 16
    // + 2 * 4 = 56.
    const int height = n * lineHeight + std::max(n - 1, 0) * lineSpacing;

    // Vertical alignment is not passed on, since each line gets its own rectangle, counted down
    // from rc->top.
    const UINT lineFormat = DT_SINGLELINE |
        (format &
         (DT_CENTER | DT_RIGHT | DT_NOPREFIX | DT_EXPANDTABS | DT_NOCLIP | DT_RTLREADING | DT_HIDEPREFIX |
          DT_PREFIXONLY));
    if (format & DT_CALCRECT) {
        int width = 0;
        for (std::wstring_view line : lines) {
            RECT r = {0, 0, 0, 0};
            if (!line.empty()) ::DrawTextW(dc, line.data(), int(line.size()), &r, lineFormat | DT_CALCRECT);
            width = std::max(width, int(r.right - r.left));
        }
        rc->right = rc->left + width;
        rc->bottom = rc->top + height;
        return height;
    }

    const bool ellipsis = (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) != 0;
    const bool clip = !(format & DT_NOCLIP);
    for (int i = 0; i < n; ++i) {
        const int y = rc->top + i * (lineHeight + lineSpacing);
        if (clip && y >= rc->bottom) break;
        RECT lineRc = {rc->left, y, rc->right, clip ? std::min<LONG>(y + lineHeight, rc->bottom) : y + lineHeight};
        std::wstring_view line = lines[size_t(i)];
        // True when the next line would not fit whole. With line height 16, spacing 4 and a bottom
        // at 30, the line at y = 0 is the last, as the next would end at 36. Without an ellipsis
        // flag that next line is still drawn, cut at the bottom.
        const bool lastShown = clip && i + 1 < n && y + 2 * lineHeight + lineSpacing > rc->bottom;
        if (lastShown && ellipsis) {
            // The text that will not be shown folds into this line, so that
            // DrawTextW ends it with the ellipsis.
            std::wstring rest(line);
            for (int k = i + 1; k < n; ++k) rest.append(L" ").append(lines[size_t(k)]);
            ::DrawTextW(dc, rest.c_str(), int(rest.size()), &lineRc, lineFormat | DT_END_ELLIPSIS);
            break;
        }
        if (!line.empty())
            ::DrawTextW(dc, line.data(), int(line.size()), &lineRc, lineFormat | (format & DT_PATH_ELLIPSIS));
    }
    // The height counts the lines left out by clipping too.
    return height;
}

}  // namespace SOUI::text

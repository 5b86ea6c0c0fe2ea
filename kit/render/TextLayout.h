// DrawTextW with extra spacing between lines. Without spacing (or for a
// single line) it is DrawTextW itself, so measuring and drawing agree with
// GDI's own rules; with spacing the lines are broken here and each is drawn
// by DrawTextW as a single line.
#pragma once

#include <windows.h>

#include <string_view>
#include <vector>

namespace SOUI::text {

// As DrawTextW on `dc` (DT_CALCRECT sets rc's right and bottom to the
// text's extent); returns the text height.
int DrawTextSpaced(HDC dc, LPCWSTR text, int len, RECT* rc, UINT format, int lineSpacing);

// The lines of `text`: split at line breaks and, with `wordBreak`, wrapped
// to `width` pixels at spaces or between CJK characters (a word longer than
// the width breaks where it overflows).
std::vector<std::wstring_view> BreakLines(HDC dc, std::wstring_view text, int width, bool wordBreak);

}  // namespace SOUI::text

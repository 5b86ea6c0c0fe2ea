#pragma once
// A tiny TrueType font built in memory, so that the tests can register a
// private font with AddFontMemResourceEx without shipping a binary file.
#include <cstdint>
#include <string>
#include <vector>

namespace kittest {

// Glyphs, on a 1000-unit em (ascent 800, descent 200):
//   U+0020  empty, advance 500
//   U+002E  a small square (x 50..200, y 0..150), advance 250
//   U+E100  a box over the whole cell (x 0..1000, y -200..800), advance 1000
//   U+E101  the left half of that box (x 0..500), advance 1000
std::vector<uint8_t> BuildTestFont(const std::wstring& family);

}  // namespace kittest

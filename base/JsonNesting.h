// The nesting bound for JSON the program did not write itself (service
// replies, files). Parsers, writers and destructors of both JSON libraries
// recurse once per level, so a reply of a hundred thousand "[" would end the
// process with a stack overflow; no real reply comes near the bound.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr size_t kMaxJsonNesting = 256;

// True when no array or object in the text is nested deeper than maxDepth
// (brackets inside strings do not count). Broken text may pass: the parser
// still judges it.
bool JsonNestingWithin(std::string_view text, size_t maxDepth = kMaxJsonNesting);

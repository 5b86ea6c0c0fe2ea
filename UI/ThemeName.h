// The name of the program's current theme, handed to the maker's web pages so
// that they draw in the same colours. Set once by start-up before any window.
#pragma once

#include <string>

extern std::wstring ThemeName;

// The two process-wide theme names. Both read "default" from the start;
// start-up assigns them again before any window exists, and they are only
// read after that (on the UI thread and by the request builders).
#pragma once

#include <string>

// The program's theme: sent to the maker's web pages so that they draw in
// the same colours, and the theme whose classes start-up applies from the
// global theme-style document.
extern std::wstring ThemeName;

// The theme every dialog base and the message box copy at construction to
// pick the <style> of their own layout's <themeStyle> block.
extern std::wstring DialogThemeName;

// Theme-dependent classes: a <themeStyle> block holds one <style> per theme
// id, and only the current theme's is applied.
//
//   <themeStyle src="TYPE:NAME"?>          the block may live in another document
//     <style theme="default" src="TYPE:NAME"?>
//       <class name="..." .../>
//     </style>
//     <style theme="dark">...</style>
//   </themeStyle>
#pragma once

#include "kit/core/SStylePool.h"
#include "kit/core/SXml.h"

// Applies to `pool` (the application's global style pool when null) the
// first <style> child of `node` whose "theme" equals `theme` exactly (case
// counts). A "src" on the block replaces it by the loaded document's
// <themeStyle> when that loads; a "src" on the style takes the loaded
// document's <style> instead, and applies nothing when it does not load.
// Returns -1 for an empty node, else 0 (also when no style matched).
int LoadThemeStyle(SOUI::SXmlNode node, const wchar_t* theme, SOUI::SStylePool* pool);

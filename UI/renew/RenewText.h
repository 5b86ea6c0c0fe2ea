// Texts that both reinstall workflows build the same way.
#pragma once

#include <string>

// "system version arch" (joined by single blanks), the image description of
// the workflows' usage events; empty when it cannot be formatted.
std::string FormatSystemDescription(const char* system, const char* version, const char* arch);
// "\\?\C:": the volume path of a drive letter; empty when it cannot be
// formatted.
std::string FormatVolumePath(char letter);
// The architecture text of an image's "arch": "x64" for "amdx64", "x86" for
// "x86" (letter case ignored), "UnKnown" for anything else.
const char* ArchDisplayText(const std::string& arch);

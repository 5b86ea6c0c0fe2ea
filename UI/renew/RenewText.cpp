/*
 * Builds small display and path texts from image and drive values.
 */
#include "UI/renew/RenewText.h"

#include "BLL/InstallSystemConfig.h"
#include "app/StringUtil.h"

std::string FormatSystemDescription(const char* system, const char* version, const char* arch)
{
    // A null part becomes empty but keeps its blank: "Win10", null, "x64" gives two blanks in
    // between.
    return FormatString("%s %s %s", system ? system : "", version ? version : "", arch ? arch : "");
}

std::string FormatVolumePath(char letter)
{
    // No trailing backslash: with one, the path would name the root folder instead of the volume.
    return FormatString("\\\\?\\%c:", letter);
}

const char* ArchDisplayText(const std::string& arch)
{
    switch (GetArchType(arch)) {
    case 2:
        return "x64";
    case 1:
        return "x86";
    default:
        return "UnKnown";
    }
}

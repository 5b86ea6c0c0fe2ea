// The identifier file that tells the WinPE-side installer what to install:
// the Base64 text of one compact JSON object, written into "OVPE" under
// "Program Files" of the prepared WinPE. The installer reads this exact
// format, so member names, kinds and order are fixed.
#pragma once

#include <string>

struct InstallSystemConfig {
    std::wstring Guid;
    int ArchType = 0;           // GetArchType of the image's arch
    int ImageIndex = 0;         // the edition's index inside the image file
    int SystemVersion = 0;      // the image's build number, 32 bits
    int SystemFileType = 0;     // GetSystemFileType of the image's suffix
    int InstallSystemType = 0;  // GetInstallSystemType of the family key
    int WinPERunType = 0;       // 1 online reinstall, 2 USB drive
    std::wstring SystemDisplayName;
    std::wstring VersionDisplayName;
    std::wstring ImagePath;      // md5 + "." + suffix
    std::wstring ProductSellID;  // "sid" of config.ini, "001" when absent
};

// Compact JSON, members in byte order of their names, non-ASCII as UTF-8.
std::string SerializeInstallSystemConfig(const InstallSystemConfig& config);
// Writes the Base64 of that text, without BOM or line break, replacing the
// file (one trailing "\" or "/" of the path dropped). False, with nothing
// written, when the text cannot be encoded or the file cannot be opened.
bool WriteInstallConfigFile(const std::wstring& path, const InstallSystemConfig& config);

// Whole-text comparisons without letter case:
int GetArchType(const std::string& arch);             // "amdx64" 2, "x86" 1, else 0
int GetSystemFileType(const std::string& suffix);     // "iso" 1, "esd" 2, else 0
int GetInstallSystemType(const std::string& system);  // "win11" 3, "win10" 2, "win7" 1, else 0

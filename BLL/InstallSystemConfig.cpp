/*
 * Turns an install configuration into Base64-encoded JSON on disk and maps text names to the
 * numbers that the configuration carries. The three mapping functions work on their own and supply
 * values for the struct; WriteInstallConfigFile checks the texts, serialises, encodes and writes,
 * in that order.
 */
#include "BLL/InstallSystemConfig.h"

#include "app/FileUtil.h"
#include "app/PathSeam.h"
#include "app/ObjJson.h"
#include "app/StringUtil.h"

#include <windows.h>

#include <cstdio>

namespace {

bool SameText(const std::string& a, const char* b)
{
    return lstrcmpiA(a.c_str(), b) == 0;
}

// UTF-8 can carry the text: every surrogate is half of a pair. A lone one
// would be written as U+FFFD, a text the installer was never given.
bool Encodable(const std::wstring& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        // A valid pair such as D83D DE00 is stepped over as a whole, otherwise its second half
        // would be taken for a lone surrogate on the next pass.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return false;
    }
    return true;
}

}  // namespace

std::string SerializeInstallSystemConfig(const InstallSystemConfig& c)
{
    CObjJson json;
    json.SetString("Guid", c.Guid);
    json.SetInt("ArchType", c.ArchType);
    json.SetInt("ImageIndex", c.ImageIndex);
    json.SetInt("SystemVersion", c.SystemVersion);
    json.SetInt("SystemFileType", c.SystemFileType);
    json.SetInt("InstallSystemType", c.InstallSystemType);
    json.SetInt("WinPERunType", c.WinPERunType);
    json.SetString("SystemDisplayName", c.SystemDisplayName);
    json.SetString("VersionDisplayName", c.VersionDisplayName);
    json.SetString("ImagePath", c.ImagePath);
    json.SetString("ProductSellID", c.ProductSellID);
    return json.Value().dump();
}

bool WriteInstallConfigFile(const std::wstring& path, const InstallSystemConfig& config)
{
    // The texts are checked before the file is opened, because opening with "wb" empties an
    // existing file.
    for (const std::wstring* text : {&config.Guid, &config.SystemDisplayName, &config.VersionDisplayName,
                                     &config.ImagePath, &config.ProductSellID})
        if (!Encodable(*text)) return false;
    std::wstring target = path;
    if (!target.empty() && (target.back() == L'\\' || target.back() == L'/')) target.pop_back();
    const std::string text = CryptBase64Encode(SerializeInstallSystemConfig(config));
    if (text.empty()) return false;
    FILE* file = _wfopen(path_seam::ResolvePath(target).c_str(), L"wb");
    if (file == nullptr) return false;
    const bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed after a short write too. Its result counts
    // because buffered data may reach the disk only then.
    return fclose(file) == 0 && written;
}

int GetArchType(const std::string& arch)
{
    // The names are not normalised: "amd64" and "x64" both give 0.
    if (SameText(arch, "amdx64")) return 2;
    return SameText(arch, "x86") ? 1 : 0;
}

int GetSystemFileType(const std::string& suffix)
{
    if (SameText(suffix, "iso")) return 1;
    return SameText(suffix, "esd") ? 2 : 0;
}

int GetInstallSystemType(const std::string& system)
{
    // Other families, "win8" among them, give 0.
    if (SameText(system, "win11")) return 3;
    if (SameText(system, "win10")) return 2;
    return SameText(system, "win7") ? 1 : 0;
}

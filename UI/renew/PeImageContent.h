// What both reinstall workflows put into a WinPE image besides WinPE's own
// files, for the WinPE-side installer to find after the restart: the
// identifier (what to install), the installer program and two wallpapers.
// The installer reads these names and folders as they are, so they never
// change; the online workflow writes them into the WIM on the system drive,
// the USB workflow into the WIM on the stick.
#pragma once

#include "BLL/InstallSystemConfig.h"
#include "BLL/SystemImageCatalog.h"

#include <windows.h>

#include <string>

namespace pe_content {

// Folders below the image's root (and below a staging folder laid out like
// it).
inline constexpr wchar_t kIdentifierFolder[] = L"Program Files\\OVPE";
inline constexpr wchar_t kWallpaperFolder[] = L"Windows\\Web\\Wallpaper\\Windows";
inline constexpr wchar_t kIdentifierName[] = L"identifier";
inline constexpr wchar_t kPeProgramName[] = L"OVSysRefitPE.exe";

// WinPERunType of the two workflows.
inline constexpr int kOnlineRunType = 1;
inline constexpr int kUDiskRunType = 2;

// The identifier's values for the chosen image; `markerGuid` is the name of
// the marker files (braces kept), `productSellId` the "sid" of config.ini.
InstallSystemConfig MakeInstallSystemConfig(const SelectedSystemImageInfo& image, const std::wstring& markerGuid,
                                            int winPeRunType, const std::wstring& productSellId);

// "sid" of section "App" of the config.ini at the path, "001" when it is
// absent or empty. (Reading it makes a missing file, empty, as CFileIni does.)
std::wstring ReadProductSellId(const std::wstring& configIniPath);

// <installation root>\x64\OVSysRefitPE.exe for ArchType 2, else the x86 one.
std::wstring PeProgramSource(const std::wstring& installRoot, int archType);

// Writes the module's RESDATA 201 and 202 (two 1920 x 1080 PNG pictures,
// named ".jpg" as the image's desktop expects) as img0.jpg and img1.jpg into
// the folder. A missing resource is skipped; a file that cannot be written
// is logged and skipped: an image without wallpaper still installs.
// Returns how many were written.
int WritePeWallpapers(HMODULE module, const std::wstring& folder);

}  // namespace pe_content

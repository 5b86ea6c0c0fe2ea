// Whether this machine boots through UEFI, and which BCD store the online
// reinstall's boot entries belong in: the one on the EFI system partition the
// firmware booted from.
//
// The booted partition is found from the firmware's current boot option
// ("BootCurrent", then "Boot####"): the GPT partition signature of its
// hard-drive device-path node is matched against the partition ids of the
// GPT volumes that hold the Windows boot manager. Every failure only makes an
// answer false or empty. Firmware and volumes are read through uefi::Firmware()
// (Firmware.h).
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace uefi {

// The EFI global-variable namespace.
inline constexpr wchar_t kEfiGlobalVariableGuid[] = L"{8BE4DF61-93CA-11D2-AA0D-00E098032B8C}";

struct BootEntryInfo {
    uint16_t number = 0;  // the value of "BootCurrent"
    std::wstring description;
    std::wstring loaderPath;    // "\EFI\Microsoft\Boot\bootmgfw.efi" with a GPT node, else empty
    GUID partitionSignature{};  // of the GPT hard-drive node, else zero
    bool hasPartition = false;  // a GPT hard-drive node was found
};

struct EspVolumeInfo {
    wchar_t driveLetter = 0;  // first character of the first mount path; 0 without one
    std::wstring driveRoot;   // "E:\"; empty without a letter
    std::wstring volumePath;  // "\\?\Volume{GUID}\"
    GUID partitionId{};
    std::wstring bcdPath;  // volumePath + "EFI\Microsoft\Boot\BCD" when it exists
    bool bcdExists = false;
};

bool EnableSystemEnvironmentPrivilege();
bool IsUefiBoot();
std::optional<BootEntryInfo> GetCurrentBootEntry();
// A load option's bytes as read from "Boot####" (number from "BootCurrent"):
// none for 5 bytes or fewer.
std::optional<BootEntryInfo> ParseLoadOption(uint16_t number, const std::vector<uint8_t>& option);
bool HasWindowsBootManager(const std::wstring& volumePath);
bool GetVolumeBcdPath(const std::wstring& volumePath, std::wstring& bcdPath);
// GPT volumes holding the Windows boot manager, in enumeration order.
std::vector<EspVolumeInfo> ListBootManagerVolumes();
// The BCD of the booted EFI system partition; when that cannot be told, the
// one boot-manager volume's BCD, but only when exactly one volume has one
// (with several, taking the first could put the entries into another
// installation's store): none then, and the caller uses the default store.
std::optional<std::wstring> FindEspBcdPath();

}  // namespace uefi

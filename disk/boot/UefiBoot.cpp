/*
 * Decodes the firmware's current boot option and matches its partition against the GPT volumes to
 * settle on one BCD file. FindEspBcdPath drives the rest: IsUefiBoot gates GetCurrentBootEntry,
 * which reads the raw option and hands it to ParseLoadOption, while ListBootManagerVolumes
 * supplies the candidates. Nothing is cached, so every call asks Firmware() again and follows
 * whichever interface is installed at that moment. The privilege has to be enabled before a
 * variable is read.
 */
#include "disk/boot/UefiBoot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disk/boot/Firmware.h"

namespace uefi {

namespace {

constexpr DWORD kFirmwareTypeUefi = 2;
constexpr wchar_t kBootManagerFile[] = L"EFI\\Microsoft\\Boot\\bootmgfw.efi";
constexpr wchar_t kBcdFile[] = L"EFI\\Microsoft\\Boot\\BCD";
constexpr wchar_t kLoaderPath[] = L"\\EFI\\Microsoft\\Boot\\bootmgfw.efi";

// Little-endian, as UEFI stores its integers: bytes 34 12 give 0x1234. There is no bounds check,
// so the caller must know that at + 1 lies inside the vector.
uint16_t Read16(const std::vector<uint8_t>& d, size_t at)
{
    return static_cast<uint16_t>(d[at] | (d[at + 1] << 8));
}

}  // namespace

bool EnableSystemEnvironmentPrivilege()
{
    return Firmware().EnableSystemEnvironmentPrivilege();
}

bool IsUefiBoot()
{
    IFirmware& firmware = Firmware();
    if (const std::optional<DWORD> type = firmware.FirmwareType()) return *type == kFirmwareTypeUefi;
    // Reached only when the firmware type is unknown. The probe below counts every error but one
    // as UEFI, so it is not even tried without the privilege.
    if (!firmware.EnableSystemEnvironmentPrivilege()) return false;
    std::vector<uint8_t> data;
    const DWORD error = firmware.ReadVariable(L"BootCurrent", kEfiGlobalVariableGuid, 16, data);
    // Firmware without UEFI variables answers ERROR_INVALID_FUNCTION; any
    // other failure (access denied, for one) still means they exist.
    return error != ERROR_INVALID_FUNCTION;
}

std::optional<BootEntryInfo> ParseLoadOption(uint16_t number, const std::vector<uint8_t>& option)
{
    if (option.size() <= 5) return std::nullopt;
    BootEntryInfo entry;
    entry.number = number;
    const size_t listLength = option.size() >= 6 ? Read16(option, 4) : 0;
    // At least 6 bytes are left here, so the subtraction cannot wrap. An odd last byte is dropped:
    // 11 bytes give 2 characters, the second at offsets 8 and 9.
    const size_t maxChars = (option.size() - 6) / 2;
    size_t chars = 0;
    while (chars < maxChars && Read16(option, 6 + 2 * chars) != 0) ++chars;
    for (size_t i = 0; i < chars; ++i) entry.description += static_cast<wchar_t>(Read16(option, 6 + 2 * i));
    // The list follows the description's NUL; it never reaches past what
    // was read.
    const size_t listStart = 6 + 2 * (chars + 1);
    // For the description "AB" the list starts at 6 + 2 * 3 = 12. A description without its NUL
    // puts listStart past the end, so the entry goes back with its text and no partition.
    if (listLength < 4 || listStart >= option.size()) return entry;
    const size_t listEnd = std::min(option.size(), listStart + listLength);
    size_t pos = listStart;
    while (pos + 4 <= listEnd) {
        const uint8_t type = option[pos];
        const uint8_t subtype = option[pos + 1];
        const size_t length = Read16(option, pos + 2);
        // A node shorter than its own 4-byte header is malformed, and a length of 0 would keep pos
        // in place for ever. Type 0x7F ends the device path.
        if (type == 0x7F || length < 4 || pos + length > listEnd) break;
        // Hard-drive media node with a GUID signature.
        if (type == 4 && subtype == 1 && length >= 42 && option[pos + 41] == 2) {
            // The signature takes bytes 24 to 39 and its type is byte 41, hence the minimum length
            // of 42. The bytes have no GUID alignment, so they are copied.
            std::memcpy(&entry.partitionSignature, &option[pos + 24], sizeof(GUID));
            entry.loaderPath = kLoaderPath;
            entry.hasPartition = true;
            break;
        }
        pos += length;
    }
    return entry;
}

std::optional<BootEntryInfo> GetCurrentBootEntry()
{
    IFirmware& firmware = Firmware();
    if (!IsUefiBoot() || !firmware.EnableSystemEnvironmentPrivilege()) return std::nullopt;
    std::vector<uint8_t> current;
    // BootCurrent is a 16-bit value; the size check also keeps Read16 within the buffer.
    if (firmware.ReadVariable(L"BootCurrent", kEfiGlobalVariableGuid, 16, current) != ERROR_SUCCESS ||
        current.size() != 2)
        return std::nullopt;
    const uint16_t number = Read16(current, 0);
    wchar_t name[16];
    // The option's name carries four upper-case hex digits: 26 becomes "Boot001A".
    swprintf(name, 16, L"Boot%04X", number);
    std::vector<uint8_t> option;
    if (firmware.ReadVariable(name, kEfiGlobalVariableGuid, 4096, option) != ERROR_SUCCESS) return std::nullopt;
    return ParseLoadOption(number, option);
}

bool HasWindowsBootManager(const std::wstring& volumePath)
{
    return Firmware().IsFile(volumePath + kBootManagerFile);
}

bool GetVolumeBcdPath(const std::wstring& volumePath, std::wstring& bcdPath)
{
    const std::wstring path = volumePath + kBcdFile;
    if (!Firmware().IsFile(path)) return false;
    bcdPath = path;
    return true;
}

std::vector<EspVolumeInfo> ListBootManagerVolumes()
{
    IFirmware& firmware = Firmware();
    std::vector<EspVolumeInfo> result;
    for (std::wstring volume : firmware.Volumes()) {
        if (volume.empty()) continue;
        // The file paths are appended directly to the volume name, so it must end in a backslash.
        if (volume.back() != L'\\') volume += L'\\';
        DWORD style = 0;
        GUID id{};
        if (!firmware.PartitionInfo(volume, style, id) || style != PARTITION_STYLE_GPT) continue;
        if (!HasWindowsBootManager(volume)) continue;
        EspVolumeInfo info;
        info.volumePath = volume;
        info.partitionId = id;
        const std::vector<std::wstring> paths = firmware.MountPaths(volume);
        if (!paths.empty() && !paths.front().empty()) {
            info.driveLetter = paths.front()[0];
            info.driveRoot = std::wstring{info.driveLetter, L':', L'\\'};
        }
        info.bcdExists = GetVolumeBcdPath(volume, info.bcdPath);
        result.push_back(std::move(info));
    }
    return result;
}

std::optional<std::wstring> FindEspBcdPath()
{
    if (IsUefiBoot()) {
        const std::optional<BootEntryInfo> entry = GetCurrentBootEntry();
        // A partition match wins even when several volumes hold a store. Without one, control
        // falls through to the search for a single store, which also serves machines not booted
        // through UEFI.
        if (entry && entry->hasPartition) {
            for (const EspVolumeInfo& volume : ListBootManagerVolumes())
                if (volume.bcdExists && IsEqualGUID(volume.partitionId, entry->partitionSignature))
                    return volume.bcdPath;
        }
    }
    std::optional<std::wstring> only;
    for (const EspVolumeInfo& volume : ListBootManagerVolumes()) {
        if (!volume.bcdExists) continue;
        if (only) return std::nullopt;  // several stores: none of them is known to be ours
        only = volume.bcdPath;
    }
    return only;
}

}  // namespace uefi

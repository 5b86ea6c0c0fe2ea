// A firmware for tests behind the boot questions' seam (disk/boot/Firmware.h):
// EFI variables from a map, and volumes whose roots are scratch folders, so
// that the boot-manager and BCD checks are real file checks. It is installed
// for the process while it lives. The load-option builders make the
// "Boot####" variables a booted machine has.
#pragma once

#include "disk/boot/Firmware.h"
#include "disk/boot/UefiBoot.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ov_test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint16_t v)
{
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// A hard-drive media node (type 4, subtype 1).
inline Bytes HardDriveNode(const GUID& signature, uint8_t signatureType, uint16_t length = 42)
{
    Bytes node = {4, 1};
    Put16(node, length);
    node.resize(length, 0);
    node[4] = 1;  // partition number
    if (length >= 40) std::memcpy(&node[24], &signature, sizeof(GUID));
    if (length >= 42) {
        node[40] = 2;  // GPT
        node[41] = signatureType;
    }
    return node;
}

inline Bytes FileNode()
{
    Bytes node = {4, 4};
    const std::u16string path = u"\\EFI\\Microsoft\\Boot\\bootmgfw.efi";
    Put16(node, static_cast<uint16_t>(4 + 2 * (path.size() + 1)));
    for (char16_t c : path) Put16(node, c);
    Put16(node, 0);
    return node;
}

inline Bytes EndNode()
{
    return {0x7F, 0xFF, 4, 0};
}

// A load option: attributes, list length (the nodes' size unless given),
// the description, the nodes.
inline Bytes LoadOption(const std::u16string& description, const std::vector<Bytes>& nodes, int listLength = -1)
{
    Bytes list;
    for (const Bytes& n : nodes) list.insert(list.end(), n.begin(), n.end());
    Bytes option = {1, 0, 0, 0};
    Put16(option, static_cast<uint16_t>(listLength < 0 ? list.size() : listLength));
    for (char16_t c : description) Put16(option, c);
    Put16(option, 0);
    option.insert(option.end(), list.begin(), list.end());
    return option;
}

struct FakeVolume {
    std::wstring name;  // "\\?\Volume{...}\"
    DWORD style = PARTITION_STYLE_GPT;
    GUID id{};
    std::vector<std::wstring> mounts;
    std::wstring folder;  // what the volume's root is
    bool infoFails = false;
};

class FakeFirmware : public uefi::IFirmware {
public:
    FakeFirmware() : previous_(uefi::SetFirmware(this)) {}
    ~FakeFirmware() override { uefi::SetFirmware(previous_); }

    std::optional<DWORD> FirmwareType() override { return type; }
    bool EnableSystemEnvironmentPrivilege() override { return privilege; }
    DWORD ReadVariable(const std::wstring& name, const std::wstring& guid, size_t bufferSize, Bytes& data) override
    {
        reads.push_back(name);
        data.clear();
        if (guid != uefi::kEfiGlobalVariableGuid) return ERROR_INVALID_PARAMETER;
        if (readError) return readError;
        auto it = variables.find(name);
        if (it == variables.end()) return ERROR_ENVVAR_NOT_FOUND;
        if (it->second.size() > bufferSize) return ERROR_INSUFFICIENT_BUFFER;
        data = it->second;
        return ERROR_SUCCESS;
    }
    std::vector<std::wstring> Volumes() override
    {
        std::vector<std::wstring> names;
        for (const FakeVolume& v : volumes) names.push_back(v.name);
        return names;
    }
    bool PartitionInfo(const std::wstring& volumePath, DWORD& style, GUID& id) override
    {
        const FakeVolume* v = Find(volumePath);
        if (!v || v->infoFails) return false;
        style = v->style;
        id = v->style == PARTITION_STYLE_GPT ? v->id : GUID{};
        return true;
    }
    std::vector<std::wstring> MountPaths(const std::wstring& volumePath) override
    {
        const FakeVolume* v = Find(volumePath);
        return v ? v->mounts : std::vector<std::wstring>{};
    }
    bool IsFile(const std::wstring& path) override
    {
        for (const FakeVolume& v : volumes) {
            if (path.compare(0, v.name.size(), v.name) == 0) {
                const DWORD a = GetFileAttributesW((v.folder + L"\\" + path.substr(v.name.size())).c_str());
                return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
            }
        }
        return false;
    }

    // Boots from option 3 holding `option`.
    void BootFrom(const Bytes& option)
    {
        variables[L"BootCurrent"] = {3, 0};
        variables[L"Boot0003"] = option;
    }

    std::optional<DWORD> type;
    bool privilege = true;
    DWORD readError = 0;
    std::map<std::wstring, Bytes> variables;
    std::vector<FakeVolume> volumes;
    std::vector<std::wstring> reads;

private:
    const FakeVolume* Find(const std::wstring& name) const
    {
        for (const FakeVolume& v : volumes)
            if (v.name == name) return &v;
        return nullptr;
    }
    uefi::IFirmware* previous_;
};

// An EFI system partition without a drive letter whose root is `folder`
// (the test puts EFI\Microsoft\Boot\bootmgfw.efi and BCD there).
inline FakeVolume EspVolume(const std::wstring& folder)
{
    FakeVolume v;
    v.name = L"\\\\?\\Volume{0e5f3c2a-1b4d-4c6e-8f70-9a1b2c3d4e5f}\\";
    v.id = {0x0e5f3c2a, 0x1b4d, 0x4c6e, {0x8f, 0x70, 0x9a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f}};
    v.folder = folder;
    return v;
}

}  // namespace ov_test

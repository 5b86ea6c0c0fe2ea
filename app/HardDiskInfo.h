// Identity strings of a disk and the physical drive behind a drive letter.
#pragma once

#include "app/UniteBase.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HardDiskInfoItem {
    std::wstring vendorId;
    std::wstring productId;
    std::wstring productRevision;
    std::wstring serialNumber;
};

class CHardDiskInfo : public CUniteBase {
public:
    // Empties the item list.
    void Init() override;

    // Reads the identity strings of a device such as "\\.\PhysicalDrive0"
    // into `item` (emptied first). False when the device cannot be opened
    // (error text untouched: callers probe several numbers) or the query
    // fails (error text set).
    bool getHDInfo(const char* devicePath, HardDiskInfoItem& item);
    // Number of the physical drive holding the volume of that letter, or
    // 0xFFFFFFFF on failure (error text set).
    uint32_t getPhysicalDriveFromPartitionLetter(char letter);
    // "Err:CreateFile,<operation>,<line>,<code>".
    void SetCreateFileError(const wchar_t* operation, int line, DWORD code);

    std::vector<HardDiskInfoItem>& items() { return items_; }

private:
    std::vector<HardDiskInfoItem> items_;
};

// Fills `item` from a STORAGE_DEVICE_DESCRIPTOR of `size` valid bytes; an
// offset of 0 or outside the data gives an empty text.
void ParseStorageDeviceDescriptor(const uint8_t* data, size_t size, HardDiskInfoItem& item);

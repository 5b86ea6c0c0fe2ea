/*
 * Queries Windows for a disk's identity strings and for the drive number behind a letter. Both
 * lookups open a device, send one control request and close the handle; getHDInfo then passes the
 * returned bytes to ParseStorageDeviceDescriptor, which reads the texts through offsets stored in
 * the data.
 */
#include "app/HardDiskInfo.h"

#include "app/StringUtil.h"
#include "base/Handles.h"
#include "base/SubsystemLog.h"

#include <winioctl.h>

#include <cstring>
#include <vector>

namespace {

// Copies the bytes because the offset may not be aligned for a direct read. The caller must have
// checked that four bytes are there.
uint32_t ReadU32(const uint8_t* data, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, data + offset, sizeof(value));
    return value;
}

// Follows the offset stored at offsetField and keeps the read inside the data even without a
// terminator: with size 100 and offset 60, at most 40 bytes are scanned. Longer texts are cut at
// 259 bytes before trimming.
std::wstring TextAt(const uint8_t* data, size_t size, size_t offsetField)
{
    if (offsetField + 4 > size) return {};
    const uint32_t offset = ReadU32(data, offsetField);
    if (offset == 0 || offset >= size) return {};
    const char* text = reinterpret_cast<const char*>(data + offset);
    size_t limit = size - offset;
    if (limit > 259) limit = 259;
    const size_t length = strnlen(text, limit);
    return TrimString(AnsiToWide(std::string(text, length)));
}

}  // namespace

// 12, 16, 20 and 24 are the positions of the four offset fields in STORAGE_DEVICE_DESCRIPTOR.
void ParseStorageDeviceDescriptor(const uint8_t* data, size_t size, HardDiskInfoItem& item)
{
    item.vendorId = TextAt(data, size, 12);
    item.productId = TextAt(data, size, 16);
    item.productRevision = TextAt(data, size, 20);
    item.serialNumber = TextAt(data, size, 24);
}

void CHardDiskInfo::Init()
{
    items_.clear();
}

bool CHardDiskInfo::getHDInfo(const char* devicePath, HardDiskInfoItem& item)
{
    item = HardDiskInfoItem{};
    if (devicePath == nullptr) return false;
    // Access 0 is enough for these queries and asks for no right to read the disk's contents.
    base::UniqueFileHandle device(
        CreateFileA(devicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!device) {
        OV_LOG_LAST_ERROR(app, debug, "CreateFileA", devicePath);
        return false;
    }

    std::vector<uint8_t> buffer(10000, 0);
    STORAGE_PROPERTY_QUERY query = {};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    DWORD returned = 0;
    const bool ok =
        OV_WIN32_BOOL(app, warn, devicePath,
                      DeviceIoControl(device.get(), IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), buffer.data(),
                                      static_cast<DWORD>(buffer.size()), &returned, nullptr));
    // Read before the handle is closed, since closing may replace the code.
    const DWORD error = GetLastError();
    device.reset();
    if (!ok) {
        SetCreateFileError(L"CHardDiskInfo::getHDInfo", 125, error);
        return false;
    }
    ParseStorageDeviceDescriptor(buffer.data(), returned < buffer.size() ? returned : buffer.size(), item);
    return true;
}

uint32_t CHardDiskInfo::getPhysicalDriveFromPartitionLetter(char letter)
{
    const char letterText[2] = {letter, '\0'};
    // Letter C gives "\\.\C:"; without a trailing backslash this names the volume, not its root
    // folder.
    const std::wstring path = FormatString(L"\\\\.\\%s:", AnsiToWide(letterText).c_str());
    base::UniqueFileHandle volume(
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!volume) {
        OV_LOG_LAST_ERROR(app, warn, "CreateFileW", path);
        SetCreateFileError(L"CHardDiskInfo::getPhysicalDriveFromPartitionLetter", 205, GetLastError());
        return 0xFFFFFFFFu;
    }
    STORAGE_DEVICE_NUMBER number = {};
    DWORD returned = 0;
    const bool ok = OV_WIN32_BOOL(app, warn, path,
                                  DeviceIoControl(volume.get(), IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number,
                                                  sizeof(number), &returned, nullptr));
    const DWORD error = GetLastError();
    volume.reset();
    if (!ok) {
        SetCreateFileError(L"CHardDiskInfo::getPhysicalDriveFromPartitionLetter", 223, error);
        return 0xFFFFFFFFu;
    }
    return number.DeviceNumber;
}

// The text says CreateFile for failed queries too; only the line number tells the cases apart.
void CHardDiskInfo::SetCreateFileError(const wchar_t* operation, int line, DWORD code)
{
    errorText_.SetFormatted(L"Err:CreateFile,%s,%d,%d", operation ? operation : L"", line, static_cast<int>(code));
}

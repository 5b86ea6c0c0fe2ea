// What the USB page's three format buttons share: the texts that name a
// drive, the confirmations, the format dialog run on a bound copy of the
// chosen drive, and the result boxes.
//
// A drive is bound at the click: the caller copies the list entry the user
// sees before any question is asked, because the drive list can be refilled
// while a modal question is open, and hands that copy to the format dialog,
// whose task finds it again (instance id, disk index, disk size) right
// before it writes. Letters are never compared: they change with every
// format.
#pragma once

#include <windows.h>

#include <string>

#include "disk/RemovableDrives.h"

namespace udisk_renew {

// "U盘[E:F:14.53GB]": the drive as the format tip names it.
std::wstring DriveTipName(const RemovableDriveInfo& drive);
// "错误码：0x45d": the code's unsigned 32-bit pattern in lower-case hex.
std::wstring FormatErrorCodeLine(int code);

// The image size from which the data partition is NTFS (a FAT32 file holds
// less than 4 GiB).
constexpr long long kLargeImageBytes = 4294967296LL;

// The questions; true only for the confirm button (end code 1).
// Making a boot drive: the Part's lines and the drive's name line; over the
// dialog stack's current parent.
bool ConfirmMake(const RemovableDriveInfo& drive);
// Clearing a drive, over the main window.
bool ConfirmClear(HWND mainWindow, const RemovableDriveInfo& drive);
// Cancelling a boot drive being made, over the dialog stack's current parent.
bool ConfirmCancelMake();

struct FormatRun {
    INT_PTR end = 0;  // 1 success, 2 (or 8) failure
    int resultCode = 0;
    char peLetter = static_cast<char>(0xFF);
    char dataLetter = static_cast<char>(0xFF);
};
// The format dialog over the main window for the bound drive copy; the
// dialog judges the host's Windows by `osMajorVersion`.
FormatRun RunFormatDialog(HWND mainWindow, const RemovableDriveInfo& drive, bool bootDrive, bool largeImage,
                          int systemKind, int osMajorVersion);

// The result box over the main window: the success line for end code 1, the
// failure line and the code for 2 and 8, and no line for any other end.
void ShowFormatResult(HWND mainWindow, const RemovableDriveInfo& drive, const FormatRun& run);
// The advice shown in place of the failure after a failed make on a host of
// Windows major version 6.
void ShowWindows7Advice(HWND mainWindow);

}  // namespace udisk_renew

// Whether the drive the user chose for the boot drive is still the one the
// make writes to. The make asks before each step that writes to the drive's
// letters: the stick can be pulled, another put in its place, or a letter
// given to another disk while the make runs, and nothing may then be
// written there.
#pragma once

#include "disk/RemovableDrives.h"

// True when a fresh scan lists the drive as the format found it
// (FormatTipDlg::IsChosenDriveListed: instance id, index and size; vendor,
// product and serial for a drive without a readable id) and each of the
// two letters
// (0xFF: none) still names a volume on that disk.
bool IsSelectedDrivePresent(const RemovableDriveInfo& selected, char peLetter, char dataLetter);

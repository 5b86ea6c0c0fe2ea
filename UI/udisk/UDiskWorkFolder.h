// The local work folder of a USB boot-drive run: the hidden folder of
// UI/renew/WorkFolder.h on the first NTFS partition with room (the space
// rule with the image's file and the "_udisk" PE package), the system
// partition tried last and no BitLocker test, with the four subfolders the
// downloads fill:
//
//   X:\$$OVSysRefitTeluroLy$$    pe image upgrades driver
#pragma once

#include "BLL/SystemImageCatalog.h"

#include <functional>
#include <string>

struct UDiskWorkFolder {
    bool found = false;      // the folder and its four subfolders are there
    bool cancelled = false;  // the run was cancelled before a drive
    std::wstring path;       // "X:\$$OVSysRefitTeluroLy$$" of the drive tried last
};

// Chooses the partition and makes the tree; failures are logged. `cancelled`
// is asked before each drive and may be empty.
UDiskWorkFolder PrepareUDiskWorkFolder(const SelectedSystemImageInfo& image, bool pePlus,
                                       const std::function<bool()>& cancelled);

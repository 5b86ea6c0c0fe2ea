// The two folders of an online reinstall: the hidden work folder on an NTFS
// partition other than the system one, with the subfolders the later steps
// fill, and the hidden PE folder on the system partition from which the
// WinPE RAM disk starts.
//
//   X:\$$OVSysRefitTeluroLy$$    pe image main config driver guid upgrades
//                                wifi_backup (emptied on every run, made
//                                for Administrators and SYSTEM only)
//   S:\$$OVSysRefitTeluroLyPE$$  guid
#pragma once

#include "BLL/SystemImageCatalog.h"

#include <string>

struct OnlineWorkFolders {
    bool found = false;       // the work folder and every subfolder are there
    std::wstring workFolder;  // "X:\$$OVSysRefitTeluroLy$$", also when not found
    std::wstring peFolder;    // "S:\$$OVSysRefitTeluroLyPE$$"
};

// Chooses the partition (drive order A to Z, the system drive and encrypted
// drives left out, the space rule of UI/renew/WorkFolder.h with the image's
// file and the "_online" PE package) and makes both trees. The PE folder is
// made whether or not a work folder was found, unless there are no fixed
// drives at all. Failures are logged; a subfolder that cannot be made, or a
// PE folder without its "guid", leaves `found` false.
OnlineWorkFolders PrepareOnlineWorkFolders(const SelectedSystemImageInfo& image, bool pePlus);

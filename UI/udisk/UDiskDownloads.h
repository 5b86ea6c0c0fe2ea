// The part of the USB download task between the resource requests and the
// make page: every resource of the map into the local work folder, then the
// system image into its "image" folder, on the download core's USB profile;
// once both are in place the counters show the end and the task pauses
// three seconds (on the program clock) before the make page.
#pragma once

#include "BLL/RenewResources.h"
#include "BLL/SystemImageCatalog.h"
#include "UI/renew/DownloadCore.h"

#include <string>

struct UDiskDownloadFolders {
    std::wstring workFolder;   // "<NTFS drive>:\$$OVSysRefitTeluroLy$$"
    std::wstring installRoot;  // the parent of the program folder: "x64" and "x86"
};

// Runs inside `core`'s RunGuarded by the caller; kDone once the make page
// may follow.
DownloadOutcome RunUDiskDownloads(DownloadCore& core, DownloadCounters& counters, const RenewResourceMap& resources,
                                  const UDiskDownloadFolders& folders, const SelectedSystemImageInfo& image);

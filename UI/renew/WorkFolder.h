// The hidden work folder of a reinstall on a local NTFS partition, as both
// workflows lay it out: its name, the space rule, and the walk over the
// fixed drives that picks the partition and makes the folder. The
// workflows differ only in the order of the drives (the online one leaves
// the system drive out, the USB one tries it last), the BitLocker test
// (online only) and the subfolders they make afterwards.
//
// Every file call goes through the path functions of app/FileUtil.h, so the
// drives of a test are folders of the path seam.
#pragma once

#include "BLL/SystemImageCatalog.h"
#include "disk/Volumes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace renew {

inline constexpr wchar_t kWorkFolderName[] = L"$$OVSysRefitTeluroLy$$";
inline constexpr wchar_t kPeFolderName[] = L"$$OVSysRefitTeluroLyPE$$";
// What a reinstall needs on its partition before an earlier run's files
// are counted.
inline constexpr uint64_t kWorkFolderSpaceBytes = 8589934592ull;

// "X:\$$OVSysRefitTeluroLy$$".
std::wstring WorkFolderPath(char letter);

// The image's file name in the "image" subfolder: its MD5, a dot and its
// suffix; empty when that is no plain file name (IsPlainFileName).
std::wstring ImageFileName(const SystemImageMirror& mirror);

// The space rule: 8 GiB, less what an earlier run left in `workFolder` when
// it is a directory: the image file (or, only when that is missing, its
// partial download with ".xltd" appended) in "image" and the PE package in
// "pe". Nothing else counts; never below 0. An empty name counts nothing.
uint64_t WorkFolderNeedBytes(const std::wstring& workFolder, const std::wstring& imageFileName,
                             const std::wstring& pePackageName);
// Whether the drive can take the work folder: its total free bytes (the
// whole volume's figure) strictly above the need.
bool DriveHasRoomFor(const FixedDriveInfo& drive, uint64_t needBytes);

// The USB order: the system drive (the Windows directory's) last, the
// others by letter.
bool ComparePartitionsSystemLast(const FixedDriveInfo& a, const FixedDriveInfo& b);

struct WorkFolderRequest {
    char systemLetter = 0;         // the Windows directory's drive
    bool systemDriveLast = false;  // false: the system drive is never taken
    // Ask IsBitLockerVolume of every NTFS candidate, log its state and skip
    // an encrypted one.
    bool skipEncrypted = false;
    std::wstring imageFileName;  // ImageFileName of the chosen image
    std::wstring pePackageName;  // the PE package's resource name
    std::function<bool()> cancelled;
};

struct WorkFolderChoice {
    bool found = false;
    bool noDrives = false;   // the list was empty ("没有可用分区" logged)
    bool cancelled = false;  // asked before each drive
    std::wstring path;       // WorkFolderPath of the chosen drive
};

// Walks the drives (in the request's order) and takes the first NTFS one
// (letter case ignored) with room: its work folder is made when missing,
// its attribute set becomes the hidden attribute alone, and it is chosen
// once it is a directory. Subfolders are the caller's.
WorkFolderChoice ChooseWorkFolder(std::vector<FixedDriveInfo> drives, const WorkFolderRequest& request);

// Makes the folder when it is not a directory; a failure is logged as
// "目录：{} 创建失败！Error: {}" with the system error code. True when it is
// a directory afterwards.
bool EnsureDirectory(const std::wstring& path);

}  // namespace renew

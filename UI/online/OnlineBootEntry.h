// The one-time WinPE boot entry of the online reinstall: a RAM-disk options
// entry that points at the boot file in the PE folder, and a WinPE loader
// entry that boots the prepared WIM from a RAM disk, made the boot manager's
// one-time sequence, all through bcdedit.exe. On a UEFI machine the commands
// name the EFI system partition's store ("/store <path> ").
//
// The next start boots what these commands leave, so a half entry must not
// stay: a command (other than the first, which deletes an entry not made
// yet) that exits with a code other than 0, or bcdedit that cannot be
// started, ends the sequence, and this run's entries are deleted again
// ("/delete {id} /f"). File names that would not reach bcdedit as one
// argument (a blank, a quote, a path part) and a command line longer than
// its 1040-byte buffer are refused before any command runs.
#pragma once

#include "UI/renew/PeJobHost.h"

#include <string>
#include <vector>

namespace boot_entry {

inline constexpr size_t kCommandBufferBytes = 1040;
inline constexpr char kPeFolderName[] = "$$OVSysRefitTeluroLyPE$$";

// The twelve commands in order; `storePrefix` is empty or "/store <path> ",
// `loader` and `ramdisk` the two braced GUID texts.
std::vector<std::string> BuildBcdCommandList(const std::string& storePrefix, const std::string& loader,
                                             const std::string& ramdisk, char systemDrive, const std::string& bootFile,
                                             const std::string& winPeFile);
// "/store <path> " on a UEFI machine whose EFI system partition's store is
// found, else empty (logged either way on UEFI).
std::string StorePrefix();
// Whether a file name reaches bcdedit as part of one argument and names a
// file in the PE folder: not empty, no blank, tab, quote, slash, backslash,
// colon or control character. ("&" and "%" are kept: no shell reads them.)
bool IsPlainBootFileName(const std::string& name);

}  // namespace boot_entry

class OnlineBootEntry {
public:
    explicit OnlineBootEntry(IPeJobHost& host) : host_(host) {}
    // Builds `commands` afresh (the download step's BcdCommandList) and runs
    // them; true once the loader entry is the one-time sequence, false after
    // the error page "BCDEdit命令执行失败" (not shown once cancelled).
    bool Write(const std::wstring& bootFile, const std::wstring& winPeFile, std::vector<std::string>& commands);

private:
    bool Fail();

    IPeJobHost& host_;
};

#pragma once
// Folders that only SYSTEM and the Administrators group may write: the
// Wi-Fi backup (its files hold keys in clear text), the web engine's
// cookies and the toolbox's downloads (run elevated later). Each folder's
// access list is protected (nothing inherited from above) and passed on to
// everything below it. Every failing call is logged with the folder, at
// the caller's line.

#include "base/Handles.h"
#include "base/SubsystemLog.h"

#include <windows.h>

#include <source_location>
#include <string>

namespace base {

enum class FolderAccess {
    adminsOnly,          // full control for SYSTEM and Administrators, nobody else
    adminsWriteAllRead,  // the same, and read and execute for everyone
};

// The access list as a self-relative descriptor; empty on failure.
UniqueLocalMemory<PSECURITY_DESCRIPTOR>
FolderSecurityDescriptor(Subsystem subsystem, FolderAccess access,
                         std::source_location where = std::source_location::current());

// Gives an existing folder exactly that list (inherited entries dropped).
bool RestrictFolder(Subsystem subsystem, const std::wstring& folder, FolderAccess access,
                    std::source_location where = std::source_location::current());

enum class ExistingFolder {
    restrict,  // a folder already there is restricted and used
    refuse,    // only a folder made by this call will do
};

// Creates the folder (not the folders above it) with the list in place
// from its first moment, then sets the list again: CreateDirectoryW may
// merge inherited entries into it. True when the folder is there and
// restricted afterwards.
bool CreateRestrictedFolder(Subsystem subsystem, const std::wstring& folder, FolderAccess access,
                            ExistingFolder existing, std::source_location where = std::source_location::current());

}  // namespace base

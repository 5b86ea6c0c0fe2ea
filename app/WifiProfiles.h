// Saved Wi-Fi profiles across a reinstall: exported with netsh before the
// restart, added back on the first start of the new system.
//
// The exported files hold the network keys in clear text (without them the
// restored profiles could not connect), so the backup folder is restricted to
// Administrators and SYSTEM before anything is written into it, and each file
// is deleted once it has been added back.
#pragma once

#include <windows.h>

#include <string>

#include "app/NetshRunner.h"
#include "base/Handles.h"

inline constexpr wchar_t kWifiBackupFolderName[] = L"wifi_backup";

// The access list given to the backup folder: protected (nothing inherited
// from above), full control for SYSTEM and Administrators, passed on to
// everything below. Empty on failure.
base::UniqueLocalMemory<PSECURITY_DESCRIPTOR> NewAdminsOnlySecurityDescriptor();

// Limits the folder (and what it holds or will hold) to full access for
// SYSTEM and the Administrators group, with no inherited entries. True on
// success.
bool RestrictToAdministrators(const std::wstring& folder);

// Creates the folder when it is missing and restricts it as above. True when
// it is a restricted folder afterwards.
bool CreateWifiBackupFolder(const std::wstring& folder);

// Writes every saved profile, keys in clear, into `folder` (which must exist;
// it is restricted first). True when netsh ran and ended with exit code 0;
// false for a missing folder, a folder that cannot be restricted, a netsh that
// cannot start, fails, or does not end within the time limit.
bool ExportWifiProfiles(const std::wstring& folder, const NetshOptions& options = {});

// Adds every "*.xml" file directly in `folder`, one netsh run each, in
// listing order; each file that was added is deleted. Failures do not stop
// the loop. False only when the folder is missing.
bool ImportWifiProfiles(const std::wstring& folder, const NetshOptions& options = {});

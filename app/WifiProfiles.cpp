#include "app/WifiProfiles.h"

#include <windows.h>
#include <shlwapi.h>

#include <vector>

#include "app/CommandInteractor.h"
#include "app/CommandLineQuote.h"
#include "app/FileUtil.h"
#include "app/PathSeam.h"
#include "app/StringUtil.h"
#include "base/AdminFolder.h"

namespace {

bool IsDirectory(const std::wstring& path)
{
    return !path.empty() && PathIsDirectoryW(path_seam::ResolvePath(path).c_str());
}

// The "*.xml" files directly in the folder, as folder + "\" + name, in
// listing order. The pattern also matches folders, and longer extensions
// through 8.3 names: only files ending in ".xml" are kept.
std::vector<std::wstring> ListProfileFiles(const std::wstring& folder)
{
    std::vector<std::wstring> listed;
    FindFilesRecursive(folder, listed, 1, L"*.xml");
    std::vector<std::wstring> files;
    for (const std::wstring& path : listed) {
        const DWORD attributes = GetAttributesNoRedirect(path);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (CompareStringOrdinal(PathFindExtensionW(path.c_str()), -1, L".xml", -1, TRUE) != CSTR_EQUAL) continue;
        files.push_back(path);
    }
    return files;
}

}  // namespace

base::UniqueLocalMemory<PSECURITY_DESCRIPTOR> NewAdminsOnlySecurityDescriptor()
{
    return base::FolderSecurityDescriptor(base::Subsystem::app, base::FolderAccess::adminsOnly);
}

bool RestrictToAdministrators(const std::wstring& folder)
{
    return base::RestrictFolder(base::Subsystem::app, path_seam::ResolvePath(folder), base::FolderAccess::adminsOnly);
}

bool CreateWifiBackupFolder(const std::wstring& folder)
{
    return base::CreateRestrictedFolder(base::Subsystem::app, path_seam::ResolvePath(folder),
                                        base::FolderAccess::adminsOnly, base::ExistingFolder::restrict);
}

bool ExportWifiProfiles(const std::wstring& folder, const NetshOptions& options)
{
    // netsh is told the folder as the program names it; the checks here ask
    // the file system, which may hold a drive's files elsewhere (a test's).
    const std::wstring onDisk = path_seam::ResolvePath(folder);
    if (!IsDirectory(onDisk)) return false;
    // The keys go into these files in clear text.
    if (!RestrictToAdministrators(onDisk)) return false;

    // netsh reads "folder=" up to the next blank unless the value is quoted.
    const std::wstring arguments =
        FormatString(L"wlan export profile key=clear folder=%s", command_interaction::QuoteArgument(folder).c_str());
    NetshRunResult result;
    DWORD lastError = 0;
    {
        command_interaction::CommandInteractor runner;
        result = RunNetsh(runner, arguments, options);
        lastError = GetLastError();
    }
    // Tearing the runner down must not hide netsh's exit code.
    SetLastError(lastError);
    return result.Succeeded();
}

bool ImportWifiProfiles(const std::wstring& folder, const NetshOptions& options)
{
    if (!IsDirectory(folder)) return false;
    const std::vector<std::wstring> files = ListProfileFiles(folder);
    if (files.empty()) return true;

    command_interaction::CommandInteractor runner;
    for (const std::wstring& file : files) {
        const std::wstring arguments = FormatString(L"wlan add profile filename=\"%s\"", file.c_str());
        if (RunNetsh(runner, arguments, options).Succeeded()) {
            // The profile now lives in the system's store; the clear-text
            // copy has done its job.
            if (!DeleteFileNoRedirect(file)) OV_LOG_LAST_ERROR(app, warn, "DeleteFileW", file);
        }
    }
    return true;
}

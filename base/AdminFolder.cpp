/*
 * Turns a FolderAccess into a Windows access list and puts it on a folder, new or existing. The
 * list starts as SDDL text, becomes a descriptor in local memory, and ApplyList writes the DACL
 * inside it to the folder. RestrictFolder and CreateRestrictedFolder share these steps and differ
 * in whether the folder may be created first. The caller's source location travels through every
 * helper so that log entries name the caller.
 */
#include "base/AdminFolder.h"

#include <aclapi.h>
#include <sddl.h>

namespace base {

namespace {

// In the SDDL, D:P marks the list as protected and OICI hands each entry on to files and
// subfolders. SY is SYSTEM, BA the Administrators group and WD everyone. A value outside the
// enumeration gets the stricter list.
const wchar_t* SddlOf(FolderAccess access)
{
    switch (access) {
    case FolderAccess::adminsOnly:
        return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    case FolderAccess::adminsWriteAllRead:
        return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;WD)";
    }
    return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

bool IsFolder(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing path would
    // pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ApplyList(Subsystem subsystem, const std::wstring& folder, PSECURITY_DESCRIPTOR descriptor,
               const std::source_location& where)
{
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
        LogFailedCall(CallSite{subsystem, spdlog::level::err, "GetSecurityDescriptorDacl", ToSourceLoc(where)}, folder,
                      GetLastError());
        return false;
    }
    // A null DACL grants everyone full access, so it must not reach the folder. The pointer leads
    // into the descriptor, which has to outlive this function's use of it.
    if (!present || !dacl) return false;
    std::wstring name = folder;  // SetNamedSecurityInfoW takes a non-const name
    // The error is the return value here, not GetLastError. The PROTECTED flag is what cuts off
    // inheritance from the parent folder.
    const DWORD set = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, dacl, nullptr);
    if (set != ERROR_SUCCESS) {
        LogFailedCall(CallSite{subsystem, spdlog::level::err, "SetNamedSecurityInfoW", ToSourceLoc(where)}, folder,
                      set);
        return false;
    }
    return true;
}

}  // namespace

UniqueLocalMemory<PSECURITY_DESCRIPTOR> FolderSecurityDescriptor(Subsystem subsystem, FolderAccess access,
                                                                 std::source_location where)
{
    UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor;
    const wchar_t* sddl = SddlOf(access);
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, descriptor.put(), nullptr)) {
        LogFailedCall(CallSite{subsystem, spdlog::level::err, "ConvertStringSecurityDescriptorToSecurityDescriptorW",
                               ToSourceLoc(where)},
                      std::wstring_view(sddl), GetLastError());
        // Leaves the holder empty, which is how both callers recognise the failure.
        descriptor.reset();
    }
    return descriptor;
}

bool RestrictFolder(Subsystem subsystem, const std::wstring& folder, FolderAccess access, std::source_location where)
{
    const UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor = FolderSecurityDescriptor(subsystem, access, where);
    return descriptor && ApplyList(subsystem, folder, descriptor.get(), where);
}

bool CreateRestrictedFolder(Subsystem subsystem, const std::wstring& folder, FolderAccess access,
                            ExistingFolder existing, std::source_location where)
{
    if (folder.empty()) return false;
    const UniqueLocalMemory<PSECURITY_DESCRIPTOR> descriptor = FolderSecurityDescriptor(subsystem, access, where);
    if (!descriptor) return false;
    SECURITY_ATTRIBUTES sa{sizeof(sa), descriptor.get(), FALSE};
    if (!CreateDirectoryW(folder.c_str(), &sa)) {
        // Read at once, because IsFolder below makes another Windows call that can replace the
        // code.
        const DWORD code = GetLastError();
        // With restrict, a folder already there goes on to ApplyList, while a file of that name or
        // a missing parent fails. With refuse, any failed creation ends here, so a folder made by
        // someone else is not taken over.
        if (existing == ExistingFolder::refuse || !IsFolder(folder)) {
            LogFailedCall(CallSite{subsystem, spdlog::level::err, "CreateDirectoryW", ToSourceLoc(where)}, folder,
                          code);
            return false;
        }
    }
    return ApplyList(subsystem, folder, descriptor.get(), where);
}

}  // namespace base

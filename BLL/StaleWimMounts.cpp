/*
 * Deletes the registered image mounts whose "Mount Path" contains the product's folder name and
 * leaves those of other programs in place.
 */
#include "BLL/StaleWimMounts.h"

#include "BLL/access/RegistryKey.h"
#include "BLL/access/RegistryPath.h"
#include "BLL/access/RegistryValue.h"

#include <stdexcept>

int RemoveStaleWimMounts(HKEY root, const std::wstring& mountedImages)
{
    if (!RegistryKeyExists(root, mountedImages)) return 0;
    int removed = 0;
    try {
        CRegistryKey parent(root, mountedImages);
        for (const std::wstring& name : parent.EnumSubKeys()) {
            bool ours = false;
            try {
                CRegistryKey child = CRegistryKey::FromParent(parent, name);
                CRegistryValue mountPath(child.Handle(), L"Mount Path");
                ours = mountPath.Exists() && mountPath.GetString().find(L"OVSysRefitTeluroLy") != std::wstring::npos;
            } catch (const std::exception&) {
                continue;
            }
            // child and mountPath are out of scope before the delete. A sub-key that could not be
            // deleted is not counted.
            if (ours && DeleteRegistryTree(RegistryPath{root, mountedImages + L"\\" + name})) ++removed;
        }
    } catch (const std::exception&) {
    }
    // When the parent cannot be opened or listed, the count reached so far is returned.
    return removed;
}

#pragma once
// The owner of a device information set (SetupDiGetClassDevsW: empty is
// INVALID_HANDLE_VALUE), in its own header so that only its users see
// setupapi.h.

#include "base/UniqueResource.h"

#include <windows.h>
#include <setupapi.h>

namespace base {

inline void DestroyDeviceInfoSet(HDEVINFO set) noexcept
{
    SetupDiDestroyDeviceInfoList(set);
}
inline HDEVINFO InvalidDeviceInfoSet() noexcept
{
    return static_cast<HDEVINFO>(INVALID_HANDLE_VALUE);
}
using UniqueDeviceInfoSet = UniqueResource<ResourceTraits<HDEVINFO, &DestroyDeviceInfoSet, &InvalidDeviceInfoSet>>;

}  // namespace base

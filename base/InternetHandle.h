#pragma once
// The owner of a WinINet handle (InternetOpenW, InternetConnectW,
// HttpOpenRequestW, InternetOpenUrlW). WinINet and WinHTTP cannot share a
// translation unit, hence a header of its own.

#include "base/UniqueResource.h"

#include <windows.h>
#include <wininet.h>

namespace base {

inline void CloseInternetHandle(HINTERNET h) noexcept
{
    InternetCloseHandle(h);
}
using UniqueInternetHandle = UniqueResource<ResourceTraits<HINTERNET, &CloseInternetHandle, &NullValue<HINTERNET>>>;

}  // namespace base

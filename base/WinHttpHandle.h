#pragma once
// The owner of a WinHTTP handle (WinHttpOpen, WinHttpConnect,
// WinHttpOpenRequest). See InternetHandle.h for why this is its own header.

#include "base/UniqueResource.h"

#include <windows.h>
#include <winhttp.h>

namespace base {

inline void CloseWinHttpHandle(HINTERNET h) noexcept
{
    WinHttpCloseHandle(h);
}
using UniqueWinHttpHandle = UniqueResource<ResourceTraits<HINTERNET, &CloseWinHttpHandle, &NullValue<HINTERNET>>>;

}  // namespace base

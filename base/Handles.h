#pragma once
// The owners of the kernel, registry, module and GDI objects the program
// holds. Each name says which value means "owns nothing".

#include "base/UniqueResource.h"

#include <windows.h>

namespace base {

namespace close_fn {
inline void Handle(HANDLE h) noexcept
{
    CloseHandle(h);
}
inline void Find(HANDLE h) noexcept
{
    FindClose(h);
}
inline void VolumeFind(HANDLE h) noexcept
{
    FindVolumeClose(h);
}
inline void RegKey(HKEY key) noexcept
{
    RegCloseKey(key);
}
inline void Module(HMODULE module) noexcept
{
    FreeLibrary(module);
}
template <typename T> inline void GdiObject(T object) noexcept
{
    DeleteObject(object);
}
inline void MemoryDc(HDC dc) noexcept
{
    DeleteDC(dc);
}
inline void Icon(HICON icon) noexcept
{
    DestroyIcon(icon);
}
template <typename T> inline void LocalMemory(T memory) noexcept
{
    LocalFree(memory);
}
inline void MemoryFont(HANDLE font) noexcept
{
    RemoveFontMemResourceEx(font);
}
inline void GlobalMemory(HGLOBAL memory) noexcept
{
    GlobalFree(memory);
}
}  // namespace close_fn

// CreateFileW, CreateNamedPipeW, CreateToolhelp32Snapshot: empty is
// INVALID_HANDLE_VALUE.
using UniqueFileHandle = UniqueResource<ResourceTraits<HANDLE, &close_fn::Handle, &InvalidHandleValue>>;

// CreateEventW, CreateThread, OpenProcess, CreateFileMappingW and the other
// handles whose failure value is null.
using UniqueHandle = UniqueResource<ResourceTraits<HANDLE, &close_fn::Handle, &NullValue<HANDLE>>>;

// FindFirstFileW and FindFirstFileExW: empty is INVALID_HANDLE_VALUE.
using UniqueFindHandle = UniqueResource<ResourceTraits<HANDLE, &close_fn::Find, &InvalidHandleValue>>;

// FindFirstVolumeW: empty is INVALID_HANDLE_VALUE.
using UniqueVolumeFind = UniqueResource<ResourceTraits<HANDLE, &close_fn::VolumeFind, &InvalidHandleValue>>;

// RegOpenKeyExW, RegCreateKeyExW.
using UniqueRegKey = UniqueResource<ResourceTraits<HKEY, &close_fn::RegKey, &NullValue<HKEY>>>;

// LoadLibraryExW.
using UniqueModule = UniqueResource<ResourceTraits<HMODULE, &close_fn::Module, &NullValue<HMODULE>>>;

// CreateFontIndirectW, CreateDIBSection, CreateRectRgn, CreatePen, ...
template <typename T> using UniqueGdiObject = UniqueResource<ResourceTraits<T, &close_fn::GdiObject<T>, &NullValue<T>>>;
using UniqueBitmap = UniqueGdiObject<HBITMAP>;
using UniqueFont = UniqueGdiObject<HFONT>;
using UniqueRegion = UniqueGdiObject<HRGN>;
using UniqueBrush = UniqueGdiObject<HBRUSH>;
using UniquePen = UniqueGdiObject<HPEN>;

// CreateCompatibleDC.
using UniqueMemoryDc = UniqueResource<ResourceTraits<HDC, &close_fn::MemoryDc, &NullValue<HDC>>>;

// CreateIconIndirect, CopyIcon, ExtractIconExW.
using UniqueIcon = UniqueResource<ResourceTraits<HICON, &close_fn::Icon, &NullValue<HICON>>>;

// AddFontMemResourceEx.
using UniqueMemoryFont = UniqueResource<ResourceTraits<HANDLE, &close_fn::MemoryFont, &NullValue<HANDLE>>>;

// What a call hands back for LocalFree: security descriptors and their SDDL
// text, FormatMessage buffers, CommandLineToArgvW. T is the pointer type
// the call fills (PSECURITY_DESCRIPTOR, LPWSTR, ...).
template <typename T>
using UniqueLocalMemory = UniqueResource<ResourceTraits<T, &close_fn::LocalMemory<T>, &NullValue<T>>>;

// GlobalAlloc, for a block that goes to the clipboard: SetClipboardData
// takes it over only when it succeeds.
using UniqueGlobalMemory = UniqueResource<ResourceTraits<HGLOBAL, &close_fn::GlobalMemory, &NullValue<HGLOBAL>>>;

// A window's device context from GetDC, given back to that window.
class WindowDc {
public:
    // null: the screen.
    explicit WindowDc(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    ~WindowDc()
    {
        if (dc_) {
            const DWORD lastError = GetLastError();
            ReleaseDC(window_, dc_);
            SetLastError(lastError);
        }
    }

    HDC get() const noexcept { return dc_; }
    explicit operator bool() const noexcept { return dc_ != nullptr; }

private:
    HWND window_;
    HDC dc_;
};

}  // namespace base

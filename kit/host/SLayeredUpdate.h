#pragma once
// Pushes a 32-bit premultiplied-alpha bitmap to a layered window
// (per-pixel alpha through UpdateLayeredWindow).

#include <windows.h>

#include "base/Handles.h"

namespace SOUI {

// memDC has a 32-bit top-down DIB of at least `size` selected, holding
// premultiplied pixels. The window's top-left goes to *dst when given,
// else stays where it is. Adds WS_EX_LAYERED when missing. Returns the
// result of UpdateLayeredWindow.
BOOL UpdateLayeredFromDC(HWND hWnd, HDC memDC, SIZE size, const POINT* dst, BYTE constAlpha = 255);

// A 32-bit top-down DIB section with a memory DC, the surface a
// translucent host is drawn into.
class SLayeredSurface {
public:
    SLayeredSurface() = default;
    ~SLayeredSurface();
    SLayeredSurface(const SLayeredSurface&) = delete;
    SLayeredSurface& operator=(const SLayeredSurface&) = delete;

    // (Re)allocates for the size; keeps the old bits when the size is the same.
    bool Resize(int cx, int cy);
    HDC GetDC() const { return m_dc.get(); }
    DWORD* Bits() const { return m_bits; }
    SIZE Size() const { return m_size; }
    BOOL Update(HWND hWnd, const POINT* dst = nullptr, BYTE constAlpha = 255) const
    {
        return UpdateLayeredFromDC(hWnd, m_dc.get(), m_size, dst, constAlpha);
    }

private:
    void Free();
    base::UniqueMemoryDc m_dc;
    base::UniqueBitmap m_bmp;
    HGDIOBJ m_old = nullptr;
    DWORD* m_bits = nullptr;
    SIZE m_size{0, 0};
};

}  // namespace SOUI

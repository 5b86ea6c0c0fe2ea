/*
 * Keeps a bitmap selected in a memory DC and hands its pixels to a layered window. Resize must
 * succeed before Update can work, since UpdateLayeredFromDC rejects a null DC or an empty size.
 * Free returns the surface to its empty state, and Resize builds on that whenever the dimensions
 * change.
 */
#include "kit/host/SLayeredUpdate.h"

namespace SOUI {

BOOL UpdateLayeredFromDC(HWND hWnd, HDC memDC, SIZE size, const POINT* dst, BYTE constAlpha)
{
    if (!::IsWindow(hWnd) || !memDC || size.cx <= 0 || size.cy <= 0) return FALSE;
    const LONG_PTR ex = ::GetWindowLongPtrW(hWnd, GWL_EXSTYLE);
    // UpdateLayeredWindow fails on a window without this style.
    if (!(ex & WS_EX_LAYERED)) ::SetWindowLongPtrW(hWnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    // AC_SRC_ALPHA uses each pixel's own alpha, and constAlpha scales the result further; 255
    // leaves it unchanged.
    BLENDFUNCTION bf{AC_SRC_OVER, 0, constAlpha, AC_SRC_ALPHA};
    POINT src{0, 0};
    return ::UpdateLayeredWindow(hWnd, nullptr, const_cast<POINT*>(dst), &size, memDC, &src, 0, &bf, ULW_ALPHA);
}

SLayeredSurface::~SLayeredSurface()
{
    Free();
}

void SLayeredSurface::Free()
{
    // The bitmap goes back out of the DC before either is deleted.
    if (m_dc && m_old) ::SelectObject(m_dc.get(), m_old);
    m_dc.reset();
    m_bmp.reset();
    m_old = nullptr;
    m_bits = nullptr;
    m_size = SIZE{0, 0};
}

bool SLayeredSurface::Resize(int cx, int cy)
{
    if (cx <= 0 || cy <= 0) {
        Free();
        return false;
    }
    if (m_bmp && m_size.cx == cx && m_size.cy == cy) return true;
    // Freeing first means a failed allocation leaves an empty surface, not the old one.
    Free();
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bmp.reset(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!m_bmp) return false;
    m_dc.reset(::CreateCompatibleDC(nullptr));
    if (!m_dc) {
        Free();
        return false;
    }
    m_old = ::SelectObject(m_dc.get(), m_bmp.get());
    // The bitmap owns this memory, so pointers from Bits() die when the size changes. Rows of
    // 32-bit pixels need no padding: at width 100, pixel (3, 2) is at index 2 * 100 + 3 = 203.
    m_bits = static_cast<DWORD*>(bits);
    m_size = SIZE{cx, cy};
    return true;
}

}  // namespace SOUI

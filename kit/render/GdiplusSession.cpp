/*
 * Starts GDI+ on construction and shuts it down on destruction, but only if the start-up
 * succeeded.
 */
#include "kit/render/GdiplusSession.h"

#include <objidl.h>
#include <gdiplus.h>

namespace SOUI {

GdiplusSession::GdiplusSession()
{
    Gdiplus::GdiplusStartupInput input;
    if (Gdiplus::GdiplusStartup(&m_token, &input, nullptr) != Gdiplus::Ok) m_token = 0;
}

GdiplusSession::~GdiplusSession()
{
    if (m_token) Gdiplus::GdiplusShutdown(m_token);
}

}  // namespace SOUI

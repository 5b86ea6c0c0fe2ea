// Holds GDI+ started for as long as an object that draws or decodes with it
// lives. GDI+ counts start-ups, so this nests with the program's own.
#pragma once

#include <windows.h>

#include <cstdint>

namespace SOUI {

class GdiplusSession {
public:
    GdiplusSession();
    ~GdiplusSession();
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

    bool IsStarted() const { return m_token != 0; }

private:
    ULONG_PTR m_token = 0;
};

}  // namespace SOUI

// The system's DPI scale in percent (LOGPIXELSX x 100 / 96), set by the UI
// kit bootstrap (UiKitBootstrap.cpp) before any window exists; 100 until
// then. The web engine renders at this scale while each host lays its
// controls out at its own.
#pragma once

extern int DpiScalePercent;

// Animated GIF pictures decoded in the kit: the frames fully composed into
// premultiplied BGRA, each with its display time, as GDI+ gives them. GDI+
// reaches the system's GIF decoder through a walk of every registered
// decoder and metadata reader in the registry, a few hundred reads that
// under Wine are each a round trip to the server; the kit's own animations
// (a spinner of a few frames) decode here in microseconds.
//
// Only what decodes without doubt is taken: disposal "restore previous",
// a frame that restores to a background other than transparency, a first
// frame that leaves part of the picture undrawn, a frame outside the
// picture and every damaged stream are left to GDI+, which the caller then
// asks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "kit/core/SGeometry.h"

namespace SOUI {

struct SGifFrame {
    std::vector<uint32_t> pixels;  // premultiplied BGRA, width * height
    int delayMs = 0;               // 0 when the picture has one frame
};

bool IsGif(const void* data, size_t size);

bool DecodeGif(const void* data, size_t size, CSize* imageSize, std::vector<SGifFrame>* frames);

}  // namespace SOUI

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

// The most frames decoded: every one.
inline constexpr size_t kAllGifFrames = 0;

// Decodes up to `maxFrames` frames (kAllGifFrames: all of them); what comes
// after the last frame wanted is not read.
bool DecodeGif(const void* data, size_t size, CSize* imageSize, std::vector<SGifFrame>* frames,
               size_t maxFrames = kAllGifFrames);

// What a GIF asks of a decoder, read from its blocks without decoding any
// pixel: the logical screen, the rectangle that covers the screen and every
// frame, and the number of frames. A damaged or cut stream is read up to
// the damage; a frame counts from its descriptor on.
struct SGifLayout {
    CSize screen;
    CSize extent;
    size_t frames = 0;
};
bool ScanGif(const void* data, size_t size, SGifLayout* layout);

// The kit's bound on a GIF, on its own path and on GDI+'s alike: a picture
// of at most 4096 x 4096 pixels and, for the frames a caller decodes (up to
// `maxFrames`), at most 64 Mi pixels together (256 MiB).
bool GifWithinBound(const SGifLayout& layout, size_t maxFrames);
// The bound on the frames of any picture: `frames` of `size` pixels.
bool FramesWithinBound(CSize size, size_t frames);

}  // namespace SOUI

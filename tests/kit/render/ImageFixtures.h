#pragma once
// Encoders for small test images, written here so that decoding is checked
// against bytes that do not come from the decoder's own library.
#include <cstdint>
#include <vector>

namespace kittest {

// Pixels are straight (not premultiplied) RGBA, row by row from the top.
struct Rgba {
    uint8_t r, g, b, a;
};

// 8-bit RGBA; 8-bit RGB (the alpha left out) when `withAlpha` is false.
std::vector<uint8_t> EncodePng(int width, int height, const std::vector<Rgba>& pixels, bool withAlpha = true);

// One frame of an animated GIF: palette indices, row by row from the top.
struct GifFrame {
    std::vector<uint8_t> indices;
    int delayCs = 10;  // hundredths of a second
};

// A GIF89a with a global palette of up to 4 colours and a looping
// extension; every frame covers the whole image.
std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<Rgba>& palette,
                               const std::vector<GifFrame>& frames);

}  // namespace kittest

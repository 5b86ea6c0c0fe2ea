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
    int disposal = 1;  // 1 keep, 2 back to the background, 3 back to the previous
    int transparent = -1;
    // The frame's rectangle; a width of 0 covers the whole image.
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;  // rows stored in the four passes
};

// A GIF89a with a global palette of up to 4 colours (background index 0)
// and a looping extension.
std::vector<uint8_t> EncodeGif(int width, int height, const std::vector<Rgba>& palette,
                               const std::vector<GifFrame>& frames);

// A frame of one colour over its rectangle, which LZW codes in runs that
// grow by a pixel per code: a large picture in a small file.
struct FlatGifFrame {
    uint8_t index = 1;  // into the palette
    int left = 0, top = 0, width = 0, height = 0;
    int disposal = 1;
    int delayCs = 5;
};

// A GIF89a of flat frames with a global palette of up to 4 colours.
std::vector<uint8_t> EncodeFlatGif(int width, int height, const std::vector<Rgba>& palette,
                                   const std::vector<FlatGifFrame>& frames);

}  // namespace kittest

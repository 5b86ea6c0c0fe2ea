// PNG pictures through the system's own PNG decoder (WIC), whose class COM
// looks up once per process. GDI+ reaches the same decoder, but for every
// picture it first walks every registered decoder and its signature
// patterns in the registry: under Wine each of those reads is a round trip
// to the server, about a millisecond per picture, which made decoding the
// skins the larger part of the UI kit's start-up.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "base/Com.h"
#include "kit/core/SGeometry.h"

namespace SOUI {

class SPngDecoder {
public:
    SPngDecoder() = default;
    SPngDecoder(const SPngDecoder&) = delete;
    SPngDecoder& operator=(const SPngDecoder&) = delete;

    static bool IsPng(const void* data, size_t size);

    // Decodes a PNG whose pixels come out as 8-bit BGRA or BGR (every
    // 8-bit RGB and RGBA picture) into premultiplied BGRA, as GDI+ would.
    // False for anything else, or when the system's decoder is not there:
    // the caller then decodes through GDI+. Any thread; the class is looked
    // up on the first thread with COM that asks.
    bool Decode(const void* data, size_t size, CSize* imageSize, std::vector<uint32_t>* pixels);

private:
    IClassFactory* DecoderClass();

    std::mutex m_lock;
    base::ComPtr<IClassFactory> m_class;
};

}  // namespace SOUI

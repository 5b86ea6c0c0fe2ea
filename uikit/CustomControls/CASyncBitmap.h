// The picture of a URL image control, shared between the control (UI thread)
// and its loading tasks (the control's pool worker).
//
// The mutex guards the picture, the target rectangle and the shape; the
// loaders take it only to release, read and store, never while they decode.
// The has-URL flag is atomic: a URL made empty while a load runs makes the
// loader return without storing anything.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/StateUtil.h"
#include "kit/core/SGeometry.h"
#include "kit/core/SObjRef.h"
#include "kit/render/GdiplusSession.h"
#include "kit/render/IBitmap.h"
#include "kit/render/IRenderFactory.h"

namespace SOUI {

class CASyncBitmap : public CStateUtil {
public:
    // Shapes of the picture.
    static constexpr int kShapeCircle = 0;
    static constexpr int kShapeNone = 1;

    // `factory` makes the kit bitmaps (a reference of its own is kept).
    explicit CASyncBitmap(IRenderFactory* factory);
    ~CASyncBitmap() override;
    CASyncBitmap(const CASyncBitmap&) = delete;
    CASyncBitmap& operator=(const CASyncBitmap&) = delete;

    bool HasUrl() const { return m_hasUrl.load() != 0; }
    // Clearing the flag also drops the held picture.
    void SetHasUrl(bool has);
    // What the next decode is cut and scaled to: {0, 0, w, h}; a width or
    // height below 1 keeps the picture's own.
    void SetTarget(const CRect& rc, int shape);
    CRect GetTarget() const;
    int GetShape() const;

    // Decode, shape and keep the picture (worker thread). With the has-URL
    // flag clear nothing changes and the answer is whether one is held.
    bool LoadFromFile(const std::wstring& path);
    bool LoadFromMemory(const void* data, size_t length);

    bool HasPicture() const;
    // Draws under the lock so that a loader cannot swap the picture midway.
    template <class Fn> void WithPicture(Fn&& fn) const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (HasUrl() && m_picture) fn(static_cast<IBitmap*>(m_picture));
    }

private:
    bool PrepareDecode(CRect* target, int* shape, bool* heldBefore);
    bool Store(SAutoRefPtr<IBitmap> decoded, const CRect& target, int shape);
    SAutoRefPtr<IBitmap> CutToCircle(IBitmap* picture, const CRect& target) const;

    GdiplusSession m_gdiplus;
    SAutoRefPtr<IRenderFactory> m_factory;
    std::atomic<uint8_t> m_hasUrl{1};
    mutable std::mutex m_lock;
    CRect m_target;
    int m_shape = kShapeNone;
    SAutoRefPtr<IBitmap> m_picture;
};

}  // namespace SOUI

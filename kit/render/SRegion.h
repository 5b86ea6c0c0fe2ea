// The render layer's region over a GDI HRGN.
#pragma once

#include "base/Handles.h"
#include "kit/render/IRegion.h"

namespace SOUI {

// Keeps one HRGN for its whole life and changes it in place, so a handle from GetRegion stays
// owned by this object and shows later changes.
class SRegion : public TObjRefImpl<IRegion> {
public:
    SRegion();
    ~SRegion() override;
    SRegion(const SRegion&) = delete;
    SRegion& operator=(const SRegion&) = delete;

    void CombineRect(LPCRECT rc, int mode) override;
    void CombineRoundRect(LPCRECT rc, POINT radius, int mode) override;
    void CombineEllipse(LPCRECT rc, int mode) override;
    void CombineRgn(const IRegion* other, int mode) override;
    bool PtInRegion(POINT pt) const override;
    bool RectInRegion(LPCRECT rc) const override;
    void GetRgnBox(LPRECT rc) const override;
    bool IsEmpty() const override;
    void Offset(POINT pt) override;
    void Clear() override;
    HRGN GetRegion() const override { return m_rgn.get(); }

private:
    // Takes ownership of shape and deletes it after combining; a null shape leaves the region as
    // it was.
    void CombineWith(HRGN shape, int mode);

    base::UniqueRegion m_rgn;
};

}  // namespace SOUI

// The common part of the skins: name, scale, state clamping, and making a
// copy for another scale from the attributes the skin was made with.
#pragma once

#include "kit/core/ISkinObj.h"
#include "kit/core/SObject.h"

namespace SOUI {

struct IBitmap;

class SSkinObjBase : public TObjRefImpl<ISkinObj>, public SObject {
    SOUI_CLASS_NAME_TYPE(SSkinObjBase, SObject, L"skinbase", ObjectType::Skin)

public:
    void DrawByState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha = 0xFF) const override;
    CSize GetSkinSize() const override { return CSize(); }
    int GetStates() const override { return 1; }
    int GetScale() const override { return m_nScale; }
    LPCWSTR GetName() const override { return m_strName.c_str(); }
    ISkinObj* Scale(int scale) const override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading) override;
    bool InitFromXml(SXmlNode node) override;

protected:
    // Draws one state, already clamped to [0, GetStates()).
    virtual void DrawState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const = 0;
    // Called on a fresh copy made by Scale() after the attributes are in.
    virtual void OnScaled(int scale) {}
    // For OnScaled of image skins: the image is resampled once to the new
    // scale, so that borders and tiles keep their proportions (it stays as
    // it is at 100 % or when no copy can be made); a nine-grid margin
    // follows the scale.
    static void ScaleImage(SAutoRefPtr<IBitmap>& img, int scale);
    static CRect ScaleMargin(const CRect& margin, int scale);

    SStringW m_strName;
    int m_nScale = 100;
    BYTE m_byAlpha = 0xFF;

private:
    SStringW m_xml;  // the element the skin was made from, as XML text
};

}  // namespace SOUI

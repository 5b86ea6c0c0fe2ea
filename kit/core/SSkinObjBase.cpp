/*
 * Settles state and opacity before a subclass paints, and makes copies of a skin for other scales.
 * DrawByState brings the request into range and hands it to the subclass's DrawState. InitFromXml
 * keeps the element as text; Scale replays that text into a new object of the same class, and
 * OnScaled then lets the subclass adjust its image and margins with the two static helpers.
 */
#include "kit/core/SSkinObjBase.h"

#include "kit/core/SUiContext.h"
#include "kit/core/SwndStyle.h"
#include "kit/render/IRenderFactory.h"
#include "kit/render/IRenderTarget.h"

#include <algorithm>

namespace SOUI {

void SSkinObjBase::DrawByState(IRenderTarget* rt, const CRect& rc, int state, BYTE alpha) const
{
    if (!rt || rc.IsRectEmpty()) return;
    int states = GetStates();
    // A disabled request past the end takes the last state when there are several; other states
    // out of range become 0.
    if (state >= states) state = states > 1 && state == kStateDisabled ? states - 1 : 0;
    if (state < 0) state = 0;
    DrawState(rt, rc, state, BYTE(unsigned(alpha) * m_byAlpha / 255));
}

HRESULT SSkinObjBase::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"name")) {
        m_strName = value;
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"alpha")) {
        int a = ParseInt(value.view());
        m_byAlpha = BYTE(a < 0 ? 0 : a > 255 ? 255 : a);
        return S_FALSE;
    }
    return E_FAIL;
}

bool SSkinObjBase::InitFromXml(SXmlNode node)
{
    // Kept as text: a document of its own would take a page of the XML
    // library's (32 KB) per skin for a handful of attributes.
    m_xml = node ? node.ToXml() : SStringW();
    return SObject::InitFromXml(node);
}

// Each copy starts from the unscaled attributes, so taking a 150 % copy to 200 % does not
// compound. Attributes set after InitFromXml are not carried over. On null, SSkinPool::GetSkin
// falls back to the 100 % skin.
ISkinObj* SSkinObjBase::Scale(int scale) const
{
    SUiContext* ctx = SUiContext::Current();
    if (!ctx || scale == m_nScale) return nullptr;
    SObject* obj = ctx->Factories().CreateObject(ObjectType::Skin, GetObjectClass());
    auto* copy = dynamic_cast<SSkinObjBase*>(obj);
    if (!copy) {
        delete obj;
        return nullptr;
    }
    SXmlDoc xml;
    xml.LoadText(m_xml.c_str());
    copy->InitFromXml(xml.FirstChild());
    copy->m_nScale = scale;
    copy->OnScaled(scale);
    return copy;
}

void SSkinObjBase::ScaleImage(SAutoRefPtr<IBitmap>& img, int scale)
{
    SUiContext* ctx = SUiContext::Current();
    IRenderFactory* rf = ctx ? ctx->GetRenderFactory() : nullptr;
    if (!img || !rf || scale == 100) return;
    const CSize sz = img->Size();
    const int w = std::max(1, MulDiv(sz.cx, scale, 100)), h = std::max(1, MulDiv(sz.cy, scale, 100));
    SAutoRefPtr<IRenderTarget> rt;
    if (FAILED(rf->CreateRenderTarget(&rt, w, h)) || !rt) return;
    const CRect dst(0, 0, w, h);
    rt->DrawBitmapEx(&dst, img, nullptr, MakeExpandMode(EM_STRETCH, kFilterHigh), 255);
    IBitmap* surface = rt->GetCurrentBitmap();
    SAutoRefPtr<IBitmap> copy;
    // The image is replaced only once the new bitmap exists, so a failure on the way leaves the
    // caller's one in place.
    if (surface && SUCCEEDED(rf->CreateBitmapFromPixels(&copy, w, h, surface->GetPixelBits()))) img = copy;
}

CRect SSkinObjBase::ScaleMargin(const CRect& margin, int scale)
{
    return CRect(MulDiv(margin.left, scale, 100), MulDiv(margin.top, scale, 100), MulDiv(margin.right, scale, 100),
                 MulDiv(margin.bottom, scale, 100));
}

}  // namespace SOUI

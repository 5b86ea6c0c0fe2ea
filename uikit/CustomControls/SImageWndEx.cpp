/*
 * Loads a picture in the background and paints it over the window's skin. SetUrl prepares the
 * shared holder with the target size and shape, then queues a task on the control's pool; when
 * UM_URLIMAGE_LOADED arrives the control only repaints, and PaintPicture takes whatever bitmap the
 * holder has by then. The holder is the meeting point of the UI thread and the worker, so the
 * bitmap is reached through its WithPicture call and not kept here.
 */
#include "uikit/CustomControls/SImageWndEx.h"

#include <atomic>

#include "kit/core/SUiContext.h"

namespace SOUI {
namespace {

// Keys of the loads of every control of the process, one per SetUrl.
std::atomic<int> g_loadCounter{0};

bool ParseExact(const SStringW& value, std::initializer_list<const wchar_t*> names, int* index)
{
    int i = 0;
    for (const wchar_t* n : names) {
        // The match is case-sensitive, and index is written only on success, so a refused value
        // leaves the caller's setting alone.
        if (value == n) {
            *index = i;
            return true;
        }
        ++i;
    }
    return false;
}

}  // namespace

SImageWndEx::SImageWndEx()
{
    SUiContext* ctx = SUiContext::Current();
    m_holder = std::make_shared<CASyncBitmap>(ctx ? ctx->GetRenderFactory() : nullptr);
    // One worker: the loads of this control run in the order of the calls.
    m_pool.SetMaxThreads(1);
}

SImageWndEx::~SImageWndEx()
{
    m_strUrl.Empty();
    m_pool.StopAll();
    m_holder.reset();
}

HRESULT SImageWndEx::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    HRESULT hr = S_OK;
    int index = 0;
    // The load starts at once with the limits and the shape set so far, so those attributes belong
    // before url in a layout. The limits return S_FALSE without a repaint, because they change
    // nothing on screen.
    if (name.EqualsNoCase(L"url")) {
        SetUrl(value);
    } else if (name.EqualsNoCase(L"url_toconn")) {
        m_limits.connectTimeoutMs = ParseInt(value.view());
        return S_FALSE;
    } else if (name.EqualsNoCase(L"url_tosend")) {
        m_limits.sendTimeoutMs = ParseInt(value.view());
        return S_FALSE;
    } else if (name.EqualsNoCase(L"url_torecv")) {
        m_limits.receiveTimeoutMs = ParseInt(value.view());
        return S_FALSE;
    } else if (name.EqualsNoCase(L"url_retries")) {
        m_limits.attempts = ParseInt(value.view());
        return S_FALSE;
    } else if (name.EqualsNoCase(L"url_changeLoad")) {
        m_bChangeLoad = _wtoi(value.c_str()) != 0;
    } else if (name.EqualsNoCase(L"keepSkinRatio")) {
        m_bKeepSkinRatio = ParseBool(value.view());
    } else if (name.EqualsNoCase(L"wndShapeChange")) {
        m_bClipShape = ParseBool(value.view());
    } else if (name.EqualsNoCase(L"filter")) {
        if (!ParseExact(value, {L"none", L"low", L"medium", L"high"}, &index)) return E_FAIL;
        m_filter = UINT(index);
    } else if (name.EqualsNoCase(L"shape")) {
        if (!ParseExact(value, {L"circle", L"none"}, &index)) return E_FAIL;
        m_nShape = index == 0 ? CASyncBitmap::kShapeCircle : CASyncBitmap::kShapeNone;
    } else {
        return SImageWnd::SetAttribute(name, value, loading);
    }
    if (!loading) Invalidate();
    return hr;
}

void SImageWndEx::SetUrl(const SStringW& url)
{
    // Without url_changeLoad, setting the same URL again starts another load; with it, an
    // unchanged URL ends here.
    if (m_bChangeLoad && url == m_strUrl) return;
    const CSize desired = GetDesiredSize(-1, -1);
    // The holder gets its state and target before the task is queued, since the worker may start
    // as soon as AddTask has it.
    m_holder->SetHasUrl(!url.IsEmpty());
    m_holder->SetTarget(CRect(0, 0, desired.cx, desired.cy), m_nShape);
    auto task = std::make_shared<CLoadFile>(std::wstring(url.c_str()), GetHostHwnd(), m_holder,
                                            static_cast<void*>(this), m_limits);
    m_strUrl = url;
    const int key = g_loadCounter.fetch_add(1);
    try {
        m_pool.AddTask(std::to_wstring(key), task);
    } catch (const std::system_error&) {
        // No thread could be made now; the task stays queued and runs when
        // the next load starts a worker.
    }
    Invalidate();
}

void SImageWndEx::OnScaleChanged(int scale)
{
    SImageWnd::OnScaleChanged(scale);
    // The picture is fetched again for the new target size.
    SetUrl(m_strUrl);
}

BOOL SImageWndEx::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    if (uMsg == UM_URLIMAGE_LOADED) {
        Invalidate();
        lResult = 0;
        return TRUE;
    }
    return SImageWnd::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

CRect SImageWndEx::FitSkinRatio(const CRect& client, CSize skin)
{
    const int cw = client.Width(), ch = client.Height();
    int w = skin.cx, h = skin.cy;
    // Only a skin with both sides above 0 is scaled, which also keeps the ratio's division valid.
    // A 200x200 skin in a 100x50 client first becomes 100x100, is too tall, and ends as 50x50 at x
    // = 25.
    if (skin.cx > 0 && skin.cy > 0 && (skin.cx > cw || skin.cy > ch)) {
        const float ratio = float(skin.cx) / float(skin.cy);
        w = cw;
        h = int(float(cw) / ratio);
        if (h > ch) {
            h = ch;
            w = int(float(ch) * ratio);
        }
    }
    const int x = client.left + (cw - w) / 2, y = client.top + (ch - h) / 2;
    return CRect(x, y, x + w, y + h);
}

void SImageWndEx::PaintPicture(IRenderTarget* rt)
{
    UINT mode;
    switch (m_iTile) {
    case 0:
        mode = EM_STRETCH;
        break;
    case 1:
        mode = EM_NULL;
        break;
    case 2:
        mode = EM_TILE;
        break;
    // Other tile values paint no picture; the skin stays visible.
    default:
        return;
    }
    const CRect rc = GetWindowRect();
    m_holder->WithPicture(
        [&](IBitmap* bmp) { rt->DrawBitmapEx(&rc, bmp, nullptr, MakeExpandMode(mode, m_filter), 255); });
}

void SImageWndEx::OnPaint(IRenderTarget* rt)
{
    if (!rt) return;
    const int depth = rt->SaveClip();
    // If no region can be made, painting goes on without the circle. RestoreClip at the end undoes
    // the clip in either case.
    if (m_bClipShape && m_nShape == CASyncBitmap::kShapeCircle) {
        SAutoRefPtr<IRegion> rgn;
        if (IRenderFactory* rf = rt->GetRenderFactory(); rf && SUCCEEDED(rf->CreateRegion(&rgn)) && rgn) {
            const CRect rc = GetWindowRect();
            rgn->CombineEllipse(&rc, RGN_COPY);
            rt->PushClipRegion(rgn);
        }
    }
    if (m_bKeepSkinRatio && GetSkin()) {
        const CRect rc = FitSkinRatio(GetClientRect(), GetSkin()->GetSkinSize());
        GetSkin()->DrawByState(rt, rc, m_nIconIndex);
    } else {
        SImageWnd::OnPaint(rt);
    }
    PaintPicture(rt);
    rt->RestoreClip(depth);
}

}  // namespace SOUI

// The image window whose picture can come from a URL or a local file and
// arrive later than the layout: the skin shows (the placeholder) until the
// picture has been fetched and decoded on the control's own worker; then the
// host gets message 11025 and the picture is drawn over the skin, cut to a
// circle when asked (user pictures).
//
// Notes on destruction (the order matters): the URL goes; the pool stops,
// cancelling the queued and running loads and joining its worker; then the
// control's share of the picture holder goes (a task still alive keeps its
// own share).
#pragma once

#include <memory>

#include "app/TaskThreadPool.h"
#include "kit/controls/SImageWnd.h"
#include "uikit/CustomControls/CASyncBitmap.h"
#include "uikit/CustomControls/CLoadFile.h"

namespace SOUI {

class SImageWndEx : public SImageWnd {
    SOUI_CLASS_NAME(SImageWndEx, SImageWnd, L"imgex")

public:
    SImageWndEx();
    ~SImageWndEx() override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnScaleChanged(int scale) override;

    // Starts loading `url` (UI thread). An empty URL drops the picture at
    // once; a non-empty one keeps the old picture until the new one is
    // decoded.
    void SetUrl(const SStringW& url);
    const SStringW& GetUrl() const { return m_strUrl; }

    std::shared_ptr<CASyncBitmap> GetHolder() const { return m_holder; }
    int GetShape() const { return m_nShape; }
    bool IsChangeLoadOnly() const { return m_bChangeLoad; }
    bool IsKeepSkinRatio() const { return m_bKeepSkinRatio; }
    bool IsClipToShape() const { return m_bClipShape; }
    const CLoadFile::Limits& GetLimits() const { return m_limits; }

    // The skin's rectangle with keepSkinRatio: a skin larger than the
    // client in either direction is fitted into it; a smaller one keeps its
    // own size; both centred.
    static CRect FitSkinRatio(const CRect& client, CSize skin);

private:
    void PaintPicture(IRenderTarget* rt);

    SStringW m_strUrl;
    std::shared_ptr<CASyncBitmap> m_holder;
    CTaskThreadPool m_pool;
    int m_nShape = CASyncBitmap::kShapeNone;
    bool m_bChangeLoad = false;
    bool m_bKeepSkinRatio = false;
    bool m_bClipShape = false;
    CLoadFile::Limits m_limits;
};

}  // namespace SOUI

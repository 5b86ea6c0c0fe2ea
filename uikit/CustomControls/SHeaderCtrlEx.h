// The column header with per-column text padding, one-pixel divider lines
// drawn with a skin, and a proportional mode ("matchParent" 1) in which the
// columns always share the control's whole width in the proportions of the
// layout's widths (and cannot be dragged).
#pragma once

#include <vector>

#include "kit/controls/SHeaderCtrl.h"

namespace SOUI {

class SHeaderCtrlEx : public SHeaderCtrl {
    SOUI_CLASS_NAME(SHeaderCtrlEx, SHeaderCtrl, L"header2")

public:
    SHeaderCtrlEx();
    ~SHeaderCtrlEx() override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    // The style's cursor everywhere: no resize cursor over the dividers.
    bool OnSetCursor(const CPoint& pt) override;

    bool IsProportional() const { return m_nMatchParent == 1; }
    const std::vector<int>& GetInitialWidths() const { return m_initialWidths; }
    // The text padding of the column with that order value (layout units).
    CRect GetItemPadding(int order) const;
    ISkinObj* GetDividerSkin() const { return m_pDivider; }

    // The proportional widths for a control `width` pixels wide, by column
    // order; columns whose initial width is 0 get -1 (kept as they are).
    static std::vector<int> ProportionalWidths(const std::vector<int>& initial, int width);

protected:
    BOOL CreateItemsFromXml(SXmlNode itemsNode) override;
    void DrawItem(IRenderTarget* rt, const CRect& rcItem, const SHDITEM& item) override;
    void OnScaleChanged(int scale) override;

private:
    void FitToWidth(int width);

    int m_nMatchParent = 0;
    std::vector<int> m_initialWidths;
    std::vector<CRect> m_paddings;  // by order value
    SStringW m_strDivider;
    SAutoRefPtr<ISkinObj> m_pDivider;
    bool m_bDividerRight = false;
};

}  // namespace SOUI

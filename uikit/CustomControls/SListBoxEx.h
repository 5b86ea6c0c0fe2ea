// The list box of the program's combo boxes (and on its own): an image per
// entry of one of four kinds (icon skin, check or radio skin in the entry's
// state, or an icon of the entry's own), padding around each entry, a text
// colour for the hot entry, shortening of long texts at the end or in the
// middle, the hovered entry's full text as the tooltip, and a desired size
// from its content.
#pragma once

#include <vector>

#include "kit/controls/SListBox.h"

namespace SOUI {

class SListBoxEx : public SListBox {
    SOUI_CLASS_NAME(SListBoxEx, SListBox, L"listboxEx")

public:
    enum ImageType { kImageIcon = 0, kImageCheck = 1, kImageRadio = 2, kImageOwnIcon = 3 };

    SListBoxEx();
    ~SListBoxEx() override;

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    CSize GetDesiredSize(int wid, int hei) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnScaleChanged(int scale) override;

    // The icon drawn for an entry with image type 3 (the caller keeps it).
    void SetItemOwnIcon(int index, HICON icon);

    int GetImageType() const { return m_nImageType; }
    const SStringW& GetDottedMode() const { return m_strDottedMode; }
    COLORREF GetHoverTextColor() const { return m_crHoverText; }
    // In pixels at the current scale.
    CRect GetItemPaddingPx() const;
    int GetIntervalPx() const;
    CSize GetOwnIconSizePx() const;
    int GetIconSkinWidth() const;
    ISkinObj* GetIconSkin() const { return m_pIconSkin; }
    ISkinObj* GetCheckSkin() const { return m_pCheckSkin; }
    int TextX() const { return OptionalPx(m_ptText[0]); }
    // The list's non-client margin in pixels.
    CRect GetMarginPx() const;
    // A text shortened as this list draws it into a width.
    SStringW ShortenText(const SStringW& text, const CRect& rc) const;

protected:
    void DrawItem(IRenderTarget* rt, const CRect& rc, int index) override;

private:
    ISkinObj* SkinOf(const SStringW& name) const;
    void RefetchSkins();

    int m_nImageType = kImageIcon;
    SStringW m_strCheckSkin, m_strRadioSkin;
    SAutoRefPtr<ISkinObj> m_pCheckSkin, m_pRadioSkin;
    SLayoutSize m_itemPadding[4];
    SLayoutSize m_interval;
    SLayoutSize m_ownIconSize[2];
    SStringW m_strDottedMode = L"right";
    COLORREF m_crHoverText = CR_INVALID;
    std::vector<HICON> m_ownIcons;
};

}  // namespace SOUI

/*
 * Fires the command event for buttons and check boxes, measures and paints the check box, and lets
 * a caption move its host. For the check box, CheckSkin chooses the picture and CheckSize its
 * size; measuring, placing and painting all go through these two, so the room asked for fits the
 * box drawn. Ticked, hover, pushed and disabled are read from the window's state bits at each
 * paint.
 */
#include "kit/controls/SImageButton.h"

#include "kit/core/SUiContext.h"
#include "kit/core/SValueParser.h"

#include <algorithm>

namespace SOUI {

SButton::SButton()
{
}

void SButton::OnClick()
{
    if (IsDisabled(true)) return;
    FireCommand();
}

namespace {

// The kit's system check box (res/uidef/sys_xml_skin.xml).
constexpr wchar_t kSystemCheckSkin[] = L"_skin.sys.checkbox";
// The plain box drawn when not even that is loaded, and the room between
// the picture and the text, at 100 %.
constexpr int kPlainBoxDp = 14;
constexpr int kTextGapDp = 6;

// Adding 50 before the division rounds to the nearest pixel: 14 at 125 % gives 1800 / 100 = 18,
// where plain division would give 17.
int Scaled(int dp, int scale)
{
    return (dp * scale + 50) / 100;
}

}  // namespace

void SCheckBox::OnClick()
{
    if (IsDisabled(true)) return;
    // The state changes before the command fires, so a command handler that reads IsChecked gets
    // the new value.
    SetCheck(!IsChecked());
    FireCommand();
}

ISkinObj* SCheckBox::CheckSkin() const
{
    if (m_pBgSkin) return m_pBgSkin;
    SUiContext* ctx = Context();
    return ctx ? ctx->Skins().GetSkin(kSystemCheckSkin, GetScale()) : nullptr;
}

CSize SCheckBox::CheckSize() const
{
    if (ISkinObj* skin = CheckSkin()) {
        const CSize size = skin->GetSkinSize();
        if (size.cx > 0 && size.cy > 0) return size;
    }
    const int side = Scaled(kPlainBoxDp, GetScale());
    return CSize(side, side);
}

int SCheckBox::TextGap() const
{
    return Scaled(kTextGapDp, GetScale());
}

int SCheckBox::GetCheckStateIndex() const
{
    const DWORD state = GetState();
    ISkinObj* skin = CheckSkin();
    if (!skin || skin->GetStates() < 8) return GetStateIndex();
    // Disabled outranks pushed, and pushed outranks hover. The tick comes last, as an offset of 4
    // into the second half of the skin, so skins with fewer than 8 states must have left above.
    int index = kStateNormal;
    if (state & WndState_Disable)
        index = kStateDisabled;
    else if (state & WndState_PushDown)
        index = kStatePushed;
    else if (state & WndState_Hover)
        index = kStateHover;
    return (state & WndState_Check) ? index + 4 : index;
}

CRect SCheckBox::GetCheckRect() const
{
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.GetPadding(GetScale()));
    const CSize box = CheckSize();
    // Half the spare height goes above the box: a room of 30 and a box of 14 give 8. A box taller
    // than the room gets a negative offset and sticks out above and below.
    const int top = rc.top + (rc.Height() - box.cy) / 2;
    return CRect(rc.left, top, rc.left + box.cx, top + box.cy);
}

void SCheckBox::OnEraseBkgnd(IRenderTarget* rt)
{
    EraseBkgndColour(rt);
}

void SCheckBox::OnPaint(IRenderTarget* rt)
{
    if (!rt) return;
    const CRect box = GetCheckRect();
    if (ISkinObj* skin = CheckSkin(); skin && skin->GetSkinSize().cx > 0) {
        skin->DrawByState(rt, box, GetCheckStateIndex(), m_style.m_byAlpha);
    } else {
        // A square with a tick, in the system skin's colours.
        const DWORD state = GetState();
        const bool disabled = (state & WndState_Disable) != 0, ticked = (state & WndState_Check) != 0;
        const COLORREF accent = disabled ? RGBA(0xB8, 0xCF, 0xF0, 0xFF) : RGBA(0x2F, 0x80, 0xED, 0xFF);
        const COLORREF border = ticked || (state & (WndState_Hover | WndState_PushDown)) ? accent
            : disabled                                                                   ? RGBA(0xE5, 0xE5, 0xE5, 0xFF)
                                                                                         : RGBA(0xCC, 0xCC, 0xCC, 0xFF);
        rt->FillSolidRect(&box, ticked ? accent : RGBA(0xFF, 0xFF, 0xFF, 0xFF));
        rt->DrawRectangle(&box, border);
        if (ticked) {
            // The tick scales with the box: 14 x 14 gets a pen of 2 and the points (3,7), (6,9)
            // and (10,4) from its corner. Boxes under 7 wide still get a pen of 1.
            const int w = box.Width(), h = box.Height(), pen = std::max(1, w / 7);
            const POINT a{box.left + w * 24 / 100, box.top + h * 52 / 100};
            const POINT b{box.left + w * 43 / 100, box.top + h * 70 / 100};
            const POINT c{box.left + w * 76 / 100, box.top + h * 32 / 100};
            rt->DrawLine(a, b, RGBA(0xFF, 0xFF, 0xFF, 0xFF), pen);
            rt->DrawLine(b, c, RGBA(0xFF, 0xFF, 0xFF, 0xFF), pen);
        }
    }
    const SStringW text = GetWindowText();
    if (text.IsEmpty()) return;
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.GetPadding(GetScale()));
    rc.left = std::min<LONG>(rc.right, box.right + TextGap());
    SPainter painter;
    BeforePaint(rt, painter);
    DrawText(rt, text, text.GetLength(), &rc, m_style.GetTextAlign());
    AfterPaint(rt, painter);
}

CSize SCheckBox::GetDesiredSize(int wid, int hei)
{
    const int scale = GetScale();
    const CRect pad = m_style.GetPadding(scale);
    const auto& mg = m_style.m_margin;
    const int extraX = pad.left + pad.right + mg[0].ToPixelsRaw(scale) + mg[2].ToPixelsRaw(scale);
    const int extraY = pad.top + pad.bottom + mg[1].ToPixelsRaw(scale) + mg[3].ToPixelsRaw(scale);
    CSize content = CheckSize();
    if (!GetWindowText().IsEmpty()) {
        const int room = content.cx + TextGap();
        // A negative width is passed on as -1. A real one loses the extras and the picture's room
        // but stops at 0: 25 less 10 and 20 gives 0, since -5 would look like a missing limit.
        const CSize text = MeasureContentText(wid < 0 ? -1 : std::max(0, wid - extraX - room));
        content.cx = room + text.cx;
        content.cy = std::max(content.cy, text.cy);
    }
    (void)hei;
    return CSize(content.cx + extraX, content.cy + extraY);
}

BOOL SCaption::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    HWND host = GetHostHwnd();
    // The capture is released first because the system's move loop takes the mouse for itself.
    // SendMessageW returns only when the drag has ended.
    if (host && uMsg == WM_LBUTTONDOWN) {
        // The system's own move loop drags the window.
        ::ReleaseCapture();
        ::SendMessageW(host, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
        lResult = 0;
        return TRUE;
    }
    if (host && uMsg == WM_LBUTTONDBLCLK) {
        // A host without a sizing frame keeps its size, but the double click still counts as
        // handled.
        if (::GetWindowLongPtrW(host, GWL_STYLE) & WS_THICKFRAME) {
            ::ShowWindow(host, ::IsZoomed(host) ? SW_RESTORE : SW_MAXIMIZE);
        }
        lResult = 0;
        return TRUE;
    }
    return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

}  // namespace SOUI

/*
 * Steps through the frames of an animated skin with a timer that is set anew for each frame.
 * Painting arms the timer when the player should run but has none, each tick goes through
 * NextFrame, which invalidates and arms the next tick, and Stop ends the cycle. m_bPlaying is the
 * wish to play and m_bTimerArmed tells whether a timer is pending, so a hidden player can be
 * playing without a timer.
 */
#include "kit/controls/SGifPlayer.h"

#include "kit/core/SUiContext.h"

namespace SOUI {

SGifPlayer::SGifPlayer()
{
    m_bPlaying = true;
}

SGifPlayer::~SGifPlayer() = default;

void SGifPlayer::Start()
{
    m_bPlaying = true;
    m_frame = 0;
    m_passes = 0;
    // Dropping a pending tick first gives frame 0 its full delay.
    DisarmTimer();
    ArmTimer();
    Invalidate();
}

void SGifPlayer::Stop()
{
    m_bPlaying = false;
    DisarmTimer();
}

void SGifPlayer::SetAniSkin(SSkinAni* skin)
{
    m_pAni = skin;
    m_frame = 0;
    // The pending delay belonged to the old skin's frame. ArmTimer sets nothing when the new skin
    // is null or has a single frame.
    if (m_bTimerArmed) {
        DisarmTimer();
        ArmTimer();
    }
    RequestRelayout();
    Invalidate();
}

HRESULT SGifPlayer::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"skin")) {
        m_strAniSkin = value;
        SUiContext* ctx = Context();
        ISkinObj* skin = ctx && !value.IsEmpty() ? ctx->Skins().GetSkin(value, GetScale()) : nullptr;
        // Any other kind of skin has no frames to play.
        SetAniSkin(dynamic_cast<SSkinAni*>(skin));
        return S_OK;
    }
    if (name.EqualsNoCase(L"repeat")) {
        SetRepeat(ParseInt(value.view()));
        return S_FALSE;
    }
    if (name.EqualsNoCase(L"autoStart")) {
        if (ParseBool(value.view())) {
            // Only the flag is set here; the first paint arms the timer.
            m_bPlaying = true;
        } else {
            Stop();
        }
        return S_FALSE;
    }
    return SWindow::SetAttribute(name, value, loading);
}

CSize SGifPlayer::GetDesiredSize(int wid, int hei)
{
    if (!m_pAni) return SWindow::GetDesiredSize(wid, hei);
    CSize sz = m_pAni->GetSkinSize();
    const CRect pad = m_style.GetPadding(GetScale());
    return CSize(sz.cx + pad.left + pad.right, sz.cy + pad.top + pad.bottom);
}

void SGifPlayer::OnPaint(IRenderTarget* rt)
{
    if (!m_pAni || !rt) return;
    CRect rc = GetClientRect();
    rc.DeflateRect(m_style.GetPadding(GetScale()));
    m_pAni->DrawFrame(rt, rc, m_frame, m_style.m_byAlpha);
    if (m_bPlaying && !m_bTimerArmed) ArmTimer();
}

void SGifPlayer::OnScaleChanged(int scale)
{
    SWindow::OnScaleChanged(scale);
    if (m_strAniSkin.IsEmpty()) return;
    SUiContext* ctx = Context();
    ISkinObj* skin = ctx ? ctx->Skins().GetSkin(m_strAniSkin, scale) : nullptr;
    // The old skin stays when none is found for the new scale, and m_frame is kept, so playback
    // goes on where it was.
    if (auto* ani = dynamic_cast<SSkinAni*>(skin)) m_pAni = ani;
}

void SGifPlayer::OnDestroy()
{
    DisarmTimer();
    SWindow::OnDestroy();
}

BOOL SGifPlayer::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    if (uMsg == WM_TIMER && wParam == kFrameTimerId) {
        lResult = 0;
        NextFrame();
        return TRUE;
    }
    return SWindow::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
}

void SGifPlayer::NextFrame()
{
    // A hidden player (on a page not shown, say) stops ticking; its next
    // paint starts it again from the frame it stopped on.
    if (!m_bPlaying || !m_pAni || !IsVisible(true)) {
        DisarmTimer();
        return;
    }
    const int count = m_pAni->GetFrameCount();
    if (m_frame + 1 < count) {
        ++m_frame;
    } else {
        ++m_passes;
        // With 3 frames and m_repeat 2 the frames run 0, 1, 2, 0, 1, 2; the next tick makes
        // m_passes 2 and stops with m_frame still 2.
        if (m_repeat > 0 && m_passes >= m_repeat) {
            Stop();
            return;
        }
        m_frame = 0;
    }
    Invalidate();
    // Each frame keeps its own time: the timer is set again for the next one.
    DisarmTimer();
    ArmTimer();
}

void SGifPlayer::ArmTimer()
{
    if (!m_bPlaying || !m_pAni || m_pAni->GetFrameCount() < 2) return;
    // If SetTimer fails the flag stays false, so the next paint tries again.
    m_bTimerArmed = SetTimer(kFrameTimerId, UINT(m_pAni->GetFrameDelay(m_frame))) != FALSE;
}

void SGifPlayer::DisarmTimer()
{
    if (m_bTimerArmed) KillTimer(kFrameTimerId);
    m_bTimerArmed = false;
}

}  // namespace SOUI

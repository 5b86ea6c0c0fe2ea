#pragma once
// The animated-image player (element "gifplayer"): shows the frames of an
// animated skin ("gif" or any other skinani) one after the other, each for
// its own time, on a control timer of the host.
//
// Attributes:
// - skin: the animated skin (by name);
// - repeat: passes through the frames per start; 0 (the default) plays
//   until stopped. After its last pass the player rests on the last frame;
// - autoStart: 1 (the default) plays from the first paint on; 0 waits for
//   Start() and shows the first frame.
//
// The timer is armed when the player is painted, so a player that is not
// shown costs nothing: one created before its host window exists starts
// once the host paints it, and one that is hidden stops at its next tick
// and goes on from the same frame when it is painted again.

#include "kit/core/SSkinAni.h"
#include "kit/core/SWindow.h"

namespace SOUI {

class SGifPlayer : public SWindow {
    SOUI_CLASS_NAME(SGifPlayer, SWindow, L"gifplayer")

public:
    static constexpr UINT kFrameTimerId = 1;

    SGifPlayer();
    ~SGifPlayer() override;

    // Plays from the first frame (again, when already playing).
    void Start();
    // Stops on the frame shown now.
    void Stop();
    bool IsPlaying() const { return m_bPlaying; }
    int GetCurrentFrame() const { return m_frame; }
    // Passes completed since the last Start().
    int GetCompletedPasses() const { return m_passes; }
    // Null clears the player.
    void SetAniSkin(SSkinAni* skin);
    SSkinAni* GetAniSkin() const { return m_pAni; }
    void SetRepeat(int passes) { m_repeat = passes < 0 ? 0 : passes; }

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    CSize GetDesiredSize(int wid, int hei) override;
    void OnPaint(IRenderTarget* rt) override;
    void OnScaleChanged(int scale) override;
    void OnDestroy() override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

private:
    void NextFrame();
    void ArmTimer();
    void DisarmTimer();

    SAutoRefPtr<SSkinAni> m_pAni;
    SStringW m_strAniSkin;
    int m_frame = 0;
    int m_passes = 0;
    int m_repeat = 0;
    bool m_bPlaying = false;
    bool m_bTimerArmed = false;
};

}  // namespace SOUI

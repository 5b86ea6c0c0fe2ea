// The base of animated skins: a sequence of frames, each shown for its own
// time. The states of such a skin are its frames, so DrawByState(i) draws
// frame i. A skin is shared by every window that names it, so it keeps no
// "current frame": the player that shows it does.
#pragma once

#include "kit/core/SSkinObjBase.h"

namespace SOUI {

class SSkinAni : public SSkinObjBase {
    SOUI_CLASS_NAME(SSkinAni, SSkinObjBase, L"skinani")

public:
    // Used for frames that carry no display time, and for times so short
    // that common viewers show such frames at this rate too.
    static constexpr int kDefaultFrameDelayMs = 100;

    int GetStates() const override { return GetFrameCount() > 0 ? GetFrameCount() : 1; }
    virtual int GetFrameCount() const = 0;
    // Milliseconds frame `frame` stays on screen (kDefaultFrameDelayMs for an
    // index out of range).
    virtual int GetFrameDelay(int frame) const = 0;
    // The time of one whole pass through the frames.
    int GetDuration() const;
    void DrawFrame(IRenderTarget* rt, const CRect& rc, int frame, BYTE alpha = 0xFF) const
    {
        DrawByState(rt, rc, frame, alpha);
    }
};

}  // namespace SOUI

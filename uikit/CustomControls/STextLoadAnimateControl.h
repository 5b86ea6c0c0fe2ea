// A one-character "busy" sign: the text steps through a range of glyphs of
// the icon font "Setup" on a control timer, so it seems to spin.
//
// The range and the timer are fixed at creation; later changes of
// "styleType", "changeTime" or "start" do not touch a running control. A
// hidden control keeps its timer but does not step, so it resumes where it
// was when shown again.
#pragma once

#include "kit/core/SWindow.h"

namespace SOUI {

class STextLoadAnimateControl : public SWindow {
    SOUI_CLASS_NAME(STextLoadAnimateControl, SWindow, L"textloadanimate")

public:
    static constexpr UINT kStepTimerId = 89;
    // Glyph ranges of the font: style type 1, and every other style type.
    static constexpr wchar_t kFirstGlyphStyle1 = 0xE052, kLastGlyphStyle1 = 0xE0CB;
    static constexpr wchar_t kFirstGlyphDefault = 0xE100, kLastGlyphDefault = 0xE176;

    STextLoadAnimateControl() = default;
    ~STextLoadAnimateControl() override = default;

    // "styleType" and "changeTime" (integers), "start" ("0"/"false" off).
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;

    wchar_t FirstGlyph() const { return m_first; }
    wchar_t LastGlyph() const { return m_last; }
    bool IsStarted() const { return m_bStart; }
    int StepTimeMs() const { return m_nChangeTime; }

private:
    void OnCreated();
    void Step();

    int m_nStyleType = 2;
    int m_nChangeTime = 20;
    bool m_bStart = false;
    bool m_bTimerSet = false;
    wchar_t m_first = kFirstGlyphDefault;
    wchar_t m_last = kLastGlyphDefault;
};

}  // namespace SOUI

// Helpers of the headless window tests: a recording host, a text measurer
// with fixed metrics, and a context with the core objects registered.
#pragma once

#include "kit/core/ITextMeasurer.h"
#include "kit/core/SCoreObjects.h"
#include "kit/core/SUiContext.h"
#include "kit/core/SWindow.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace kit_test {

// Every character is 7 px wide at 100 % (scaled with the font's pixel size
// relative to 14); lines are the font's pixel height + 2. Word break wraps
// at characters, which is enough for layout arithmetic.
class FixedMeasurer : public SOUI::ITextMeasurer {
public:
    SOUI::CSize MeasureText(const SOUI::FontDesc& font, int scale, LPCWSTR text, int len, UINT format, int maxWidth,
                            int lineSpacing) override
    {
        int h = font.PixelHeight(scale);
        int cw = std::max(1, h / 2);
        int lineH = h + 2;
        int w = len * cw;
        if ((format & DT_WORDBREAK) && maxWidth > 0 && w > maxWidth) {
            int perLine = std::max(1, maxWidth / cw);
            int lines = (len + perLine - 1) / perLine;
            return SOUI::CSize(perLine * cw, lines * lineH + (lines - 1) * lineSpacing);
        }
        return SOUI::CSize(w, lineH);
    }
};

class FakeHost : public SOUI::ISwndContainer {
public:
    HWND GetHostHwnd() override { return nullptr; }
    void OnRedraw(const SOUI::CRect& rc) override { redraws.push_back(rc); }
    void OnRelayoutRequested(SOUI::SWindow*) override { ++relayouts; }
    bool OnFireEvent(SOUI::EventArgs* evt) override
    {
        hostEvents.push_back(evt->GetID());
        return takeEvents;
    }
    SOUI::SWND OnSetSwndCapture(SOUI::SWND s) override { return std::exchange(capture, s); }
    bool OnReleaseSwndCapture() override
    {
        capture = 0;
        return true;
    }
    SOUI::SWND OnGetSwndCapture() override { return capture; }
    void OnSetSwndFocus(SOUI::SWND s) override { focus = s; }
    SOUI::SWND GetFocus() override { return focus; }
    BOOL SetControlTimer(SOUI::SWND, UINT, UINT) override { return TRUE; }
    BOOL KillControlTimer(SOUI::SWND, UINT) override { return TRUE; }
    void OnTipTextChanged(SOUI::SWindow* w) override { tipChanges.push_back(w); }
    void RegisterAccel(DWORD a, SOUI::SWindow*) override { accels.push_back(a); }
    void UnregisterAccel(DWORD a, SOUI::SWindow*) override
    {
        accels.erase(std::remove(accels.begin(), accels.end(), a), accels.end());
    }
    void OnWindowDestroying(SOUI::SWindow* w) override { destroyed.push_back(w); }

    std::vector<SOUI::CRect> redraws;
    int relayouts = 0;
    std::vector<int> hostEvents;
    bool takeEvents = false;
    SOUI::SWND capture = 0, focus = 0;
    std::vector<SOUI::SWindow*> tipChanges;
    std::vector<DWORD> accels;
    std::vector<SOUI::SWindow*> destroyed;
};

// A context with the core objects and a fixed measurer, px as default unit.
struct CoreEnv {
    CoreEnv()
    {
        SOUI::RegisterCoreObjects(ctx.Factories());
        ctx.SetTextMeasurer(&measurer);
        SOUI::FontDesc f;
        f.face = L"Tahoma";
        f.size = SOUI::SLayoutSize(14, SOUI::LayoutUnit::dp);
        ctx.SetDefaultFont(f);
        savedUnit = SOUI::SLayoutSize::DefaultUnit();
        SOUI::SLayoutSize::SetDefaultUnit(SOUI::LayoutUnit::dp);
    }
    ~CoreEnv() { SOUI::SLayoutSize::SetDefaultUnit(savedUnit); }

    // A root window of w x h built from XML children, laid out.
    std::unique_ptr<SOUI::SWindow> Build(LPCWSTR xml, int w, int h, int scale = 100)
    {
        auto root = std::make_unique<SOUI::SWindow>();
        root->SetContainer(&host);
        root->SetScale(scale);
        root->CreateChildren(xml);
        root->Move(SOUI::CRect(0, 0, w, h));
        root->UpdateLayout();
        return root;
    }

    SOUI::SUiContext ctx;
    FixedMeasurer measurer;
    FakeHost host;
    SOUI::LayoutUnit savedUnit;
};

inline SOUI::CRect RectOf(SOUI::SWindow* root, LPCWSTR name)
{
    SOUI::SWindow* w = root->FindChildByName(name);
    return w ? w->GetWindowRect() : SOUI::CRect(-1, -1, -1, -1);
}

}  // namespace kit_test

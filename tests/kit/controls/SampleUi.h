#pragma once
// The sample window: one layout that places every control of the kit, with
// the behaviour a page gives its controls (a check box enabling a button,
// a button switching tab pages, a timer driving the progress bar, a nested
// modal dialog). The host test drives it with window messages; the
// screenshot program shows it under a real X server. A new control gets an
// element in kSampleLayout (and its probe in the test and in
// sample_probe.py).
#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "kit/core/SResProvider.h"
#include "kit/core/SUiContext.h"
#include "kit/host/SHostDialog.h"

namespace kit_test {

// A 24-bit BMP file of solid w x h cells side by side, cell i in
// colours[i] (0xRRGGBB).
std::vector<BYTE> CellsBmp(int w, int h, const std::vector<uint32_t>& colours);
// A 32-bit .ico file holding one w x h image of an opaque 0xRRGGBB colour.
std::vector<BYTE> SolidIco(int w, int h, uint32_t rgb);
// An icon handle of w x h in an opaque 0xRRGGBB colour (the caller destroys it).
HICON SolidIcon(int w, int h, uint32_t rgb);

// Layouts LAYOUT:sample and LAYOUT:sample_child, their images and the icon
// "logo", and the skins; the default font (Microsoft YaHei, 14 px).
void InstallSampleResources(SOUI::SUiContext& ctx, SOUI::SResProviderMem* mem);

// Colours of the sample (0xRRGGBB), shared with the probes.
inline constexpr uint32_t kCaptionRgb = 0x2F80ED;
inline constexpr uint32_t kButtonRgb = 0x2F80ED, kButtonHoverRgb = 0x1C6FD8, kButtonOffRgb = 0xA0A0A0;
inline constexpr uint32_t kProgressEmptyRgb = 0xD0D0D0, kProgressFullRgb = 0x27AE60;
inline constexpr uint32_t kCellRgb[3] = {0xE74C3C, 0x27AE60, 0x8E44AD};

class SampleDialog : public SOUI::SHostDialog {
public:
    // With `animate`, host timer 50 raises the progress bar by 25 every
    // 15 ms until it is full.
    explicit SampleDialog(bool animate = true);

    // Steps run one per tick of host timer 51 (5 ms) after WM_INITDIALOG; a
    // step returning false runs again at the next tick.
    std::vector<std::function<bool(SampleDialog&)>> steps;
    // Runs once the nested dialog opened by "btn_modal" is up, from its own
    // loop (it ends the nested dialog, for example with a key).
    std::function<void(SOUI::SHostDialog&)> driveChild;
    INT_PTR childResult = -100;
    int progressTicks = 0;
    std::vector<std::pair<int, std::wstring>> events;  // id, sender name

    // Window messages of the mouse and keyboard, as the system sends them.
    void MoveTo(int x, int y);
    void Click(int x, int y);
    void Key(UINT vk);
    POINT CenterOf(LPCWSTR name) const;

protected:
    BOOL _HandleEvent(SOUI::EventArgs* evt) override;
    BOOL OnInitDialog(HWND, LPARAM);
    void OnTimer(UINT_PTR id);

    BEGIN_MSG_MAP_EX(SampleDialog)
    MSG_WM_INITDIALOG(OnInitDialog)
    MSG_WM_TIMER(OnTimer)
    CHAIN_MSG_MAP(SOUI::SHostDialog)
    END_MSG_MAP()

private:
    bool m_animate;
    size_t m_next = 0;
};

}  // namespace kit_test

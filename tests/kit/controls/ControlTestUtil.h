#pragma once
// Helpers of the control tests: a skin of fixed size that records what it
// drew, and a dialog that runs scripted steps inside its own modal loop.
#include <windows.h>

#include <functional>
#include <utility>
#include <vector>

#include "kit/core/ISkinObj.h"
#include "kit/core/SEvents.h"
#include "kit/host/SHostDialog.h"

namespace kit_test {

class FixedSkin : public SOUI::TObjRefImpl<SOUI::ISkinObj> {
public:
    FixedSkin(const wchar_t* name, SIZE size, int states = 4) : m_name(name), m_size(size), m_states(states) {}
    void DrawByState(SOUI::IRenderTarget*, const SOUI::CRect& rc, int state, BYTE) const override
    {
        draws.push_back({rc, state});
    }
    SOUI::CSize GetSkinSize() const override { return SOUI::CSize(m_size.cx, m_size.cy); }
    int GetStates() const override { return m_states; }
    int GetScale() const override { return 100; }
    LPCWSTR GetName() const override { return m_name.c_str(); }
    ISkinObj* Scale(int) const override
    {
        auto* s = new FixedSkin(m_name.c_str(), m_size, m_states);
        return s;
    }
    mutable std::vector<std::pair<SOUI::CRect, int>> draws;

private:
    SOUI::SStringW m_name;
    SIZE m_size;
    int m_states;
};

// Runs `steps` one per posted message, each after everything the previous
// step posted has been handled; the dialog ends when a step ends it (or
// with IDCLOSE after the last step).
class StepDialog : public SOUI::SHostDialog {
public:
    using SOUI::SHostDialog::SHostDialog;
    std::vector<std::function<void(StepDialog&)>> steps;
    std::vector<std::pair<int, std::wstring>> hostEvents;

    void Post(UINT msg, WPARAM wp, int x, int y, HWND to = nullptr)
    {
        ::PostMessageW(to ? to : m_hWnd, msg, wp, MAKELPARAM(x, y));
    }
    void PostClick(int x, int y, HWND to = nullptr)
    {
        Post(WM_MOUSEMOVE, 0, x, y, to);
        Post(WM_LBUTTONDOWN, MK_LBUTTON, x, y, to);
        Post(WM_LBUTTONUP, 0, x, y, to);
    }
    // A click handled before it returns.
    void SendClick(int x, int y)
    {
        SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
        SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    }

protected:
    BOOL _HandleEvent(SOUI::EventArgs* e) override
    {
        hostEvents.push_back({e->GetID(), e->nameFrom.c_str()});
        return SOUI::SHostDialog::_HandleEvent(e);
    }
    BOOL OnInit(HWND, LPARAM)
    {
        PostMessage(kStep);
        return TRUE;
    }
    LRESULT OnStep(UINT, WPARAM, LPARAM)
    {
        if (m_next < steps.size()) {
            steps[m_next++](*this);
        } else if (!HasResult()) {
            EndDialog(IDCLOSE);
        }
        if (!HasResult()) PostMessage(kStep);
        return 0;
    }
    static constexpr UINT kStep = WM_APP + 7;
    BEGIN_MSG_MAP_EX(StepDialog)
    MSG_WM_INITDIALOG(OnInit)
    MESSAGE_HANDLER_EX(kStep, OnStep)
    CHAIN_MSG_MAP(SOUI::SHostDialog)
    END_MSG_MAP()

private:
    size_t m_next = 0;
};

}  // namespace kit_test

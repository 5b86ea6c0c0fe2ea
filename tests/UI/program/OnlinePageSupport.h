// What the online tab's tests share: the running main window's online
// controller and controls by name, the texts a window shows, clicks.
#pragma once

#include "UI/main/MainDlg.h"
#include "UI/online/OnlineRenewHandler.h"
#include "app/StringUtil.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/ISkinObj.h"
#include "kit/core/SWindow.h"
#include "tests/fakes/TestScratch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace online_test {

inline CMainDlg* Main()
{
    return CMainDlg::Existing();
}

inline OnlineRenewHandler& Online()
{
    return Main()->OnlinePage();
}

inline SOUI::SWindow* Child(const wchar_t* name)
{
    return Main() ? Main()->FindChildByName(name) : nullptr;
}

inline SOUI::SWindow* ChildOf(SOUI::SWindow* parent, const wchar_t* name)
{
    return parent ? parent->FindChildByName(name) : nullptr;
}

inline int WorkPage()
{
    auto* tab = Main() ? Main()->FindChildByName2<SOUI::STabCtrl>(L"tabctrl_page_online_renew_work") : nullptr;
    return tab ? tab->GetCurSel() : -1;
}

inline int TabPage(const wchar_t* name)
{
    auto* tab = Main() ? Main()->FindChildByName2<SOUI::STabCtrl>(name) : nullptr;
    return tab ? tab->GetCurSel() : -1;
}

inline void SelectTab(const wchar_t* name, int page)
{
    auto* tab = Main() ? Main()->FindChildByName2<SOUI::STabCtrl>(name) : nullptr;
    ASSERT_NE(tab, nullptr) << ov_test::ToUtf8(name);
    tab->SetCurSel(page);
}

inline std::wstring TextOf(SOUI::SWindow* w)
{
    return w ? std::wstring(w->GetWindowText().c_str()) : L"<none>";
}

inline std::wstring SkinOf(SOUI::SWindow* w)
{
    return w && w->GetSkin() ? std::wstring(w->GetSkin()->GetName()) : L"";
}

// The texts of the visible windows under `root`, in tree order.
inline void CollectTexts(SOUI::SWindow* w, std::vector<std::wstring>& out)
{
    for (SOUI::SWindow* c = w ? w->GetFirstChild() : nullptr; c; c = c->GetNextSibling()) {
        if (!c->IsVisible(false)) continue;
        const std::wstring text = c->GetWindowText().c_str();
        if (!text.empty()) out.push_back(text);
        CollectTexts(c, out);
    }
}
inline std::wstring VisibleTexts(SOUI::SWindow* root)
{
    std::vector<std::wstring> texts;
    CollectTexts(root, texts);
    std::wstring joined;
    for (const std::wstring& t : texts) joined += (joined.empty() ? L"" : L"|") + t;
    return joined;
}

// Fires a click on the named control inside `parent` (the main window when
// null); true, so that it can end a step.
inline bool ClickIn(SOUI::SWindow* parent, const wchar_t* name)
{
    SOUI::SWindow* w = parent ? parent->FindChildByName(name) : Child(name);
    EXPECT_NE(w, nullptr) << ov_test::ToUtf8(name);
    if (w) w->FireCommand();
    return true;
}
inline bool Click(const wchar_t* name)
{
    return ClickIn(nullptr, name);
}

inline bool Ready()
{
    return Main() && IsWindowVisible(Main()->m_hWnd) && Main()->EngineReady();
}

inline bool Quit()
{
    PostQuitMessage(0);
    return true;
}

}  // namespace online_test

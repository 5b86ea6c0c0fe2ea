// Every control that a layout of the program names, clicked with the mouse
// as a user clicks it: the click is posted to its host window, whose hit
// test finds the control, and the host receives the control's command with
// its name. A control a layout hides (another tab page, a view the code
// shows later) is made visible first, as the code would. The UI kit is set
// up as start-up sets it up, over the program's own resources.
#include "app/startup/UiKitBootstrap.h"
#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/core/SResProvider.h"
#include "kit/core/SUrlOpener.h"
#include "kit/core/SWindow.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostWnd.h"
#include "tests/UI/ModuleResourceNames.h"
#include "tests/fakes/MouseClick.h"
#include "uikit/dialog/SDlgBaseWnd.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace SOUI;

std::string U8(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// The layouts built into the program, by type: "<SOUI>" documents host as
// they are, "<include>" documents (the parts) inside a window of the main
// window's size.
std::vector<std::wstring> LayoutIds(const wchar_t* type)
{
    std::vector<std::wstring> ids = ov_test::ResourceNamesOf(::GetModuleHandleW(nullptr), type);
    for (std::wstring& id : ids) id = std::wstring(type) + L":" + id;
    return ids;
}

// The controls that take the mouse for something else: a caption drags
// the window, a combo box drops its list down, an edit box places its
// caret, the browser control hands the mouse to the page.
bool TakesTheMouseItself(SWindow* w)
{
    for (const wchar_t* cls : {L"caption", L"combobase", L"richedit", L"wkeWebkit"})
        if (w->IsClass(cls)) return true;
    return false;
}

bool InsideOneThatTakesTheMouse(SWindow* w)
{
    for (SWindow* p = w; p; p = p->GetParent())
        if (p != w && (p->IsClass(L"combobase") || p->IsClass(L"wkeWebkit"))) return true;
    return false;
}

// Shows the control and what holds it: every hidden ancestor, and the tab
// page it is on.
void Reveal(SWindow* w)
{
    for (SWindow* at = w; at; at = at->GetParent()) {
        SWindow* parent = at->GetParent();
        if (auto* tab = parent ? dynamic_cast<STabCtrl*>(parent) : nullptr) {
            for (int i = 0; i < tab->GetPageCount(); ++i)
                if (tab->GetPage(i) == at) tab->SetCurSel(i);
        }
        if (!at->IsVisible()) at->SetVisible(TRUE);
    }
}

void CollectAll(SWindow* w, std::vector<SWindow*>& out)
{
    for (SWindow* c = w->GetFirstChild(); c; c = c->GetNextSibling()) {
        out.push_back(c);
        CollectAll(c, out);
    }
}

// What the layout shows: each window's visibility and each tab's page, so
// that a control is revealed from the layout's own state and not under the
// views revealed for the controls before it.
class Shown {
public:
    explicit Shown(const std::vector<SWindow*>& all)
    {
        for (SWindow* w : all) {
            visible_.emplace_back(w, w->IsVisible());
            if (auto* tab = dynamic_cast<STabCtrl*>(w)) pages_.emplace_back(tab, tab->GetCurSel());
        }
    }
    void Restore() const
    {
        for (const auto& [tab, page] : pages_) tab->SetCurSel(page);
        for (const auto& [w, visible] : visible_)
            if (w->IsVisible() != visible) w->SetVisible(visible);
    }

private:
    std::vector<std::pair<SWindow*, BOOL>> visible_;
    std::vector<std::pair<STabCtrl*, int>> pages_;
};

void Pump()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// A host of the program's own window base (which takes the layout's theme
// classes) that records the commands it receives.
class RecordingHost : public SDlgBaseWnd {
public:
    using SDlgBaseWnd::SDlgBaseWnd;
    std::vector<std::wstring> commands;

protected:
    BOOL _HandleEvent(EventArgs* e) override
    {
        if (e->GetID() == EVT_CMD) commands.push_back(e->nameFrom.c_str());
        return SDlgBaseWnd::_HandleEvent(e);
    }
};

class LayoutClicksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BootstrapUiKit(::GetModuleHandleW(nullptr), &session_);
        ASSERT_NE(SApplication::getSingletonPtr(), nullptr);
        auto* wrappers = new SResProviderMem;
        for (const wchar_t* type : {L"LAYOUT", L"LAYOUTGLOBAL"}) {
            for (const std::wstring& id : LayoutIds(type)) {
                std::vector<BYTE> raw;
                SApplication::getSingleton().Context().GetRawBuffer(type, id.substr(id.find(L':') + 1).c_str(), &raw);
                const std::string text(raw.begin(), raw.end());
                if (text.find("<SOUI") != std::string::npos) {
                    layouts_.push_back(id);
                } else if (text.find("<include") != std::string::npos) {
                    const std::wstring wrapper = L"wrap_" + std::to_wstring(layouts_.size());
                    wrappers->AddText(L"LAYOUT", wrapper.c_str(),
                                      (L"<SOUI width='1020' height='670'><root><window size='-2,-2' layout='vbox'>"
                                       L"<include src='" +
                                       id + L"'/></window></root></SOUI>")
                                          .c_str());
                    layouts_.push_back(L"LAYOUT:" + wrapper);
                }
            }
        }
        SApplication::getSingleton().AddResProvider(wrappers, nullptr);
        wrappers->Release();
        previousOpener_ = SetUrlOpener([this](HWND, const std::wstring& url) {
            opened_.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        SetUrlOpener(previousOpener_);
        TeardownUiKit(&session_);
    }

    UiKitSession session_;
    std::vector<std::wstring> layouts_;
    std::vector<std::wstring> opened_;
    UrlOpener previousOpener_;
};

TEST_F(LayoutClicksTest, EveryNamedControlOfEveryLayoutFiresItsCommandOnAMouseClick)
{
    ASSERT_GT(layouts_.size(), 10u);
    std::set<std::wstring> clicked;
    for (const std::wstring& layout : layouts_) {
        SCOPED_TRACE(U8(layout));
        RecordingHost host(layout.c_str());
        ASSERT_TRUE(host.Create(nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0));
        std::vector<SWindow*> all;
        CollectAll(host.GetRoot(), all);
        const Shown layoutShows(all);
        for (SWindow* w : all) {
            const std::wstring name = w->GetName().c_str();
            if (name.empty() || TakesTheMouseItself(w) || InsideOneThatTakesTheMouse(w) || w->IsDisabled(true))
                continue;
            layoutShows.Restore();
            Reveal(w);
            host.UpdateLayout();
            const CRect rect = w->GetWindowRect();
            // No area (the code gives it none) or covered where a user would
            // click it (a child fills it, or another control lies over it).
            if (rect.IsRectEmpty() || host.GetRoot()->SwndFromPoint(rect.CenterPoint()) != w->GetSwnd()) continue;
            host.commands.clear();
            ASSERT_TRUE(ov_test::PostMouseClick(w)) << U8(name);
            Pump();
            EXPECT_EQ(host.commands, std::vector<std::wstring>{name}) << U8(name);
            clicked.insert(name);
        }
        host.DestroyWindow();
        Pump();
    }
    // The caption's sign and menu, the bottom bar's links, the navigation,
    // the dialogs' buttons: clicked, whatever their kind.
    for (const wchar_t* name :
         {L"btn_sign", L"btn_menu", L"btn_min", L"btn_close", L"btn_web", L"btn_customer", L"version",
          L"btn_navigation_toolbox", L"btn_confirm", L"btn_flush", L"btn_fail_cutomer"})
        EXPECT_EQ(clicked.count(name), 1u) << U8(name);
    EXPECT_GT(clicked.size(), 60u);
}

}  // namespace

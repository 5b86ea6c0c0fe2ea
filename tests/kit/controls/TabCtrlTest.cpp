/*
 * Checks page switching on a tab control that a real popup host builds from layout XML. The layout
 * text goes into an in-memory provider, the host creates its windows from it, and the test finds
 * the control by name and records its changes through two subscribers. It covers SetCurSel for a
 * new, the current and an out-of-range index, the old and new index the event carries, and which
 * page stays visible.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "kit/controls/STabCtrl.h"
#include "kit/core/SEvents.h"
#include "kit/core/SResProvider.h"
#include "kit/host/SApplication.h"
#include "kit/host/SHostWnd.h"

namespace {

using namespace SOUI;

TEST(STabCtrl, SetCurSelShowsOnePageAndFiresOldAndNewOnce)
{
    SApplication app(nullptr, ::GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    auto* res = new SResProviderMem;
    res->AddText(L"LAYOUT", L"tabs",
                 L"<SOUI width='300' height='200'><root>"
                 L"<tabctrl name='tabctrl_main' pos='0,0' size='-2,-2' curSel='1'>"
                 L"<page name='p0' size='-2,-2'/><page name='p1' size='-2,-2'/><page name='p2' size='-2,-2'/>"
                 L"</tabctrl></root></SOUI>");
    app.AddResProvider(res, nullptr);
    res->Release();
    SHostWnd host(L"LAYOUT:tabs");
    ASSERT_NE(host.Create(nullptr, WS_POPUP, 0, 0, 0, 0, 0), nullptr);
    auto* tab = host.FindChildByName2<STabCtrl>(L"tabctrl_main");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetPageCount(), 3);
    // curSel='1' is already in force once Create returns, so the first recorded change starts from
    // page 1.
    EXPECT_EQ(tab->GetCurSel(), 1);
    std::vector<std::pair<UINT, UINT>> changes;
    std::vector<int> order;
    // Two subscribers: called in the order they subscribed, for one change.
    tab->SubscribeEvent(EVT_TAB_SELCHANGED, Subscriber([&](EventArgs* e) {
                            auto* t = static_cast<EventTabSelChanged*>(e);
                            changes.push_back({t->uOldSel, t->uNewSel});
                            order.push_back(1);
                            return false;
                        }));
    tab->SubscribeEvent(EVT_TAB_SELCHANGED, Subscriber([&](EventArgs*) {
                            order.push_back(2);
                            return false;
                        }));
    EXPECT_TRUE(tab->SetCurSel(2));
    EXPECT_TRUE(tab->SetCurSel(2));   // the current page: no event
    EXPECT_FALSE(tab->SetCurSel(3));  // no such page
    EXPECT_TRUE(tab->SetCurSel(0));
    // Four calls give two events. The refused index 3 leaves page 2 selected, otherwise the second
    // pair could not start at 2.
    const std::vector<std::pair<UINT, UINT>> expected = {{1, 2}, {2, 0}};
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2}));
    EXPECT_TRUE(tab->GetPage(0)->IsVisible());
    EXPECT_FALSE(tab->GetPage(1)->IsVisible());
    EXPECT_FALSE(tab->GetPage(2)->IsVisible());
}

}  // namespace

/*
 * Checks the route of an event: through the window's own subscribers in the order they subscribed,
 * then to its owner if it has one, then to the host, unless a handler clears bubbleUp on the way.
 * Handlers log tags, sender ids or event ids, and each log is compared with the expected sequence.
 * The fake host's hostEvents list shows whether an event got past the windows. Muting and the
 * hover state driven by mouse messages are covered as well.
 */
#include "tests/kit/core/CoreTestUtil.h"

#include <gtest/gtest.h>

using namespace SOUI;
using kit_test::CoreEnv;

namespace {

// The two members log tag and -tag, so one number tells both which object and which member ran.
// The log is borrowed and must outlive every event fired at the handler.
struct Handler {
    std::vector<int>* log;
    int tag;
    bool take = false;
    bool OnEvent(EventArgs* e)
    {
        log->push_back(tag);
        if (take) e->bubbleUp = false;
        return take;
    }
    bool OnOther(EventArgs*)
    {
        log->push_back(-tag);
        return false;
    }
};

}  // namespace

TEST(Events, SubscribersRunInOrderAndDuplicatesAreSuppressed)
{
    CoreEnv env;
    SWindow w;
    std::vector<int> log;
    Handler h1{&log, 1}, h2{&log, 2}, h3{&log, 3};
    EXPECT_TRUE(w.SubscribeEvent(EVT_TAB_SELCHANGED, Subscriber(&Handler::OnEvent, &h1)));
    EXPECT_TRUE(w.SubscribeEvent(EVT_TAB_SELCHANGED, Subscriber(&Handler::OnEvent, &h2)));
    EXPECT_TRUE(w.SubscribeEvent(EVT_TAB_SELCHANGED, Subscriber(&Handler::OnEvent, &h3)));
    // The same member on the same object again (an adapter rebuilding a tile).
    EXPECT_FALSE(w.SubscribeEvent(EVT_TAB_SELCHANGED, Subscriber(&Handler::OnEvent, &h2)));
    // Another member of the same object, or a function object, is new.
    EXPECT_TRUE(w.SubscribeEvent(EVT_TAB_SELCHANGED, Subscriber(&Handler::OnOther, &h2)));
    // This lambda and the next have the same body but are separate function objects, so neither
    // counts as a duplicate and 9 is logged twice.
    EXPECT_TRUE(w.SubscribeEvent(EVT_TAB_SELCHANGED, Subscriber([&](EventArgs*) {
                                     log.push_back(9);
                                     return false;
                                 })));
    EXPECT_TRUE(w.SubscribeEvent(EVT_TAB_SELCHANGED, Subscriber([&](EventArgs*) {
                                     log.push_back(9);
                                     return false;
                                 })));
    EventTabSelChanged evt(&w);
    evt.uOldSel = 0, evt.uNewSel = 1;
    EXPECT_FALSE(w.FireEvent(evt));
    EXPECT_EQ((std::vector<int>{1, 2, 3, -2, 9, 9}), log);
    // The Subscriber passed here is a new one: it is matched by member and object. Only tag 1
    // goes, and the others keep their order.
    EXPECT_TRUE(w.UnsubscribeEvent(EVT_TAB_SELCHANGED, Subscriber(&Handler::OnEvent, &h1)));
    log.clear();
    w.FireEvent(evt);
    EXPECT_EQ((std::vector<int>{2, 3, -2, 9, 9}), log);
}

TEST(Events, BubbleToOwnerElseHostUntilTaken)
{
    // The tree built below keeps a pointer to env.host, so env is declared first and destroyed
    // last.
    CoreEnv env;
    auto root =
        env.Build(L"<window name=\"combo\"/><window name=\"list\" id=\"-200\"/><window name=\"btn\"/>", 100, 100);
    SWindow* combo = root->FindChildByName(L"combo");
    SWindow* list = root->FindChildByName(L"list");
    SWindow* btn = root->FindChildByName(L"btn");
    // The two windows are siblings, so it is the owner link, not the parent chain, that brings the
    // list's command to the combo.
    list->SetOwner(combo);
    std::vector<int> comboSaw;
    combo->SubscribeEvent(EVT_CMD, Subscriber([&](EventArgs* e) {
                              comboSaw.push_back(e->idFrom);
                              return false;
                          }));
    list->FireCommand();
    // The owner sees the list's command (sender id -200), then the host.
    EXPECT_EQ((std::vector<int>{-200}), comboSaw);
    EXPECT_EQ((std::vector<int>{EVT_CMD}), env.host.hostEvents);

    // A handler that clears bubbleUp stops the routing.
    std::vector<int> log;
    Handler taker{&log, 5, true};
    btn->SubscribeEvent(EVT_CMD, Subscriber(&Handler::OnEvent, &taker));
    EXPECT_TRUE(btn->FireCommand());
    // Still the single entry from the list's command: the button's event never reached the host.
    EXPECT_EQ(1u, env.host.hostEvents.size());

    // The host taking an event counts as handled.
    env.host.takeEvents = true;
    // The combo's own subscriber returns false, so the true result comes from the host.
    EXPECT_TRUE(combo->FireCommand());
}

TEST(Events, MutedSetsFireNothing)
{
    CoreEnv env;
    auto root = env.Build(L"<window name=\"edit\"/>", 100, 100);
    SWindow* edit = root->FindChildByName(L"edit");
    int calls = 0;
    edit->SubscribeEvent(EVT_CMD, Subscriber([&](EventArgs*) {
                             ++calls;
                             return false;
                         }));
    // Mutes are counted. After two of them the first unmute still leaves the set silent, and only
    // the second lets the last command through, so calls ends at 1.
    edit->GetEventSet()->SetMutedState(true);
    edit->GetEventSet()->SetMutedState(true);
    edit->FireCommand();
    edit->GetEventSet()->SetMutedState(false);
    edit->FireCommand();
    EXPECT_EQ(0, calls);
    EXPECT_TRUE(env.host.hostEvents.empty());  // not even bubbled
    edit->GetEventSet()->SetMutedState(false);
    edit->FireCommand();
    EXPECT_EQ(1, calls);
}

TEST(Events, HoverAndLeaveFromMessages)
{
    CoreEnv env;
    auto root = env.Build(L"<window name=\"item\" trackMouseEvent=\"1\"/>", 100, 100);
    SWindow* item = root->FindChildByName(L"item");
    std::vector<int> ids;
    auto rec = Subscriber([&](EventArgs* e) {
        ids.push_back(e->GetID());
        return false;
    });
    // One recorder serves both events, so ids also shows the order in which they came.
    item->SubscribeEvent(EVT_MOUSE_HOVER, rec);
    item->SubscribeEvent(EVT_MOUSE_LEAVE, rec);
    item->SSendMessage(WM_MOUSEHOVER);
    EXPECT_TRUE(item->GetState() & WndState_Hover);
    item->SSendMessage(WM_MOUSELEAVE);
    EXPECT_FALSE(item->GetState() & WndState_Hover);
    EXPECT_EQ((std::vector<int>{EVT_MOUSE_HOVER, EVT_MOUSE_LEAVE}), ids);
    EXPECT_TRUE(item->IsTrackMouseEvent());
}

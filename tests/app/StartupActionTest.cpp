// The start-up action is the whole command line, compared exactly.
#include "app/GlobalParamsMgr.h"

#include <gtest/gtest.h>

// Case, surrounding spaces and further arguments each turn a known action into no action.
TEST(ParseStartupAction, OnlyAnExactActionIsKept)
{
    const struct {
        const wchar_t* commandLine;
        const wchar_t* action;
    } cases[] = {
        {L"/success", L"/success"}, {L"/failed1", L"/failed1"}, {L"/failed2", L"/failed2"}, {L"/SUCCESS", L""},
        {L"/success ", L""},        {L" /success", L""},        {L"/success /x", L""},      {L"", L""},
        {L"/failed3", L""},
    };
    for (const auto& c : cases) {
        // The manager is one shared instance. The stale value proves that an unknown command line
        // clears the action instead of leaving the previous one.
        GlobalParamsMgr::Instance().SetStartupAction(L"stale");
        ParseStartupAction(c.commandLine);
        EXPECT_EQ(GlobalParamsMgr::Instance().StartupAction(), c.action)
            << testing::PrintToString(std::wstring(c.commandLine));
        EXPECT_EQ(GlobalParamsMgr::Instance().IsSuccessStart(), std::wstring(c.action) == L"/success");
    }
}

TEST(GlobalParamsMgr, QuitConfirmationFlagExchanges)
{
    GlobalParamsMgr& params = GlobalParamsMgr::Instance();
    // Puts the shared flag into a known state first; its old value is of no interest here. After
    // that, each exchange must return the value it replaced.
    params.ExchangeQuitConfirming(false);
    EXPECT_FALSE(params.ExchangeQuitConfirming(true));
    EXPECT_TRUE(params.IsQuitConfirming());
    EXPECT_TRUE(params.ExchangeQuitConfirming(false));
    EXPECT_FALSE(params.IsQuitConfirming());
}

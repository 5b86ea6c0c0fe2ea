/*
 * Holds the run's parameters in one function-local static, created on first use, and filters the
 * command line into a start-up action.
 */
#include "app/GlobalParamsMgr.h"

GlobalParamsMgr& GlobalParamsMgr::Instance()
{
    static GlobalParamsMgr instance;
    return instance;
}

void ParseStartupAction(const std::wstring& commandLine)
{
    const bool known =
        commandLine == kStartupSuccess || commandLine == kStartupFailed1 || commandLine == kStartupFailed2;
    GlobalParamsMgr::Instance().SetStartupAction(known ? commandLine : std::wstring());
}

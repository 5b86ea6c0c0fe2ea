/*
 * Loads the web engine library into a table of global function pointers and checks what each kind
 * of library leaves there. LoadFrom returns 1 once the library itself has loaded, even if entry
 * points are absent, and 0 if it has not. Missing names go to a callback that collects them in
 * g_missing, and AllResolved tells whether the table is complete. The pointers and the list
 * outlive a test, so both are reset before each one.
 */
#include "uikit/WkeEngine.h"

#include "app/PathUtil.h"
#include "tests/fakes/ProgramLogFile.h"
#include "app/StringUtil.h"
#include "base/Win32Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Global because the callback receives only the name and has no place for a test object.
std::vector<std::string> g_missing;

void RecordMissing(const char* name)
{
    g_missing.emplace_back(name);
}

std::wstring BesideTest(const wchar_t* name)
{
    std::wstring folder;
    GetModuleDir(folder);
    return JoinPath(folder, name);
}

class WkeEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_missing.clear();
        wke_engine::ResetForTests();
    }
};

TEST_F(WkeEngineTest, StandInProvidesEveryEntryPoint)
{
    EXPECT_EQ(wke_engine::EntryCount(), 366);
    ASSERT_EQ(wke_engine::LoadFrom(BesideTest(kWkeEngineFileName), nullptr, RecordMissing), 1);
    // The streamed front() is evaluated only when the check fails, that is, when the list has an
    // entry.
    EXPECT_TRUE(g_missing.empty()) << g_missing.front();
    EXPECT_TRUE(wke_engine::AllResolved());
    ASSERT_NE(wkeCreateWebView, nullptr);
    wkeWebView view = wkeCreateWebView();
    ASSERT_NE(view, nullptr);
    // A fresh view has loaded nothing and is drawn into a bitmap of its own.
    EXPECT_FALSE(wkeIsLoading(view));
    EXPECT_FALSE(wkeIsLoadingSucceeded(view));
    EXPECT_NE(wkeGetViewDC(view), nullptr);
    wkeDestroyWebView(view);
}

TEST_F(WkeEngineTest, ProgramLoaderFindsTheEngineBesideTheProgram)
{
    EXPECT_EQ(LoadWkeEngine(nullptr), 1);
    EXPECT_TRUE(wke_engine::AllResolved());
    EXPECT_NE(wkeShutdown, nullptr);
    EXPECT_NE(jsGetCallstack, nullptr);
}

TEST_F(WkeEngineTest, MissingLibraryLeavesTheTableEmptyWithoutWarnings)
{
    ov_test::ProgramLogFile log;
    const std::wstring path = BesideTest(L"no_such_engine.dll");
    EXPECT_EQ(wke_engine::LoadFrom(path, nullptr, RecordMissing), 0);
    EXPECT_TRUE(g_missing.empty());
    EXPECT_EQ(wkeShutdown, nullptr);
    EXPECT_EQ(wkeEnableHighDPISupport, nullptr);
    // The failed load is in the program's log: call, path, code and text.
    EXPECT_EQ(log.LinesWith({"[error][WkeEngine.cpp:", "] LoadLibraryExW failed on '" + WideToUtf8(path) + "': ",
                             base::Win32ErrorText(ERROR_MOD_NOT_FOUND)})
                  .size(),
              1u);
}

TEST_F(WkeEngineTest, LibraryWithoutInitializerResolvesNothing)
{
    // A DLL of ours that has no engine entry points at all.
    EXPECT_EQ(wke_engine::LoadFrom(BesideTest(L"vip.dll"), nullptr, RecordMissing), 1);
    EXPECT_TRUE(g_missing.empty());
    EXPECT_EQ(wkeShutdown, nullptr);
    EXPECT_EQ(wkeCreateWebView, nullptr);
}

TEST_F(WkeEngineTest, MissingEntryPointsAreReportedInTableOrder)
{
    ASSERT_EQ(wke_engine::LoadFrom(BesideTest(L"node_partial.dll"), nullptr, RecordMissing), 1);
    // A gap does not stop the lookup: the neighbours checked below are still resolved, and the
    // absent ones stay null.
    EXPECT_EQ(g_missing, (std::vector<std::string>{"wkeShutdown", "wkeVersion", "jsGetCallstack"}));
    EXPECT_EQ(wkeShutdown, nullptr);
    EXPECT_EQ(jsGetCallstack, nullptr);
    EXPECT_NE(wkeShutdownForDebug, nullptr);
    EXPECT_NE(jsThrowException, nullptr);
    EXPECT_FALSE(wke_engine::AllResolved());
}

}  // namespace

// The stand-ins' knob and log files: only in the folder OV_STANDIN_DIR names.
#include "standins/common/StandinFiles.h"
#include "tests/fakes/StandinFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>
#include <vector>

// A null value removes OV_STANDIN_DIR from this process's environment, so each call below has to
// cope without a folder: empty name, empty knobs, the caller's fallback 7.
TEST(StandinFiles, NothingWithoutTheFolder)
{
    SetEnvironmentVariableW(L"OV_STANDIN_DIR", nullptr);
    EXPECT_EQ(standin::Folder(), L"");
    EXPECT_TRUE(standin::ReadKnobs(L"adv").empty());
    EXPECT_EQ(standin::KnobInt(L"adv", "n", 7), 7);
    standin::Log(L"adv", "dropped");  // must not land anywhere, nor fail
}

// Each round rewrites the same knob file and queries it again, so an answer kept from the round
// before would fail.
TEST(StandinFiles, KnobsAreReadAtEachQuery)
{
    ov_test::StandinFolder folder;
    EXPECT_EQ(standin::Folder(), folder.Dir().Path());
    const struct {
        const char* json;
        std::string text;
        int number;
        bool flag;
    } cases[] = {
        {R"({"k":"abc","n":"12","f":true})", "abc", 12, true},
        {R"({"k":5,"n":-3,"f":0})", "5", -3, false},
        {R"({"n":"12x","f":"1"})", "", 9, true},
        {R"(not json)", "", 9, false},
        {R"([1,2])", "", 9, false},
    };
    for (const auto& c : cases) {
        folder.SetKnobs(L"adv", c.json);
        EXPECT_EQ(standin::KnobText(L"adv", "k"), c.text) << c.json;
        // The 9 is the fallback: "12" converts to 12, while "12x" is not cut to 12 and gives 9, as
        // do the text that is not JSON and the array.
        EXPECT_EQ(standin::KnobInt(L"adv", "n", 9), c.number) << c.json;
        EXPECT_EQ(standin::KnobBool(L"adv", "f"), c.flag) << c.json;
    }
}

TEST(StandinFiles, LogLinesStayWholeAcrossThreads)
{
    ov_test::StandinFolder folder;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) standin::LogJson(L"KrHotPlug", {{"t", t}, {"i", i}, {"text", "加载中"}});
        });
    for (auto& thread : threads) thread.join();
    const std::vector<std::string> lines = folder.LogLines(L"KrHotPlug");
    // 4 threads of 50 lines each; a lost line lowers the count.
    ASSERT_EQ(lines.size(), 200u);
    for (const std::string& line : lines) {
        // With exceptions off, a torn line yields a discarded value, which is no object, so the
        // next check reports the line itself.
        const auto entry = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(entry.is_object()) << line;
        EXPECT_EQ(entry["text"], "加载中");
    }
    EXPECT_FALSE(ov_test::FileExists(folder.Dir().Join(L"adv.standin.log")));
}

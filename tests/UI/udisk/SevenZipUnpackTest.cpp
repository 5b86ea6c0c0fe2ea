// The 7-Zip unpack of the boot drive over the fake 7z.exe: the progress it
// reads from each output chunk, the command line with its quoted paths, the
// exit code it returns, and the two command lines of the WIM's changes with
// their buffer.
#include "UI/renew/SevenZip.h"
#include "tests/UI/winpe/WinPeTestSupport.h"
#include "tests/fakes/FakeTools.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ov_test::FakeToolCopy;

TEST(SevenZipProgress, ReadsThePercentBeforeTheFirstPercentSign)
{
    const struct {
        std::string chunk;
        int reported;  // -1: nothing
    } cases[] = {
        {" 45%", 45},
        {"  7%", 7},
        {"100%", 100},
        {"\b\b\b\b  12% 3 - pe\\winpe.wim", 12},
        {" 30% 2 - a  99% 3 - b", 30},
        {"ab%", -1},
        {"%", -1},
        {" 5%", -1},
        {"  x%", -1},
        {"abc%", -1},
        {"999%", -1},
        {"", -1},
        {"Extracting archive", -1},
        {"Everything is Ok", 100},
        {"Everything is O", -1},
        {"\r\nEverything is Ok\r\n", 100},
        // The number is read where it starts, after white space of any kind,
        // up to its first non-digit, which need not be the '%'.
        {"y3\t4%", 3},
        {"x1 2%", 1},
        {"a12x%", 12},
        {"\n\n5%", 5},
        {"\r\t7%", 7},
        {"x\v\f9%", 9},
        {" \n8%", 8},
        {"ab\n%", -1},
        {" +5%", -1},
        {" -5%", -1},
        {"x101%", -1},
    };
    for (const auto& c : cases) {
        std::vector<int> seen;
        const bool goOn = seven_zip::ParseSevenZipProgress(c.chunk, [&seen](int p) {
            seen.push_back(p);
            return false;
        });
        if (c.reported < 0) {
            EXPECT_TRUE(seen.empty()) << c.chunk;
            EXPECT_TRUE(goOn) << c.chunk;
        } else {
            EXPECT_EQ(seen, std::vector<int>{c.reported}) << c.chunk;
            EXPECT_FALSE(goOn) << "the callback's answer: " << c.chunk;
        }
        EXPECT_TRUE(seven_zip::ParseSevenZipProgress(c.chunk, nullptr)) << c.chunk;
    }
}

TEST(SevenZipCommands, QuoteAndFitTheirBuffer)
{
    EXPECT_EQ(seven_zip::QuoteEscaped(L"W:\\a b\\c\"d"), L"\"W:\\\\a b\\\\c\\\"d\"");
    EXPECT_EQ(
        *seven_zip::ExtractStartupScriptCommand("W:\\w\\pe\\winpe\\pe\\winpe.wim", "W:\\w\\pe\\{G}"),
        "7z.exe x \"W:\\w\\pe\\winpe\\pe\\winpe.wim\" -o\"W:\\w\\pe\\{G}\" \"Windows\\System32\\pecmd.ini\" -aoa");
    EXPECT_EQ(*seven_zip::AddFolderContentsCommand("W:\\i.wim", "W:\\s"), "7z.exe a \"W:\\i.wim\" -o\\ \"W:\\s\\*\"");
    // With the archive "x" the add command has 21 bytes of its own: a folder
    // of 626 bytes makes 647 and fits with its terminating zero; one more
    // does not, and the line is refused rather than cut.
    ASSERT_TRUE(seven_zip::AddFolderContentsCommand("x", std::string(626, 'f')));
    EXPECT_EQ(seven_zip::AddFolderContentsCommand("x", std::string(626, 'f'))->size(), 647u);
    EXPECT_FALSE(seven_zip::AddFolderContentsCommand("x", std::string(627, 'f')));
    EXPECT_FALSE(seven_zip::ExtractStartupScriptCommand(std::string(700, 'w'), "s"));
}

class UnpackTest : public testing::Test {
protected:
    void SetUp() override
    {
        archive = work.Join(L"OVWinPE_v2.3_udisk.7z");
        ASSERT_TRUE(ov_test::WriteFileBytes(archive, winpe_test::WinPeImage({{"pe/", {}}, {"pe/winpe.wim", "wim"}})));
    }

    ov_test::ScratchDir program{L"program"};
    ov_test::FakeSystemFolders sys{program.Path()};
    ov_test::ScratchDir work{L"unpack"};
    std::wstring archive;
};

TEST_F(UnpackTest, UnpacksWithQuotedPathsAndReportsProgressToTheEnd)
{
    const FakeToolCopy sevenZip = sys.Add7z(program.Path());
    std::vector<int> seen;
    const DWORD code = seven_zip::RunSevenZipExtractAll(archive, work.Join(L"out"), [&seen](int p) {
        seen.push_back(p);
        return true;
    });
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(ov_test::ReadFileBytes(work.Join(L"out\\pe\\winpe.wim")), "wim");
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);

    const auto calls = sevenZip.Calls();
    ASSERT_EQ(calls.size(), 1u);
    std::wstring doubled;
    for (wchar_t c : archive) doubled += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
    EXPECT_EQ(calls[0].commandLine,
              L"7z.exe x \"" + doubled + L"\" -o" + seven_zip::QuoteEscaped(work.Join(L"out")) + L" -bsp1 -y");
}

TEST_F(UnpackTest, TheExitCodeCountsAndAStoppedListenerLetsItEnd)
{
    const FakeToolCopy sevenZip = sys.Add7z(sys.Folders().system32);
    sevenZip.SetMode("stop=2\n");
    int reports = 0;
    EXPECT_EQ(seven_zip::RunSevenZipExtractAll(archive, work.Join(L"out"),
                                               [&reports](int) {
                                                   ++reports;
                                                   return false;
                                               }),
              2u);
    EXPECT_EQ(reports, 1) << "no report after the callback said stop";
    ASSERT_EQ(sevenZip.Calls().size(), 1u);
    EXPECT_EQ(sevenZip.Calls()[0].exitCode, 2);
}

TEST_F(UnpackTest, NoSevenZipInTheLocatorsFoldersFailsTheUnpack)
{
    EXPECT_EQ(seven_zip::RunSevenZipExtractAll(archive, work.Join(L"out"), nullptr),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(ov_test::DirExists(work.Join(L"out")));
}

}  // namespace

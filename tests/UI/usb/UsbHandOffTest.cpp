// The USB page's format hand-off in the running program: the make, clear
// and cancel-make buttons with their questions and result boxes, the format
// dialog's real task over virtual sticks, the arguments each caller gives
// it, and the drive bound at the click: whatever happens to the drives
// while a question is open, only the chosen stick is ever written.
#include "tests/UI/usb/UsbPageFixture.h"

#include "UI/udisk/UDiskFormatHandOff.h"
#include "UI/udisk/UDiskRenewPages.h"
#include "app/StringUtil.h"
#include "uikit/CustomControls/SComboBoxEx.h"

#include <dbt.h>

#include <regex>

namespace usb_test {
namespace {

// 14.53 GiB, a whole number of sectors.
constexpr uint64_t kStickBytes = 30472656ULL * 512;
constexpr wchar_t kMakeQuestion[] = L"确认开始制作U盘启动盘吗?";
constexpr wchar_t kClearQuestion[] = L"确定继续该操作吗?";
constexpr wchar_t kCancelQuestion[] = L"确定执行该操作吗?";

std::wstring Lines(std::initializer_list<const wchar_t*> lines)
{
    std::wstring text;
    for (const wchar_t* line : lines) text += (text.empty() ? L"" : L"\n") + std::wstring(line);
    return text;
}

class UsbHandOffTest : public UsbPageFixture {
protected:
    static void Arrived() { SendMessageW(Main()->m_hWnd, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0); }
    // The result box with `key` is up and answered.
    Step Answered(const std::wstring& key, size_t count = 1)
    {
        return [this, key, count] {
            const std::vector<Box> found = BoxesWith(key);
            return found.size() >= count && found[count - 1].result != 0;
        };
    }
    // The format arguments the log names, one "boot,ntfs,kind" per format.
    std::vector<std::string> FormatArguments() const
    {
        std::vector<std::string> out;
        const std::string log = ProgramLog();
        const std::regex line(ov_test::ToUtf8(L"启动盘：(\\d+)，NTFS：(\\d+)，系统类型：(\\d+)"));
        for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it)
            out.push_back((*it)[1].str() + "," + (*it)[2].str() + "," + (*it)[3].str());
        return out;
    }
    static bool HasNtfsCall(const disktest::FakeFormatLibrary& fmifs)
    {
        for (const disktest::FormatExCall& call : fmifs.Calls())
            if (call.fileSystem == L"NTFS") return true;
        return false;
    }
};

// Make on a stick with two letters: the question names the drive in the
// format tip's form and grows by that line, the format runs as a boot drive
// with the large-image flag and the image's system kind, the success box
// follows, the download page opens with the two new letters kept, and a
// second later the drive list is read again.
TEST_F(UsbHandOffTest, MakeNamesTheDriveFormatsItAndOpensTheDownloadPage)
{
    OfferImage(5LL << 30);
    Plug(1, kStickBytes, "MAKE00000001", L"SanDisk Ultra", {'E', 'F'});
    int scansAtResult = 0, scansLater = 0;
    char pe = 0, data = 0;
    EXPECT_EQ(Run(L"",
                  {Started(),
                   [] {
                       Arrived();
                       return true;
                   },
                   DrivesListed(1), Later([] { Click(L"btn_make_boot_udisk"); }), Answered(L"格式化成功"),
                   [&] {
                       scansAtResult = tree_.DiskListCount();
                       pe = Usb().SelectWork().GetPEPartitionLetter();
                       data = Usb().SelectWork().GetDataPartitionLetter();
                       return WorkPage() == udisk_renew::kDownloadPage;
                   },
                   WaitFor([&] { return tree_.DiskListCount() > scansAtResult; }),
                   [&] {
                       scansLater = tree_.DiskListCount();
                       PostQuitMessage(0);
                       return true;
                   }}),
              0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_NE(boxes_[0].text.find(Lines({L"制作启动U盘会清除所选U盘的所有文件，", L"若有重要资料请备份后重试。",
                                         L"U盘[E:F:14.53GB] SanDisk Ultra", L"", kMakeQuestion})),
              std::wstring::npos)
        << ov_test::ToUtf8(boxes_[0].text);
    EXPECT_EQ(boxes_[0].width, 320);
    EXPECT_EQ(boxes_[0].height, 245 + 21) << "the drive's line adds to the box";
    EXPECT_NE(boxes_[1].text.find(L"U盘[E:F:14.53GB]格式化成功！"), std::wstring::npos)
        << ov_test::ToUtf8(boxes_[1].text);
    EXPECT_EQ(boxes_[1].height, 204);
    EXPECT_EQ(FormatEnds(), (std::vector<INT_PTR>{1}));
    EXPECT_EQ(FormatArguments(), (std::vector<std::string>{"1,1,2"}));
    EXPECT_TRUE(HasNtfsCall(*fmifs_)) << "a large image gets an NTFS data partition";
    EXPECT_NE(pe, '\xFF');
    EXPECT_NE(data, '\xFF');
    EXPECT_NE(pe, data);
    EXPECT_GT(vds_.WriteCount(1), 0);
    EXPECT_GT(scansLater, scansAtResult);
}

// The large-image flag from exactly 4 GiB; below it the data partition is
// FAT32 and no NTFS format is asked for. A closed or cancelled question
// changes nothing.
TEST_F(UsbHandOffTest, TheLargeImageFlagStartsAtFourGibibytesAndADeclinedQuestionChangesNothing)
{
    Plug(1, kStickBytes, "LARGE0000001");
    for (const int64_t size : {4294967296LL, 4294967295LL}) {
        SCOPED_TRACE(size);
        boxes_.clear();
        OfferImage(size);
        fmifs_.reset();
        fmifs_ = std::make_unique<disktest::FakeFormatLibrary>();
        EXPECT_EQ(Run(L"",
                      {Started(),
                       [] {
                           Arrived();
                           return true;
                       },
                       DrivesListed(1), Later([] { Click(L"btn_make_boot_udisk"); }), Answered(L"格式化"),
                       [] {
                           PostQuitMessage(0);
                           return true;
                       }}),
                  0);
        EXPECT_EQ(HasNtfsCall(*fmifs_), size >= 4294967296LL);
    }
    EXPECT_EQ(FormatArguments(), (std::vector<std::string>{"1,1,2", "1,0,2"}));

    // Closing and cancelling the question: no format, no box, no timer.
    for (const INT_PTR answer : {INT_PTR(2), INT_PTR(8)}) {
        SCOPED_TRACE(answer);
        boxes_.clear();
        boxAnswers_ = {{kMakeQuestion, answer, nullptr}};
        const int writes = vds_.WriteCount(1);
        bool later = false;
        int page = -1;
        EXPECT_EQ(Run(L"",
                      {Started(),
                       [] {
                           Arrived();
                           return true;
                       },
                       DrivesListed(1), Later([] { Click(L"btn_make_boot_udisk"); }), Answered(kMakeQuestion),
                       [&] {
                           page = WorkPage();
                           // The timer would refresh one second later.
                           later = KillTimer(Main()->m_hWnd, udisk_renew::kDriveRefreshTimerId) != FALSE;
                           PostQuitMessage(0);
                           return true;
                       }}),
                  0);
        EXPECT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(vds_.WriteCount(1), writes);
        EXPECT_FALSE(later) << "no refresh timer after a declined question";
        EXPECT_EQ(page, udisk_renew::kSelectPage);
    }
}

// Clear: its question names the drive, the format is a plain one (no boot
// drive, no NTFS, kind 0), and the result box follows whether it worked or
// not: a failed WinPE format reports 1117 as 0x45d; the page stays.
TEST_F(UsbHandOffTest, ClearAsksFormatsPlainlyAndReportsTheResult)
{
    OfferImage(5LL << 30);
    Plug(1, kStickBytes, "CLEAR0000001", L"SanDisk Ultra", {'E', 'F'});
    fmifs_->SetScripts({{{6, FALSE}}});
    EXPECT_EQ(Run(L"",
                  {Started(),
                   [] {
                       Arrived();
                       return true;
                   },
                   DrivesListed(1), Later([] { Click(L"btn_udisk_clean"); }), Answered(L"格式化失败"),
                   [&] {
                       fmifs_->SetScripts({{{11, TRUE}}});
                       Arrived();
                       return true;
                   },
                   DrivesListed(1), Later([] { Click(L"btn_udisk_clean"); }), Answered(L"格式化成功"),
                   [] {
                       PostQuitMessage(0);
                       return WorkPage() == udisk_renew::kSelectPage;
                   }}),
              0);
    EXPECT_FALSE(timedOut_);
    const std::vector<Box> questions = BoxesWith(kClearQuestion);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[0].text.find(Lines({L"该操作将删除所选U盘[E:F:14.53GB]的全部文件,", kClearQuestion})),
              std::wstring::npos)
        << ov_test::ToUtf8(questions[0].text);
    // The box is 320 wide unless its longest line needs more (this one does).
    EXPECT_GT(questions[0].width, 320);
    EXPECT_EQ(questions[0].height, 204);
    const std::vector<Box> failed = BoxesWith(L"格式化失败");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].text.find(Lines({L"U盘[E:F:14.53GB]格式化失败！", L"错误码：0x45d"})), std::wstring::npos)
        << ov_test::ToUtf8(failed[0].text);
    EXPECT_EQ(failed[0].height, 204);
    EXPECT_EQ(FormatEnds(), (std::vector<INT_PTR>{2, 1}));
    EXPECT_EQ(FormatArguments(), (std::vector<std::string>{"0,0,0", "0,0,0"}));
    EXPECT_FALSE(HasNtfsCall(*fmifs_));
}

// On a host of Windows major version 6 (from the machine facts) a failed
// make shows the Windows 7 advice in place of the failure and its code; a
// failed clear shows its failure as anywhere else.
TEST_F(UsbHandOffTest, AFailedMakeOnWindows7ShowsTheAdviceInstead)
{
    env_.machine.osMajorVersion = [] { return 6; };
    OfferImage(5LL << 30);
    Plug(1, kStickBytes, "WIN700000001", L"SanDisk Ultra", {'E'});
    fmifs_->SetScripts({{{6, FALSE}}});
    EXPECT_EQ(Run(L"",
                  {Started(),
                   [] {
                       Arrived();
                       return true;
                   },
                   DrivesListed(1), Later([] { Click(L"btn_make_boot_udisk"); }), Answered(L"Windows 7"),
                   Later([] { Click(L"btn_udisk_clean"); }), Answered(L"格式化失败"),
                   [] {
                       PostQuitMessage(0);
                       return WorkPage() == udisk_renew::kSelectPage;
                   }}),
              0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(boxes_.size(), 4u);
    EXPECT_NE(boxes_[1].text.find(Lines({L"在 Windows 7 系统下制作启动U盘可能会失败。", L"",
                                         L"请使用 Windows 10 及以上版本的电脑制作启动U盘。"})),
              std::wstring::npos)
        << ov_test::ToUtf8(boxes_[1].text);
    EXPECT_EQ(boxes_[1].text.find(L"错误码"), std::wstring::npos) << "the advice instead of the code";
    EXPECT_GE(boxes_[1].width, 380) << "380 wide, or as wide as its longest line needs";
    EXPECT_EQ(boxes_[1].height, 245);
    EXPECT_NE(boxes_[3].text.find(L"U盘[E:14.53GB]格式化失败！"), std::wstring::npos)
        << ov_test::ToUtf8(boxes_[3].text);
    EXPECT_TRUE(BoxesWith(L"Windows 7").size() == 1) << "no advice after a failed clear";
    EXPECT_EQ(FormatEnds(), (std::vector<INT_PTR>{2, 2}));
}

// Cancel-make from the download page: its question, then the run's task
// cancelled, timer 59 gone and the drive page shown before the format
// dialog opens; the format is a plain one on the drive the make bound.
TEST_F(UsbHandOffTest, CancelMakeStopsTheRunShowsTheDrivePageAndFormatsTheBoundDrive)
{
    OfferImage(5LL << 30);
    Plug(1, kStickBytes, "CANCEL000001", L"SanDisk Ultra", {'E', 'F'});
    int pageAtFormat = -1;
    bool timerAtFormat = true, cancelSeen = false;
    std::shared_ptr<task_scheduler::Context> probe;
    EXPECT_EQ(Run(L"",
                  {Started(),
                   [] {
                       Arrived();
                       return true;
                   },
                   DrivesListed(1), Later([] { Click(L"btn_make_boot_udisk"); }), Answered(L"格式化成功"),
                   WaitFor([] { return WorkPage() == udisk_renew::kDownloadPage; }),
                   [&] {
                       // A run of the download step that lasts until it is cancelled.
                       task_scheduler::Scheduler& scheduler = Usb().Download().Scheduler();
                       bool idle = false;
                       scheduler.IsTaskIdle(UDiskRenewDownloadHandler::kDownloadTaskId, idle);
                       if (!idle) return false;
                       scheduler.Add(
                           task_scheduler::MakeTopTask(UDiskRenewDownloadHandler::kDownloadTaskId,
                                                       [&](const std::shared_ptr<task_scheduler::Context>& context) {
                                                           while (!context->IsCancelled()) Sleep(5);
                                                           cancelSeen = true;
                                                           return 0;
                                                       }));
                       SetTimer(Main()->m_hWnd, udisk_renew::kDownloadTimerId, 50, nullptr);
                       formatDialogUp_ = [&] {
                           pageAtFormat = WorkPage();
                           timerAtFormat = KillTimer(Main()->m_hWnd, udisk_renew::kDownloadTimerId) != FALSE;
                       };
                       return true;
                   },
                   Later([] { Click(L"btn_cancel_make"); }), Answered(L"格式化成功", 2),
                   [&] {
                       PostQuitMessage(0);
                       return cancelSeen;
                   }}),
              0);
    EXPECT_FALSE(timedOut_);
    const std::vector<Box> questions = BoxesWith(kCancelQuestion);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].text.find(
                  Lines({L"执行该操作将取消制作U盘启动盘并清空", L"当前所选U盘的空间。", L"", kCancelQuestion})),
              std::wstring::npos)
        << ov_test::ToUtf8(questions[0].text);
    EXPECT_EQ(questions[0].width, 320);
    EXPECT_EQ(questions[0].height, 245);
    EXPECT_EQ(pageAtFormat, udisk_renew::kSelectPage);
    EXPECT_FALSE(timerAtFormat) << "timer 59 is killed before the format";
    EXPECT_TRUE(cancelSeen);
    EXPECT_EQ(FormatArguments(), (std::vector<std::string>{"1,1,2", "0,0,0"}));
    const std::vector<Box> done = BoxesWith(L"格式化成功");
    ASSERT_EQ(done.size(), 2u);
    EXPECT_NE(done[1].text.find(L"U盘[E:F:14.53GB]格式化成功！"), std::wstring::npos)
        << "the bound copy keeps the letters from before the make";
}

// The drive is bound at the click. Whatever happens to the drives while the
// question is open (another stick at the chosen one's number, the stick
// pulled, one of another size in its place, the list refilled), no write
// reaches a stick the user did not choose: its write count stays 0. Where
// the chosen stick is gone the format ends with 55 and the box shows 0x37;
// where it is still listed, it alone is formatted. The same for make, clear
// and cancel-make (whose question comes after a make of the stick).
TEST_F(UsbHandOffTest, OnlyTheChosenStickIsEverWritten)
{
    OfferImage(5LL << 30);
    enum class Swap { OtherStick, Pulled, OtherSize, RefilledChosenGone, RefilledChosenListed };
    enum class Caller { Make, Clear, CancelMake };
    const struct {
        const char* what;
        Swap swap;
        bool chosenGone;
    } swaps[] = {
        {"another stick at the same number", Swap::OtherStick, true},
        {"the stick pulled", Swap::Pulled, true},
        {"the same stick with media of another size", Swap::OtherSize, true},
        {"the list refilled without the chosen stick", Swap::RefilledChosenGone, true},
        {"the list refilled, the chosen stick still listed", Swap::RefilledChosenListed, false},
    };
    struct Outcome {
        std::wstring result;
        std::vector<int> otherWrites;  // of every stick but the chosen one
        int chosenWrites = 0;
    };
    for (const Caller caller : {Caller::Make, Caller::Clear, Caller::CancelMake}) {
        const std::string callerName = caller == Caller::Make ? "make" : caller == Caller::Clear ? "clear" : "cancel";
        SCOPED_TRACE(callerName);
        const wchar_t* button = caller == Caller::Make ? L"btn_make_boot_udisk"
            : caller == Caller::Clear                  ? L"btn_udisk_clean"
                                                       : L"btn_cancel_make";
        const wchar_t* question = caller == Caller::Make ? kMakeQuestion
            : caller == Caller::Clear                    ? kClearQuestion
                                                         : kCancelQuestion;
        std::vector<Outcome> outcomes;
        std::vector<Step> steps = {Started()};
        for (size_t n = 0; n < std::size(swaps); ++n) {
            const auto& c = swaps[n];
            const std::string tag = callerName.substr(0, 2) + std::to_string(n);
            // The sticks of the case: the chosen one first.
            auto sticks = std::make_shared<std::vector<Stick>>();
            const bool refill = c.swap == Swap::RefilledChosenGone || c.swap == Swap::RefilledChosenListed;
            steps.push_back([this, sticks, refill, &c, tag] {
                boxes_.clear();
                boxAnswers_.clear();
                sticks->push_back(Plug(1, 16ULL << 30, "A" + tag + "0000000"));
                if (refill) sticks->push_back(Plug(2, 16ULL << 30, "B" + tag + "0000000"));
                // In the listed case the second stick is the chosen one.
                if (c.swap == Swap::RefilledChosenListed) std::swap((*sticks)[0], (*sticks)[1]);
                Arrived();
                return true;
            });
            steps.push_back([sticks] { return Usb().SelectWork().ShownDrives().size() == sticks->size(); });
            steps.push_back([&c] {
                DriveCombo()->SetCurSel(c.swap == Swap::RefilledChosenListed ? 1 : 0);
                return true;
            });
            if (caller == Caller::CancelMake) {
                steps.push_back(Later([] { Click(L"btn_make_boot_udisk"); }));
                steps.push_back(Answered(L"格式化成功"));
                steps.push_back([] { return WorkPage() == udisk_renew::kDownloadPage; });
            }
            auto swapped = std::make_shared<bool>(false);
            steps.push_back([this, sticks, swapped, question, &c, tag] {
                const auto swap = [this, sticks, swapped, &c, tag] {
                    if (!*swapped) {
                        *swapped = true;
                        const Stick chosen = (*sticks)[0];
                        switch (c.swap) {
                        case Swap::OtherStick:
                            Pull(chosen);
                            sticks->push_back(Plug(chosen.number, 16ULL << 30, "O" + tag + "0000000"));
                            return true;
                        case Swap::Pulled:
                            Pull(chosen);
                            return true;
                        case Swap::OtherSize:
                            Pull(chosen);
                            sticks->push_back(Plug(chosen.number, 32ULL << 30, chosen.serial));
                            return true;
                        case Swap::RefilledChosenGone:
                        case Swap::RefilledChosenListed:
                            if (c.swap == Swap::RefilledChosenGone) Pull(chosen);
                            sticks->push_back(Plug(3, 16ULL << 30, "C" + tag + "0000000"));
                            SendMessageW(Main()->m_hWnd, udisk_renew::kMediaChangedMessage, 0, 0);
                            return false;
                        }
                    }
                    // The question is answered once the list is refilled.
                    const size_t listed = c.swap == Swap::RefilledChosenGone ? 2 : 3;
                    return Usb().SelectWork().ShownDrives().size() == listed && ComboItems().size() == listed;
                };
                boxAnswers_ = {{question, 1, swap}};
                return true;
            });
            steps.push_back(Later([button] { Click(button); }));
            // The result box after the caller's question is answered.
            steps.push_back([this, question] {
                size_t asked = boxes_.size();
                for (size_t i = 0; i < boxes_.size(); ++i)
                    if (boxes_[i].text.find(question) != std::wstring::npos) asked = i;
                for (size_t i = asked + 1; i < boxes_.size(); ++i)
                    if (boxes_[i].text.find(L"格式化") != std::wstring::npos && boxes_[i].result != 0) return true;
                return false;
            });
            steps.push_back([this, sticks, &outcomes, &c] {
                Outcome o;
                o.result = boxes_.back().text;
                for (size_t i = 1; i < sticks->size(); ++i)
                    o.otherWrites.push_back(vds_.WriteCount((*sticks)[i].number));
                o.chosenWrites = c.chosenGone ? 0 : vds_.WriteCount((*sticks)[0].number);
                outcomes.push_back(o);
                boxAnswers_.clear();
                for (const Stick& stick : *sticks) Pull(stick);
                Arrived();
                return true;
            });
            steps.push_back(DrivesListed(0));
        }
        steps.push_back([] {
            PostQuitMessage(0);
            return true;
        });
        EXPECT_EQ(Run(L"", steps, 100000), 0);
        EXPECT_FALSE(timedOut_);
        ASSERT_EQ(outcomes.size(), std::size(swaps));
        for (size_t i = 0; i < outcomes.size(); ++i) {
            const Outcome& o = outcomes[i];
            SCOPED_TRACE(swaps[i].what);
            for (int writes : o.otherWrites) EXPECT_EQ(writes, 0) << "a stick the user did not choose was written";
            if (swaps[i].chosenGone) {
                EXPECT_NE(o.result.find(L"格式化失败！\n错误码：0x37"), std::wstring::npos)
                    << ov_test::ToUtf8(o.result);
            } else {
                EXPECT_NE(o.result.find(L"格式化成功！"), std::wstring::npos) << ov_test::ToUtf8(o.result);
                EXPECT_GT(o.chosenWrites, 0);
            }
        }
    }
}

TEST(UsbHandOffTexts, DriveNameAndErrorCode)
{
    RemovableDriveInfo drive;
    drive.diskSizeBytes = kStickBytes;
    drive.driveLetters = {'e', 'F'};
    EXPECT_EQ(udisk_renew::DriveTipName(drive), L"U盘[E:F:14.53GB]");
    drive.driveLetters.clear();
    EXPECT_EQ(udisk_renew::DriveTipName(drive), L"U盘[14.53GB]");
    const struct {
        int code;
        const wchar_t* line;
    } codes[] = {{1117, L"错误码：0x45d"},
                 {55, L"错误码：0x37"},
                 {static_cast<int>(0x80070005u), L"错误码：0x80070005"},
                 {0, L"错误码：0x0"}};
    for (const auto& c : codes) EXPECT_EQ(udisk_renew::FormatErrorCodeLine(c.code), c.line) << c.code;
}

}  // namespace
}  // namespace usb_test

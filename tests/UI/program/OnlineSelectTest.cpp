// The online flow's first page in the running program: the facts of the
// system (its name, the system drive with BitLocker, the partition style
// with a vendor partition) from the machine facts and the virtual system
// disk; the image proposed from the emulator's catalogue once the download
// engine is ready; the choice made in the chooser, saved to appset.ini, and
// what a cancelled or empty chooser leaves; a late proposal; a close during
// the proposal.
#include "tests/UI/program/OnlinePageSupport.h"
#include "tests/UI/program/OnlineServiceFixture.h"

#include "kit/controls/STileView.h"
#include "kit/host/SHostDialog.h"

namespace {

using namespace online_test;
using SOUI::ModalDialog;

constexpr wchar_t kChooser[] = L"LAYOUT:XML_DLG_SELECT_SYSTEM";

// The text of a UTF-16LE file (the settings files).
std::wstring WideFromUtf16(const std::string& bytes)
{
    std::wstring text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text +=
            static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
    return text;
}
constexpr wchar_t kNothingChosen[] = L"请选择要安装的系统";

SOUI::SWindow* OnPage(const wchar_t* name)
{
    return ChildOf(Online().GetSelectWorkHandler().Page(), name);
}

bool RenewEnabled()
{
    SOUI::SWindow* renew = OnPage(L"btn_renew");
    return renew && !renew->IsDisabled();
}

std::wstring Chosen()
{
    return TextOf(OnPage(L"text_select_system"));
}

SOUI::SWindow* InDialog(ModalDialog& d, const wchar_t* name)
{
    return d.Host() ? d.Host()->GetRoot()->FindChildByName(name) : nullptr;
}

bool Loaded(ModalDialog& d)
{
    SOUI::SWindow* status = InDialog(d, L"wnd_status");
    return status && !status->IsVisible(false);
}

class SelectPageTest : public OnlineServiceFixture {
protected:
    std::string AppSet() const { return ov_test::ReadFileBytes(data_.Join(L"appset.ini")); }
    bool AppSetExists() const
    {
        return GetFileAttributesW(data_.Join(L"appset.ini").c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // The chooser's answer: once loaded, optionally a family button and a
    // tile, then a press.
    static std::function<bool(ModalDialog&)> Choose(const wchar_t* family, int tile, const wchar_t* press)
    {
        return [=](ModalDialog& d) {
            if (!Loaded(d)) return true;
            if (family) InDialog(d, family)->FireCommand();
            if (tile >= 0) {
                auto* view = d.Host()->FindChildByName2<SOUI::STileView>(L"tv_system_image");
                if (SOUI::SWindow* panel = view ? view->GetItemPanel(tile) : nullptr)
                    panel->FindChildByName(L"btn_system_image")->FireCommand();
            }
            d.Press(press);
            return false;
        };
    }
    void AnswerChooser(std::function<bool(ModalDialog&)> handle)
    {
        answers_.erase(std::remove_if(answers_.begin(), answers_.end(),
                                      [](const program_test::DialogAnswer& a) { return a.layout == kChooser; }),
                       answers_.end());
        answers_.push_back({kChooser, L"", 0, {}, std::move(handle)});
    }
    // Opens the chooser through the page's button, from the message loop.
    Step OpenChooser()
    {
        return [this] {
            const size_t before = seen_.size();
            openedAt_ = before;
            Defer([] { Click(L"btn_select_system"); });
            return true;
        };
    }
    Step ChooserEnded()
    {
        return [this] {
            const program_test::SeenDialog* last = LastDialog(kChooser);
            return last && last->result != 0 && seen_.size() > openedAt_;
        };
    }
    size_t openedAt_ = 0;
};

// The facts follow the disk and the machine: the system's name, the drive
// letter with its BitLocker mark, the partition style with the vendor note,
// the two warnings, and the renew button (never on a locked drive).
TEST_F(SelectPageTest, TheFactsFollowTheDiskAndTheMachine)
{
    const std::wstring c = std::wstring(1, [] {
        wchar_t windows[MAX_PATH] = {};
        GetWindowsDirectoryW(windows, MAX_PATH);
        return windows[0];
    }());
    const struct Case {
        const char* what;
        DiskStyle style;
        bool bitLocker, oem;
        std::wstring letter, partition;
        bool gptTip, bitLockerTip, renew;
    } cases[] = {
        {"MBR", DiskStyle::kMbr, false, false, c + L":", L"MBR", false, false, true},
        {"MBR with a vendor partition", DiskStyle::kMbr, false, true, c + L":", L"MBR 存在OEM分区", false, false, true},
        {"GPT", DiskStyle::kGpt, false, false, c + L":", L"GPT", true, false, true},
        {"GPT with a vendor partition", DiskStyle::kGpt, false, true, c + L":", L"GPT 存在OEM分区", true, false, true},
        {"BitLocker", DiskStyle::kMbr, true, false, c + L": [加密]", L"MBR", false, true, false},
        {"a layout nobody can read", DiskStyle::kUnreadable, false, true, c + L":", L"RAW", false, false, true},
    };
    struct Seen {
        std::wstring system, letter, partition;
        bool gptTip, bitLockerTip, renew;
    };
    std::vector<Seen> seen;
    std::vector<Step> steps = {[] { return Ready(); }, [] { return Chosen() != kNothingChosen; }};
    for (const Case& k : cases) {
        steps.push_back([&, k] {
            UseSystemDisk(k.style, k.bitLocker, k.oem);
            ChangeMachine([&](Machine& m) { m.caption = L"Windows 10 " + Utf8ToWide(k.what); });
            Click(L"wnd_info_refresh");
            seen.push_back({TextOf(OnPage(L"text_system")), TextOf(OnPage(L"text_system_letter")),
                            TextOf(OnPage(L"text_parition_type")), OnPage(L"wnd_partition_gpt_tip")->IsVisible(false),
                            OnPage(L"wnd_bitlocker_tip")->IsVisible(false), RenewEnabled()});
            return true;
        });
    }
    // The BitLocker warning's "查看教程" opens the tutorial page.
    env_.services.tutorialPage = "https://127.0.0.1:9/tutorial";
    steps.push_back([&] {
        UseSystemDisk(DiskStyle::kMbr, true, false);
        Click(L"wnd_info_refresh");
        EXPECT_TRUE(OnPage(L"wnd_bitlocker_tip")->IsVisible(false));
        ClickIn(OnPage(L"wnd_bitlocker_tip"), L"link_tutorial");
        return Quit();
    });
    EXPECT_EQ(Run(L"", steps, 60000), 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(opened_, std::vector<std::wstring>{L"https://127.0.0.1:9/tutorial"});
    ASSERT_EQ(seen.size(), std::size(cases));
    for (size_t i = 0; i < seen.size(); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.what);
        EXPECT_EQ(seen[i].system, L"Windows 10 " + Utf8ToWide(k.what));
        EXPECT_EQ(seen[i].letter, k.letter);
        EXPECT_EQ(seen[i].partition, k.partition);
        EXPECT_EQ(seen[i].gptTip, k.gptTip);
        EXPECT_EQ(seen[i].bitLockerTip, k.bitLockerTip);
        EXPECT_EQ(seen[i].renew, k.renew);
    }
    EXPECT_NE(ProgramLog().find("存在OEM分区"), std::string::npos);
}

// The proposal shows the recommended image without saving it; a choice in
// the chooser replaces it and is saved; cancel and an OK without a tile
// leave everything as it was; a locked drive keeps the button off until a
// choice turns it on, and the next refresh off again.
TEST_F(SelectPageTest, TheProposalAndTheChooserSetTheChoice)
{
    struct Seen {
        std::wstring chosen;
        bool renew = false, appSet = false;
        std::string saved;
    };
    std::vector<Seen> seen;
    const auto record = [&] {
        seen.push_back({Chosen(), RenewEnabled(), AppSetExists(), AppSet()});
        return true;
    };
    std::vector<Step> steps = {[] { return Ready(); },
                               [] { return Chosen() != kNothingChosen; },
                               record,
                               [&] {
                                   AnswerChooser(Choose(L"btn_selection_win11", 0, L"btn_confirm"));
                                   return true;
                               },
                               OpenChooser(),
                               ChooserEnded(),
                               record,
                               [&] {
                                   AnswerChooser(Choose(L"btn_selection_win7", 0, L"btn_cancel"));
                                   return true;
                               },
                               OpenChooser(),
                               ChooserEnded(),
                               record,
                               [&] {
                                   ServeCatalogue(nlohmann::json::array());
                                   AnswerChooser(Choose(nullptr, -1, L"btn_confirm"));
                                   return true;
                               },
                               OpenChooser(),
                               ChooserEnded(),
                               record,
                               [&] {
                                   svc::Reset();
                                   UseSystemDisk(DiskStyle::kMbr, true, false);
                                   Click(L"wnd_info_refresh");
                                   record();
                                   AnswerChooser(Choose(L"btn_selection_win10", 0, L"btn_confirm"));
                                   return true;
                               },
                               OpenChooser(),
                               ChooserEnded(),
                               record,
                               [&] {
                                   Click(L"wnd_info_refresh");
                                   record();
                                   return Quit();
                               }};
    EXPECT_EQ(Run(L"", steps, 60000), 0);
    EXPECT_FALSE(timedOut_);
    ASSERT_EQ(seen.size(), 7u);
    const std::wstring proposed = L"Windows 10 专业版";
    EXPECT_EQ(seen[0].chosen, proposed);
    EXPECT_TRUE(seen[0].renew);
    EXPECT_FALSE(seen[0].appSet) << "a proposal is not saved";
    EXPECT_EQ(seen[1].chosen, L"Windows 11 专业版");
    EXPECT_TRUE(seen[1].renew);
    const std::string saved = seen[1].saved;
    EXPECT_NE(WideFromUtf16(saved).find(L"[OnlineRenew]"), std::wstring::npos);
    EXPECT_NE(WideFromUtf16(saved).find(L"last_selected_image=win11-23h2-pro"), std::wstring::npos);
    EXPECT_EQ(seen[2].chosen, L"Windows 11 专业版") << "cancel keeps the choice";
    EXPECT_EQ(seen[2].saved, saved);
    EXPECT_EQ(seen[3].chosen, L"Windows 11 专业版") << "an OK without a tile keeps the choice";
    EXPECT_TRUE(seen[3].renew);
    EXPECT_EQ(seen[3].saved, saved);
    EXPECT_FALSE(seen[4].renew) << "the locked drive turns the button off";
    EXPECT_EQ(seen[5].chosen, L"Windows 10 专业版");
    EXPECT_TRUE(seen[5].renew) << "a choice turns it on";
    EXPECT_FALSE(seen[6].renew) << "the next refresh turns it off again";
}

}  // namespace

namespace {

// A proposal that arrives after the user chose replaces the choice on the
// page (it is not saved); the saved choice stays the user's.
TEST_F(SelectPageTest, ALateProposalReplacesAChoice)
{
    // Both tabs' proposals get the slow reply; the chooser's request after
    // them does not.
    svc::Fault("catalogue", {{"kind", "rate"}, {"bytes_per_s", 300}, {"times", 2}});
    std::wstring afterChoice, afterProposal;
    std::string savedAfterChoice, savedAfterProposal;
    std::vector<Step> steps = {[] { return Ready(); },
                               [] { return svc::RequestsForRoute("catalogue").size() == 2; },
                               [&] {
                                   AnswerChooser(Choose(L"btn_selection_win11", 0, L"btn_confirm"));
                                   return true;
                               },
                               OpenChooser(),
                               ChooserEnded(),
                               [&] {
                                   afterChoice = Chosen();
                                   savedAfterChoice = AppSet();
                                   return true;
                               },
                               [] { return Chosen() == L"Windows 10 专业版"; },
                               [&] {
                                   afterProposal = Chosen();
                                   savedAfterProposal = AppSet();
                                   return Quit();
                               }};
    EXPECT_EQ(Run(L"", steps, 60000), 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(afterChoice, L"Windows 11 专业版") << "the choice came before the proposal";
    EXPECT_EQ(afterProposal, L"Windows 10 专业版");
    EXPECT_NE(WideFromUtf16(savedAfterChoice).find(L"last_selected_image=win11-23h2-pro"), std::wstring::npos);
    EXPECT_EQ(savedAfterProposal, savedAfterChoice);
}

// Without a network at start there is no proposal, after the offline pause
// on the program clock.
TEST_F(SelectPageTest, OfflineThereIsNoProposal)
{
    env_.services.probeUrl = svc::RefusedUrl("/probe/");
    std::wstring chosen;
    bool renew = true;
    std::vector<Step> steps = {[] { return Ready(); },
                               [this] {
                                   const std::vector<DWORD> waits = clock_.Waits();
                                   return std::find(waits.begin(), waits.end(), 1500) != waits.end();
                               },
                               [&] {
                                   chosen = Chosen();
                                   renew = RenewEnabled();
                                   return Quit();
                               }};
    EXPECT_EQ(Run(L"", steps, 30000), 0);
    EXPECT_FALSE(timedOut_);
    EXPECT_EQ(chosen, kNothingChosen);
    EXPECT_TRUE(svc::RequestsForRoute("catalogue").empty());
    EXPECT_FALSE(renew);
}

// Closing the program while the proposal waits on the network ends the
// probe under way and asks the catalogue nothing.
TEST_F(SelectPageTest, ClosingDuringTheProposalAsksNothingMore)
{
    // Both tabs' proposals probe the network; the close comes once both
    // probes stall.
    svc::Fault("probe", {{"kind", "stall"}, {"ms", 20000}, {"times", 2}});
    DWORD closedAt = 0;
    std::vector<Step> steps = {[] { return Ready(); }, [] { return svc::RequestsForRoute("probe").size() >= 2; },
                               [&] {
                                   closedAt = GetTickCount();
                                   return Click(L"btn_close");
                               }};
    EXPECT_EQ(Run(L"", steps, 30000), 0);
    const DWORD closing = GetTickCount() - closedAt;
    EXPECT_FALSE(timedOut_);
    EXPECT_LT(closing, 8000u) << "the close did not wait for the probe's 10 s";
    EXPECT_TRUE(svc::RequestsForRoute("catalogue").empty());
    EXPECT_EQ(ProgramLog().find("正在获取系统镜像信息"), std::string::npos);
    const std::vector<DWORD> waits = clock_.Waits();
    EXPECT_EQ(std::count(waits.begin(), waits.end(), 1500), 0) << "no offline pause for an ended probe";
}

}  // namespace

// The image chooser in the running program against the service emulator:
// its states (loading with its dots, loaded, load failed for every fault of
// the catalogue and a probe the client refuses, network unusable for a
// refused or silent probe), the category buttons in catalogue order, the
// recommendation, and the tiles with this computer's restrictions (disk,
// processor, running system) or without them.
#include "tests/UI/program/OnlinePageSupport.h"
#include "tests/UI/program/OnlineServiceFixture.h"

#include "UI/dialogs/SelectSystemDlg.h"
#include "kit/controls/STileView.h"
#include "kit/host/SHostDialog.h"
#include "tests/fakes/MouseClick.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace {

using namespace online_test;
using SOUI::ModalDialog;

// The layout name under which SetUp registers its answer, so the handler in use is given the
// dialogs built from this layout.
constexpr wchar_t kChooser[] = L"LAYOUT:XML_DLG_SELECT_SYSTEM";

// A plain copy of what one tile shows, so that the expectations can run after the dialog and its
// windows are gone. The reason stays empty on a supported tile, which lets one comparison with an
// empty expected text cover both cases.
struct Tile {
    std::wstring name, size, time, icon, reason;
    bool supported = true, checked = false, badge = false, selectedLook = false;
};

// What the chooser shows.
struct View {
    // All flags start false, so an opening whose look was never recorded fails its expectations
    // (closeEnabled, for example) instead of passing unnoticed.
    bool status = false, header = false, content = false, bottom = false, closeEnabled = false;
    std::wstring statusSkin, statusText, dots, selectedText, checkedCategory;
    std::vector<std::wstring> categories;  // the shown category buttons, in their order
    std::vector<Tile> tiles;               // the tiles in view, by position
};

// Searches from the root again on each call, so no window pointer is kept between ticks. A dialog
// that has no host yet gives null, which callers must test or hand to a helper that does, such as
// Shown.
SOUI::SWindow* In(ModalDialog& d, const wchar_t* name)
{
    return d.Host() ? d.Host()->GetRoot()->FindChildByName(name) : nullptr;
}

// A window that does not exist counts as not shown. Passing false asks for the window's own
// visibility alone, so a visible child of a hidden parent still counts as shown.
bool Shown(SOUI::SWindow* w)
{
    return w && w->IsVisible(false);
}

// Takes a snapshot by value. It does not follow the dialog, so after a button press or a timer
// tick the tests have to call it again to see the effect.
View Look(ModalDialog& d)
{
    View v;
    v.status = Shown(In(d, L"wnd_status"));
    v.header = Shown(In(d, L"wnd_header"));
    v.content = Shown(In(d, L"wnd_content"));
    v.bottom = Shown(In(d, L"wnd_bottom"));
    // A missing close button reads as not enabled, the same as a disabled one.
    v.closeEnabled = In(d, L"btn_close") && !In(d, L"btn_close")->IsDisabled();
    v.statusSkin = SkinOf(In(d, L"icon_status"));
    v.statusText = TextOf(In(d, L"text_status"));
    v.dots = TextOf(In(d, L"text_status_ex"));
    v.selectedText = TextOf(In(d, L"text_selected_system_image"));
    // The win7 button serves just as a way to the parent that holds the family buttons. Walking
    // that parent's children gives the order on screen, which a lookup by name could not show.
    SOUI::SWindow* inner = In(d, L"btn_selection_win7") ? In(d, L"btn_selection_win7")->GetParent() : nullptr;
    for (SOUI::SWindow* b = inner ? inner->GetFirstChild() : nullptr; b; b = b->GetNextSibling()) {
        // Siblings without a label and hidden buttons are passed over, so a family that is not
        // offered leaves no entry: five groups in the categories test come out as three names.
        if (b->GetWindowText().IsEmpty() || !b->IsVisible(false)) continue;
        v.categories.push_back(b->GetWindowText().c_str());
        if (b->IsChecked()) v.checkedCategory = b->GetWindowText().c_str();
    }
    auto* view = d.Host() ? d.Host()->FindChildByName2<SOUI::STileView>(L"tv_system_image") : nullptr;
    // Without a view or an adapter the count is 0 and the tile list stays empty, so the loading
    // and failed states can be looked at with the same function.
    const int count = view && view->GetAdapter() ? view->GetAdapter()->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
        SOUI::SWindow* tile = view->GetItemPanel(i);
        // The walk ends at the first position without a panel. Skipping it instead would shift the
        // later tiles, and the index in the list would no longer be the tile's position.
        if (!tile) break;
        Tile t;
        t.name = TextOf(tile->FindChildByName(L"text_display_name"));
        t.size = TextOf(tile->FindChildByName(L"text_system_image_size"));
        t.time = TextOf(tile->FindChildByName(L"text_system_image_update_time"));
        t.icon = SkinOf(tile->FindChildByName(L"icon_system_image"));
        // Support is read from the mark laid over the tile: no visible mark means supported. The
        // reason is fetched just for marked tiles, so text sitting in a hidden label cannot reach
        // a comparison.
        t.supported = !Shown(tile->FindChildByName(L"wnd_not_supported"));
        if (!t.supported) t.reason = TextOf(tile->FindChildByName(L"text_reason"));
        SOUI::SWindow* box = tile->FindChildByName(L"chk_system_image");
        // A box that is checked but hidden does not count as a selection, since the user would not
        // see it.
        t.checked = Shown(box) && box->IsChecked();
        t.badge = Shown(tile->FindChildByName(L"icon_system_image_recommended"));
        // The selected background is read separately from the check box, so a test can notice when
        // the two signs of a selection disagree.
        t.selectedLook = SkinOf(tile->FindChildByName(L"btn_system_image")) == L"skin_btn_system_image_selected";
        v.tiles.push_back(t);
    }
    return v;
}

// Two ends count: the header without the status panel (loaded), or the status panel with a text
// other than the loading one (failed). With both panels hidden, or while the loading text stands,
// the result is false and the handlers ask to be called again.
bool Settled(const View& v)
{
    return (v.header && !v.status) || (v.status && v.statusText != L"加载中");
}

// Keeps the tile order, so comparing the result checks the sorting as well as the names.
std::vector<std::wstring> Names(const View& v)
{
    std::vector<std::wstring> names;
    for (const Tile& t : v.tiles) names.push_back(t.name);
    return names;
}

// Connects the fixture's list of dialog answers with the handler of the opening in progress. One
// answer is registered per test, and Open swaps the handler behind it, so several choosers can
// follow one another in a single run.
class ChooserTest : public OnlineServiceFixture {
protected:
    // The base set-up runs first and the chooser's answer is appended to the list afterwards.
    void SetUp() override
    {
        OnlineServiceFixture::SetUp();
        answers_.push_back({kChooser, L"", 0, {}, [this](ModalDialog& d) {
                                // A chooser that appears before any handler was installed is ended
                                // with 2, the result that Cancel gives too, so a stray dialog does
                                // not hold up the run until its time limit.
                                if (!onChooser_) {
                                    d.End(2);
                                    return false;
                                }
                                return onChooser_(d);
                            }});
    }
    // The steps of one opening: the chooser made as the online page makes it
    // (or as the USB page does, without restrictions) with the given choice;
    // `handle` answers it on every tick until it returns false.
    struct Opening {
        // Also picks the second constructor argument in Open: 1 with restrictions, 2 without.
        bool restrictions = true;
        // Left at its default it stands for no earlier choice, and the chooser then selects the
        // recommendation.
        SelectedSystemImageInfo current;
        std::function<bool(ModalDialog&)> handle;
        // What DoModal returned. The tests rely on 1 for btn_confirm, 2 for btn_cancel and 8 for
        // btn_close; 0 remains if the dialog never ended.
        INT_PTR result = 0;
        SelectedSystemImageInfo chosen;
        // Set last, after result and chosen, because the second step of Open takes it as the sign
        // that both can be read.
        bool done = false;
    };
    // Gives two steps: the first starts the chooser, the second waits until it has closed. Both
    // hold a reference to the opening, so it must outlive the run and must not move. The table
    // tests therefore size their vector of openings once, before calling this.
    std::vector<Step> Open(Opening& o)
    {
        return {[this, &o] {
                    // The handler is read when the step runs, not when the list is built.
                    // Installing it earlier would leave the last opening's handler in place for
                    // all of them, and a handler filled in by a preceding step would be missed.
                    onChooser_ = o.handle;
                    // DoModal does not return before the dialog is closed. Deferring it lets this
                    // step finish first, so the steps are not stuck inside it.
                    Defer([&o] {
                        SelectSystemDlg chooser(o.restrictions, o.restrictions ? 1 : 2);
                        // The current choice has to be set before DoModal, because the chooser
                        // takes its starting selection from it. The chosen image is read while the
                        // local chooser object still exists.
                        chooser.currentChoice = o.current;
                        o.result = chooser.DoModal(Main()->m_hWnd);
                        o.chosen = chooser.ChosenImage();
                        o.done = true;
                    });
                    return true;
                },
                [&o] { return o.done; }};
    }
    // Waits until the chooser has settled, records its look and presses a
    // button.
    static std::function<bool(ModalDialog&)> LookAndPress(View& seen, const wchar_t* button)
    {
        // The view is captured by reference and must live until the dialog has closed. The button
        // name is kept as a bare pointer, which suits the string literals passed here.
        return [&seen, button](ModalDialog& d) {
            if (!Settled(Look(d))) return true;
            seen = Look(d);
            d.Press(button);
            return false;
        };
    }
    // Replaced by the first step of each opening and kept after the dialog closes, until the next
    // opening replaces it.
    std::function<bool(ModalDialog&)> onChooser_;
};

// Fills in the family and the image key alone; the family key stands in for the name as well. An
// empty mirror makes a choice that names a family but no image.
SelectedSystemImageInfo Choice(const std::string& family, const std::string& mirror)
{
    SelectedSystemImageInfo c;
    c.system_val = family;
    c.system_name = family;
    c.mirror.mirror_val = mirror;
    return c;
}

// Each way the catalogue can fail ends in the load-failed state, a network
// that cannot be reached in the network-unusable one, and the catalogue
// loads otherwise; the end states leave the close button usable. While the
// catalogue stalls the chooser shows its loading state with moving dots.
TEST_F(ChooserTest, EndsInOneStateForEveryReplyAndProbe)
{
    // Each case starts from a copy of these settings, so a refused probe address or a cleared web
    // service does not carry over into the cases after it.
    const ServiceSettings base = env_.services;
    const struct Case {
        const char* what;
        // A row that gives nullptr here holds a JSON null, which is not an object, and the step
        // then sets no fault.
        nlohmann::json fault;  // on "catalogue", or on "probe" with probeFault
        bool probeFault;
        std::function<void(ServiceSettings&)> settings;
        const wchar_t* skin;  // null: loaded
        const wchar_t* text;
    } cases[] = {
        {"loads", nullptr, false, nullptr, nullptr, nullptr},
        {"status 500",
         {{"kind", "status"}, {"status", 500}},
         false,
         nullptr,
         L"skin_icon_system_image_load_failed",
         L"加载失败，请稍后重试"},
        {"not JSON",
         {{"kind", "non_json"}},
         false,
         nullptr,
         L"skin_icon_system_image_load_failed",
         L"加载失败，请稍后重试"},
        {"code as text",
         {{"kind", "code_text"}},
         false,
         nullptr,
         L"skin_icon_system_image_load_failed",
         L"加载失败，请稍后重试"},
        {"result an object",
         {{"kind", "set"}, {"member", "result"}, {"value", nlohmann::json::object()}},
         false,
         nullptr,
         L"skin_icon_system_image_load_failed",
         L"加载失败，请稍后重试"},
        {"result missing",
         {{"kind", "missing"}, {"member", "result"}},
         false,
         nullptr,
         L"skin_icon_system_image_load_failed",
         L"加载失败，请稍后重试"},
        {"a group's name a number",
         {{"kind", "set"}, {"member", "result.0.system_name"}, {"value", 10}},
         false,
         nullptr,
         L"skin_icon_system_image_load_failed",
         L"加载失败，请稍后重试"},
        {"catalogue stalls",
         {{"kind", "stall"}, {"ms", 2500}},
         false,
         nullptr,
         L"skin_icon_system_image_load_failed",
         L"加载失败，请稍后重试"},
        {"probe refused", nullptr, false, [](ServiceSettings& s) { s.probeUrl = svc::RefusedUrl("/probe/"); },
         L"skin_icon_system_image_network_unusable", L"加载失败，请检查电脑网络状态"},
        {"probe address refused by the client", nullptr, false,
         [](ServiceSettings& s) { s.probeUrl = svc::ServiceBase("probe") + "?"; },
         L"skin_icon_system_image_load_failed", L"加载失败，请稍后重试"},
        {"probe stalls past its limit",
         {{"kind", "stall"}, {"ms", 20000}},
         true,
         [](ServiceSettings& s) { s.probeLimitMs = 1500; },
         L"skin_icon_system_image_network_unusable",
         L"加载失败，请检查电脑网络状态"},
        {"no web service", nullptr, false, [](ServiceSettings& s) { s.webService.clear(); },
         L"skin_icon_system_image_load_failed", L"加载失败，请稍后重试"},
    };
    const size_t n = std::size(cases);
    // Sized up front and never grown: the steps and handlers refer to these elements until the run
    // is over.
    std::vector<Opening> openings(n);
    std::vector<View> seen(n);
    std::vector<View> loading;
    std::vector<std::wstring> dots;
    bool dotsTimerRan = false;
    // How many waits the clock had recorded when each case began. These marks later cut the one
    // long list of waits into a slice per case.
    std::vector<size_t> waitsBefore(n);
    std::vector<Step> steps = {[] { return Ready(); }};
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        // The index is captured by value because the step runs long after the loop has ended; by
        // reference it would see the loop's final state.
        steps.push_back([&, i] {
            // The emulator is reset before the fault is set, so that a fault from the case before
            // does not reach this one and the new fault is not wiped out.
            svc::Reset();
            if (c.fault.is_object()) svc::Fault(c.probeFault ? "probe" : "catalogue", c.fault);
            ServiceSettings settings = base;
            if (c.settings) c.settings(settings);
            SetServiceSettings(settings);
            // Taken before the chooser opens, so that the waits of this opening fall after the
            // mark.
            waitsBefore[i] = clock_.Waits().size();
            // Assigning the handler here is early enough: this step is placed before the two from
            // Open, and the first of those reads it.
            openings[i].handle = [&, i](ModalDialog& d) {
                const View v = Look(d);
                if (!Settled(v)) {
                    // The loading look is taken once, on the first unsettled tick of the stalled
                    // catalogue. Later ticks of that case, and unsettled ticks of other cases,
                    // just wait.
                    if (std::string(cases[i].what) == "catalogue stalls" && loading.empty()) {
                        loading.push_back(v);
                        // The test steps the dots itself, so that a busy
                        // machine's late timer cannot change what it sees:
                        // the dialog's own timer runs (it is there to stop),
                        // and each of its ticks is the next frame.
                        const HWND hwnd = d.Info().hwnd;
                        // KillTimer succeeds only for a timer that exists, so its result proves
                        // that the dialog had started one. From here on no frame changes by
                        // itself.
                        dotsTimerRan = KillTimer(hwnd, SelectSystemDlg::kDotsTimerId) != FALSE;
                        // The frame found at first plus one after each of the four ticks gives the
                        // five entries compared at the end. Four ticks are enough to pass the step
                        // from three dots back to one, wherever the cycle started.
                        dots.push_back(v.dots);
                        for (int frame = 0; frame < 4; ++frame) {
                            // SendMessage returns after the dialog has handled the message, so the
                            // look on the next line already sees the new frame.
                            SendMessageW(hwnd, WM_TIMER, SelectSystemDlg::kDotsTimerId, 0);
                            dots.push_back(Look(d).dots);
                        }
                    }
                    return true;
                }
                seen[i] = v;
                // Closing goes through the close button in loaded and failed states alike, which
                // is why each opening is expected to return 8.
                d.Press(L"btn_close");
                return false;
            };
            return true;
        });
        // The steps of one case follow its preparation directly, so a case is prepared only after
        // the chooser before it has closed.
        for (Step& s : Open(openings[i])) steps.push_back(std::move(s));
    }
    steps.push_back([] { return Quit(); });
    const int code = Run(L"", steps, 120000);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(timedOut_);
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const View& v = seen[i];
        EXPECT_EQ(openings[i].result, 8);
        EXPECT_TRUE(v.closeEnabled);
        // Rows without a skin are the loaded ones. They check the panels and leave out the
        // expectations about messages and pauses.
        if (!c.skin) {
            EXPECT_TRUE(v.header && v.content && v.bottom);
            EXPECT_FALSE(v.status);
            continue;
        }
        EXPECT_TRUE(v.status);
        EXPECT_FALSE(v.header || v.content || v.bottom);
        EXPECT_EQ(v.statusSkin, c.skin);
        EXPECT_EQ(v.statusText, c.text);
        EXPECT_EQ(v.dots, L"") << "a state message clears the dots";
        const bool offline = std::wstring(c.skin) == L"skin_icon_system_image_network_unusable";
        const std::vector<DWORD> waits = clock_.Waits();
        // A case's waits run from its own mark up to the next case's mark, or to the end of the
        // list for the last case. With marks 0 and 3, the first case owns entries 0, 1 and 2.
        const size_t until = i + 1 < n ? waitsBefore[i + 1] : waits.size();
        // A wait of exactly 1500 must occur once before the network-unusable state and not at all
        // before load-failed. The stalled probe has its limit set to the same 1500 and still has
        // to give a count of 1.
        EXPECT_EQ(std::count(waits.begin() + static_cast<long>(waitsBefore[i]),
                             waits.begin() + static_cast<long>(until), 1500),
                  offline ? 1 : 0)
            << "the pause before the offline state";
    }
    // Stops the test here if no loading look was taken, because the lines below index the first
    // entry.
    ASSERT_EQ(loading.size(), 1u);
    EXPECT_TRUE(loading[0].status);
    EXPECT_FALSE(loading[0].closeEnabled);
    EXPECT_FALSE(loading[0].bottom);
    EXPECT_EQ(loading[0].statusSkin, L"skin_icon_system_image_loading");
    EXPECT_EQ(loading[0].statusText, L"加载中");
    EXPECT_TRUE(dotsTimerRan) << "the loading state animates its dots";
    // From the frame the first look saw (the loading state starts with none),
    // one more dot per tick, back to one after three.
    const std::vector<std::wstring> cycle = {L"", L".", L"..", L"...", L".", L"..", L"...", L"."};
    ASSERT_EQ(dots.size(), 5u);
    // Searches the first four entries alone, where each frame occurs once. The five expected
    // frames then always fit into the eight: starting at two dots, index 2, they are two, three,
    // one, two, three; starting at index 3 they end exactly at the end of the list.
    const auto first = std::find(cycle.begin(), cycle.begin() + 4, dots[0]);
    ASSERT_NE(first, cycle.begin() + 4) << ov_test::ToUtf8(dots[0]);
    EXPECT_EQ(dots, std::vector<std::wstring>(first, first + 5));
    // The log must also say that a JSON object was found in place of an array.
    EXPECT_NE(ProgramLog().find("JSON对象不是Array"), std::string::npos);
}

// The family buttons follow the catalogue, one per family with images; a
// foreign family is logged. Without a choice the recommendation's family and
// image are selected, and the running system's edition comes first.
TEST_F(ChooserTest, CategoriesFollowTheCatalogueAndTheRecommendationIsSelected)
{
    // The groups cover an unknown family, a known one without images, and a key written with a
    // capital letter. That last one must still get its win7 button, and the choice returned must
    // keep the spelling as served.
    ServeCatalogue(
        {Group("win11", "Windows 11", {Image("win11_pro_a", "专业版", "amdx64", 22631)}),
         Group("win10", "Windows 10",
               {Image("win10_home_a", "家庭版", "amdx64", 19045), Image("win10_pro_a", "专业版", "amdx64", 19045),
                Image("win10_education_a", "教育版", "amdx64", 19045)}),
         Group("winxp", "Windows XP", {Image("xp", "专业版", "x86", 2600)}),
         Group("win8", "Windows 8", nlohmann::json::array()),
         Group("Win7", "Windows 7",
               {Image("win7_ultimate_a", "旗舰版", "amdx64", 7601), Image("win7_pro_a", "专业版", "amdx64", 7601)})});
    View recommended, seven, notOffered;
    Opening first, second;
    first.handle = [&](ModalDialog& d) {
        if (!Settled(Look(d))) return true;
        recommended = Look(d);
        // The look on the next line relies on the command taking effect before the call returns.
        d.Host()->GetRoot()->FindChildByName(L"btn_selection_win7")->FireCommand();
        seven = Look(d);
        d.Press(L"btn_confirm");
        return false;
    };
    // The family win8 is known but has no images in this catalogue, so the choice cannot be
    // matched to a button that is shown.
    second.current = Choice("win8", "");
    second.handle = LookAndPress(notOffered, L"btn_cancel");
    std::vector<Step> steps = {[] { return Ready(); }};
    // Both openings use the same catalogue with no reset between them, so the log lines and
    // requests counted below add up over two loads.
    for (Step& s : Open(first)) steps.push_back(std::move(s));
    for (Step& s : Open(second)) steps.push_back(std::move(s));
    steps.push_back([] { return Quit(); });
    EXPECT_EQ(Run(L"", steps, 60000), 0);
    EXPECT_FALSE(timedOut_);

    // The buttons keep the served order, with winxp and the empty win8 left out.
    EXPECT_EQ(recommended.categories, (std::vector<std::wstring>{L"win 11", L"win 10", L"win 7"}));
    EXPECT_EQ(recommended.checkedCategory, L"win 10");
    // The catalogue lists 家庭版, 专业版, 教育版. The edition of the running system moves to the front and
    // the other two keep their order.
    EXPECT_EQ(Names(recommended), (std::vector<std::wstring>{L"专业版", L"家庭版", L"教育版"}));
    ASSERT_EQ(recommended.tiles.size(), 3u);
    EXPECT_TRUE(recommended.tiles[0].checked && recommended.tiles[0].selectedLook && recommended.tiles[0].badge);
    EXPECT_FALSE(recommended.tiles[1].checked || recommended.tiles[1].badge || recommended.tiles[1].selectedLook);
    EXPECT_EQ(recommended.selectedText, L"Windows 10 专业版");
    // In win7 the catalogue order stays and no tile is recommended; the
    // family's first tile is selected.
    EXPECT_EQ(seven.checkedCategory, L"win 7");
    EXPECT_EQ(Names(seven), (std::vector<std::wstring>{L"旗舰版", L"专业版"}));
    EXPECT_FALSE(seven.tiles[0].badge || seven.tiles[1].badge);
    EXPECT_TRUE(seven.tiles[0].checked);
    EXPECT_EQ(first.result, 1);
    // Confirming after the family switch returns the tile that the switch selected, not the
    // recommendation from before.
    EXPECT_EQ(first.chosen.system_val, "Win7");
    EXPECT_EQ(first.chosen.mirror.mirror_val, "win7_ultimate_a");
    // A choice whose family is not offered: the first family's button is
    // checked and no tile shows.
    EXPECT_EQ(notOffered.checkedCategory, L"win 11");
    EXPECT_TRUE(notOffered.tiles.empty());
    EXPECT_EQ(second.result, 2);

    const std::string log = ProgramLog();
    size_t foreign = 0;
    // Moving one position past each hit keeps find from returning the same hit again. Two refused
    // groups in each of two loads make 4.
    for (size_t at = 0; (at = log.find("非法参数，只支持win7、win8、win10、win11", at)) != std::string::npos; ++at)
        ++foreign;
    EXPECT_EQ(foreign, 4u) << "winxp and the empty win8, in each of the two loads";

    // The chooser's requests carry the service headers (the proposals'
    // carry none): the user agent and, over https, the token; the emulator
    // checks their values.
    size_t withHeaders = 0;
    // The route also receives requests without a user agent, and these are skipped, not treated as
    // failures. The count after the loop makes sure that the chooser's own requests were really
    // among those checked.
    for (const nlohmann::json& request : svc::RequestsForRoute("catalogue")) {
        bool agent = false, token = false;
        for (const auto& header : request["headers"]) {
            agent = agent || header[0] == "User-Agent";
            token = token || header[0] == "X-Korrin-Token";
        }
        if (!agent) continue;
        ++withHeaders;
        EXPECT_EQ(request["scheme"], "https");
        EXPECT_TRUE(token);
        EXPECT_EQ(request["verdict"], "ok") << request["problems"].dump();
    }
    EXPECT_EQ(withHeaders, 2u) << "one request per opening";
}

}  // namespace

namespace {

// Expected for 32-bit images and for win7 images of either width when the system disk is GPT. It
// takes precedence over the instruction set text where both would apply.
constexpr wchar_t kGpt[] = L"当前系统所在硬盘是GPT，无法安装32位系统和win7系统";
// Expected from build 26100 on when SSE4.2 is absent. The rule goes by the build and not by the
// family, so a win10 image with that build gets the same text.
constexpr wchar_t kSse[] = L"检测到当前电脑缺少必要指令集，无法安装win11系统";
constexpr wchar_t kCpu[] = L"检测到当前电脑CPU大于Intel 6th，无法安装win7系统";
// A processor name that makes win7 images unavailable on a computer with restrictions.
constexpr char kNewIntel[] = "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";

// Compared with the tile at the same position, so the order of a row's list is part of the
// expectation.
struct ExpectedTile {
    std::wstring name;
    std::wstring reason;  // empty: supported
    std::wstring icon;
};

// The tile rules on this computer's facts, one opening per row: which tiles
// are marked and why, their icons, where the selection lands, and what OK
// returns. The USB page's chooser marks nothing.
TEST_F(ChooserTest, TilesFollowTheRulesOfThisComputer)
{
    // The letter case of keys and of the architecture varies on purpose ("Win10_PRO_x64", "X86"):
    // neither the icon nor the 32-bit rule may depend on it. The size of the first image is
    // checked at the end of the test.
    const nlohmann::json gptCatalogue = {
        Group("win10", "Windows 10",
              {Image("Win10_PRO_x64", "专业版", "amdx64", 19045, 4096000000),
               Image("win10_pro_x86", "专业版 32位", "X86", 19045)}),
        Group("win7", "Windows 7", {Image("win7_ultimate_x64", "旗舰版", "amdx64", 7601)}),
        Group("win11", "Windows 11",
              {Image("win11_24h2", "专业版", "amdx64", 26100), Image("win11_24h2_x86", "专业版 32位", "x86", 26100)})};
    // 26100 and 26099 lie on the two sides of the build limit, and the win10 group repeats the
    // upper value in another family.
    const nlohmann::json buildCatalogue = {
        Group("win11", "Windows 11",
              {Image("win11_24h2_enterprise_", "企业版", "amdx64", 26100),
               Image("win11_23h2_education_", "教育版", "amdx64", 26099)}),
        Group("win10", "Windows 10", {Image("win10_next", "专业版", "amdx64", 26100)})};
    // Can leave nothing to select: a new processor rules out the win7 image, and a GPT disk rules
    // out both.
    const nlohmann::json sevenCatalogue = {
        Group("win7", "Windows 7", {Image("win7_ultimate_x64", "旗舰版", "amdx64", 7601)}),
        Group("win11", "Windows 11", {Image("win11_x86", "专业版 32位", "x86", 26100)})};
    // On a GPT disk just the middle image is selectable, so a selection starting at the first tile
    // can move on to it, while one starting at the last has nothing after it.
    const nlohmann::json passCatalogue = {
        Group("win10", "Windows 10",
              {Image("a_x86", "专业版 32位", "x86", 19045), Image("b_x64", "专业版", "amdx64", 19045),
               Image("c_x86", "家庭版 32位", "x86", 19045)})};
    // The icon comes from the image key, not from the displayed name: "w10_Home_x" gets the home
    // icon, while "win10-22h2" names no edition and falls back to the family's icon although its
    // tile reads 专业版.
    const nlohmann::json orderCatalogue = {
        Group("win10", "Windows 10",
              {Image("w10_Home_x", "家庭版", "amdx64", 19045), Image("win10-22h2", "专业版", "amdx64", 19045)})};
    const std::wstring pro = L"skin_icon_system_professional";
    const struct Case {
        const char* what;
        DiskStyle disk;
        bool sse42;
        // Empty stands for the brand of a default Machine, not for a processor without a name.
        std::string brand;
        bool brandThrows;
        std::wstring caption;
        bool restrictions;
        nlohmann::json catalogue;
        SelectedSystemImageInfo current;
        const wchar_t* category;  // a family button pressed after loading
        std::vector<ExpectedTile> tiles;
        int checked;  // -1: none
        // The mirror_val that OK returns, empty: nothing. A family without a
        // selectable tile leaves the image selected before, in the first
        // family shown.
        std::string chosen;
    } cases[] = {
        {"GPT: the x86 image is marked",
         DiskStyle::kGpt,
         true,
         "",
         false,
         L"Windows 10 专业版",
         true,
         gptCatalogue,
         Choice("win10", "Win10_PRO_x64"),
         nullptr,
         {{L"专业版", L"", pro}, {L"专业版 32位", kGpt, pro + L"_disable"}},
         0,
         "Win10_PRO_x64"},
        {"GPT: every win7 image is marked, the choice stays",
         DiskStyle::kGpt,
         true,
         "",
         false,
         L"Windows 10 专业版",
         true,
         gptCatalogue,
         Choice("win10", "Win10_PRO_x64"),
         L"btn_selection_win7",
         {{L"旗舰版", kGpt, L"skin_icon_system_ultimate_disable"}},
         -1,
         "Win10_PRO_x64"},
        {"GPT before SSE4.2",
         DiskStyle::kGpt,
         false,
         "",
         false,
         L"Windows 10 专业版",
         true,
         gptCatalogue,
         Choice("win11", "win11_24h2"),
         nullptr,
         {{L"专业版", kSse, L"skin_icon_system_image_win11_disable"},
          {L"专业版 32位", kGpt, L"skin_icon_system_image_win11_disable"}},
         -1,
         "Win10_PRO_x64"},
        {"build 26100 without SSE4.2, 26099 not",
         DiskStyle::kMbr,
         false,
         "",
         false,
         L"Windows 10 专业版",
         true,
         buildCatalogue,
         Choice("win11", "win11_24h2_enterprise_"),
         nullptr,
         {{L"企业版", kSse, L"skin_icon_system_enterprise_disable"}, {L"教育版", L"", L"skin_icon_system_education"}},
         1,
         "win11_23h2_education_"},
        {"build 26100 in win10 without SSE4.2",
         DiskStyle::kMbr,
         false,
         "",
         false,
         L"Windows 10 专业版",
         true,
         buildCatalogue,
         Choice("win10", "win10_next"),
         nullptr,
         {{L"专业版", kSse, L"skin_icon_system_image_win10_disable"}},
         -1,
         "win11_23h2_education_"},
        {"a processor newer than Intel's 6th",
         DiskStyle::kMbr,
         true,
         kNewIntel,
         false,
         L"Windows 10 专业版",
         true,
         sevenCatalogue,
         Choice("win7", "win7_ultimate_x64"),
         nullptr,
         {{L"旗舰版", kCpu, L"skin_icon_system_ultimate_disable"}},
         -1,
         ""},
        {"a processor name that cannot be read",
         DiskStyle::kMbr,
         true,
         "",
         true,
         L"Windows 10 专业版",
         true,
         sevenCatalogue,
         Choice("win7", "win7_ultimate_x64"),
         nullptr,
         {{L"旗舰版", L"", L"skin_icon_system_ultimate"}},
         0,
         "win7_ultimate_x64"},
        {"nothing selectable anywhere",
         DiskStyle::kGpt,
         false,
         kNewIntel,
         false,
         L"Windows 10 专业版",
         true,
         sevenCatalogue,
         Choice("win11", "win11_x86"),
         nullptr,
         {{L"专业版 32位", kGpt, L"skin_icon_system_image_win11_disable"}},
         -1,
         ""},
        {"the USB page: no marks",
         DiskStyle::kGpt,
         false,
         kNewIntel,
         false,
         L"Windows 10 专业版",
         false,
         sevenCatalogue,
         Choice("win7", "win7_ultimate_x64"),
         nullptr,
         {{L"旗舰版", L"", L"skin_icon_system_ultimate"}},
         0,
         "win7_ultimate_x64"},
        {"the USB page: no marks on x86 after 26100",
         DiskStyle::kGpt,
         false,
         kNewIntel,
         false,
         L"Windows 10 专业版",
         false,
         sevenCatalogue,
         Choice("win11", "win11_x86"),
         nullptr,
         {{L"专业版 32位", L"", L"skin_icon_system_image_win11"}},
         0,
         "win11_x86"},
        {"the selection passes over a marked tile",
         DiskStyle::kGpt,
         true,
         "",
         false,
         L"",
         true,
         passCatalogue,
         Choice("win10", "a_x86"),
         nullptr,
         {{L"专业版 32位", kGpt, L"skin_icon_system_image_win10_disable"},
          {L"专业版", L"", L"skin_icon_system_image_win10"},
          {L"家庭版 32位", kGpt, L"skin_icon_system_image_win10_disable"}},
         1,
         "b_x64"},
        {"a marked last tile selects nothing",
         DiskStyle::kGpt,
         true,
         "",
         false,
         L"",
         true,
         passCatalogue,
         Choice("win10", "c_x86"),
         nullptr,
         {{L"专业版 32位", kGpt, L"skin_icon_system_image_win10_disable"},
          {L"专业版", L"", L"skin_icon_system_image_win10"},
          {L"家庭版 32位", kGpt, L"skin_icon_system_image_win10_disable"}},
         -1,
         "b_x64"},
        {"no local keywords: catalogue order",
         DiskStyle::kMbr,
         true,
         "",
         false,
         L"",
         true,
         orderCatalogue,
         Choice("win10", "w10_Home_x"),
         nullptr,
         {{L"家庭版", L"", L"skin_icon_system_home"}, {L"专业版", L"", L"skin_icon_system_image_win10"}},
         0,
         "w10_Home_x"},
    };
    // The openings are sized before the loop because steps and handlers keep references to them.
    const size_t n = std::size(cases);
    std::vector<Opening> openings(n);
    std::vector<View> seen(n);
    std::vector<Step> steps = {[] { return Ready(); }};
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        openings[i].restrictions = c.restrictions;
        openings[i].current = c.current;
        openings[i].handle = [&, i](ModalDialog& d) {
            if (!Settled(Look(d))) return true;
            // A row that names a family switches to it after loading, and the look is taken
            // afterwards, so the expected tiles are those of the new family.
            if (cases[i].category) d.Host()->GetRoot()->FindChildByName(cases[i].category)->FireCommand();
            seen[i] = Look(d);
            d.Press(L"btn_confirm");
            return false;
        };
        // Disk, machine and catalogue are set in a step of their own ahead of the opening, so the
        // chooser already finds this row's facts when it is made.
        steps.push_back([&, i] {
            const Case& k = cases[i];
            UseSystemDisk(k.disk, false, false);
            ChangeMachine([&](Machine& m) {
                m.sse42 = k.sse42;
                // All four machine facts are written for each row, the default brand included, so
                // that a processor or a read failure from an earlier row does not linger.
                m.brand = k.brand.empty() ? Machine().brand : k.brand;
                m.brandThrows = k.brandThrows;
                m.caption = k.caption;
            });
            // The reset comes before the catalogue is served; the other way round it could take
            // away the catalogue just set.
            svc::Reset();
            ServeCatalogue(k.catalogue);
            return true;
        });
        for (Step& s : Open(openings[i])) steps.push_back(std::move(s));
    }
    steps.push_back([] { return Quit(); });
    EXPECT_EQ(Run(L"", steps, 120000), 0);
    EXPECT_FALSE(timedOut_);
    for (size_t i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const View& v = seen[i];
        // The loop below indexes both lists with one counter, so a different length ends the test
        // here.
        ASSERT_EQ(v.tiles.size(), c.tiles.size());
        // Stays -1 when no tile is checked, the same value the table uses for none. A second
        // checked tile fails the expectation in the loop.
        int checked = -1;
        for (size_t t = 0; t < v.tiles.size(); ++t) {
            SCOPED_TRACE(t);
            EXPECT_EQ(v.tiles[t].name, c.tiles[t].name);
            EXPECT_EQ(v.tiles[t].supported, c.tiles[t].reason.empty());
            EXPECT_EQ(v.tiles[t].reason, c.tiles[t].reason);
            EXPECT_EQ(v.tiles[t].icon, c.tiles[t].icon);
            EXPECT_FALSE(v.tiles[t].badge && !v.tiles[t].supported) << "no badge on a marked tile";
            if (v.tiles[t].checked) {
                EXPECT_EQ(checked, -1) << "one selection";
                checked = static_cast<int>(t);
            }
        }
        EXPECT_EQ(checked, c.checked);
        // OK closes the dialog with 1 even if nothing is selectable; such a row shows in the empty
        // image key, not in the result.
        EXPECT_EQ(openings[i].result, 1);
        EXPECT_EQ(openings[i].chosen.mirror.mirror_val, c.chosen);
    }
    // 4096000000 bytes divided by 1024 three times is about 3.815, shown as 3.81.
    EXPECT_EQ(seen[0].tiles[0].size, L"3.81GB");
    EXPECT_EQ(seen[0].tiles[0].time, L"2024-05-01");
    EXPECT_EQ(seen[0].selectedText, L"Windows 10 专业版");
}

}  // namespace

namespace {

// The tiles under the mouse, as a user clicks them: a click on a tile
// selects it, a click on another tile's box moves the selection there, and a
// click on the selected tile's box leaves its mark; a marked tile takes no
// click, and its reason shows while the pointer is on its tip mark. OK
// returns the tile selected last.
TEST_F(ChooserTest, TheMouseMovesTheSelectionOverTheTiles)
{
    // Without a running system's edition the tiles keep catalogue order.
    ChangeMachine([](Machine& m) { m.caption = L""; });
    // The GPT disk marks the 32-bit image, which makes the fourth tile the one that must refuse
    // clicks.
    UseSystemDisk(DiskStyle::kGpt, false, false);
    ServeCatalogue(nlohmann::json::array(
        {Group("win10", "Windows 10",
               {Image("a_x64", "专业版", "amdx64", 19045), Image("b_x64", "家庭版", "amdx64", 19045),
                Image("c_x64", "教育版", "amdx64", 19045), Image("d_x86", "专业版 32位", "x86", 19045)})}));
    std::vector<std::vector<bool>> checks;  // the tiles' marks after each click
    std::vector<std::wstring> selectedTexts;
    std::vector<bool> reasonShown;
    // Handler and records refer to locals of this test, which stay valid because Run returns
    // before the test ends.
    Opening o;
    o.current = Choice("win10", "a_x64");
    int phase = 0;
    o.handle = [&](ModalDialog& d) {
        const View v = Look(d);
        // Waits for all four panels as well as for the loaded state, since the phases reach into
        // tiles 0 to 3 by position.
        if (!Settled(v) || v.tiles.size() != 4) return true;
        auto* view = d.Host()->FindChildByName2<SOUI::STileView>(L"tv_system_image");
        // Fetches the panel anew for each use, so no pointer to a tile is held from one tick to
        // the next.
        const auto in = [&](int tile, const wchar_t* name) {
            SOUI::SWindow* panel = view->GetItemPanel(tile);
            return panel ? panel->FindChildByName(name) : nullptr;
        };
        // Each phase starts once the clicks of the one before were taken:
        // the kit's tick comes after the posted mouse messages.
        const auto moveOnto = [](SOUI::SWindow* w) {
            // The message carries the window's centre, so the pointer lands inside it. A missing
            // window makes the helper return false and fails the expectation around it.
            const SOUI::CPoint at = w ? w->GetWindowRect().CenterPoint() : SOUI::CPoint();
            return w && ::PostMessageW(w->GetHostHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
        };
        // Runs before this tick's own action. Phase 5 therefore records the effect of the move
        // made in phase 4, and the final phase the effect of moving away in phase 5.
        if (phase > 4) reasonShown.push_back(in(3, L"wnd_not_supported_reason")->IsVisible(false));
        // Phases 1 to 4 record what the clicks of phases 0 to 3 did, which gives four entries in
        // both lists.
        if (phase > 0 && phase <= 4) {
            std::vector<bool> marks;
            for (const Tile& t : v.tiles) marks.push_back(t.checked);
            checks.push_back(marks);
            selectedTexts.push_back(v.selectedText);
        }
        // The switch sees the old value and the counter moves on, so each tick performs one
        // action.
        switch (phase++) {
        case 0:
            EXPECT_TRUE(ov_test::PostMouseClick(in(1, L"btn_system_image")));
            return true;
        case 1:
            EXPECT_TRUE(ov_test::PostMouseClick(in(2, L"chk_system_image")));
            return true;
        case 2:
            // The second click on the same box must not clear it: the expected marks repeat the
            // row before.
            EXPECT_TRUE(ov_test::PostMouseClick(in(2, L"chk_system_image")));
            return true;
        case 3:
            // What posting returns is not checked here; the expectation is that the next record
            // still has the third tile selected.
            ov_test::PostMouseClick(in(3, L"btn_system_image"));
            return true;
        case 4:
            // The reason shows while the pointer rests on the tip's mark.
            EXPECT_TRUE(moveOnto(in(3, L"wnd_tip_reason")));
            return true;
        case 5:
            // Any place off the tip mark would do; the name on the first tile is far from it, and
            // moving there selects nothing because no button is pressed.
            EXPECT_TRUE(moveOnto(in(0, L"text_display_name")));
            return true;
        default:
            d.Press(L"btn_confirm");
            return false;
        }
    };
    std::vector<Step> steps = {[] { return Ready(); }};
    for (Step& s : Open(o)) steps.push_back(std::move(s));
    steps.push_back([] { return Quit(); });
    EXPECT_EQ(Run(L"", steps, 60000), 0);
    EXPECT_FALSE(timedOut_);
    // One row per click: the second tile, the third through its box, the third again after
    // clicking the selected box, and unchanged after the click on the marked tile. Comparing whole
    // lists also fixes the number of records.
    const std::vector<std::vector<bool>> expected = {{false, true, false, false},
                                                     {false, false, true, false},
                                                     {false, false, true, false},
                                                     {false, false, true, false}};
    EXPECT_EQ(checks, expected);
    EXPECT_EQ(selectedTexts,
              (std::vector<std::wstring>{L"Windows 10 家庭版", L"Windows 10 教育版", L"Windows 10 教育版",
                                         L"Windows 10 教育版"}));
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.chosen.mirror.mirror_val, "c_x64");
    // Visible while the pointer was on the tip mark, hidden again once it had moved to another
    // tile.
    EXPECT_EQ(reasonShown, (std::vector<bool>{true, false}));
}

}  // namespace

// The HTTP client brings winsock2.h, which must come before windows.h.
#include "net/HttpClient.h"

#include "UI/dialogs/SelectSystemDlg.h"

#include "BLL/DownloadLogHelper.h"
#include "BLL/ImageMatching.h"
#include "BLL/RequestSigning.h"
#include "UI/dialogs/SystemInfoTileViewAdapter.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/ProgramClock.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "kit/controls/STileView.h"
#include "kit/core/SEvents.h"
#include "kit/core/SWindow.h"
#include "net/NetworkProbe.h"
#include "uikit/theme/ThemeName.h"

#include <exception>

namespace {

constexpr char kCataloguePath[] = "Index/Winre/getMirrorList";
constexpr long kConnectTimeoutMs = 4000;
constexpr DWORD kOfflinePauseMs = 1500;
constexpr wchar_t kTitle[] = L"Osvin一键系统重装(联运版)";

// The four families with a category button, in the buttons' order; each
// button's user data points at its family's text.
constexpr const char* kFamilies[] = {"win7", "win8", "win10", "win11"};
// Must keep the order of kFamilies: FamilyIndex gives one index that ShowLoaded uses for both
// arrays.
constexpr const wchar_t* kCategoryButtons[] = {L"btn_selection_win7", L"btn_selection_win8", L"btn_selection_win10",
                                               L"btn_selection_win11"};

// Letter case does not matter: "Win10" gives 2. A family without a button gives -1, which callers
// must test before indexing.
int FamilyIndex(const std::string& systemVal)
{
    const std::string lower = ToLowerNarrow(systemVal);
    for (int i = 0; i < 4; ++i)
        if (lower == kFamilies[i]) return i;
    return -1;
}

void Show(SOUI::SWindow* w, bool shown)
{
    if (w) w->SetAttribute(L"visible", shown ? L"1" : L"0");
}

// Shown or hidden, taking its room or none.
void Display(SOUI::SWindow* w, bool shown)
{
    if (!w) return;
    w->SetAttribute(L"visible", shown ? L"1" : L"0");
    w->SetAttribute(L"display", shown ? L"1" : L"0");
}

}  // namespace

std::vector<std::string> SelectSystemDlg::Families()
{
    return {std::begin(kFamilies), std::end(kFamilies)};
}

// Only creates the scheduler; the loading task is posted in OnInitDialog, once there is a window
// to report to.
SelectSystemDlg::SelectSystemDlg(bool applyLocalRestrictions, int workflowKind)
    : EasyDlgBase(L"LAYOUT:XML_DLG_SELECT_SYSTEM"), applyLocalRestrictions_(applyLocalRestrictions),
      workflowKind_(workflowKind),
      scheduler_(std::make_unique<task_scheduler::Scheduler>(task_scheduler::DefaultWorkerCount()))
{
}

SelectSystemDlg::~SelectSystemDlg()
{
    // The task holds a bare pointer to this dialog and writes catalogue_, so it must have ended
    // before the members are destroyed.
    scheduler_->Shutdown();
}

SOUI::SWindow* SelectSystemDlg::Find(const wchar_t* name) const
{
    return host_ ? host_->FindChildByName(name) : nullptr;
}

int SelectSystemDlg::OnInitDialog(SOUI::SDlgBase* dialog, HWND, LPARAM)
{
    // Comes first because Find answers null until it is set.
    host_ = dialog;
    if (SOUI::SWindow* title = Find(L"text_title")) title->SetWindowText(kTitle);
    host_->SetTimer(kDotsTimerId, kDotsIntervalMs);
    adapter_.Attach(new SystemInfoTileViewAdapter(applyLocalRestrictions_));
    adapter_->SetSelectionCallback([this](const SelectedSystemImageInfo& image) { OnSystemImageSelected(image); });
    if (auto* view = host_->FindChildByName2<SOUI::STileView>(L"tv_system_image")) view->SetAdapter(adapter_);
    // Sent before the task is posted; the other way round, a quick result could be covered by the
    // loading panel.
    SendState("MSG_ID_LOADING");
    scheduler_->Post(
        [this](const std::shared_ptr<task_scheduler::Context>& context) { return LoadSystemImagesTask(context); });
    return 0;
}

void SelectSystemDlg::SendState(const char* id)
{
    m_dialog.SendTextTask(id, [this](const std::string& text) { OnInvokeMethod(text); });
}

// Runs on the worker: checks the network and settings, sends the signed request, reads the reply
// and reports the outcome as a state message. The return value is 0 on success and failure alike.
int SelectSystemDlg::LoadSystemImagesTask(const std::shared_ptr<task_scheduler::Context>& context)
{
    // Every way out stops the loading dots, unless the dialog is closing.
    struct DotsStop {
        SelectSystemDlg* dlg;
        const std::shared_ptr<task_scheduler::Context>& context;
        ~DotsStop()
        {
            // The timer belongs to the dialog's window, so stopping it is handed to the UI thread.
            // As a destructor of a local declared before the try block, this also covers the early
            // returns and the exceptions.
            if (!context->IsCancelled())
                dlg->m_dialog.SendTask([d = dlg] {
                    if (d->host_) d->host_->KillTimer(kDotsTimerId);
                });
        }
    } dotsStop{this, context};
    // Cancellation is looked at again before each message, since it can come at any point of the
    // load.
    const auto send = [&](const char* id) {
        if (!context->IsCancelled()) SendState(id);
    };
    try {
        if (!IsNetworkAvailable([&context] { return context->IsCancelled(); })) {
            // Keeps the loading panel up for another 1.5 s before the offline message. A task
            // already cancelled skips the wait, as the destructor would have to sit through it.
            if (!context->IsCancelled()) ClockWait(kOfflinePauseMs);
            send("MSG_ID_NETWORK_UNUSABLE");
            return 0;
        }
        const ServiceSettings settings = CurrentServiceSettings();
        // Without the address or the salt no signed request can be made, so the load fails before
        // a client is built.
        if (settings.webService.empty() || settings.signingSalt.empty()) {
            OV_LOG_ERROR(L"系统镜像列表: 未配置网页服务或签名盐");
            send("MSG_ID_LOAD_FAILED");
            return 0;
        }
        const async_http_client::Parameters query =
            AddSignedCommonParams({{"dev", "soui"}, {"theme", WideToUtf8(ThemeName)}});
        // No slash is added between the two, so the configured address must end with one.
        const std::string url = settings.webService + kCataloguePath + "?" + BuildQueryString(query);
        async_http_client::HttpClient client(url);
        client.SetConnectTimeout(kConnectTimeoutMs);
        // Closing the dialog ends a transfer under way.
        client.SetAbortCheck([&context] { return context->IsCancelled(); });
        const async_http_client::HttpResult r = client.GetWithHeaders(MakeServiceRequestHeaders(url), nullptr);
        // A reply past the client's bound was answered: it reads as malformed.
        const int32_t status = r.curl_code == 0 || r.reply_over_limit ? r.response->status : -1;
        // A failed transfer comes in with status -1, so the verdicts below cover transport errors
        // as well as bad replies.
        CatalogueReply reply = ReadCatalogueReply(status, r.response->body);
        // Must be stored before MSG_ID_LOAD_SUCCESS is sent: ShowLoaded reads it on the UI thread
        // only after that message, and this order takes the place of a lock.
        catalogue_ = std::move(reply.groups);
        switch (reply.verdict) {
        case CatalogueReply::Verdict::kRead:
            send("MSG_ID_LOAD_SUCCESS");
            break;
        case CatalogueReply::Verdict::kResultNotArray:
            OV_LOG_ERROR(L"JSON对象不是Array");
            send("MSG_ID_LOAD_FAILED");
            break;
        default:
            send("MSG_ID_LOAD_FAILED");
            break;
        }
    } catch (const std::exception& e) {
        // The probe, the client or its options refused before any reply.
        OV_LOG_ERROR("系统镜像列表: {}", e.what());
        send("MSG_ID_LOAD_FAILED");
    } catch (...) {
        OV_LOG_ERROR(L"系统镜像列表: 未知异常");
        send("MSG_ID_LOAD_FAILED");
    }
    return 0;
}

void SelectSystemDlg::OnInvokeMethod(const std::string& id)
{
    if (SOUI::SWindow* dotsText = Find(L"text_status_ex")) dotsText->SetWindowText(L"");
    // Each message enables the close button again; only the loading state disables it, further
    // down.
    if (SOUI::SWindow* close = Find(L"btn_close")) close->EnableWindow(true, true);
    const struct State {
        const char* id;
        bool header, content, bottom, status;
        const wchar_t* skin;  // null: unchanged
        const wchar_t* text;
    } kStates[] = {
        {"MSG_ID_LOADING", false, false, false, true, L"skin_icon_system_image_loading", L"加载中"},
        {"MSG_ID_EMPTY", true, false, false, true, L"skin_icon_system_image_empty", L"暂无内容"},
        {"MSG_ID_NOT_EMPTY", true, true, true, false, nullptr, nullptr},
        {"MSG_ID_NETWORK_UNUSABLE", false, false, false, true, L"skin_icon_system_image_network_unusable",
         L"加载失败，请检查电脑网络状态"},
        {"MSG_ID_LOAD_FAILED", false, false, false, true, L"skin_icon_system_image_load_failed",
         L"加载失败，请稍后重试"},
        {"MSG_ID_LOAD_SUCCESS", true, true, true, false, nullptr, nullptr},
    };
    const State* state = nullptr;
    for (const State& s : kStates)
        if (id == s.id) state = &s;
    // An unknown id leaves the four panels as they are.
    if (!state) return;
    Show(Find(L"wnd_header"), state->header);
    Show(Find(L"wnd_content"), state->content);
    Show(Find(L"wnd_bottom"), state->bottom);
    Show(Find(L"wnd_status"), state->status);
    if (state->skin)
        if (SOUI::SWindow* icon = Find(L"icon_status")) icon->SetAttribute(L"skin", state->skin);
    if (state->text)
        if (SOUI::SWindow* text = Find(L"text_status")) text->SetWindowText(state->text);
    if (id == "MSG_ID_LOADING") {
        if (SOUI::SWindow* close = Find(L"btn_close")) close->EnableWindow(false, true);
    } else if (id == "MSG_ID_LOAD_SUCCESS") {
        // Comes after the panels are set: the category commands it fires send MSG_ID_EMPTY or
        // MSG_ID_NOT_EMPTY, and those must have the last word.
        ShowLoaded();
    }
}

void SelectSystemDlg::ShowLoaded()
{
    SOUI::SWindow* buttons[4] = {};
    for (int i = 0; i < 4; ++i) {
        buttons[i] = Find(kCategoryButtons[i]);
        // The pointer refers to a constant with static lifetime, so it stays valid for as long as
        // the button can be clicked.
        if (buttons[i]) buttons[i]->SetUserData(reinterpret_cast<ULONG_PTR>(kFamilies[i]));
    }

    std::optional<ScoredImageChoice> recommended = ChooseRecommendedImage(catalogue_);
    // With no scored choice, the first image of the first group stands in, if that group has one.
    if (!recommended && !catalogue_.empty() && !catalogue_.front().data.empty()) {
        const SystemImageGroup& first = catalogue_.front();
        recommended = ScoredImageChoice{{first.system_val, first.system_name, first.logo_url, first.data.front()},
                                        MakeImageMatchKey(first, first.data.front())};
    }
    // The caller's choice wins; the recommendation only fills an empty one.
    if (currentChoice.system_val.empty() && recommended) currentChoice = recommended->choice;

    // The adapter needs the catalogue before any category command is fired, because
    // OnCategoryButton asks it for the image count.
    adapter_->SetCatalogue(catalogue_);
    adapter_->NotifyDataSetChanged();

    // All buttons are hidden first, so only families with at least one image show up again below.
    for (SOUI::SWindow* button : buttons) Display(button, false);
    std::vector<SOUI::SWindow*> offered;
    for (const SystemImageGroup& group : catalogue_) {
        const int family = FamilyIndex(group.system_val);
        if (family < 0 || group.data.empty()) {
            OV_LOG_ERROR(L"非法参数，只支持{}、{}、{}、{}", L"win7", L"win8", L"win10", L"win11");
            continue;
        }
        if (!buttons[family]) continue;
        Display(buttons[family], true);
        // Two groups of the same family share one button, which keeps the place of the first.
        if (std::find(offered.begin(), offered.end(), buttons[family]) == offered.end())
            offered.push_back(buttons[family]);
    }
    // The buttons stand in catalogue order, right-aligned behind the stretch.
    SOUI::SWindow* box = offered.empty() ? nullptr : offered.front()->GetParent();
    if (box) {
        // Each button is taken out and put back behind the others. With a catalogue of win11 then
        // win7, those two end up last, in that order. The box is the first button's parent, so the
        // buttons are expected to share it.
        for (SOUI::SWindow* button : offered) {
            box->RemoveChild(button);
            box->InsertChild(button);
        }
        box->RequestRelayout();
    }
    // Must come before the commands fired below, or they would not reach OnCategoryButton.
    for (SOUI::SWindow* button : buttons)
        if (button) button->SubscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&SelectSystemDlg::OnCategoryButton, this));

    // Opens the first category as a default; the current choice's family then replaces it if its
    // button is on show. With win11 first and a win10 choice, win11 is opened and then win10.
    if (!offered.empty()) offered.front()->FireCommand();
    if (!currentChoice.system_val.empty()) {
        const int family = FamilyIndex(currentChoice.system_val);
        if (family >= 0 && buttons[family] && buttons[family]->IsVisible(false)) buttons[family]->FireCommand();
    }
    // Must follow the category commands, since each of them sets the selected index back to 0.
    adapter_->SelectImage(currentChoice);
    if (SOUI::SWindow* view = Find(L"tv_system_image")) view->SetFocus();
}

bool SelectSystemDlg::OnCategoryButton(SOUI::EventArgs* evt)
{
    auto* clicked = dynamic_cast<SOUI::SWindow*>(evt->sender);
    if (!clicked) return false;
    // Clears every category button before checking the clicked one, so two are never checked
    // together.
    for (const wchar_t* name : kCategoryButtons)
        if (SOUI::SWindow* button = Find(name)) button->SetCheck(false);
    clicked->SetCheck(true);
    // Reset before the category changes, so that an index from a long list is not carried into a
    // shorter one.
    adapter_->SetSelectedIndex(0);
    const auto* family = reinterpret_cast<const char*>(clicked->GetUserData());
    adapter_->SetCategory(family ? family : "");
    // The count is that of the category just set, so this has to follow SetCategory.
    SendState(adapter_->GetCount() == 0 ? "MSG_ID_EMPTY" : "MSG_ID_NOT_EMPTY");
    if (SOUI::SWindow* view = Find(L"tv_system_image")) view->SetFocus();
    return false;
}

void SelectSystemDlg::OnSystemImageSelected(const SelectedSystemImageInfo& image)
{
    // Each selection replaces the last, and it is kept even if the label is not found.
    chosenImage_ = image;
    if (SOUI::SWindow* text = Find(L"text_selected_system_image"))
        text->SetWindowText(Utf8ToWide(image.system_name + " " + image.mirror.mirror_name).c_str());
}

void SelectSystemDlg::OnTimer(UINT_PTR id, UINT_PTR)
{
    if (id != kDotsTimerId) return;
    // Runs through one, two and three dots; a fourth starts again at one, so a round takes 3 × 400
    // = 1200 ms.
    dots_ += L".";
    if (dots_.size() > 3) dots_ = L".";
    if (SOUI::SWindow* text = Find(L"text_status_ex")) text->SetWindowText(dots_.c_str());
}

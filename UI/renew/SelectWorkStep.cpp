/*
 * Proposes a recommended image from a background task. QueueProposal posts
 * LoadRecommendedImageTask, which waits for the engine, checks the network, loads the image and
 * passes it to ApplyRecommendedImage through ShowUnlessCancelled. Cancellation is tested between
 * these stages, and a standard exception from the later ones is logged, not passed on.
 */
#include "UI/renew/SelectWorkStep.h"

#include "app/Log.h"
#include "app/ProgramClock.h"
#include "app/ScopeGuard.h"
#include "base/TextConvert.h"
#include "kit/core/SWindow.h"
#include "net/NetworkProbe.h"

#include <exception>
#include <optional>

namespace {

constexpr DWORD kOfflinePauseMs = 1500;
constexpr DWORD kEnginePollMs = 100;

}  // namespace

SelectWorkStep::SelectWorkStep(const ProposalLog& log) : log_(log)
{
}

void SelectWorkStep::QueueProposal()
{
    // The task holds a plain this, so the step has to outlive it.
    Scheduler().Post(
        [this](const std::shared_ptr<task_scheduler::Context>& context) { return LoadRecommendedImageTask(context); });
}

void SelectWorkStep::ApplyRecommendedImage(const SelectedSystemImageInfo& image)
{
    // Stored first, because ShowChosenImage reads the member rather than the argument.
    chosenImage_ = image;
    ShowChosenImage();
    OnProposalTaken();
}

void SelectWorkStep::ShowChosenImage()
{
    if (SOUI::SWindow* text = page_ ? page_->FindChildByName(L"text_select_system") : nullptr)
        text->SetWindowText(
            base::WideFromUtf8(chosenImage_.system_name + " " + chosenImage_.mirror.mirror_name).c_str());
}

int SelectWorkStep::LoadRecommendedImageTask(const std::shared_ptr<task_scheduler::Context>& context)
{
    if (log_.begin) OV_LOG_INFO(L"{}", log_.begin);
    // Runs on every way out, so the early returns below log the end line too.
    CScopeGuard end([this] {
        if (log_.end) OV_LOG_INFO(L"{}", log_.end);
    });
    if (!engineReady_) return 0;
    while (!engineReady_->load() && !context->IsCancelled()) Sleep(kEnginePollMs);
    // The wait ends for either reason; this tells a cancel from a ready engine.
    if (context->IsCancelled()) return 0;
    try {
        // Handed to the network calls as well, so they can ask about a cancel themselves.
        const auto cancelled = [&context] { return context->IsCancelled(); };
        if (!IsNetworkAvailable(cancelled)) {
            if (!context->IsCancelled()) ClockWait(kOfflinePauseMs);
            return 0;
        }
        if (context->IsCancelled()) return 0;
        if (log_.asking) OV_LOG_INFO(L"{}", log_.asking);
        const std::optional<SelectedSystemImageInfo> recommended = LoadRecommendedSystemImage(cancelled);
        if (recommended) ShowUnlessCancelled(context, [this, &recommended] { ApplyRecommendedImage(*recommended); });
    } catch (const std::exception& e) {
        if (log_.failure) OV_LOG_ERROR("{}: {}", log_.failure, e.what());
    }
    return 0;
}

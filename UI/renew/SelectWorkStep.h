// What the first step of both workflows has in common: the image chosen for
// the reinstall, named on the page's "text_select_system", and the image the
// step proposes of its own at start-up: once the main window's download
// engine is ready, a task probes the network and asks the catalogue for the
// image recommended for this computer, which then becomes the choice, shown
// and not saved.
//
// Threads: as every step's (UI/renew/WorkflowStep.h). The chosen image is
// written on the UI thread only; the proposal hands its image over through
// ShowUnlessCancelled.
#pragma once

#include "BLL/SystemImageCatalog.h"
#include "UI/renew/WorkflowStep.h"

#include <atomic>
#include <memory>

// The lines the proposal writes to the log; a null text writes none.
struct ProposalLog {
    const wchar_t* begin = nullptr;
    const wchar_t* end = nullptr;
    const wchar_t* asking = nullptr;  // before the catalogue is asked
    const char* failure = nullptr;    // "<failure>: <what the exception says>"
};

class SelectWorkStep : public WorkflowStep {
public:
    // The main window's download-engine flag, which the proposal waits for,
    // handed in before the step's OnInit; without it nothing is proposed.
    void SetEngineReadyFlag(const std::atomic<bool>* ready) { engineReady_ = ready; }

    // The image chosen for the reinstall; chosen when its system name is not
    // empty. UI thread only.
    const SelectedSystemImageInfo& ChosenImage() const { return chosenImage_; }

    // UI thread: the recommended image chosen and shown, not saved; then
    // the step's buttons follow the choice.
    void ApplyRecommendedImage(const SelectedSystemImageInfo& image);
    // Worker: the proposal. Closing the program cancels it: it asks nothing
    // more and ends a request under way, so the close never waits on the
    // network. Always 0.
    int LoadRecommendedImageTask(const std::shared_ptr<task_scheduler::Context>& context);

protected:
    explicit SelectWorkStep(const ProposalLog& log = {});

    // Queues the proposal on the step's scheduler.
    void QueueProposal();
    // The chosen image's system and mirror names on the page.
    void ShowChosenImage();
    // UI thread, after the recommended image was taken.
    virtual void OnProposalTaken() = 0;

    SelectedSystemImageInfo chosenImage_;

private:
    ProposalLog log_;
    const std::atomic<bool>* engineReady_ = nullptr;
};

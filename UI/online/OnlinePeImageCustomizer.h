// The last step of the WinPE preparation: the copied WIM in the PE folder
// gets the identifier, the WinPE-side installer program and the wallpapers.
//
// With 7z.exe beside the program the items are laid out in a staging folder
// below <work>\pe and added to the WIM with two 7-Zip runs ("Program Files",
// then "Windows"); without it the WIM is mounted with DISM on that folder,
// written into and unmounted with commit. Either way a tool that ends with
// an exit code other than 0 (a mount, a commit, a 7-Zip run) or an
// identifier that cannot be written fails the step: the WinPE would boot
// without its instructions. The items go in by the sequence the USB drive's
// WinPE shares (UI/renew/PeContentSequence.h); the mount, the commit, the
// 7-Zip runs and the pages are this step's.
//
// Notes on how the step ends:
//  - EXIT POINT (done): DISM committed, or both 7-Zip runs ended with 0.
//  - EXIT POINT (page): a failure; error page 12 with its text, unless
//    cancelled; among them a WIM or staging path without an exact form in
//    the ANSI code page that the command lines carry it in, refused before
//    any tool runs. A mounted image is then unmounted with commit (what was
//    written stays), its result not examined.
//  - EXIT POINT (cancelled): seen between the steps; no page; as above.
//  - EXIT POINT (throw): dism.exe missing at mount time; the exception
//    leaves the job, nothing was mounted.
#pragma once

#include "BLL/SystemImageCatalog.h"
#include "UI/renew/PeContentSequence.h"
#include "UI/renew/PeJobHost.h"

#include <string>

namespace command_interaction {
class CommandInteractor;
}

class OnlinePeImageCustomizer : private pe_content::ContentSteps {
public:
    OnlinePeImageCustomizer(IPeJobHost& host, command_interaction::CommandInteractor& runner,
                            PeInstallation installation);

    // True when the WIM holds the four items; false when the job ends.
    bool CustomizePEImage(const std::wstring& wim, const std::wstring& workPe, const std::wstring& markerGuid,
                          const SelectedSystemImageInfo& image);

    // The staging (or mount) folder of the last run: <work>\pe\{GUID}.
    const std::wstring& StagingFolder() const { return paths_.stage; }

private:
    bool Cancelled() const override { return host_.IsCancelled(); }
    bool StagingFolderMade(const pe_content::ContentPaths& paths) override;
    bool FoldersMade(const pe_content::ContentPaths&) override { return !host_.IsCancelled(); }

    bool Fail(const std::wstring& page);
    // True when the content is in; otherwise false, with the failure's page
    // unless cancelled.
    bool ContentWritten(pe_content::ContentFailure failure);
    bool AddTreesWithSevenZip();
    // The scope-exit action: on the DISM way, unmount with commit once.
    int UnmountPEImage();

    IPeJobHost& host_;
    command_interaction::CommandInteractor& runner_;
    PeInstallation installation_;
    pe_content::ContentPaths paths_;
    std::wstring wim_;  // of the run in progress
    bool sevenZip_ = false;
    bool mounted_ = false;
};

// WinPE on the boot drive: stages 2 to 4 of the make. The WinPE package of
// the work folder is unpacked onto the drive's WinPE partition and its WIM
// gets the identifier (what to install), the WinPE-side installer, the
// product line at the head of its start-up script and two wallpapers.
//
// Two ways, chosen by 7z.exe beside the program:
//  - 7-Zip way: unpack into <work>\pe\winpe, take the start-up script out of
//    the WIM into a staging folder <work>\pe\{GUID}, write the items there,
//    add the staging folder's trees to the WIM, then move the unpacked tree
//    onto the WinPE partition. Both local folders go when the stage ends.
//  - DISM way: unpack onto the WinPE partition, mount the WIM on the staging
//    folder, write the items into it and unmount with commit.
// 7-Zip itself is found by the tool locator either way. The identifier, the
// installer and the wallpapers go in by the sequence the online WinPE shares
// (UI/renew/PeContentSequence.h), the script at its points; the stage's
// steps are rows run by MakeRun::RunSteps.
//
// A tool that ends with an exit code other than 0 fails the stage (a WinPE
// without its identifier or script boots into nothing), a command line
// that does not fit its 648-byte buffer is refused, never cut, and so is a
// WIM or staging path without an exact form in the ANSI code page that the
// mount's and 7-Zip's command lines carry it in (before either runs: the
// 7-Zip way's failure, or the DISM way's common error page).
//
// Notes on how the stage ends (Run's result; every false has been shown):
//  - EXIT POINT (done, true): WinPE is on the drive; on the DISM way the
//    image was committed.
//  - EXIT POINT (failure, false): a reason of the make page, or the drive
//    missing when the drive is gone; nothing once cancelled. A mounted image
//    is then unmounted with commit by the destructor, which only logs.
//  - EXIT POINT (page, false): mounting or committing the WIM failed (a
//    throw or an exit code); the USB page's common error page with the text.
//  - EXIT POINT (throw): the download step has no WinPE resource; the make's
//    catch-all shows its failure.
#pragma once

#include "UI/renew/PeContentSequence.h"
#include "UI/udisk/UDiskMakeRun.h"

#include <optional>
#include <string>

namespace command_interaction {
class CommandInteractor;
}

namespace udisk_make {

class UDiskPeOnDrive : private pe_content::ContentSteps {
public:
    UDiskPeOnDrive(MakeRun& run, command_interaction::CommandInteractor& runner, std::wstring markerGuid);
    ~UDiskPeOnDrive();
    UDiskPeOnDrive(const UDiskPeOnDrive&) = delete;
    UDiskPeOnDrive& operator=(const UDiskPeOnDrive&) = delete;

    bool Run();

    // The folders of the last run (for tests).
    const std::wstring& StagingFolder() const { return paths_.stage; }
    const std::wstring& UnpackFolder() const { return unpack_; }

private:
    bool RunSteps();
    std::wstring WorkPe() const;
    // The steps; each logs its failure, its row says what it does.
    bool FindPackage(const std::wstring& archive);
    bool Unpack(const std::wstring& archive);
    bool FindWim();
    // The content sequence; shows its failure.
    bool WriteContent();
    // The 7-Zip way's end: the staging folder into the WIM, the unpacked
    // tree onto the WinPE partition.
    bool AddStagingFolderToWim();
    bool MoveOntoDrive();

    bool Cancelled() const override { return run_.Cancelled(); }
    bool StagingFolderMade(const pe_content::ContentPaths& paths) override;
    bool FoldersMade(const pe_content::ContentPaths& paths) override;
    void CopyingProgram() override;
    bool ProgramCopied(const pe_content::ContentPaths& paths) override;

    bool OnSevenZipProgress(int percent);
    void SetStageProgress(int percent);
    // Commits a mounted image. The text of the failure when it failed.
    bool UnmountPEImage(std::wstring* failure);
    // After the stage: a mount left by a failure is committed (only
    // logged), the 7-Zip way's local folders deleted.
    void EndStage();
    bool RunSevenZipCommand(const std::optional<std::string>& command, const std::wstring& what);
    bool WriteStartupScript(const std::wstring& script);

    MakeRun& run_;
    command_interaction::CommandInteractor& runner_;
    std::wstring marker_;
    bool sevenZipWay_ = false;
    bool mounted_ = false;
    bool ended_ = false;
    std::wstring unpack_;
    std::wstring wim_;
    pe_content::ContentPaths paths_;
};

}  // namespace udisk_make

// The one sequence that puts the WinPE content (PeImageContent.h) into a
// WIM, for both workflows: a staging folder <work>\pe\{GUID}, the
// workflow's mount on it (the DISM way), the identifier's and the
// wallpapers' folders, the identifier, the installer program and the
// wallpapers. What differs between the workflows (how the WIM is mounted,
// the USB drive's start-up script, the statuses it names, which page a
// failure shows) is theirs, at the points of ContentSteps; how the content
// reaches the WIM afterwards (a commit, 7-Zip runs) is theirs too.
//
// Both paths go into the tools' command lines in the ANSI code page; one
// without an exact form there is refused before any tool runs: a look-alike
// would name another file, or end its quoted argument and add switches of
// its own.
//
// Notes on how the sequence ends (WriteContent's result):
//  - EXIT POINT (kNone): everything is in the staging folder (or the
//    mounted image); "正在取消挂载PE..." is logged.
//  - EXIT POINT (a failure): logged (but the program copy, which the
//    workflows word apart), nothing shown: the workflow maps it to its
//    page.
//  - EXIT POINT (kEnded): cancelled between the steps, or a step of the
//    workflow's ended it and has shown why; nothing more to show.
//  - EXIT POINT (throw): whatever a step of the workflow's lets out.
#pragma once

#include "BLL/SystemImageCatalog.h"

#include <windows.h>

#include <string>

namespace pe_content {

enum class ContentFailure {
    kNone,
    kEnded,
    kNoExactPath,       // the WIM or the staging folder; no tool ran
    kIdentifierFolder,  // "Program Files\OVPE" could not be made
    kWallpaperFolder,
    kIdentifier,  // the identifier could not be written
    kProgram,     // the installer program could not be copied (not logged)
};

// What the sequence works on. The references outlive the call.
struct ContentJob {
    const std::wstring& wim;
    const std::wstring& workPe;  // <work>\pe, where the staging folder goes
    const SelectedSystemImageInfo& image;
    const std::wstring& markerGuid;
    int winPeRunType;
    const std::wstring& installRoot;  // holds x64\ and x86\OVSysRefitPE.exe
    const std::wstring& dataFolder;   // holds config.ini
    HMODULE resources;                // holds the wallpapers
};

// Filled as the sequence goes; the workflow keeps it for its own steps and
// for the mount's end.
struct ContentPaths {
    std::wstring stage;
    std::string wimAnsi;  // the command lines' forms of the two paths
    std::string stageAnsi;
    std::wstring identifierFolder;
    std::wstring wallpaperFolder;
    std::wstring programSource;
    std::wstring programTarget;
};

// The workflow's side, called from the job's thread. A false return ends
// the sequence with kEnded: the workflow has shown why, or was cancelled.
class ContentSteps {
public:
    virtual ~ContentSteps() = default;
    virtual bool Cancelled() const = 0;
    // The staging folder exists; the DISM way mounts the WIM on it here.
    virtual bool StagingFolderMade(const ContentPaths& paths) = 0;
    // Both folders are there; the identifier comes next.
    virtual bool FoldersMade(const ContentPaths&) { return true; }
    virtual void CopyingProgram() {}
    // The program is there; the wallpapers come next.
    virtual bool ProgramCopied(const ContentPaths&) { return true; }
};

// Creates the folder (with its parents) unless it is there; false when it
// cannot be made.
bool EnsureFolder(const std::wstring& folder);

ContentFailure WriteContent(const ContentJob& job, ContentSteps& steps, ContentPaths& paths);

}  // namespace pe_content

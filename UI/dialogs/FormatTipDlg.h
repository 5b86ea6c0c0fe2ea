// The format dialog: a small bar that says which stick is being prepared
// while the task "FORMAT_DEVICE" finds the chosen drive again, wipes it,
// lays out one data partition or a WinPE partition plus a data partition,
// formats them, writes the boot records and gives the partitions letters.
// It ends itself with 1 (result code 0) or 2; the caller then reads the
// result code and the two letters.
//
// Notes (how the dialog ends):
// - EXIT POINT (task end): however the task body is left, its end guard
//   sends the end step to the UI thread and waits for it, so the dialog
//   never stays up after the task.
// - Every destructive step checks that the drive is still the one the user
//   chose; a refusal ends the task with 55, the code of a vanished drive.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "disk/DriveLayout.h"
#include "disk/RemovableDrives.h"
#include "app/TaskScheduler.h"
#include "uikit/dialog/EasyDlgBase.h"

class FormatTipDlg : public EasyDlgBase {
public:
    static constexpr UINT_PTR kDotsTimerId = 57;
    static constexpr UINT kDotsIntervalMs = 500;
    static constexpr char kNoLetter = static_cast<char>(0xFF);

    FormatTipDlg(const RemovableDriveInfo& drive, bool singlePartition, bool ntfs, int systemKind);
    // Shuts the scheduler down (joins the finished worker).
    ~FormatTipDlg() override;

    int OnInitDialog(SOUI::SDlgBase* dialog, HWND focus, LPARAM lParam) override;
    int OnClose() override { return 1; }
    LRESULT OnCreate(CREATESTRUCTW*) override { return 0; }
    int OnConfirm() override { return 1; }
    int OnCancel() override { return 1; }
    void OnDestroy() override {}
    void OnTimer(UINT_PTR id, UINT_PTR) override;

    // Read after DoModal has returned.
    int ResultCode() const { return m_resultCode; }
    char PeLetter() const { return m_peLetter; }
    char DataLetter() const { return m_dataLetter; }
    int SystemKind() const { return m_systemKind; }

    // The drive as the tip names it, "U盘[" + letters + size + "]": its
    // letters, each upper-cased and followed by a colon ("E:F:"), and its
    // disk size with two decimals and the unit ("14.53GB").
    static std::wstring DriveLettersText(const RemovableDriveInfo& drive);
    static std::wstring DriveSizeText(const RemovableDriveInfo& drive);
    // Whether an entry of a later scan is the drive the user chose: the same
    // disk index and size, and the same instance id; a choice whose id could
    // not be read ("<N/A>") matches by vendor, product and serial instead.
    // Letters never count.
    static bool IsChosenDriveListed(const RemovableDriveInfo& chosen, const RemovableDriveInfo& listed);

    // Where the task asks for the operating system's major version (the
    // single layout is for major version 6); the default asks Windows.
    void SetOsMajorVersionSource(std::function<int()> source) { m_osMajorVersion = std::move(source); }

private:
    // What follows the wipe: the steps of one layout (one data partition, or
    // a WinPE partition plus a data partition) as rows, run by RunSteps.
    struct PreparationStep;
    struct PreparationPlan;

    void UpdateTipText();
    int FormatDeviceTask();
    void RunPreparation();
    PreparationPlan SinglePartitionPlan();
    PreparationPlan WinPeAndDataPlan(int dataFileSystem);
    // Letters off, partitions gone, the drive checked against the chosen one,
    // both ends of the disk wiped and the plan's partitions created; no
    // handle is held on return. A failure sets the result.
    bool WipeAndLayOut(const RemovableDriveInfo& chosen, const PreparationPlan& plan, DriveLayoutInfo* info);
    // Runs the plan's steps in turn until one fails.
    void RunSteps(const PreparationPlan& plan, const DriveLayoutInfo& info);
    // The WinPE partition (slot 0) in fmifs' FAT; a failure sets the result.
    bool FormatWinPePartition(const DriveLayoutInfo& info);
    bool FindChosenDrive(RemovableDriveInfo* found);
    // The product MBR and the second boot record; a failure sets the result.
    bool WriteBootRecords(HANDLE drive, const DriveLayoutInfo& info);
    // Mounts the volume (GUID name with trailing backslash) on the first free
    // letter and stores that letter; false when none is left or the mount fails.
    static bool MountOnFreeLetter(const std::string& volume, char* letter);
    // The physical drive opened for writing: unlocked and shared, or locked
    // and exclusive. A failure sets the result (110).
    bool OpenDrive(bool exclusive, HANDLE* drive);
    // FormatAtOffset on a slot's partition, quick; a failure sets the result.
    bool FormatDataPartition(const DriveLayoutInfo& info, int slot, int fileSystem, const char* label);
    struct VolumeMount {
        uint64_t offsetBytes;  // the partition's offset, 0 for the first
        char* letter;          // gets the letter it was mounted on
        const wchar_t* failure;
    };
    // Both layouts end here, with the drive held in `drive`: the volumes'
    // names are read, the drive's letters removed and each volume mounted on
    // the next free letter in turn; the first that fails sets the result
    // with its own text. The disk properties are refreshed after the last.
    bool RemountVolumes(HANDLE drive, std::initializer_list<VolumeMount> mounts);
    void PostTaskEnd();
    void EndWithResult();
    static void UnlockAndClose(HANDLE* handle);
    // Sets the result code unless one is set; a step that refused a drive
    // which is no longer the chosen one reports 55 instead of its own code.
    void Fail(int code, const std::wstring& text);

    SOUI::SDlgBase* m_host = nullptr;
    RemovableDriveInfo m_drive;
    std::wstring m_dots;
    int m_resultCode = 0;
    bool m_singlePartition;
    bool m_ntfs;
    int m_systemKind;
    char m_peLetter = kNoLetter;
    char m_dataLetter = kNoLetter;
    std::function<int()> m_osMajorVersion;
    // Last: its worker uses the members above until the destructor has
    // joined it.
    std::unique_ptr<task_scheduler::Scheduler> m_scheduler;
};

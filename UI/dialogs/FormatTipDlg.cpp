/*
 * Prepares the chosen removable drive on a worker task while a UI timer animates the tip text.
 * OnInitDialog starts both; the task runs RunPreparation, which finds the drive again, picks a
 * plan, wipes and partitions the drive and then runs the plan's steps in order. DriveLayoutInfo
 * carries the disk's geometry and partition offsets from the wipe to those steps. A failing step
 * reports through Fail, which keeps the first result code, and the rest is skipped. When the task
 * body ends, EndWithResult closes the dialog on the UI thread with a value taken from that code.
 */
#include "UI/dialogs/FormatTipDlg.h"

#include <exception>
#include <vector>

#include "base/TextConvert.h"
#include "disk/BootRecords.h"
#include "app/ByteSize.h"
#include "disk/DiskIo.h"
#include "disk/DiskSystem.h"
#include "disk/Formatting.h"
#include "app/Log.h"
#include "app/ProcessUtil.h"
#include "app/ScopeGuard.h"
#include "disk/VdsService.h"
#include "disk/Volumes.h"

namespace {

// Releases a drive or volume handle when the scope ends, unless it was
// released already.
class HandleGuard {
public:
    // Keeps the address of the handle, not its value, so a handle stored in the variable later is
    // the one released.
    explicit HandleGuard(HANDLE* handle, void (*release)(HANDLE*)) : handle_(handle), release_(release) {}
    ~HandleGuard() { release_(handle_); }
    HandleGuard(const HandleGuard&) = delete;
    HandleGuard& operator=(const HandleGuard&) = delete;
    // The destructor releases once more after this, so the release function must leave the handle
    // in a state it ignores, as UnlockAndClose does by storing INVALID_HANDLE_VALUE.
    void Fire() { release_(handle_); }

private:
    HANDLE* handle_;
    void (*release_)(HANDLE*);
};

// An exact, case-sensitive comparison of all three texts; one difference is enough to tell two
// drives apart.
bool SameTexts(const DriveIdentity& a, const DriveIdentity& b)
{
    return strcmp(a.vendor, b.vendor) == 0 && strcmp(a.product, b.product) == 0 && strcmp(a.serial, b.serial) == 0;
}

// The volume a step waits for before it starts: none, the drive's first
// volume, or else the volume of that partition slot.
constexpr int kNoWait = -2;
// Both markers are negative, so they cannot clash with a partition slot, which counts from 0.
constexpr int kFirstVolume = -1;

// How a step holds the drive: not at all (it gets the handle held by an
// earlier step, if any), opened shared for this step alone, or opened
// locked and exclusive and held to the end of the plan.
enum class DriveUse { kNone, kShared, kExclusive };

}  // namespace

// One row of a plan. RunSteps takes its parts in a fixed order: trace, pause, wait for the volume,
// open the drive, run. The pause is a pointer to a member of the timings, so its length is read
// when the step runs, not when the plan is built.
struct FormatTipDlg::PreparationStep {
    const wchar_t* trace;              // its trace line; none when null
    DWORD disk::DiskTimings::*settle;  // the wait for Windows before it; none when null
    int waitFor;                       // kNoWait, kFirstVolume or a partition slot
    DriveUse drive;
    // False when it failed; it has set the result then.
    std::function<bool(const DriveLayoutInfo& info, HANDLE drive)> run;
};

// The partitioning function and the steps must match, because the steps address partitions by
// slot. The steps capture the dialog's `this`, so a plan must not outlive the dialog.
struct FormatTipDlg::PreparationPlan {
    bool (*layOut)(HANDLE drive, DriveLayoutInfo* info, int fileSystemIndex);
    int dataFileSystem;
    std::vector<PreparationStep> steps;
};

// Only creates the scheduler; no work starts until OnInitDialog adds the task, when there is a
// dialog to end.
FormatTipDlg::FormatTipDlg(const RemovableDriveInfo& drive, bool singlePartition, bool ntfs, int systemKind)
    : EasyDlgBase(L"LAYOUT:XML_FORMAT_TIP"), m_drive(drive), m_singlePartition(singlePartition), m_ntfs(ntfs),
      m_systemKind(systemKind), m_osMajorVersion(GetOsMajorVersion),
      m_scheduler(std::make_unique<task_scheduler::Scheduler>(task_scheduler::DefaultWorkerCount()))
{
}

FormatTipDlg::~FormatTipDlg()
{
    m_scheduler->Shutdown();
    m_scheduler.reset();
}

int FormatTipDlg::OnInitDialog(SOUI::SDlgBase* dialog, HWND, LPARAM)
{
    // Set before the task is added: a task that fails at once needs m_host to end the dialog.
    m_host = dialog;
    dialog->SetTimer(kDotsTimerId, kDotsIntervalMs);
    // Shows the text at once instead of after the first timer interval.
    UpdateTipText();
    m_scheduler->Add(task_scheduler::MakeTopTask(
        "FORMAT_DEVICE", [this](const std::shared_ptr<task_scheduler::Context>&) { return FormatDeviceTask(); }));
    return 0;
}

void FormatTipDlg::OnTimer(UINT_PTR id, UINT_PTR)
{
    if (id == kDotsTimerId) UpdateTipText();
}

std::wstring FormatTipDlg::DriveLettersText(const RemovableDriveInfo& drive)
{
    std::wstring letters;
    for (char l : drive.driveLetters) {
        // The cast to unsigned char matters because toupper is undefined for a negative char.
        letters += static_cast<wchar_t>(toupper(static_cast<unsigned char>(l)));
        letters += L':';
    }
    return letters;
}

std::wstring FormatTipDlg::DriveSizeText(const RemovableDriveInfo& drive)
{
    return SizeWithUnit::ToText(ChooseSizeUnit(SizeInBytes(drive.diskSizeBytes)));
}

void FormatTipDlg::UpdateTipText()
{
    m_dots += L'.';
    // The dots run ".", "..", "..." and a fourth one starts again at ".", a cycle of three ticks
    // or 1.5 seconds.
    if (m_dots.size() > 3) m_dots = L".";
    const std::wstring text =
        L"正在格式化U盘[" + DriveLettersText(m_drive) + DriveSizeText(m_drive) + L"]，请勿移动U盘设备" + m_dots;
    if (!m_host) return;
    if (SOUI::SWindow* tip = m_host->FindChildByName(L"text_show_tip")) tip->SetWindowText(text.c_str());
}

// Null and INVALID_HANDLE_VALUE both count as nothing to release. The unlock result is ignored,
// since handles that were opened without a lock come through here too. Storing
// INVALID_HANDLE_VALUE makes a second call harmless.
void FormatTipDlg::UnlockAndClose(HANDLE* handle)
{
    if (*handle && *handle != INVALID_HANDLE_VALUE) {
        DWORD got = 0;
        disk::DiskSystem().Control(*handle, FSCTL_UNLOCK_VOLUME, nullptr, 0, nullptr, 0, &got);
        disk::DiskSystem().Close(*handle);
    }
    *handle = INVALID_HANDLE_VALUE;
}

void FormatTipDlg::Fail(int code, const std::wstring& text)
{
    OV_LOG_ERROR(L"{}", text);
    // A refused drive outranks the caller's own code: a format that fails with ERROR_IO_DEVICE
    // after a refusal is recorded as 55.
    if (DriveWasRefused()) {
        OV_LOG_ERROR(L"无法找到该设备：{}", base::WideFromUtf8(m_drive.listText));
        code = ERROR_DEV_NOT_EXIST;
    }
    // The first failure wins, so a later one cannot hide the cause.
    if (m_resultCode == 0) m_resultCode = code;
}

int FormatTipDlg::FormatDeviceTask()
{
    // Made before the try block, so it fires after the catch blocks have set the result code and
    // the dialog ends with the right value.
    CScopeGuard end([this] { PostTaskEnd(); });
    try {
        RunPreparation();
    } catch (const std::exception& e) {
        OV_LOG_ERROR(L"格式化任务异常：{}", base::WideFromUtf8(e.what()));
        // An exception that follows a reported failure keeps that failure's code.
        if (m_resultCode == 0) m_resultCode = ERROR_GEN_FAILURE;
    } catch (...) {
        OV_LOG_ERROR(L"格式化任务异常");
        if (m_resultCode == 0) m_resultCode = ERROR_GEN_FAILURE;
    }
    return m_resultCode;
}

void FormatTipDlg::PostTaskEnd()
{
    // The worker waits here, so it no longer changes m_resultCode while the UI thread reads it.
    m_dialog.SendTask([this] { EndWithResult(); });
}

void FormatTipDlg::EndWithResult()
{
    if (m_host) m_host->EndDialog(m_resultCode != 0 ? 2 : 1);
    OV_LOG_TRACE(L"===END=== 格式化弹窗结束 ===END===");
    FlushDefaultLogger();
}

// The rescan must list the chosen drive at its index with its size and, when
// the list had its instance id, that id. A drive whose id could not be read
// when it was chosen must keep its texts instead; its id may read by now.
bool FormatTipDlg::FindChosenDrive(RemovableDriveInfo* found)
{
    // A fresh scan, because the drive may have been pulled out or swapped since the user chose it.
    // The match it returns supplies the identity that WipeAndLayOut compares with.
    std::vector<RemovableDriveInfo> drives;
    EnumRemovableDrives(drives);
    for (const RemovableDriveInfo& d : drives) {
        if (!IsChosenDriveListed(m_drive, d)) continue;
        *found = d;
        return true;
    }
    return false;
}

bool FormatTipDlg::IsChosenDriveListed(const RemovableDriveInfo& chosen, const RemovableDriveInfo& listed)
{
    if (listed.driveIndex != chosen.driveIndex || listed.diskSizeBytes != chosen.diskSizeBytes) return false;
    // With a known id, index and size are not enough: another stick of the same model can take
    // over the same index. A listed drive whose id is now unreadable does not match either.
    if (chosen.deviceInstanceId != kInstanceIdUnavailable) return listed.deviceInstanceId == chosen.deviceInstanceId;
    return SameTexts(listed.identity, chosen.identity);
}

bool FormatTipDlg::WriteBootRecords(HANDLE drive, const DriveLayoutInfo& info)
{
    if (!WriteProductMbr(drive, &info)) {
        Fail(ERROR_WRITE_FAULT, L"写入MBR失败！");
        return false;
    }
    // Runs only once the MBR is written; a failure here leaves the new MBR on the drive.
    const DWORD sbr = WriteSbrFromFile(drive, &info);
    if (sbr != 0) {
        // The function returns its error code, which is put back as the last error so that
        // last_error_text describes it.
        SetLastError(sbr);
        Fail(static_cast<int>(sbr), L"写入SBR失败，原因：" + base::WideFromUtf8(last_error_text()));
        return false;
    }
    return true;
}

bool FormatTipDlg::MountOnFreeLetter(const std::string& volume, char* letter)
{
    const char free = FindFreeDriveLetter();
    // With no letter left the mount point names none, and the mount fails.
    const char root[4] = {free ? free : '?', ':', '\\', '\0'};
    // An empty name means the volume was not found. The caller's letter is stored only after a
    // successful mount, so on failure it keeps kNoLetter.
    if (volume.empty() || !MountVolumeAt(root, volume.c_str())) return false;
    *letter = free;
    return true;
}

bool FormatTipDlg::OpenDrive(bool exclusive, HANDLE* drive)
{
    *drive = exclusive ? OpenPhysicalDrive(m_drive.driveIndex, TRUE, TRUE, FALSE)
                       : OpenPhysicalDrive(m_drive.driveIndex, FALSE, TRUE, TRUE);
    // On failure the caller's handle stays INVALID_HANDLE_VALUE, which UnlockAndClose ignores, so
    // guards on it need no extra check.
    if (*drive != INVALID_HANDLE_VALUE) return true;
    Fail(ERROR_OPEN_FAILED, L"打开驱动器句柄失败!");
    return false;
}

bool FormatTipDlg::FormatDataPartition(const DriveLayoutInfo& info, int slot, int fileSystem, const char* label)
{
    // The partition is addressed by disk index and byte offset, so it needs no drive letter.
    if (FormatAtOffset(m_drive.driveIndex, &info, info.partitions[slot].offsetBytes, fileSystem, label, 3)) return true;
    Fail(ERROR_IO_DEVICE, L"格式化主分区失败!");
    return false;
}

bool FormatTipDlg::RemountVolumes(HANDLE drive, std::initializer_list<VolumeMount> mounts)
{
    const int index = m_drive.driveIndex;
    WaitForVolume(index, 0);
    std::vector<std::string> names;
    // Names are read in the order of `mounts`, since the second loop pairs them by position.
    for (const VolumeMount& m : mounts) names.push_back(GetPartitionVolumeName(index, m.offsetBytes, true));
    // Removing the drive's own letters first makes them free again. If E: and F: are then the
    // first free ones, the first mount gets E and the second F.
    ClearDriveLetters(index);
    size_t i = 0;
    for (const VolumeMount& m : mounts) {
        // A failed mount stops the loop, but volumes mounted before it keep their letters.
        if (!MountOnFreeLetter(names[i++], m.letter)) {
            Fail(ERROR_IO_DEVICE, m.failure);
            return false;
        }
    }
    RefreshDiskProperties(drive);
    return true;
}

void FormatTipDlg::RunPreparation()
{
    OV_LOG_TRACE(L"===BEGIN=== 进入格式化弹窗 ===BEGIN=== ");
    OV_LOG_TRACE(L"正在对设备进行一系列操作，设备：{}", base::WideFromUtf8(m_drive.listText));
    // A refusal left over from an earlier run would turn any failure of this one into 55.
    ClearDriveRefusal();
    RemovableDriveInfo chosen;
    if (!FindChosenDrive(&chosen))
        return Fail(ERROR_DEV_NOT_EXIST, L"无法找到该设备：" + base::WideFromUtf8(m_drive.listText));
    // All three conditions must hold. A single-partition request with NTFS, or on major version
    // 10, gets the two-partition plan instead.
    const bool single = m_singlePartition && !m_ntfs && m_osMajorVersion() == 6;
    const PreparationPlan plan = single ? SinglePartitionPlan() : WinPeAndDataPlan(m_ntfs ? FS_NTFS : FS_FAT32);
    DriveLayoutInfo info{};
    if (WipeAndLayOut(chosen, plan, &info)) RunSteps(plan, info);
}

FormatTipDlg::PreparationPlan FormatTipDlg::SinglePartitionPlan()
{
    using T = disk::DiskTimings;
    // Formatting comes first and with no drive handle held. The boot records use a shared handle
    // that is closed after its step, so it cannot block the exclusive open of the last one.
    return {CreateSinglePartitionLayout,
            FS_FAT32,
            {
                {L"正在格式化主数据分区...", &T::settleBeforeDataFormatMs, kFirstVolume, DriveUse::kNone,
                 [this](const DriveLayoutInfo& info, HANDLE) { return FormatDataPartition(info, 0, FS_FAT32, "U盘"); }},
                {L"正在写入MBR/SBR...", nullptr, kNoWait, DriveUse::kShared,
                 [this](const DriveLayoutInfo& info, HANDLE drive) { return WriteBootRecords(drive, info); }},
                {L"重新分配盘符中...", &T::settleBeforeRemountMs, kFirstVolume, DriveUse::kExclusive,
                 [this](const DriveLayoutInfo&, HANDLE drive) {
                     if (!RemountVolumes(drive, {{0, &m_dataLetter, L"挂载卷失败!"}})) return false;
                     // The one volume is both the WinPE and the data volume.
                     m_peLetter = m_dataLetter;
                     return true;
                 }},
            }};
}

FormatTipDlg::PreparationPlan FormatTipDlg::WinPeAndDataPlan(int dataFileSystem)
{
    using T = disk::DiskTimings;
    // The first two steps format with no drive handle open. The third opens the drive exclusively
    // and that handle stays held, so the last step, marked kNone, remounts the volumes with it.
    return {CreatePeDataPartitionLayout,
            dataFileSystem,
            {
                {L"正在格式化PE分区....", &T::settleBeforePeFormatMs, kFirstVolume, DriveUse::kNone,
                 [this](const DriveLayoutInfo& info, HANDLE) { return FormatWinPePartition(info); }},
                // The data partition's own volume: the WinPE one exists already.
                {L"正在格式化主数据分区....", &T::settleBeforeDataFormatMs, 1, DriveUse::kNone,
                 [this, dataFileSystem](const DriveLayoutInfo& info, HANDLE) {
                     return FormatDataPartition(info, 1, dataFileSystem, "Osvin重装");
                 }},
                {L"重新分配盘符中...", nullptr, kNoWait, DriveUse::kExclusive,
                 [this](const DriveLayoutInfo& info, HANDLE drive) { return WriteBootRecords(drive, info); }},
                {nullptr, nullptr, kNoWait, DriveUse::kNone,
                 [this](const DriveLayoutInfo& info, HANDLE drive) {
                     // The WinPE volume is listed first and so takes the first free letter, the
                     // data volume the next.
                     return RemountVolumes(drive,
                                           {{info.partitions[0].offsetBytes, &m_peLetter, L"挂载PE分区卷失败！"},
                                            {info.partitions[1].offsetBytes, &m_dataLetter, L"挂载主分区卷失败！"}});
                 }},
            }};
}

bool FormatTipDlg::WipeAndLayOut(const RemovableDriveInfo& chosen, const PreparationPlan& plan, DriveLayoutInfo* info)
{
    const int index = m_drive.driveIndex;
    // W1, W2: letters off and partitions gone, then what is left analysed.
    HANDLE drive = INVALID_HANDLE_VALUE;
    // Opened before anything changes: a drive that cannot be opened fails with its letters and
    // partitions intact. The handle is closed again before the partitions are deleted.
    if (!OpenDrive(false, &drive)) return false;
    ClearDriveLetters(index);
    UnlockAndClose(&drive);
    DeleteAllPartitions(index);
    AnalyzeDriveLayout(index, info);
    // From here on every destructive step compares with this identity.
    if (!SameDriveIdentity(info->identity, chosen.identity)) {
        Fail(ERROR_DEV_NOT_EXIST, L"无法找到该设备：" + base::WideFromUtf8(m_drive.listText));
        return false;
    }

    // W3 to W6. No handle may be held while the partitions are formatted:
    // the guards release both on return.
    if (!OpenDrive(false, &drive)) return false;
    HandleGuard driveGuard(&drive, UnlockAndClose);
    RefreshDiskProperties(drive);
    HANDLE volume = OpenPartitionVolume(index, 0, TRUE, FALSE, FALSE);
    // INVALID_HANDLE_VALUE is a failure, but a null handle is accepted and merely skips the
    // dismount. A failed dismount is only logged.
    if (volume == INVALID_HANDLE_VALUE) {
        Fail(ERROR_OPEN_FAILED, L"打开驱动器句柄失败!");
        return false;
    }
    if (volume && !DismountVolume(volume)) disk_log_printf("Trying to continue regardless...");
    // Declared after the drive's guard, so the volume is released before the drive.
    HandleGuard volumeGuard(&volume, UnlockAndClose);
    // The order matters: the reset to raw runs only when both ends of the disk were erased.
    if (!EraseDiskEnds(drive, info->firstDataSector, static_cast<uint64_t>(info->diskSizeBytes), info->sectorSize,
                       *info) ||
        !ResetDiskToRaw(drive, *info)) {
        Fail(ERROR_IO_DEVICE, L"初始化清理驱动器失败!");
        return false;
    }
    OV_LOG_TRACE(L"正在创建分区...");
    // Gets `info` for writing, because the later steps read the partition offsets from it.
    if (!plan.layOut(drive, info, plan.dataFileSystem)) {
        Fail(ERROR_IO_DEVICE, L"创建分区失败!");
        return false;
    }
    return true;
}

void FormatTipDlg::RunSteps(const PreparationPlan& plan, const DriveLayoutInfo& info)
{
    const int index = m_drive.driveIndex;
    HANDLE held = INVALID_HANDLE_VALUE;
    // Lives outside the loop, so an exclusive handle survives from one step to the next and is
    // released on each return path.
    HandleGuard heldGuard(&held, UnlockAndClose);
    for (const PreparationStep& step : plan.steps) {
        if (step.trace) OV_LOG_TRACE(L"{}", step.trace);
        if (step.settle) disk::Pause(disk::Timings().*step.settle);
        // kFirstVolume waits at offset 0; a slot such as 1 waits for the volume at the offset of
        // partitions[1].
        if (step.waitFor != kNoWait)
            WaitForVolume(index, step.waitFor == kFirstVolume ? 0 : info.partitions[step.waitFor].offsetBytes);
        if (step.drive == DriveUse::kShared) {
            HANDLE drive = INVALID_HANDLE_VALUE;
            if (!OpenDrive(false, &drive)) return;
            // Ends with this pass of the loop, so the shared handle is closed before the next step
            // starts.
            HandleGuard guard(&drive, UnlockAndClose);
            if (!step.run(info, drive)) return;
            continue;
        }
        if (step.drive == DriveUse::kExclusive) {
            // An exclusive handle still held from an earlier step would make the new exclusive
            // open fail. When none is held this does nothing.
            heldGuard.Fire();
            if (!OpenDrive(true, &held)) return;
        }
        // Steps marked kNone get INVALID_HANDLE_VALUE here until an exclusive step has run, so
        // they may use the handle only after one.
        if (!step.run(info, held)) return;
    }
}

bool FormatTipDlg::FormatWinPePartition(const DriveLayoutInfo& info)
{
    const int index = m_drive.driveIndex;
    bool formatted = false;
    // Index 0x81 goes on to the format; 0x7F or 0x101 is turned away before the disk is touched,
    // and both kinds of failure report ERROR_IO_DEVICE unless the drive was refused.
    if (index < 0x80 || index > 0x100)
        SetLastError(ERROR_INVALID_PARAMETER);
    else
        formatted = FormatWithFmifs(index, &info, info.partitions[0].offsetBytes, "FAT", "OsvinPE", 2);
    if (!formatted) Fail(ERROR_IO_DEVICE, L"格式化PE分区失败!");
    return formatted;
}

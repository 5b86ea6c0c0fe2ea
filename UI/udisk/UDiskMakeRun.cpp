/*
 * Carries the make from step to step and decides what the page is told. RunSteps takes the rows in
 * order, checks the cancel flag or the drive before each, and maps a failed action to its ending
 * through Fail, Fatal or Tolerated. Reports pass through small wrappers that fall silent once the
 * task is cancelled. The stage counter turns a stage's own percent into the overall one the page
 * reads.
 */
#include "UI/udisk/UDiskMakeRun.h"

#include "app/Log.h"
#include "app/PathUtil.h"
#include "app/TaskScheduler.h"
#include "base/TextConvert.h"

#include <stdexcept>

namespace udisk_make {

const wchar_t* MakeStatusText(MakeStatus status)
{
    switch (status) {
    case MakeStatus::kCopyingProgram:
        return L"拷贝主程序中";
    case MakeStatus::kLoadingPatches:
        return L"加载系统补丁中";
    case MakeStatus::kCopyingDrivers:
        return L"拷贝网卡驱动中";
    case MakeStatus::kGeneratingGuid:
        return L"生成GUID中";
    case MakeStatus::kExtractingPE:
        return L"提取WinPE中";
    case MakeStatus::kMountingPE:
        return L"挂载WinPE中";
    case MakeStatus::kGeneratingIdentifier:
        return L"生成标识符中";
    case MakeStatus::kCopyingImage:
        return L"拷贝系统镜像中";
    }
    return L"";
}

const wchar_t* MakeFailureText(MakeFailure failure)
{
    switch (failure) {
    case MakeFailure::kCreateRootDir:
        return L"创建U盘根目录失败！";
    case MakeFailure::kCreateGuidFile:
        return L"创建工作目录GUID文件失败！";
    case MakeFailure::kPEImageNotFound:
        return L"无法找到PE镜像文件";
    case MakeFailure::kExtractPE:
        return L"解压PE镜像到U盘出错";
    case MakeFailure::kCreateIdentifier:
        return L"创建唯一资源标识符失败！";
    case MakeFailure::kCreateWallpaperDir:
        return L"创建PE背景图片目录失败！";
    case MakeFailure::kCreateSystem32Dir:
        return L"创建PE系统System32目录失败！";
    case MakeFailure::kCopyPE:
        return L"复制PE程序失败！";
    case MakeFailure::kModifyPE:
        return L"修改PE内部数据失败！";
    case MakeFailure::kWriteProductName:
        return L"写入产品名失败！";
    case MakeFailure::kDataPartitionFull:
        return L"U盘主数据分区空间不足";
    case MakeFailure::kCopyImage:
        return L"拷贝镜像到U盘失败";
    case MakeFailure::kMakeFailed:
        return L"U盘启动盘制作失败！";
    }
    return L"";
}

// In stage 2 of 4 at 50 percent: 1 * 25 + 50 / 4 = 37.5, returned as 37. A counter moved past the
// last stage is held at 100.
uint64_t MakeStages::GetTotalPercent(uint64_t percent) const
{
    // Besides the division by zero, this keeps current - 1 from wrapping round, as both are
    // unsigned.
    if (total == 0 || current == 0) return 0;
    if (percent > 100) percent = 100;
    const double done = static_cast<double>(current - 1) * (100.0 / static_cast<double>(total)) +
        static_cast<double>(percent) / static_cast<double>(total);
    const uint64_t value = static_cast<uint64_t>(done);
    return value > 100 ? 100 : value;
}

// Input, progress and host are kept as references and must outlive the run; the context is shared.
MakeRun::MakeRun(IUDiskMakeHost& host, const std::shared_ptr<task_scheduler::Context>& context,
                 const UDiskMakeInput& runInput, MakeProgress& runProgress)
    : input(runInput), progress(runProgress), host_(host), context_(context)
{
}

bool MakeRun::Cancelled() const
{
    // Without a context the run can't be cancelled.
    return context_ && context_->IsCancelled();
}

bool MakeRun::Present()
{
    return host_.IsSelectedDrivePresent();
}

void MakeRun::Status(MakeStatus status)
{
    if (!Cancelled()) host_.ShowStatus(status);
}

void MakeRun::Fail(MakeFailure failure)
{
    if (!Cancelled()) host_.ShowFailure(failure);
}

void MakeRun::DriveMissing()
{
    if (!Cancelled()) host_.ShowDriveMissing();
}

void MakeRun::CommonError(const std::wstring& text)
{
    if (!Cancelled()) host_.ShowCommonError(text);
}

void MakeRun::Finish()
{
    if (!Cancelled()) host_.ShowFinish();
}

// True after a cancel too, without asking about the drive; the next row's check in RunSteps then
// ends the make.
bool MakeRun::Tolerated()
{
    if (Cancelled() || Present()) return true;
    DriveMissing();
    return false;
}

// The drive is asked first because a pulled stick makes steps fail for reasons that would mislead
// the user.
void MakeRun::Fatal(MakeFailure failure)
{
    if (Cancelled()) return;
    if (Present())
        Fail(failure);
    else
        DriveMissing();
}

bool MakeRun::DriveStillChosen()
{
    if (Cancelled()) return false;
    if (Present()) return true;
    DriveMissing();
    return false;
}

bool MakeRun::RunSteps(const std::vector<MakeStep>& steps)
{
    for (const MakeStep& step : steps) {
        // DriveStillChosen includes the cancel check, so both kinds of row stop on a cancel; only
        // writing rows pay for a drive scan.
        if (step.writesDrive ? !DriveStillChosen() : Cancelled()) return false;
        if (step.log) OV_LOG_TRACE(L"{}", step.log);
        if (step.status) Status(*step.status);
        // A row without an action only logs and shows its status, and counts as done.
        if (!step.action || step.action()) continue;
        switch (step.onFailure) {
        case OnFailure::kShown:
            return false;
        case OnFailure::kFail:
            // Unlike kFatal, this gives the row's reason without asking whether the drive is still
            // there.
            Fail(step.failure);
            return false;
        case OnFailure::kFatal:
            Fatal(step.failure);
            return false;
        case OnFailure::kTolerated:
            if (!Tolerated()) return false;
            break;
        }
    }
    return true;
}

void MakeRun::SetStagePercent(int percent)
{
    // A negative percent becomes 0 first; converted to unsigned it would turn huge and be capped
    // to a full stage.
    progress.stagePercent.exchange(static_cast<int32_t>(stages.GetTotalPercent(percent < 0 ? 0 : percent)));
}

std::wstring MakeRun::ResourceFile(const std::string& name) const
{
    const auto found = input.resources.find(name);
    if (found == input.resources.end()) throw std::runtime_error("no resource " + name);
    const std::wstring file = base::WideFromUtf8(found->second.file_name);
    // The name must not carry a folder, or a path built from it could leave the intended one.
    if (!IsPlainFileName(file)) throw std::runtime_error("resource " + name + " has no plain file name");
    return file;
}

}  // namespace udisk_make

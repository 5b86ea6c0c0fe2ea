/*
 * Builds the modal questions and result boxes around a format, and runs the format dialog itself.
 * RunFormatDialog gathers the dialog's end code, result code and letters into a FormatRun, which
 * ShowFormatResult then turns into text. The drive is passed in by the caller throughout, so the
 * question, the format and the result name the same one. No state is kept between calls.
 */
#include "UI/udisk/UDiskFormatHandOff.h"

#include "UI/dialogs/FormatTipDlg.h"
#include "app/Log.h"
#include "base/TextConvert.h"
#include "uikit/dialog/CDlgStack.h"
#include "uikit/dialog/CustomTextDlg.h"

#include <cstdio>

namespace udisk_renew {

namespace {

// The make confirmation's own size, and what its drive line adds to it.
constexpr int kMakeConfirmWidth = 320;
constexpr int kMakeConfirmHeight = 245;
// The drive line makes the confirmation 245 + 21 = 266 high; another line in the body needs its
// own share.
constexpr int kDriveLineHeight = 21;

}  // namespace

std::wstring DriveTipName(const RemovableDriveInfo& drive)
{
    return L"U盘[" + FormatTipDlg::DriveLettersText(drive) + FormatTipDlg::DriveSizeText(drive) + L"]";
}

// The cast keeps a negative code's bit pattern: -1 gives "0xffffffff". Eight digits and the
// terminator fit well within the 16 characters.
std::wstring FormatErrorCodeLine(int code)
{
    wchar_t hex[16] = {};
    swprintf(hex, 16, L"%x", static_cast<unsigned>(code));
    return std::wstring(L"错误码：0x") + hex;
}

bool ConfirmMake(const RemovableDriveInfo& drive)
{
    CustomTextDlg confirm(L"提示", L"确定", L"取消", kMakeConfirmWidth, kMakeConfirmHeight + kDriveLineHeight);
    confirm.SetLineSpacing(2);
    confirm.m_body << L"制作启动U盘会清除所选U盘的所有文件，\n"
                   << L"若有重要资料请备份后重试。\n"
                   << DriveTipName(drive) << L" " << base::WideFromUtf8(drive.displayName) << L"\n"
                   << L"\n"
                   << L"确认开始制作U盘启动盘吗?";
    // Any end code other than 1 counts as a refusal, so closing the box another way does not start
    // the make.
    return confirm.DoModal(CDlgStack::Instance()->FindModalParent()) == 1;
}

bool ConfirmClear(HWND mainWindow, const RemovableDriveInfo& drive)
{
    CustomTextDlg confirm(L"提示", L"确定", L"取消", 320, 204);
    confirm.SetLineSpacing(5);
    confirm.m_body << L"该操作将删除所选" << DriveTipName(drive) << L"的全部文件,\n" << L"确定继续该操作吗?";
    return confirm.DoModal(mainWindow) == 1;
}

bool ConfirmCancelMake()
{
    CustomTextDlg confirm(L"提示", L"确定", L"取消", 320, 245);
    confirm.SetLineSpacing(2);
    confirm.m_body << L"执行该操作将取消制作U盘启动盘并清空\n当前所选U盘的空间。\n" << L"\n" << L"确定执行该操作吗?";
    return confirm.DoModal(CDlgStack::Instance()->FindModalParent()) == 1;
}

FormatRun RunFormatDialog(HWND mainWindow, const RemovableDriveInfo& drive, bool bootDrive, bool largeImage,
                          int systemKind, int osMajorVersion)
{
    OV_LOG_INFO(L"格式化U盘：{}，启动盘：{}，NTFS：{}，系统类型：{}", base::WideFromUtf8(drive.listText),
                bootDrive ? 1 : 0, largeImage ? 1 : 0, systemKind);
    FormatTipDlg dialog(drive, bootDrive, largeImage, systemKind);
    // Set before DoModal, so the version is in place when the dialog runs. The lambda holds its
    // own copy of the number.
    dialog.SetOsMajorVersionSource([osMajorVersion] { return osMajorVersion; });
    FormatRun run;
    run.end = dialog.DoModal(mainWindow);
    // The code and letters are read only after DoModal has returned, while the dialog object still
    // exists.
    run.resultCode = dialog.ResultCode();
    run.peLetter = dialog.PeLetter();
    run.dataLetter = dialog.DataLetter();
    return run;
}

void ShowFormatResult(HWND mainWindow, const RemovableDriveInfo& drive, const FormatRun& run)
{
    CustomTextDlg result(L"提示", L"确定", L"", 320, 204);
    result.SetLineSpacing(5);
    // An end code other than 1, 2 or 8 matches neither branch, and the box then opens with an
    // empty body.
    if (run.end == 1)
        result.m_body << DriveTipName(drive) << L"格式化成功！";
    else if (run.end == 2 || run.end == 8)
        result.m_body << DriveTipName(drive) << L"格式化失败！\n" << FormatErrorCodeLine(run.resultCode);
    result.DoModal(mainWindow);
}

void ShowWindows7Advice(HWND mainWindow)
{
    CustomTextDlg advice(L"提示", L"确定", L"", 380, 245);
    advice.SetLineSpacing(2);
    advice.m_body << L"在 Windows 7 系统下制作启动U盘可能会失败。\n"
                  << L"\n"
                  << L"请使用 Windows 10 及以上版本的电脑制作启动U盘。";
    advice.DoModal(mainWindow);
}

}  // namespace udisk_renew

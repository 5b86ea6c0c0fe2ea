/*
 * Builds a fixed list of bcdedit command lines from two file names and runs them one after
 * another, remembering which entries were created so that a failure can take them back. Write
 * checks the names and measures the whole list before it starts the first process, so a refusal
 * leaves the boot store untouched. The store prefix is looked up once per run and goes into the
 * commands and the undo alike, which keeps both on the same store. Cancellation is asked through
 * the runner and again after each command.
 */
#include "UI/online/OnlineBootEntry.h"

#include "UI/renew/ToolCommand.h"
#include "app/CommandInteractor.h"
#include "app/FileUtil.h"
#include "app/Log.h"
#include "app/StringUtil.h"
#include "app/ToolLocator.h"
#include "base/TextConvert.h"
#include "disk/boot/UefiBoot.h"

#include <optional>

namespace boot_entry {

namespace {

// The prefix brings its own trailing blank, so an empty one still gives well-formed text: "bcdedit
// /delete {id} /f".
std::string DeleteCommand(const std::string& storePrefix, const std::string& id)
{
    return "bcdedit " + storePrefix + "/delete " + id + " /f";
}

}  // namespace

// Write knows these commands by position: index 0 may fail, index 1 creates the RAM-disk options
// and index 4 the loader. Moving or inserting a command means changing those numbers there too.
std::vector<std::string> BuildBcdCommandList(const std::string& p, const std::string& l, const std::string& r, char s,
                                             const std::string& bootFile, const std::string& winPeFile)
{
    const std::string drive(1, s);
    const std::string folder = kPeFolderName;
    // For drive C and the file a.wim this gives ramdisk=[C:]\$$OVSysRefitTeluroLyPE$$\a.wim,{r}.
    // The id after the comma ties the loader to the options entry that names the boot file.
    const std::string ramdisk = "ramdisk=[" + drive + ":]\\" + folder + "\\" + winPeFile + "," + r;
    // An entry must be created before its values can be set. The boot sequence comes last, so a
    // failure before it leaves the next start pointing at nothing unfinished.
    return {
        DeleteCommand(p, r),
        "bcdedit " + p + "/create " + r + " /d \"Osvin PE Online Install Mode\" /device",
        "bcdedit " + p + "/set " + r + " ramdisksdidevice partition=" + drive + ":",
        "bcdedit " + p + "/set " + r + " ramdisksdipath \\" + folder + "\\" + bootFile,
        "bcdedit " + p + "/create " + l + " /d \"Osvin Windows PE\" /application osloader",
        "bcdedit " + p + "/set " + l + " device " + ramdisk,
        "bcdedit " + p + "/set " + l + " osdevice " + ramdisk,
        "bcdedit " + p + "/set " + l + " systemroot \\windows",
        "bcdedit " + p + "/set " + l + " detecthal Yes",
        "bcdedit " + p + "/set " + l + " winpe Yes",
        "bcdedit " + p + "/set " + l + " ems No",
        "bcdedit " + p + "/bootsequence " + l,
    };
}

std::string StorePrefix()
{
    // Without /store bcdedit works on the system's own store, which is also the fallback when no
    // path is found below.
    if (!uefi::IsUefiBoot()) return {};
    const std::optional<std::wstring> store = uefi::FindEspBcdPath();
    if (!store) {
        OV_LOG_WARN(L"UEFI模式但未找到BCD文件，使用默认bcdedit");
        return {};
    }
    OV_LOG_INFO(L"UEFI模式，使用BCD路径: {}", *store);
    return "/store " + WideToAnsi(*store) + " ";
}

bool IsPlainBootFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    // The bytes are compared unsigned; as signed values those from 0x80 up would be negative, fall
    // below 0x20 and refuse every name with non-ASCII letters.
    for (unsigned char c : name)
        if (c < 0x20 || c == ' ' || c == '"' || c == '\\' || c == '/' || c == ':') return false;
    return true;
}

}  // namespace boot_entry

namespace {

constexpr unsigned kBcdeditFolders =
    tool_locator::kProgramFolder | tool_locator::kSystem32 | tool_locator::kWindowsFolder;

// The name in the ANSI code page, as the command lines carry it; empty when
// it has no exact form there (a look-alike would name another file).
std::string AnsiName(const std::wstring& name)
{
    // The empty result needs no error of its own, because IsPlainBootFileName refuses an empty
    // name.
    std::string ansi;
    return base::ExactCodePageFromWide(CP_ACP, name, ansi) ? ansi : std::string();
}

}  // namespace

bool OnlineBootEntry::Fail()
{
    if (!host_.IsCancelled()) host_.ShowDownloadCommonError(L"BCDEdit命令执行失败");
    return false;
}

bool OnlineBootEntry::Write(const std::wstring& bootFile, const std::wstring& winPeFile,
                            std::vector<std::string>& commands)
{
    commands.clear();
    const char drive = GetSystemDriveLetter();
    const std::string boot = AnsiName(bootFile);
    const std::string winPe = AnsiName(winPeFile);
    // Fresh ids for each run let the undo delete by id without touching an entry that was there
    // before.
    const std::string loader = WideToAnsi(NewGuidString());
    const std::string ramdisk = WideToAnsi(NewGuidString());
    if (!boot_entry::IsPlainBootFileName(boot) || !boot_entry::IsPlainBootFileName(winPe)) {
        OV_LOG_ERROR(L"启动项文件名无效：{} {}", bootFile, winPeFile);
        return Fail();
    }
    const std::string prefix = boot_entry::StorePrefix();
    commands = boot_entry::BuildBcdCommandList(prefix, loader, ramdisk, drive, boot, winPe);
    for (const std::string& command : commands)
        if (!FitsCommandBuffer(command, boot_entry::kCommandBufferBytes)) {
            OV_LOG_ERROR(L"BCDEdit命令过长，未执行：{}", AnsiToWide(command));
            return Fail();
        }

    command_interaction::CommandInteractor runner([this] { return host_.IsCancelled(); });
    // Each flag is set only after its create command succeeded. A failure at index 3 therefore
    // deletes just the options entry, one at index 6 both, and one at index 1 neither.
    bool madeRamdisk = false;
    bool madeLoader = false;
    for (size_t i = 0; i < commands.size(); ++i) {
        const ToolCommandResult run = RunToolCommand(runner, L"bcdedit.exe", kBcdeditFolders, commands[i]);
        // The runner has ended or refused the tool; it starts nothing more,
        // the undo included.
        if (host_.IsCancelled()) return Fail();
        OV_LOG_INFO(L"BCDEdit命令：{} 退出码：{}", AnsiToWide(commands[i]), run.exitCode);
        // The first deletes an entry with a fresh id: it is expected to fail.
        const bool ok = run.Succeeded() || (i == 0 && run.outcome == ToolCommandResult::Outcome::Ended);
        if (ok) {
            madeRamdisk = madeRamdisk || i == 1;
            madeLoader = madeLoader || i == 4;
            continue;
        }
        OV_LOG_ERROR(L"BCDEdit命令执行失败：{}", AnsiToWide(commands[i]));
        // No half entry stays for the next start to meet.
        for (const auto& [made, id] : {std::pair{madeLoader, loader}, std::pair{madeRamdisk, ramdisk}}) {
            // The loader goes first because its device values refer to the options entry.
            if (!made) continue;
            const std::string undo = "bcdedit " + prefix + "/delete " + id + " /f";
            const ToolCommandResult undone = RunToolCommand(runner, L"bcdedit.exe", kBcdeditFolders, undo);
            // A failed undo is logged and the loop goes on, so the other entry still gets its
            // delete.
            if (!undone.Succeeded()) OV_LOG_ERROR(L"删除启动项失败：{}", AnsiToWide(undo));
        }
        return Fail();
    }
    return true;
}

// What the online and the USB download step do differently; the download
// core (DownloadCore.h) asks its profile and nothing else about the
// workflow it runs for.
#pragma once

#include <map>
#include <string>

// Where a resource goes: a subfolder of the work folder, or the folders
// "x64" and "x86" beside the program folder.
enum class ResourceFolder { kPe, kUpgrades, kDriver, kDaemonX64, kDaemonX86 };

struct DownloadProfile {
    // The bracketed source tags of the failure lines.
    std::string resourceTag;  // "[在线资源]", "[U盘资源]"
    std::string imageTag;     // "[在线系统镜像]", "[U盘系统镜像]"
    // The resources this workflow knows, by exact name.
    std::map<std::string, ResourceFolder> targets;
    // Online the names also enter the boot commands: no blank in them.
    bool refuseBlankInNames = false;
    // Online: the Wi-Fi profiles are exported after every resource.
    bool exportWifiAfterEachResource = false;
    // Online: "正在下载必要文件..." and "正在下载文件：{}" are logged, and a file
    // found complete is logged as such and sends no download record. USB:
    // neither line, and a file found complete counts as downloaded.
    bool announceFiles = false;
    // USB: an image shorter than its size stays for the HTTP fallback to
    // resume; online every image of another size is deleted first.
    bool keepShortImage = false;
    // Online the HTTP image percent is one lower (0-99), USB it is only
    // held at 99 until the step ends.
    bool lowerHttpImagePercent = false;
    // Which write callback looks at the free space itself when a write
    // fails for another reason than a full disk.
    bool resourceWriteTestsSpace = false;
    bool imageWriteTestsSpace = false;
};

// Online: "boot" and the WinPE packages of the current PE setting
// (`pePlus`) go to "pe".
DownloadProfile OnlineDownloadProfile(bool pePlus);
// USB: "boot" and all four WinPE packages go to "pe".
DownloadProfile UDiskDownloadProfile();

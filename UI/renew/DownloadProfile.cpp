/*
 * Builds the settings records that let one download core behave as the online or the USB step.
 * Both functions start from a default record, in which the switches are false, map resource names
 * to folders with AddCommonTargets plus the WinPE package names, and turn on what their workflow
 * needs. A behaviour not set here therefore stays off.
 */
#include "UI/renew/DownloadProfile.h"

#include "BLL/RenewResources.h"

namespace {

// The update and driver packages, and the Daemon programs: the same in both
// workflows.
void AddCommonTargets(std::map<std::string, ResourceFolder>& targets)
{
    for (const char* name : {"win7-fix-KB4490628-x64", "win7-fix-KB4490628-x86", "Windows6.1-KB2990941-v3-x64",
                             "Windows6.1-KB2990941-v3-x86", "Windows6.1-KB3087873-v2-x64",
                             "Windows6.1-KB3087873-v2-x86", "win7-fix-KB4474419-v3-x64", "win7-fix-KB4474419-v3-x86"})
        targets[name] = ResourceFolder::kUpgrades;
    for (const char* name :
         {"Devices_Win7x86_db", "Devices_Win7x86_7z", "Devices_Win7x64_db", "Devices_Win7x64_7z", "Devices_Win10x86_db",
          "Devices_Win10x86_7z", "Devices_Win10x64_db", "Devices_Win10x64_7z"})
        targets[name] = ResourceFolder::kDriver;
    targets["DaemonX64_v1.1"] = ResourceFolder::kDaemonX64;
    targets["DaemonX86_v1.1"] = ResourceFolder::kDaemonX86;
    targets["boot"] = ResourceFolder::kPe;
}

}  // namespace

DownloadProfile OnlineDownloadProfile(bool pePlus)
{
    DownloadProfile p;
    p.resourceTag = "[在线资源]";
    p.imageTag = "[在线系统镜像]";
    AddCommonTargets(p.targets);
    // One PE setting with two suffixes gives two names, so an online run does not know the
    // packages of the other setting.
    for (const char* suffix : {kOnlinePackageSuffix, kUDiskPackageSuffix})
        p.targets[PePackageName(pePlus, suffix)] = ResourceFolder::kPe;
    p.refuseBlankInNames = true;
    p.exportWifiAfterEachResource = true;
    p.announceFiles = true;
    p.lowerHttpImagePercent = true;
    p.resourceWriteTestsSpace = true;
    return p;
}

DownloadProfile UDiskDownloadProfile()
{
    DownloadProfile p;
    p.resourceTag = "[U盘资源]";
    p.imageTag = "[U盘系统镜像]";
    AddCommonTargets(p.targets);
    // No setting is passed in, so both values are walked: 2 settings x 2 suffixes, four names.
    for (const bool pePlus : {true, false})
        for (const char* suffix : {kOnlinePackageSuffix, kUDiskPackageSuffix})
            p.targets[PePackageName(pePlus, suffix)] = ResourceFolder::kPe;
    p.keepShortImage = true;
    p.imageWriteTestsSpace = true;
    return p;
}

// The network-driver backup of the WinPE preparation: for each network
// adapter of the computer the driver service is asked for packages that
// match its hardware ids, and the first that downloads with its announced
// MD5 goes into <work>\driver\Network, so that the reinstalled system can
// reach the network. A backup that fails is only logged: the reinstall
// goes on without it.
//
// The service's values are trusted no further than a file name needs: a
// package names its file only by an MD5 of 32 hexadecimal digits, a package
// whose bytes do not match its MD5 is deleted again, and a package without
// an MD5 (nothing to check it against) is taken only over https.
#pragma once

#include "BLL/SystemImageCatalog.h"
#include "UI/renew/PeJobHost.h"

#include <string>
#include <vector>

namespace driver_backup {

// The ids to ask for, in order, without repeats: each id, then for an id of
// four or more "&" parts its first three, then for three or more its first
// two (A&B&C&D gives A&B&C&D, A&B&C, A&B).
std::vector<std::wstring> HardwareIdCandidates(const std::vector<std::wstring>& hardwareIds);
// "6.1" for Windows 7, else "10.0"; then "x86" for an x86 image, else "x64".
std::wstring DriverSystemText(const SelectedSystemImageInfo& image);
// 32 hexadecimal digits.
bool IsMd5Text(const std::wstring& text);

}  // namespace driver_backup

class NetworkDriverBackup {
public:
    explicit NetworkDriverBackup(IPeJobHost& host) : host_(host) {}
    // False only when the task was cancelled meanwhile (the job ends).
    bool BackupNetworkDrivers(const std::wstring& workDriver, const SelectedSystemImageInfo& image);

private:
    IPeJobHost& host_;
};

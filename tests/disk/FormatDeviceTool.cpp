// Runs the format dialog's drive preparation on an image file through the
// virtual disk driver and a device tree holding one stick, so that host
// tools can check the prepared drive. fmifs is played by the fake format
// library (it leaves a marker sector on the volumes it "formats").
//
//   format_device_tool single|pe|ntfs <image> <sector size> <folder holding ovmbr.dat>
//     single: one-partition request on major version 6
//     pe:     WinPE + data (major version 10)
//     ntfs:   one-partition request with NTFS (WinPE + data, NTFS data)
//
// Prints "end=<code> result=<code> pe=<letter> data=<letter>"; exit code 0
// when the dialog ended with 1 and result 0. The disk log goes to stderr.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "disk/DiskIo.h"
#include "tests/disk/FakeFormatLibrary.h"
#include "UI/dialogs/FormatTipDlg.h"
#include "disk/RemovableDrives.h"
#include "tests/disk/StickFixture.h"
#include "kit/host/SApplication.h"
#include "kit/render/SRenderFactory_Skia.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: format_device_tool single|pe|ntfs <image> <sector size> <folder>\n");
        return 2;
    }
    const std::wstring kind = argv[1];
    auto* factory = new SOUI::SRenderFactory_Skia;
    SOUI::SApplication app(factory, GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    app.Context().SetRenderFactory(factory);
    factory->Release();
    auto* pe = new SOUI::SResProviderPE;
    if (!pe->Init(GetModuleHandleW(nullptr))) return 4;
    app.AddResProvider(pe, nullptr);
    pe->Release();

    disktest::VirtualDiskSystem disks;
    disktest::VirtualDeviceTree tree;
    disktest::VirtualDiskOptions options;
    options.imagePath = argv[2];
    options.sectorSize = static_cast<uint32_t>(_wtoi(argv[3]));
    disktest::PlugStick(disks, tree, 1, options);
    disks.AddFixedDrive({'C', "NTFS", 100ULL << 30, 50ULL << 30});
    disktest::ScopedDiskSystem diskScope(&disks);
    disktest::ScopedDeviceTree treeScope(&tree);
    disktest::FakeFormatLibrary fmifs;
    disk::SetDiskLogSink([](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); });
    disk::SetPauseHook([](DWORD) {});
    disk::Timings().volumeWaitMs = 500;
    SetCurrentDirectoryW(argv[4]);

    std::vector<RemovableDriveInfo> drives;
    if (!EnumRemovableDrives(drives) || drives.size() != 1) return 3;
    FormatTipDlg dlg(drives[0], kind != L"pe", kind == L"ntfs", 0);
    const int major = kind == L"pe" ? 10 : 6;
    dlg.SetOsMajorVersionSource([major] { return major; });
    const INT_PTR end = dlg.DoModal(nullptr);
    printf("end=%d result=%d pe=%c data=%c\n", static_cast<int>(end), dlg.ResultCode(), dlg.PeLetter(),
           dlg.DataLetter());
    return end == 1 && dlg.ResultCode() == 0 ? 0 : 1;
}

// One boot drive made onto a stick over an image file, timed, for the host
// check of the made drive (host/check_made_drive.py) and the make benchmark
// (scripts/bench-make.sh).
//
//   udisk_make_tool <stick image> <folder> <system image bytes> [<second boot record>]
//
// The stick is a virtual disk over the image file (which the script made
// sparse). The format dialog's task prepares it (WinPE and data partition;
// fmifs played by the fake format library), then the make runs on the two
// letters the format assigned, each a folder below <folder> through the path
// seam, with a work folder there too holding the downloads and a sparse
// system image of the given size; 7-Zip is the fake one, beside the program.
// The make's deliberate pauses are left out (the program clock returns at
// once), so the time is that of its writes.
//
// The second boot record the format writes is "ovmbr.dat" of the program
// folder: 8192 bytes, 512 zero bytes and then the given record's 7680 bytes
// (a record that boots), or byte i = (i * 13 + 5) & 0xFF without one.
//
// Prints "format_ms=", "make_ms=", "copy_ms=" (the image copy alone),
// "written_bytes=" (what the make left on the two partitions' folders),
// "pe_letter=", "data_letter=", "pe_label=", "data_label=" (UTF-8) and
// "result=" lines; exit code 0 when the make finished.
#include "UI/dialogs/FormatTipDlg.h"
#include "UI/udisk/ImageCopy.h"
#include "UI/udisk/UDiskDriveCheck.h"
#include "UI/udisk/UDiskMakeTask.h"
#include "app/PathSeam.h"
#include "app/ProgramClock.h"
#include "app/TaskScheduler.h"
#include "base/Handles.h"
#include "base/TextConvert.h"
#include "disk/DiskIo.h"
#include "disk/RemovableDrives.h"
#include "kit/host/SApplication.h"
#include "kit/render/SRenderFactory_Skia.h"
#include "tests/UI/winpe/WinPeTestSupport.h"
#include "tests/disk/FakeFormatLibrary.h"
#include "tests/disk/StickFixture.h"
#include "tests/fakes/FakeTools.h"
#include "standins/common/ZipArchive.h"
#include "tests/fakes/TestScratch.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr char kImageMd5[] = "0123456789ABCDEF0123456789ABCDEF";

// A file of `bytes` bytes that takes no room until written (sparse on the
// host's file system).
bool MakeSizedFile(const std::wstring& path, int64_t bytes)
{
    const base::UniqueFileHandle file(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    size.QuadPart = bytes;
    return SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(file.get());
}

uint64_t TreeBytes(const std::wstring& folder)
{
    uint64_t total = 0;
    WIN32_FIND_DATAW data;
    const base::UniqueFindHandle find(FindFirstFileW((folder + L"\\*").c_str(), &data));
    if (!find) return 0;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            total += TreeBytes(folder + L"\\" + name);
        else
            total += (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    } while (FindNextFileW(find.get(), &data));
    return total;
}

class ToolHost : public udisk_make::IUDiskMakeHost {
public:
    ToolHost(const RemovableDriveInfo& drive, char pe, char data) : drive_(drive), pe_(pe), data_(data) {}
    bool IsSelectedDrivePresent() override { return ::IsSelectedDrivePresent(drive_, pe_, data_); }
    void ShowStatus(udisk_make::MakeStatus) override {}
    void ShowFailure(udisk_make::MakeFailure failure) override { result = udisk_make::MakeFailureText(failure); }
    void ShowDriveMissing() override { result = L"missing"; }
    void ShowFinish() override { result = L"finish"; }
    void ShowCommonError(const std::wstring& text) override { result = L"common:" + text; }

    std::wstring result;

private:
    RemovableDriveInfo drive_;
    char pe_;
    char data_;
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: udisk_make_tool <stick image> <folder> <system image bytes> [<second boot record>]\n");
        return 2;
    }
    const std::wstring folder = argv[2];
    const int64_t imageBytes = _wtoi64(argv[3]);
    auto* factory = new SOUI::SRenderFactory_Skia;
    SOUI::SApplication app(factory, GetModuleHandleW(nullptr), L"MainClsOVSysRefit");
    app.Context().SetRenderFactory(factory);
    factory->Release();
    auto* resources = new SOUI::SResProviderPE;
    if (!resources->Init(GetModuleHandleW(nullptr))) return 4;
    app.AddResProvider(resources, nullptr);
    resources->Release();
    SetProgramClock({[](DWORD) {}, {}});

    disktest::VirtualDiskSystem disks;
    disktest::VirtualDeviceTree tree;
    disktest::VirtualDiskOptions options;
    options.imagePath = argv[1];
    disktest::PlugStick(disks, tree, 1, options);
    disks.AddFixedDrive({'C', "NTFS", 100ULL << 30, 50ULL << 30});
    disktest::ScopedDiskSystem diskScope(&disks);
    disktest::ScopedDeviceTree treeScope(&tree);
    disktest::FakeFormatLibrary fmifs;
    disk::SetPauseHook([](DWORD) {});
    disk::Timings().volumeWaitMs = 500;

    winpe_test::Installation install;
    // The marker second boot record the format writes comes from the
    // program's folder.
    std::string sbr(8192, '\0');
    if (argc == 5) {
        const std::string record = ov_test::ReadFileBytes(argv[4]);
        if (record.size() != 7680) return 6;
        sbr.replace(512, record.size(), record);
    } else {
        for (size_t i = 0; i < sbr.size(); ++i) sbr[i] = static_cast<char>((i * 13 + 5) & 0xFF);
    }
    ov_test::WriteFileBytes(install.ProgramFolder() + L"\\ovmbr.dat", sbr);
    SetCurrentDirectoryW(install.ProgramFolder().c_str());

    std::vector<RemovableDriveInfo> drives;
    if (!EnumRemovableDrives(drives) || drives.size() != 1) return 3;
    const RemovableDriveInfo chosen = drives[0];
    const auto formatStart = std::chrono::steady_clock::now();
    FormatTipDlg dlg(chosen, false, false, 0);
    dlg.SetOsMajorVersionSource([] { return 10; });
    const INT_PTR end = dlg.DoModal(nullptr);
    const auto formatEnd = std::chrono::steady_clock::now();
    if (end != 1 || dlg.ResultCode() != 0) {
        printf("result=format end %d code %d\n", static_cast<int>(end), dlg.ResultCode());
        return 1;
    }
    const char pe = dlg.PeLetter();
    const char data = dlg.DataLetter();

    path_seam::DriveFolders map;
    for (const wchar_t letter : {static_cast<wchar_t>(pe), static_cast<wchar_t>(data), L'W'}) {
        const std::wstring root = folder + L"\\" + letter;
        CreateDirectoryW(root.c_str(), nullptr);
        map.letters[letter] = root;
    }
    const path_seam::ScopedDriveFolders seam(map);
    const std::wstring work = map.letters[L'W'] + L"\\$$OVSysRefitTeluroLy$$";
    for (const wchar_t* sub : {L"", L"\\pe", L"\\image", L"\\driver"}) CreateDirectoryW((work + sub).c_str(), nullptr);
    const std::string wim = winpe_test::WinPeImage({{"Windows/System32/pecmd.ini", "\xFF\xFEL\0"}});
    ov_test::WriteFileBytes(
        work + L"\\pe\\OVWinPE_v2.3_udisk.7z",
        zip_archive::WriteArchive({{"bootmgr", "the boot manager"}, {"pe/", {}}, {"pe/winpe.wim", wim}}));
    ov_test::WriteFileBytes(work + L"\\driver\\Devices_Win10x64_db.db", "driver db");
    const std::wstring imageName = L"0123456789ABCDEF0123456789ABCDEF.esd";
    if (!MakeSizedFile(work + L"\\image\\" + imageName, imageBytes)) return 5;

    ov_test::FakeSystemFolders sys(install.ProgramFolder());
    const ov_test::FakeToolCopy sevenZip = sys.Add7z(install.ProgramFolder());
    sevenZip.SetMode(path_seam::FormatDriveFolders(map) + "pause_ms=0\n");

    udisk_make::UDiskMakeInput in;
    in.image = winpe_test::Win10Image();
    in.image.mirror.mirror_md5 = kImageMd5;
    in.image.mirror.mirror_suffix = "esd";
    in.image.mirror.mirror_size = imageBytes;
    RenewResourceInfo package;
    package.name = "OVWinPE_v2.3_udisk";
    package.file_name = "OVWinPE_v2.3_udisk.7z";
    in.resources[package.name] = package;
    in.dataRoot = std::wstring(1, static_cast<wchar_t>(data)) + L":\\$$OVSysRefitTeluroLy$$";
    in.peRoot = std::wstring(1, static_cast<wchar_t>(pe)) + L":\\";
    in.workFolder = L"W:\\$$OVSysRefitTeluroLy$$";
    in.installation = install.Pe();

    // The copy as the product makes it, timed on its own.
    long long copyMs = 0;
    const udisk_make::ScopedImageCopyForTesting timedCopy(
        [&copyMs](const std::wstring& source, const std::wstring& target, LPPROGRESS_ROUTINE routine, void* context,
                  DWORD flags) {
            const auto start = std::chrono::steady_clock::now();
            const BOOL copied = CopyFileExW(path_seam::ResolvePath(source).c_str(),
                                            path_seam::ResolvePath(target).c_str(), routine, context, nullptr, flags);
            const DWORD error = GetLastError();
            copyMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
            SetLastError(error);
            return copied;
        });
    ToolHost host(chosen, pe, data);
    udisk_make::MakeProgress progress;
    task_scheduler::Scheduler pool(2);
    udisk_make::UDiskMakeTask task(host, pool, in, progress);
    const auto makeStart = std::chrono::steady_clock::now();
    task.RunMakeTask(std::make_shared<task_scheduler::Context>());
    const auto makeEnd = std::chrono::steady_clock::now();
    pool.Shutdown();

    const auto ms = [](auto from, auto to) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
    };
    const uint64_t written =
        TreeBytes(map.letters[static_cast<wchar_t>(pe)]) + TreeBytes(map.letters[static_cast<wchar_t>(data)]);
    // The labels as Windows would report them: what the label calls gave
    // the volumes.
    const auto labelOf = [&disks](char letter) {
        const char root[] = {letter, ':', '\\', '\0'};
        wchar_t label[MAX_PATH + 1] = {};
        if (!disks.GetVolumeInformation(root, label, MAX_PATH + 1, nullptr, 0)) return std::string("?");
        return base::Utf8FromWide(label);
    };
    printf("format_ms=%lld\nmake_ms=%lld\ncopy_ms=%lld\nwritten_bytes=%llu\npe_letter=%c\ndata_letter=%c\n"
           "pe_label=%s\ndata_label=%s\nresult=%ls\n",
           static_cast<long long>(ms(formatStart, formatEnd)), static_cast<long long>(ms(makeStart, makeEnd)), copyMs,
           static_cast<unsigned long long>(written), pe, data, labelOf(pe).c_str(), labelOf(data).c_str(),
           host.result.c_str());
    fflush(stdout);
    return host.result == L"finish" ? 0 : 1;
}

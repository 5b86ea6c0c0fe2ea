// The work folder of both workflows and the online layout: which partition
// takes it, how an earlier run lowers the need, and what the folders look
// like afterwards. Drives come from the virtual disk system (file system,
// sizes, the BitLocker boot sector); their files live in the letters'
// folders of the path seam.
#include "UI/online/OnlineWorkFolder.h"
#include "UI/renew/WorkFolder.h"
#include "app/FileUtil.h"
#include "app/StringUtil.h"

#include "tests/disk/ImageBuilders.h"
#include "tests/disk/VirtualDisk.h"
#include "tests/fakes/DriveLetterFolders.h"
#include "tests/fakes/ProgramLogFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

constexpr uint64_t kGiB = 1ull << 30;
constexpr uint64_t kMiB = 1ull << 20;

// The MD5 and suffix given here make up the file name in kImage ("0123abcd" + ".iso"). Change one
// without the other and the cases with leftovers no longer put their files where the image is
// looked for.
SelectedSystemImageInfo Image()
{
    SelectedSystemImageInfo image;
    image.system_val = "win10";
    image.system_name = "Windows 10";
    image.mirror.mirror_name = "专业版";
    image.mirror.arch = "amdx64";
    image.mirror.mirror_md5 = "0123abcd";
    image.mirror.mirror_suffix = "iso";
    return image;
}

// The machine of one case: its drives and the letters' folders.
class Machine {
public:
    Machine() : scope_(&disks_) { letters_.Install(); }

    // A fixed drive on no disk: file system, total and free bytes.
    void Drive(char letter, const char* fileSystem, uint64_t freeBytes)
    {
        // The total is the same 100 GiB for each drive, so the cases differ in letter, file system
        // and free bytes only.
        disks_.AddFixedDrive({letter, fileSystem, 100 * kGiB, freeBytes});
    }
    // An NTFS partition on a fixed disk whose boot sector carries the
    // BitLocker signature.
    void EncryptedDrive(char letter, uint64_t freeBytes)
    {
        // There is one image_ and the disk number is fixed at 1, so a Machine has room for one
        // encrypted drive; each case calls this at most once.
        image_ = std::make_unique<disktest::TempImage>(16 * kMiB);
        disktest::WriteMbr(*image_, 0x5EED, {{0x07, 2048, 16 * 2048, false}});
        // The signature must lie in the partition's first sector: the MBR entry starts at sector
        // 2048, and 2048 * 512 bytes is the 1 MiB used here, in AssignLetter and in
        // SetVolumeSpace.
        disktest::WriteBootSector(*image_, kMiB, "-FVE-FS-");
        disktest::VirtualDiskOptions options;
        options.imagePath = image_->path();
        options.removable = false;
        disks_.AddDisk(1, options);
        disks_.AssignLetter(letter, 1, kMiB);
        // The image file is only 16 MiB, so the volume's sizes are set by hand; otherwise the
        // drive could not pass for one with 50 GiB free.
        disks_.SetVolumeSpace(1, kMiB, 100 * kGiB, freeBytes);
    }
    // A file of that size in a letter's folder (sparse: nothing is written).
    void File(const std::wstring& drivePath, uint64_t size)
    {
        const std::wstring real = letters_.Real(drivePath);
        MakeParents(real);
        base::UniqueFileHandle f(
            CreateFileW(real.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        // A failed ASSERT returns from File alone. The failure is recorded, but the calling test
        // runs on without the file.
        ASSERT_TRUE(f);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        // SetEndOfFile cuts or extends the file at the current file pointer, so the pointer has to
        // be moved to the wanted size first.
        ASSERT_TRUE(SetFilePointerEx(f.get(), end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(f.get()));
    }
    std::wstring Real(const std::wstring& drivePath) const { return letters_.Real(drivePath); }
    // A missing path gives INVALID_FILE_ATTRIBUTES, which the tests use as their check that a file
    // or folder does not exist.
    DWORD Attributes(const std::wstring& drivePath) const { return GetFileAttributesW(Real(drivePath).c_str()); }

private:
    static void MakeParents(const std::wstring& path)
    {
        // The search starts at index 3 to skip the root "X:\". For "X:\a\b\c.iso" it creates
        // "X:\a" and then "X:\a\b"; the last part is left to the caller. Folders that already
        // exist make CreateDirectoryW fail, which is harmless and ignored.
        for (size_t i = path.find(L'\\', 3); i != std::wstring::npos; i = path.find(L'\\', i + 1))
            CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    }

    // The order of these members matters: scope_ is built with the address of disks_, so disks_
    // must be constructed before it and, as members die in reverse order, outlives it.
    disktest::VirtualDiskSystem disks_;
    disktest::ScopedDiskSystem scope_;
    ov_test::DriveLetterFolders letters_{L"CDEFG"};
    std::unique_ptr<disktest::TempImage> image_;
};

const std::wstring kImage = L"\\$$OVSysRefitTeluroLy$$\\image\\0123abcd.iso";
const std::wstring kPe = L"\\$$OVSysRefitTeluroLy$$\\pe\\OVWinPE_v2.3_online";

TEST(OnlineWorkFolder, ThePartitionThatTakesIt)
{
    struct Case {
        const char* what;
        std::function<void(Machine&)> setup;
        wchar_t chosen;  // 0: none
    };
    // The cases pin one rule: free space must be more than 8 GiB, less what an earlier run already
    // left in the work folder. With a 5 GiB image there, 8 - 5 leaves 3 GiB, so 3 GiB and a byte
    // passes while exactly 3 GiB does not.
    const Case cases[] = {
        {"C system, D FAT32, E NTFS encrypted, F NTFS 20 GiB",
         [](Machine& m) {
             // C and E both have more room than F, so F can win only if the system partition and
             // the encrypted one are ruled out whatever their free space.
             m.Drive('C', "NTFS", 50 * kGiB);
             m.Drive('D', "FAT32", 50 * kGiB);
             m.EncryptedDrive('E', 50 * kGiB);
             m.Drive('F', "NTFS", 20 * kGiB);
         },
         L'F'},
        {"only the system partition is NTFS",
         [](Machine& m) {
             m.Drive('C', "NTFS", 50 * kGiB);
             m.Drive('D', "FAT32", 50 * kGiB);
             m.Drive('E', "exFAT", 50 * kGiB);
         },
         0},
        {"exactly 8 GiB free", [](Machine& m) { m.Drive('C', "NTFS", 50 * kGiB), m.Drive('D', "NTFS", 8 * kGiB); }, 0},
        {"8 GiB and a byte, file system in lower case",
         [](Machine& m) { m.Drive('C', "NTFS", 50 * kGiB), m.Drive('D', "ntfs", 8 * kGiB + 1); }, L'D'},
        {"an earlier 5 GiB image: a little over 3 GiB is enough",
         [](Machine& m) {
             m.Drive('C', "NTFS", 50 * kGiB);
             m.Drive('D', "NTFS", 3 * kGiB + 1);
             m.File(L"D:" + kImage, 5 * kGiB);
             m.File(L"D:" + kImage + L".xltd", 5 * kGiB);
         },
         L'D'},
        {"the image's partial file beside it does not count",
         [](Machine& m) {
             m.Drive('C', "NTFS", 50 * kGiB);
             // This size tells the two ways of counting apart. Image plus partial file would be 10
             // GiB, more than the 8 needed, and D would be taken; the image alone leaves a need of
             // 3 GiB, which exactly 3 GiB free does not exceed.
             m.Drive('D', "NTFS", 3 * kGiB);
             m.File(L"D:" + kImage, 5 * kGiB);
             m.File(L"D:" + kImage + L".xltd", 5 * kGiB);
         },
         0},
        {"the partial file alone counts",
         [](Machine& m) {
             m.Drive('C', "NTFS", 50 * kGiB);
             m.Drive('D', "NTFS", 3 * kGiB + 1);
             m.File(L"D:" + kImage + L".xltd", 5 * kGiB);
         },
         L'D'},
        {"image and PE package beyond 8 GiB: any free byte",
         [](Machine& m) {
             m.Drive('C', "NTFS", 50 * kGiB);
             // The leftovers add up to 5 + 4 = 9 GiB, more than the 8 GiB needed. The need has to
             // stop at zero: 8 - 9 in unsigned arithmetic would wrap to a huge number and refuse
             // the drive.
             m.Drive('D', "NTFS", 1);
             m.File(L"D:" + kImage, 5 * kGiB);
             m.File(L"D:" + kPe, 4 * kGiB);
         },
         L'D'},
        {"two fit: the lower letter",
         [](Machine& m) {
             m.Drive('C', "NTFS", 50 * kGiB);
             // G is added before E and has three times its free space, so the expected E shows
             // that neither the order of adding nor the larger space decides.
             m.Drive('G', "NTFS", 90 * kGiB);
             m.Drive('E', "NTFS", 30 * kGiB);
         },
         L'E'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Log and machine are built anew for each case, so folders and files of one case cannot
        // lower the need or satisfy the checks of the next.
        ov_test::ProgramLogFile log;
        Machine machine;
        c.setup(machine);
        const OnlineWorkFolders folders = PrepareOnlineWorkFolders(Image(), false);
        EXPECT_EQ(folders.found, c.chosen != 0);
        if (c.chosen) {
            EXPECT_EQ(folders.workFolder, std::wstring(1, c.chosen) + L":\\$$OVSysRefitTeluroLy$$");
            EXPECT_NE(machine.Attributes(folders.workFolder), INVALID_FILE_ATTRIBUTES);
        }
        // The PE folder on the system partition, found or not.
        EXPECT_EQ(folders.peFolder, L"C:\\$$OVSysRefitTeluroLyPE$$");
        // The comparison is for equality, not for a set bit: the PE folder must be hidden and
        // carry no further attribute, while its "guid" subfolder must not be hidden.
        EXPECT_EQ(machine.Attributes(L"C:\\$$OVSysRefitTeluroLyPE$$"),
                  static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
        EXPECT_EQ(machine.Attributes(L"C:\\$$OVSysRefitTeluroLyPE$$\\guid"),
                  static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
        // The system partition never holds the work folder.
        EXPECT_EQ(machine.Attributes(L"C:\\$$OVSysRefitTeluroLy$$"), INVALID_FILE_ATTRIBUTES);
    }
}

TEST(OnlineWorkFolder, LogsTheBitLockerStateOfEachNtfsCandidate)
{
    ov_test::ProgramLogFile log;
    Machine machine;
    machine.Drive('C', "NTFS", 50 * kGiB);
    machine.Drive('D', "FAT32", 50 * kGiB);
    machine.EncryptedDrive('E', 50 * kGiB);
    machine.Drive('F', "NTFS", 20 * kGiB);
    EXPECT_TRUE(PrepareOnlineWorkFolders(Image(), false).found);
    EXPECT_EQ(log.LinesWith({"Drive[E:] 加密状态：True"}).size(), 1u);
    // F lies on no disk: its state cannot be read, and that does not stop it.
    EXPECT_EQ(log.LinesWith({"Drive[F:] 加密状态：UnKnown"}).size(), 1u);
    // No line for C or D: the state is asked only for drives that are still candidates, after the
    // system partition and the FAT32 drive have dropped out.
    EXPECT_TRUE(log.LinesWith({"Drive[C:]"}).empty());
    EXPECT_TRUE(log.LinesWith({"Drive[D:]"}).empty());
    // E is refused before anything is created on it, so it must not keep an empty work folder.
    EXPECT_EQ(machine.Attributes(L"E:\\$$OVSysRefitTeluroLy$$"), INVALID_FILE_ATTRIBUTES);
}

TEST(OnlineWorkFolder, LayoutOfAFolderAnEarlierRunLeft)
{
    ov_test::ProgramLogFile log;
    Machine machine;
    machine.Drive('C', "NTFS", 50 * kGiB);
    machine.Drive('D', "NTFS", 50 * kGiB);
    const std::wstring root = L"D:\\$$OVSysRefitTeluroLy$$";
    machine.File(root + L"\\wifi_backup\\Home.xml", 100);
    machine.File(root + L"\\wifi_backup\\Office.xml", 100);
    machine.File(root + L"\\driver\\Devices_Win10x64.7z", 100);
    // File created the root along with its parents, so it exists by now. Read-only and system are
    // set so that the check below can show them cleared, with only hidden kept.
    ASSERT_TRUE(SetFileAttributesW(machine.Real(root).c_str(),
                                   FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));

    const OnlineWorkFolders folders = PrepareOnlineWorkFolders(Image(), false);
    ASSERT_TRUE(folders.found);
    EXPECT_EQ(folders.workFolder, root);
    EXPECT_EQ(machine.Attributes(root), static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
    for (const wchar_t* name : {L"pe", L"image", L"main", L"config", L"driver", L"guid", L"upgrades", L"wifi_backup"})
        EXPECT_EQ(machine.Attributes(root + L"\\" + name), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY))
            << WideToUtf8(name);
    // The earlier run's Wi-Fi profiles must be gone although their folder remains; the driver
    // package in the next folder has to survive the same preparation.
    EXPECT_EQ(machine.Attributes(root + L"\\wifi_backup\\Home.xml"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(machine.Attributes(root + L"\\wifi_backup\\Office.xml"), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(machine.Attributes(root + L"\\driver\\Devices_Win10x64.7z"), INVALID_FILE_ATTRIBUTES);

    // Nothing reached the machine's own drive roots.
    for (const wchar_t* real : {L"C:\\$$OVSysRefitTeluroLy$$", L"C:\\$$OVSysRefitTeluroLyPE$$"})
        EXPECT_EQ(GetFileAttributesW(real), INVALID_FILE_ATTRIBUTES) << WideToUtf8(real);
    EXPECT_TRUE(log.LinesWith({"创建失败"}).empty());
}

TEST(OnlineWorkFolder, FilesInTheSubfoldersPlaces)
{
    ov_test::ProgramLogFile log;
    Machine machine;
    machine.Drive('C', "NTFS", 50 * kGiB);
    machine.Drive('D', "NTFS", 50 * kGiB);
    // E would be just as good a choice as D. It is there so that its missing work folder at the
    // end proves that a failure on D does not move the search on.
    machine.Drive('E', "NTFS", 50 * kGiB);
    const std::wstring root = L"D:\\$$OVSysRefitTeluroLy$$";
    // A file named "driver" gives way to the folder; one named "image"
    // fails the choice, without another partition being tried.
    machine.File(root + L"\\driver", 10);
    machine.File(root + L"\\image", 10);

    const OnlineWorkFolders folders = PrepareOnlineWorkFolders(Image(), false);
    EXPECT_FALSE(folders.found);
    // The path is filled in even though the choice failed, so callers have to go by found and not
    // by whether workFolder is empty.
    EXPECT_EQ(folders.workFolder, root);
    EXPECT_EQ(machine.Attributes(root + L"\\driver"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(machine.Attributes(root + L"\\wifi_backup"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // 183 is ERROR_ALREADY_EXISTS, which CreateDirectoryW reports when a file already has the
    // folder's name.
    EXPECT_EQ(log.LinesWith({"目录：D:\\$$OVSysRefitTeluroLy$$\\image 创建失败！Error: 183"}).size(), 1u);
    EXPECT_EQ(machine.Attributes(L"E:\\$$OVSysRefitTeluroLy$$"), INVALID_FILE_ATTRIBUTES);
}

TEST(OnlineWorkFolder, NoFixedDriveAtAll)
{
    ov_test::ProgramLogFile log;
    Machine machine;
    const OnlineWorkFolders folders = PrepareOnlineWorkFolders(Image(), true);
    EXPECT_FALSE(folders.found);
    EXPECT_EQ(log.LinesWith({"没有可用分区"}).size(), 1u);
    // Without drives there is no system partition to hold the PE folder, so this differs from the
    // cases above, where it appears even when no work folder is found.
    EXPECT_EQ(machine.Attributes(L"C:\\$$OVSysRefitTeluroLyPE$$"), INVALID_FILE_ATTRIBUTES);
}

// The USB workflow's walk: the system partition last, no BitLocker test,
// cancel asked before each drive.
TEST(WorkFolderChoice, SystemLastWithoutBitLockerAndCancel)
{
    ov_test::ProgramLogFile log;
    Machine machine;
    machine.Drive('C', "NTFS", 50 * kGiB);
    machine.EncryptedDrive('E', 50 * kGiB);
    std::vector<FixedDriveInfo> drives;
    ListFixedDrives(drives);
    renew::WorkFolderRequest request;
    request.systemLetter = 'C';
    request.systemDriveLast = true;
    request.pePackageName = L"OVWinPE_v2.3_udisk";
    // The online choice refuses an encrypted E; here E wins over C because the system partition is
    // tried last and encryption is not asked about.
    EXPECT_EQ(renew::ChooseWorkFolder(drives, request).path, L"E:\\$$OVSysRefitTeluroLy$$");
    EXPECT_TRUE(log.LinesWith({"加密状态"}).empty());

    // Only the system partition is NTFS: it takes the folder.
    drives.erase(drives.begin() + 1);
    const renew::WorkFolderChoice system = renew::ChooseWorkFolder(drives, request);
    EXPECT_TRUE(system.found);
    EXPECT_EQ(system.path, L"C:\\$$OVSysRefitTeluroLy$$");

    int asked = 0;
    // The callback says yes at its first call (++asked gives 1). The same list yielded C just
    // above, so the missing result comes from the cancel alone, and a count of 1 shows that the
    // walk stops at once.
    request.cancelled = [&asked] { return ++asked > 0; };
    const renew::WorkFolderChoice cancelled = renew::ChooseWorkFolder(drives, request);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_FALSE(cancelled.found);
    EXPECT_EQ(asked, 1);

    // Only the letter is set in these entries, and the comparison is handed no request with a
    // system letter. The expected order is the others by letter, with C behind even Z.
    std::vector<FixedDriveInfo> order = {{'C'}, {'F'}, {'D'}, {'Z'}};
    std::stable_sort(order.begin(), order.end(), renew::ComparePartitionsSystemLast);
    EXPECT_EQ(std::string({order[0].letter, order[1].letter, order[2].letter, order[3].letter}), "DFZC");
}

TEST(WorkFolderChoice, ImageFileNamesFromTheCatalogue)
{
    SystemImageMirror mirror;
    mirror.mirror_md5 = "ABC";
    mirror.mirror_suffix = "esd";
    EXPECT_EQ(renew::ImageFileName(mirror), L"ABC.esd");
    // The catalogue's MD5 becomes part of a path. A backslash, slash or colon in it could lead out
    // of the image folder or name another drive, so such a value must give an empty name instead
    // of a cleaned-up one.
    for (const char* md5 : {"..\\..\\x", "a/b", "c:d"}) {
        mirror.mirror_md5 = md5;
        EXPECT_EQ(renew::ImageFileName(mirror), L"") << md5;
    }
    mirror.mirror_md5 = "";
    mirror.mirror_suffix = "";
    EXPECT_EQ(renew::ImageFileName(mirror), L"");
}

}  // namespace

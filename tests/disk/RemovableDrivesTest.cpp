// The removable-drive scan over a device tree of internal disks, sticks,
// card readers and virtual disks: which are offered, with which texts, and
// the reason in the log for every one that is dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/disk/DiskTestSupport.h"
#include "tests/disk/ImageBuilders.h"
#include "disk/RemovableDrives.h"
#include "tests/disk/VirtualDeviceTree.h"
#include "disk/DiskHandle.h"

namespace disktest {
namespace {

// The same hub in two spellings: the interface path has # in place of the backslashes of the
// instance ID and ends in the interface class GUID. SetUp ties the two together, so change them
// together.
constexpr char kHubPath[] = "\\\\?\\usb#root_hub30#4&1b2c3d4&0&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
constexpr char kHubNode[] = "USB\\ROOT_HUB30\\4&1B2C3D4&0&0";
// Sizes are shown in units of 1024: 15,516,827,648 / 2^30 is 14.451, cut to two decimals.
constexpr uint64_t kStickBytes = 15516827648ULL;  // "14.45GB"
const GUID kMsReserved = {0xE3C9E316, 0x0B5C, 0x4DB8, {0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE}};
const GUID kBasicData = {0xEBD0A0A2, 0xB9E5, 0x4433, {0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};

// Keeps two fakes in step: vds_ answers for the disks and tree_ for the devices. The instance ID
// that Add gives to both is what lets the scan match one to the other.
class RemovableDrivesTest : public DiskFixture {
protected:
    void SetUp() override
    {
        DiskFixture::SetUp();
        tree_.AddNode(kHubNode, "");
        tree_.AddHub(kHubPath, kHubNode);
        // The tree gets its hub before it is put in force. TearDown takes it out again before the
        // base fixture is torn down, and treeScope_ is declared after tree_ so that it is also
        // destroyed first.
        treeScope_ = std::make_unique<ScopedDeviceTree>(&tree_);
    }
    void TearDown() override
    {
        treeScope_.reset();
        DiskFixture::TearDown();
    }

    // The defaults describe an ordinary USB 2.0 stick with media, so a test sets just the fields
    // in which its device differs.
    struct Device {
        std::string enumerator = "USBSTOR";
        std::string hardwareId = "USBSTOR\\DiskSanDisk_Cruzer__________1.00";
        std::wstring name = L"SanDisk Cruzer USB Device";
        uint64_t size = kStickBytes;
        bool removableMedia = true;
        DWORD policy = CM_REMOVAL_POLICY_EXPECT_SURPRISE_REMOVAL;
        bool hasMedia = true;
        // The USB device the disk hangs under, in this service's list (empty: none).
        std::string service = "USBSTOR";
        USHORT vid = 0x0781, pid = 0x5567;
        // When false, the port is given no answer, and the scan has to take vendor and product
        // from the device ID.
        bool hubAnswers = true;
        UCHAR speed = 2;
        ULONG v2Flags = 0;
        std::string serial;  // default: from the disk number
    };

    // Adds disk `number` with its device; returns its instance id.
    std::string Add(uint32_t number, const Device& d)
    {
        // Image() looks up images_[number - 1], so it fits only when disks are added as 1, 2, 3
        // and so on without gaps.
        images_.push_back(std::make_unique<TempImage>(d.size));
        const std::string serial = d.serial.empty() ? "SER" + std::to_string(number) : d.serial;
        // Disk 9 with the defaults becomes USBSTOR\DISK&VEN_OV&PROD_9\SER9&0. The disk number in
        // it keeps IDs apart even if two devices are given the same serial.
        const std::string instance =
            Upper(d.enumerator) + "\\DISK&VEN_OV&PROD_" + std::to_string(number) + "\\" + serial + "&0";
        VirtualDiskOptions o;
        o.imagePath = images_.back()->path();
        o.removable = d.removableMedia;
        o.hasMedia = d.hasMedia;
        o.serial = serial;
        o.instanceId = instance;
        vds_.AddDisk(number, o);
        VirtualDiskDevice dev;
        dev.instanceId = instance;
        dev.enumerator = d.enumerator;
        dev.hardwareId = d.hardwareId;
        dev.removalPolicy = d.policy;
        dev.friendlyName = d.name;
        // Without a service the disk gets no USB parent, which is how the internal and virtual
        // disks are modelled.
        if (!d.service.empty()) {
            char usb[64];
            snprintf(usb, sizeof(usb), "USB\\VID_%04X&PID_%04X\\%s", d.vid, d.pid, serial.c_str());
            // The hub port equals the disk number, so ports can't collide and a test can predict
            // them: disk 9 must report port 9.
            const ULONG port = number;
            tree_.AddNode(usb, kHubNode, port);
            tree_.AddServiceIds(d.service, {usb});
            dev.parentId = usb;
            if (d.hubAnswers) tree_.SetPortAnswer(kHubPath, port, {true, d.vid, d.pid, d.speed, true, d.v2Flags});
        }
        tree_.AddDiskDevice(dev);
        return instance;
    }
    TempImage& Image(uint32_t number) { return *images_[number - 1]; }

    // One partition per entry of `sizesMiB`, from 1 MiB on.
    void Partition(uint32_t number, const std::vector<uint32_t>& sizesMiB)
    {
        std::vector<MbrEntry> entries;
        // An MiB is 2048 sectors of 512 bytes. Sizes {100, 100} give partitions at sectors 2048
        // and 206,848, that is at 1 MiB and 101 MiB, the offsets the tests pass to AssignLetter.
        uint32_t lba = 2048;
        for (uint32_t mib : sizesMiB) {
            entries.push_back({0x0C, lba, mib * 2048, false});
            lba += mib * 2048;
        }
        WriteMbr(Image(number), 0x1234, entries);
    }

    static std::string Upper(std::string s)
    {
        // toupper is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast to unsigned char.
        for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        return s;
    }

    std::vector<RemovableDriveInfo> Scan()
    {
        std::vector<RemovableDriveInfo> drives;
        EXPECT_TRUE(EnumRemovableDrives(drives));
        return drives;
    }

    VirtualDeviceTree tree_;
    std::unique_ptr<ScopedDeviceTree> treeScope_;
};

// Returns null for a drive that was not listed. The pointer refers into the vector and is good
// only while that vector is left unchanged.
const RemovableDriveInfo* ByIndex(const std::vector<RemovableDriveInfo>& drives, int index)
{
    for (const auto& d : drives)
        if (d.driveIndex == index) return &d;
    return nullptr;
}

TEST_F(RemovableDrivesTest, OffersSticksCardReadersAndExternalDisksAndDropsEverythingElseWithItsReason)
{
    // Removal policy and media stay those of a stick, so the disk is set apart by its enumerator
    // and its missing USB parent.
    Device nvme;
    nvme.enumerator = "NVME";
    nvme.service.clear();
    nvme.name = L"WD Black SN770";
    Add(1, nvme);

    Device sata;
    sata.enumerator = "SCSI";
    sata.hardwareId = "SCSI\\DiskSamsung_SSD_870_EVO_____SVT0";
    sata.service.clear();
    sata.name = L"Samsung SSD 870 EVO";
    // Fixed media and a policy that expects no removal come together here, on a bus that is not
    // USB.
    sata.policy = CM_REMOVAL_POLICY_EXPECT_NO_REMOVAL;
    sata.removableMedia = false;
    Add(2, sata);

    Device internalReader;  // a card reader's slot soldered in: not removable
    internalReader.enumerator = "SD";
    internalReader.hardwareId = "SD\\DiskSDHC";
    internalReader.service.clear();
    internalReader.name = L"Internal SD Card";
    internalReader.policy = CM_REMOVAL_POLICY_EXPECT_NO_REMOVAL;
    Add(3, internalReader);

    Device system;
    system.name = L"Windows To Go Stick";
    Add(4, system);
    Partition(4, {64});
    // A letter is attached by disk number and byte offset; 1 << 20 is where Partition puts the
    // first entry.
    vds_.AssignLetter('C', 4, 1 << 20);

    Device emptyReader;
    emptyReader.enumerator = "RTSUER";
    emptyReader.service = "RTSUER";
    emptyReader.name = L"Realtek USB Card Reader";
    emptyReader.hasMedia = false;
    Add(5, emptyReader);

    Device tiny;
    // Half of the 8 MB below which the scan turns a drive away.
    tiny.size = 4 << 20;
    tiny.name = L"Tiny Stick";
    Add(6, tiny);

    Device scsiReader;  // SCSI\Disk..._SD&...: a card reader behind a SCSI port
    scsiReader.enumerator = "SCSI";
    scsiReader.hardwareId = "SCSI\\DiskGeneric_SD&MMC_Reader_1.00";
    scsiReader.service.clear();
    scsiReader.name = L"Generic SD/MMC Reader";
    Add(7, scsiReader);

    Device noHub;  // the hub does not answer: the numbers of the ID stand
    noHub.vid = 0x0951;
    noHub.pid = 0x1666;
    noHub.hubAnswers = false;
    noHub.name = L"Kingston DataTraveler 3.0 USB Device";
    Add(8, noHub);

    Device twoVolumes;
    const std::string stickId = Add(9, twoVolumes);
    Partition(9, {100, 100});
    vds_.AssignLetter('E', 9, 1 << 20);
    // The second partition starts behind 1 MiB plus the 100 MiB of the first. Only E: gets a
    // label, which the drive as a whole is then expected to carry.
    vds_.AssignLetter('F', 9, 101u << 20);
    ASSERT_TRUE(vds_.SetVolumeLabel(L"E:\\", L"MYSTICK"));

    Device noLetters;
    noLetters.name = L"Lexar JumpDrive USB Device";
    Add(10, noLetters);
    Partition(10, {100});
    // With no letter to go by, the label has to be set and later found through the volume's own
    // name. That name is plain ASCII, so widening it character by character loses nothing.
    const std::string lexarVolume = vds_.VolumeName(10, 1 << 20);
    ASSERT_TRUE(vds_.SetVolumeLabel(std::wstring(lexarVolume.begin(), lexarVolume.end()).c_str(), L"Lexar"));

    Device uas;
    uas.enumerator = "SCSI";
    uas.hardwareId = "SCSI\\DiskSamsung_PSSD_T7_________0";
    uas.service = "UASPSTOR";
    uas.vid = 0x04E8;
    uas.pid = 0x4001;
    uas.speed = 3;
    uas.v2Flags = 0x1;  // operating at SuperSpeed
    uas.removableMedia = false;
    uas.name = L"Samsung PSSD T7 SCSI Disk Device";
    Add(11, uas);

    Device hdd;  // an external hard disk: fixed media, yet it is offered
    hdd.removableMedia = false;
    hdd.vid = 0x1058;
    hdd.pid = 0x25A2;
    hdd.name = L"WD Elements 25A2 USB Device";
    hdd.v2Flags = 0x2;  // SuperSpeed-capable, plugged into a USB 2 port
    Add(12, hdd);
    Partition(12, {100});
    vds_.AssignLetter('G', 12, 1 << 20);

    Device longName;
    // Long enough to overflow the list text: 10 characters of size and separator plus 140 make
    // 150, and 127 are kept.
    longName.name = std::wstring(140, L'N');
    Add(13, longName);

    Device sandbox;
    sandbox.enumerator = "SCSI";
    sandbox.hardwareId = "SCSI\\DiskMsft____Virtual_Disk____1.0_";
    sandbox.service.clear();
    sandbox.name = L"Msft Virtual Disk";
    Add(14, sandbox);
    Partition(14, {100});
    vds_.AssignLetter('H', 14, 1 << 20);
    // The label is what marks this virtual disk as belonging to Windows Sandbox.
    ASSERT_TRUE(vds_.SetVolumeLabel(L"H:\\", L"PortableBaseLayer"));

    // A Dev Drive on a virtual disk is dropped; the same layout on a stick stays.
    Device devDrive = sandbox;
    devDrive.size = 24ULL << 30;
    Add(15, devDrive);
    Device devLayoutStick;
    devLayoutStick.size = 24ULL << 30;
    devLayoutStick.name = L"Big Stick";
    Add(16, devLayoutStick);
    for (uint32_t n : {15u, 16u}) {
        // 24 GiB are 50,331,648 sectors. The backup GPT takes the last 33, so the last usable
        // sector is the total minus 34.
        const uint64_t lastLba = (24ULL << 30) / 512 - 34;
        WriteGpt(Image(n), 512, 24ULL << 30, GUID{n},
                 {{kMsReserved, GUID{1}, 34, 32767, L"Microsoft reserved partition"},
                  {kBasicData, GUID{2}, 32768, lastLba, L"Basic data partition"}});
        uint8_t refs[512] = {};
        // A boot sector names its file system at offset 3. The text is padded with zero bytes, so
        // the length is given outright; a string copy would stop at the first zero.
        memcpy(refs + 3, "ReFS\0\0\0\0", 8);
        refs[510] = 0x55;
        refs[511] = 0xAA;
        Image(n).Write(32768ULL * 512, refs, sizeof(refs));
    }

    // A function of a composite device: its ID is not the hub's child, its
    // parent's is; that hub does not answer, so the parent's numbers stand.
    Device composite;
    // Clearing the service keeps Add from creating a USB parent of its own. The chain is built by
    // hand instead: hub, composite device, its function MI_00, and the disk below that. Only the
    // function is put in the service's list.
    composite.service.clear();
    composite.name = L"Multi Card USB Device";
    const std::string compositeDisk = Add(17, composite);
    tree_.AddNode("USB\\VID_1B1C&PID_1A0E\\COMPOSITE", kHubNode, 17);
    tree_.AddNode("USB\\VID_1B1C&PID_1A0E&MI_00\\7&2A&0&0000", "USB\\VID_1B1C&PID_1A0E\\COMPOSITE");
    tree_.AddServiceIds("USBSTOR", {"USB\\VID_1B1C&PID_1A0E&MI_00\\7&2A&0&0000"});
    // The disk is the second child of the function (after another LUN's node).
    tree_.AddNode("USBSTOR\\OTHERLUN\\1", "USB\\VID_1B1C&PID_1A0E&MI_00\\7&2A&0&0000");
    // Must follow the OTHERLUN node, so that the disk comes second among the children and is
    // reached by way of its sibling.
    tree_.ReparentNode(compositeDisk, "USB\\VID_1B1C&PID_1A0E&MI_00\\7&2A&0&0000");

    const std::vector<RemovableDriveInfo> drives = Scan();
    const std::string log = LogText();

    struct Expect {
        uint32_t number;
        bool listed;
        // Null when the row has no line to check.
        const char* logLine;  // a line the scan must have written for it
    };
    const Expect table[] = {
        {1, false, "  Unsupported or disabled by policy"},
        {2, false, "Found non-USB non-removable device 'Samsung SSD 870 EVO' => Eliminated"},
        {3, false, "Found card reader device 'Internal SD Card'"},
        {4, false, "Removing C: from the list: This is the system disk!"},
        {5, false, "Device eliminated because it appears to contain no media"},
        {6, false, "Device eliminated because it is smaller than 8.00MB"},
        {7, true, "Found card reader device 'Generic SD/MMC Reader'"},
        {8, true, "Found USB device 'Kingston DataTraveler 3.0 USB Device' (0951:1666) [ID]"},
        {9, true, "Found USB 2.0 device 'SanDisk Cruzer USB Device' (0781:5567)"},
        {10, true, "Found USB 2.0 device 'Lexar JumpDrive USB Device' (0781:5567)"},
        {11, true, "Found UAS (USB 3.0) device 'Samsung PSSD T7 UAS Device' (04E8:4001)"},
        {12, true, "Found USB 2.0 device 'WD Elements 25A2 USB Device' (1058:25A2)"},
        {13, true, nullptr},
        {14, false, "Device eliminated because it is a Windows Sandbox VHD"},
        {15, false, "Device eliminated because it was detected as a Microsoft Dev Drive"},
        {16, true, "Found USB 2.0 device 'Big Stick' (0781:5567)"},
        {17, true, "Found USB device 'Multi Card USB Device' (1B1C:1A0E) [GP]"},
    };
    // A listed drive must also carry a valid identity with the right disk number, and its instance
    // ID must agree with the one stored on the drive itself.
    for (const Expect& e : table) {
        SCOPED_TRACE("disk " + std::to_string(e.number));
        const RemovableDriveInfo* d = ByIndex(drives, 0x80 + static_cast<int>(e.number));
        EXPECT_EQ(d != nullptr, e.listed);
        if (e.logLine) {
            EXPECT_TRUE(Logged(e.logLine)) << log;
        }
        if (d) {
            EXPECT_EQ(d->deviceInstanceId, d->identity.instanceId);
            EXPECT_TRUE(d->identity.valid);
            EXPECT_EQ(d->identity.diskNumber, e.number);
        }
    }
    // Disks 7 to 13, 16 and 17. The count catches an entry that no row of the table asks for.
    EXPECT_EQ(drives.size(), 9u);
    // Comes from disk 12, whose hub reports it as capable of SuperSpeed but not running at it.
    EXPECT_TRUE(Logged("NOTE: This device is a USB 3.0 device operating at lower speed..."));
    EXPECT_TRUE(Logged("  Matched with (GP) ID: USB\\VID_1B1C&PID_1A0E\\COMPOSITE"));
    EXPECT_TRUE(Logged("NOTE: Matched instance from sibling for 'USB\\VID_1B1C&PID_1A0E&MI_00\\7&2A&0&0000'"));
    // The internal reader is dropped without a line of its own.
    EXPECT_FALSE(LoggedContaining("Internal SD Card' =>"));

    // The index is 0x80 plus the disk number, so 0x89 is disk 9.
    const RemovableDriveInfo* stick = ByIndex(drives, 0x89);
    ASSERT_NE(stick, nullptr);
    EXPECT_EQ(stick->listText, "E:F: | 14.45GB | SanDisk Cruzer USB Device");
    EXPECT_EQ(stick->volumeLabel, "MYSTICK");
    EXPECT_EQ(stick->driveLetters, (std::vector<char>{'E', 'F'}));
    EXPECT_EQ(stick->hubPath, kHubPath);
    EXPECT_EQ(stick->hubPort, 9);
    EXPECT_EQ(stick->diskSizeBytes, kStickBytes);
    EXPECT_EQ(stick->deviceInstanceId, stickId);
    EXPECT_STREQ(stick->identity.serial, "SER9");

    const RemovableDriveInfo* bare = ByIndex(drives, 0x8A);
    ASSERT_NE(bare, nullptr);
    // A drive without letters drops that part of the text altogether, separator included.
    EXPECT_EQ(bare->listText, "14.45GB | Lexar JumpDrive USB Device");
    EXPECT_EQ(bare->volumeLabel, "Lexar");
    EXPECT_TRUE(bare->driveLetters.empty());

    const RemovableDriveInfo* noPort = ByIndex(drives, 0x88);
    ASSERT_NE(noPort, nullptr);
    // The hub gave no answer, so there is no port to point to: the path is empty and the port 0.
    // The disk has no volume either, which gives the NO_LABEL text.
    EXPECT_EQ(noPort->hubPath, "");
    EXPECT_EQ(noPort->hubPort, 0);
    EXPECT_EQ(noPort->volumeLabel, "NO_LABEL");

    const RemovableDriveInfo* t7 = ByIndex(drives, 0x8B);
    ASSERT_NE(t7, nullptr);
    // The UAS wording goes into the display name, while the list text keeps the name the device
    // gave itself.
    EXPECT_EQ(t7->displayName, "Samsung PSSD T7 UAS Device");
    EXPECT_EQ(t7->listText, "14.45GB | Samsung PSSD T7 SCSI Disk Device");

    const RemovableDriveInfo* hddInfo = ByIndex(drives, 0x8C);
    ASSERT_NE(hddInfo, nullptr);
    EXPECT_EQ(hddInfo->listText, "G: | 14.45GB | WD Elements 25A2 USB Device");

    const RemovableDriveInfo* cut = ByIndex(drives, 0x8D);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->listText.size(), 127u);
    EXPECT_EQ(cut->listText, ("14.45GB | " + std::string(140, 'N')).substr(0, 127));
}

TEST_F(RemovableDrivesTest, SeventyDrivesGiveTheFirstSixtyFourAndOneWarning)
{
    Device stick;
    // Above the 8 MB limit, so that none of the seventy is dropped for its size.
    stick.size = 16 << 20;
    // Disk numbers 0 to 69; the 64 numbers a drive index can name come first.
    for (uint32_t n = 0; n < 70; ++n) Add(n, stick);
    const std::vector<RemovableDriveInfo> drives = Scan();
    ASSERT_EQ(drives.size(), 64u) << LogText();
    EXPECT_EQ(drives.front().driveIndex, 0x80);
    EXPECT_EQ(drives.back().driveIndex, 0x80 + 63);
    // Disk 64 is the first one past the limit and must not even be matched. The warning comes once
    // for the six left over, not once for each.
    EXPECT_FALSE(Logged("  Matched with ID: USB\\VID_0781&PID_5567\\SER64"));
    EXPECT_EQ(CountLogged("Warning: Found more than 64 drives - ignoring remaining ones..."), 1);
}

TEST_F(RemovableDrivesTest, TheIdentityOfAnOpenDriveCarriesTheInstanceIdOfItsDevice)
{
    Device stick;
    const std::string id = Add(1, stick);
    Device unreadable;
    Add(2, unreadable);
    Add(3, stick);
    // Disk 2's device cannot name itself; disk 3 has no device at all.
    VirtualDeviceTree bare;
    // From here on another tree replaces the fixture's. It knows disk 1 as before, knows disk 2
    // but refuses to give its ID, and leaves disk 3 out. It is declared ahead of the scope that
    // uses it, so it outlives that scope.
    VirtualDiskDevice a;
    a.instanceId = id;
    a.enumerator = "USBSTOR";
    bare.AddDiskDevice(a);
    VirtualDiskDevice b;
    b.instanceId = "USBSTOR\\DISK&VEN_OV&PROD_2\\SER2&0";
    b.instanceIdFails = true;
    bare.AddDiskDevice(b);
    ScopedDeviceTree scope(&bare);
    const struct {
        uint32_t number;
        const char* expected;
    } cases[] = {{1, id.c_str()}, {2, "<N/A>"}, {3, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        disk::UniqueDiskHandle owned(OpenPhysicalDrive(0x80 + static_cast<int>(c.number), 0, 0, 1));
        const HANDLE h = owned.get();
        ASSERT_TRUE(owned);
        DriveIdentity identity;
        // A missing ID is no failure: the call succeeds in the three cases, and the text tells a
        // device that can't name itself from no device at all.
        EXPECT_TRUE(ReadDriveIdentity(h, &identity));
        EXPECT_STREQ(identity.instanceId, c.expected);
        owned.reset();
    }
}

// The record a destructive step holds against the disk it finds: the id
// counts only when the record has one.
TEST(DriveIdentityMatch, ARecordWithAnIdNeedsItAndOneWithoutIsMatchedByTheRest)
{
    constexpr char kId[] = "USBSTOR\\DISK&VEN_OV&PROD_1\\SER1&0";
    // Builds records that agree in everything but the two arguments, so a row's verdict can come
    // only from the ID or the serial.
    auto identity = [](const char* instanceId, const char* serial = "SER1") {
        DriveIdentity id{};
        id.valid = 1;
        id.diskNumber = 1;
        id.diskSizeBytes = 64ll << 20;
        id.sectorSize = 512;
        snprintf(id.vendor, sizeof id.vendor, "OV");
        snprintf(id.product, sizeof id.product, "Stick");
        snprintf(id.serial, sizeof id.serial, "%s", serial);
        snprintf(id.instanceId, sizeof id.instanceId, "%s", instanceId);
        return id;
    };
    const struct {
        const char* what;
        // The order matters, since the comparison is not symmetric. An unreadable ID now against a
        // recorded one is a mismatch, while a readable ID now against a record without one is let
        // through and decided by the other fields, as the last row shows with its other serial.
        DriveIdentity now, then;
        bool same;
    } cases[] = {
        {"the same id", identity(kId), identity(kId), true},
        {"another id", identity("USBSTOR\\DISK&VEN_OV&PROD_1\\SER9&0"), identity(kId), false},
        {"the record's id unreadable now", identity(kInstanceIdUnavailable), identity(kId), false},
        {"no device now", identity(""), identity(kId), false},
        {"an id that reads by now", identity(kId), identity(kInstanceIdUnavailable), true},
        {"unreadable both times", identity(kInstanceIdUnavailable), identity(kInstanceIdUnavailable), true},
        {"recorded without a device", identity(kId), identity(""), true},
        {"an id that reads by now, another serial", identity(kId, "SER9"), identity(kInstanceIdUnavailable), false},
    };
    for (const auto& c : cases) EXPECT_EQ(SameDriveIdentity(c.now, c.then), c.same) << c.what;
}

TEST_F(RemovableDrivesTest, WithoutTheDiskClassTheScanFailsAndWithoutDevicesItFindsNothing)
{
    std::vector<RemovableDriveInfo> drives;
    // The fixture's tree holds just the hub here. Finding no disks is a success with an empty
    // list, unlike the failure below.
    EXPECT_TRUE(EnumRemovableDrives(drives));
    EXPECT_TRUE(drives.empty());

    struct NoDisks : VirtualDeviceTree {
        HDEVINFO GetPresentInterfaceDevices(const GUID* cls) override
        {
            // Only the disk interface class is made to fail, recognised by the first field of its
            // GUID; other classes still get the base tree's answer.
            if (cls->Data1 == 0x53F56307) {
                // Mimics SetupDiGetClassDevs, which reports failure by INVALID_HANDLE_VALUE and
                // leaves the cause in the last error.
                SetLastError(ERROR_INVALID_CLASS);
                return INVALID_HANDLE_VALUE;
            }
            return VirtualDeviceTree::GetPresentInterfaceDevices(cls);
        }
    } broken;
    ScopedDeviceTree scope(&broken);
    EXPECT_FALSE(EnumRemovableDrives(drives));
    EXPECT_TRUE(LoggedContaining("SetupDiGetClassDevs (Interface) failed: "));
}

}  // namespace
}  // namespace disktest

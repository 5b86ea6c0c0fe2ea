// The drive scan's steps one by one, over the device-tree fake and the
// virtual disks: what each learns of a device, and the line it logs when it
// drops one. The scan as a whole is RemovableDrivesTest's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/DiskHandle.h"
#include "disk/DriveScanSteps.h"
#include "tests/disk/DiskTestSupport.h"
#include "tests/disk/ImageBuilders.h"
#include "tests/disk/VirtualDeviceTree.h"

namespace disktest {
namespace {

// The interface path and the instance ID name the same hub. The hub map gives back the path, while
// the parent links between nodes use the ID.
constexpr char kHubPath[] = "\\\\?\\usb#root_hub30#4&1b2c3d4&0&0#{f18a0e88-c30c-11d0-8815-00a0c906bed8}";
constexpr char kHubNode[] = "USB\\ROOT_HUB30\\4&1B2C3D4&0&0";
constexpr uint64_t kMiB = 1 << 20;

// Adds a filled device tree to the fixture. Its scope has the same name as the private one in the
// base class but is a separate member, so both are active at once and the inner one must end
// first.
class DriveScanStepsTest : public DiskFixture {
protected:
    void SetUp() override
    {
        DiskFixture::SetUp();
        // The base class has just installed its empty tree, so this one has to come second to be
        // the tree that the scan sees.
        treeScope_ = std::make_unique<ScopedDeviceTree>(&tree_);
    }
    void TearDown() override
    {
        // Ends before the scope of the base class, in the reverse order of SetUp.
        treeScope_.reset();
        DiskFixture::TearDown();
    }

    // Disk device `n` of the tree as the scan holds it: its list and entry.
    struct Listed {
        // The device entry is of use only together with the list it was read from, so the two
        // travel together and the list is released with the struct.
        disk::UniqueDeviceInfoList set;
        SP_DEVINFO_DATA device{};
    };
    Listed At(DWORD n)
    {
        Listed l;
        l.set.reset(tree_.GetPresentInterfaceDevices(&drivescan::kDiskInterfaceClass));
        // SetupAPI requires the size of the structure to be filled in before the call.
        l.device.cbSize = sizeof(l.device);
        // Devices are numbered in the order in which a test added them, starting at 0. The tests
        // rely on this when they ask for a device by its index.
        EXPECT_TRUE(tree_.EnumDeviceInfo(l.set.get(), n, &l.device));
        return l;
    }
    DEVINST NodeOf(const std::string& id)
    {
        DEVINST node = 0;
        EXPECT_EQ(tree_.LocateDevNode(&node, id.c_str(), 0), CR_SUCCESS) << id;
        return node;
    }

    // A disk device with the virtual disk `number` behind its interface.
    void AddDiskBehind(uint32_t number, const std::string& instanceId, uint64_t size, bool hasMedia = true)
    {
        images_.push_back(std::make_unique<TempImage>(size));
        VirtualDiskOptions o;
        o.imagePath = images_.back()->path();
        o.instanceId = instanceId;
        o.hasMedia = hasMedia;
        // Only the disk is added here. A test ties it to a device by adding a tree entry with the
        // same instance ID. Unlike MakeDisk, the caller picks the disk number.
        vds_.AddDisk(number, o);
    }

    VirtualDeviceTree tree_;
    std::unique_ptr<ScopedDeviceTree> treeScope_;
};

TEST_F(DriveScanStepsTest, ClassifyTellsUsbGenericCardReaderVirtualAndRemovableApart)
{
    // Enumerator names are compared without regard to case, as the second row shows. Both the
    // surprise and the orderly removal policy make a device removable, while the value 0 and the
    // no-removal policy do not. A card reader can be of the USB kind or the generic kind, and a
    // device of neither kind is dropped with all its flags false.
    const struct {
        const char* enumerator;
        const char* hardwareId;
        DWORD policy;
        bool kept, usb, generic, cardReader, vhd, removable;
    } cases[] = {
        {"USBSTOR", "USBSTOR\\DiskSanDisk_Cruzer", CM_REMOVAL_POLICY_EXPECT_SURPRISE_REMOVAL, true, true, false, false,
         false, true},
        {"usbstor", "USBSTOR\\DiskSanDisk_Cruzer", CM_REMOVAL_POLICY_EXPECT_ORDERLY_REMOVAL, true, true, false, false,
         false, true},
        {"RTSUER", "USB\\Reader", 0, true, true, false, true, false, false},
        {"EUCR", "USB\\Reader", 0, true, true, false, true, false, false},
        {"UASPSTOR", "SCSI\\DiskSamsung_PSSD", CM_REMOVAL_POLICY_EXPECT_NO_REMOVAL, true, true, false, false, false,
         false},
        {"SCSI", "SCSI\\DiskSamsung_SSD_870", CM_REMOVAL_POLICY_EXPECT_NO_REMOVAL, true, false, true, false, false,
         false},
        {"SD", "SD\\DiskSDHC", 0, true, false, true, true, false, false},
        {"GLREADER", "GL\\Disk", 0, true, false, true, true, false, false},
        // Markers count only in a SCSI\Disk hardware ID, the last underscore
        // also sought as an ampersand.
        {"SCSI", "SCSI\\DiskGeneric_SD&MMC_1.00", 0, true, false, true, true, false, false},
        {"SCSI", "scsi\\diskGeneric_MSPro_1.00", 0, true, false, true, true, false, false},
        {"USBSTOR", "USBSTOR\\DiskGeneric_SD_Reader", 0, true, true, false, false, false, false},
        {"SCSI", "SCSI\\DiskMsft____Virtual_Disk____1.0_", 0, true, false, true, false, true, false},
        {"NVME", "NVME\\DiskWD_Black", 0, false, false, false, false, false, false},
    };
    // All the rows are added before the first check, so row i is device i of the tree.
    for (DWORD i = 0; i < std::size(cases); ++i) {
        VirtualDiskDevice d;
        d.instanceId = "DEV\\" + std::to_string(i);
        d.enumerator = cases[i].enumerator;
        d.hardwareId = cases[i].hardwareId;
        d.removalPolicy = cases[i].policy;
        tree_.AddDiskDevice(d);
    }
    for (DWORD i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.enumerator) + " " + c.hardwareId);
        log_.clear();
        Listed l = At(i);
        // A new struct for each row, so that no flag from the row before can pass as a result.
        drivescan::DeviceFacts facts;
        EXPECT_EQ(drivescan::ClassifyDevice(l.set.get(), &l.device, &facts), c.kept);
        EXPECT_EQ(facts.usb, c.usb);
        EXPECT_EQ(facts.generic, c.generic);
        EXPECT_EQ(facts.cardReader, c.cardReader);
        EXPECT_EQ(facts.vhd, c.vhd);
        EXPECT_EQ(facts.removable, c.removable);
        // The enumerator is logged as the device reports it, in its own case, although it is
        // matched without regard to case.
        EXPECT_EQ(log_.front(), std::string("Processing '") + c.enumerator + "' device:");
        if (c.kept)
            EXPECT_EQ(log_.back(), std::string("  Hardware ID: '") + c.hardwareId + "'");
        else
            EXPECT_EQ(log_.back(), "  Unsupported or disabled by policy");
    }

    // This device has no enumerator set, which the fake answers with error 13, invalid data.
    VirtualDiskDevice unreadable;
    unreadable.instanceId = "DEV\\NOENUM";
    tree_.AddDiskDevice(unreadable);
    log_.clear();
    // Added after all the rows, so its index equals their number.
    Listed l = At(static_cast<DWORD>(std::size(cases)));
    drivescan::DeviceFacts facts;
    EXPECT_FALSE(drivescan::ClassifyDevice(l.set.get(), &l.device, &facts));
    // The failure is the only line: without a name there is nothing to announce as being
    // processed.
    ASSERT_EQ(log_.size(), 1u);
    EXPECT_EQ(log_[0].rfind("SetupDiGetDeviceRegistryProperty (Enumerator Name) failed: [0x0000000D]", 0), 0u);
}

TEST_F(DriveScanStepsTest, TheIdentityIsTheInstanceIdAndTheFriendlyNameOrTheirStandIns)
{
    VirtualDiskDevice named;
    named.instanceId = "USBSTOR\\DISK&VEN_KINGSTON\\1";
    named.friendlyName = L"金士顿 DataTraveler USB Device";
    tree_.AddDiskDevice(named);
    VirtualDiskDevice anonymous;
    // No friendly name is set and the instance ID is made to fail, so both lookups have to fall
    // back, each with its own log line.
    anonymous.instanceId = "USBSTOR\\DISK&VEN_NONAME\\2";
    anonymous.instanceIdFails = true;
    tree_.AddDiskDevice(anonymous);

    Listed first = At(0);
    const drivescan::DeviceIdentity a = drivescan::ReadDeviceIdentity(first.set.get(), &first.device);
    EXPECT_EQ(a.instanceId, named.instanceId);
    // The wide name comes back as UTF-8; the nine escaped bytes are the three characters of the
    // brand name.
    EXPECT_EQ(a.displayName, "\xE9\x87\x91\xE5\xA3\xAB\xE9\xA1\xBF DataTraveler USB Device");
    EXPECT_EQ(a.listName, a.displayName);
    EXPECT_TRUE(a.friendlyNameRead);
    EXPECT_TRUE(log_.empty()) << LogText();

    Listed second = At(1);
    const drivescan::DeviceIdentity b = drivescan::ReadDeviceIdentity(second.set.get(), &second.device);
    EXPECT_EQ(b.instanceId, "<N/A>");
    EXPECT_EQ(b.displayName, "USB Storage Device (Generic)");
    EXPECT_EQ(b.listName, "USB Storage Device (Generic)");
    EXPECT_FALSE(b.friendlyNameRead);
    EXPECT_TRUE(LoggedContaining("SetupDiGetDeviceInstanceId failed: [0x0000000D]"));
    EXPECT_TRUE(LoggedContaining("SetupDiGetDeviceRegistryProperty (Friendly Name) failed: [0x0000000D]"));
}

TEST_F(DriveScanStepsTest, TheMapsListEachHubsChildrenAndTheServicesIdsInTableOrder)
{
    tree_.AddNode(kHubNode, "");
    tree_.AddHub(kHubPath, kHubNode);
    tree_.AddNode("USB\\VID_0781&PID_5567\\a1", kHubNode, 1);
    tree_.AddNode("USB\\VID_04E8&PID_4001\\B2", kHubNode, 2);
    // This service is added first on purpose. Its IDs still have to come second in the list, since
    // the order follows the table of services and not the order of adding.
    tree_.AddServiceIds("UASPSTOR", {"USB\\VID_04E8&PID_4001\\B2"});
    tree_.AddServiceIds("USBSTOR", {"USB\\VID_0781&PID_5567\\a1", "USB\\VID_0951&PID_1666\\C3"});

    const drivescan::HubMap hubs = drivescan::MapHubChildren();
    // The hub map holds its IDs in upper case, so the child "a1" is found under "A1". The service
    // list further down keeps the case it was given, and so the two can be compared only after
    // converting one of them.
    EXPECT_EQ(hubs,
              (drivescan::HubMap{{"USB\\VID_0781&PID_5567\\A1", kHubPath}, {"USB\\VID_04E8&PID_4001\\B2", kHubPath}}));
    EXPECT_TRUE(Logged("Processing Hub 1:"));
    EXPECT_TRUE(Logged("  Found ID: USB\\VID_0781&PID_5567\\A1"));

    const drivescan::DeviceIdList list = drivescan::ListServiceDeviceIds();
    // Each ID ends with a null character, the last one too. The text is put together from strings
    // and single characters, because a plain literal would be cut at the first null.
    const std::string usbstor = std::string("USB\\VID_0781&PID_5567\\a1") + '\0' + "USB\\VID_0951&PID_1666\\C3" + '\0';
    EXPECT_EQ(list.ids, usbstor + "USB\\VID_04E8&PID_4001\\B2" + '\0');
    EXPECT_EQ(list.serviceStart[0], 0u);
    // The start is an offset in bytes into the joined text. Both USBSTOR entries are 24 characters
    // plus their null, so the IDs of UASPSTOR begin at 50.
    EXPECT_EQ(list.serviceStart[4], usbstor.size());
    EXPECT_TRUE(Logged("Processing IDs belonging to 'UASPSTOR':"));
    EXPECT_TRUE(Logged("  USB\\VID_0951&PID_1666\\C3"));

    // No service device at all: an empty list, nothing to match against.
    VirtualDeviceTree empty;
    // Replaces the filled tree until the end of the test. It is declared after the empty tree, so
    // it is taken down before that tree is destroyed.
    ScopedDeviceTree scope(&empty);
    EXPECT_TRUE(drivescan::ListServiceDeviceIds().ids.empty());
    EXPECT_TRUE(drivescan::MapHubChildren().empty());
}

TEST_F(DriveScanStepsTest, MatchingTakesThePortFromTheHubOrTheNumbersFromTheId)
{
    tree_.AddNode(kHubNode, "");
    tree_.AddHub(kHubPath, kHubNode);
    // Each row is a USB device on its own port. In the answered rows, flag 0x1 leads to speed 4,
    // and flag 0x2 leaves speed 3 but sets the note about a lower speed. In the last row "ABCx" is
    // read as 0x0ABC and "12" as 0x0012, so short or broken numbers still give a value.
    const struct {
        const char* usbId;
        const char* service;
        bool hubAnswers;
        ULONG v2Flags;
        const char* method;
        bool portKnown, uas;
        int speed, lowerSpeedNote;
        uint16_t vid, pid;
    } cases[] = {
        // The hub answers: its numbers and speed, no method text.
        {"USB\\VID_0781&PID_5567\\1", "USBSTOR", true, 0, "", true, false, 3, 0, 0x0781, 0x5567},
        {"USB\\VID_1058&PID_25A2\\2", "USBSTOR", true, 0x2, "", true, false, 3, 1, 0x1058, 0x25A2},
        {"USB\\VID_04E8&PID_4001\\3", "UASPSTOR", true, 0x1, "", true, true, 4, 0, 0x04E8, 0x4001},
        // It does not: the ID's numbers, each ending at the first non-hex digit.
        {"USB\\VID_0951&PID_1666\\4", "USBSTOR", false, 0, "[ID]", false, false, 0, 0, 0x0951, 0x1666},
        {"USB\\VID_ABCx&PID_12\\5", "USBSTOR", false, 0, "[ID]", false, false, 0, 0, 0x0ABC, 0x0012},
    };
    // Ports count from 1 and rows from 0. The port is also the address of the node, which is
    // checked later.
    for (ULONG port = 1; port <= std::size(cases); ++port) {
        const auto& c = cases[port - 1];
        tree_.AddNode(c.usbId, kHubNode, port);
        tree_.AddServiceIds(c.service, {c.usbId});
        // The hub reports a speed code one below the number the scan stores, so an expected speed
        // of 3 is answered with 2. Rows without an answer leave the port silent.
        if (c.hubAnswers)
            tree_.SetPortAnswer(kHubPath, port, {true, c.vid, c.pid, static_cast<UCHAR>(c.speed - 1), true, c.v2Flags});
        VirtualDiskDevice d;
        d.instanceId = "USBSTOR\\DISK\\" + std::to_string(port);
        // The disk hangs under its USB device. This link lets the match go from a listed USB ID
        // down to the disk node.
        d.parentId = c.usbId;
        tree_.AddDiskDevice(d);
    }
    // Both maps are built once, after all nodes and ports exist, because they describe the tree as
    // it is at that moment.
    const drivescan::HubMap hubs = drivescan::MapHubChildren();
    const drivescan::DeviceIdList list = drivescan::ListServiceDeviceIds();
    for (ULONG port = 1; port <= std::size(cases); ++port) {
        const auto& c = cases[port - 1];
        SCOPED_TRACE(c.usbId);
        log_.clear();
        drivescan::DeviceFacts facts;
        const drivescan::HubMatch m =
            drivescan::MatchHub(NodeOf("USBSTOR\\DISK\\" + std::to_string(port)), list, hubs, &facts);
        EXPECT_EQ(m.method, c.method);
        EXPECT_EQ(m.portKnown, c.portKnown);
        // The path is handed on only if the port answered, although the log names the hub in every
        // row.
        EXPECT_EQ(m.hubPath, c.portKnown ? kHubPath : "");
        EXPECT_EQ(facts.port, static_cast<int>(port));  // the node's address, whatever the hub said
        // The flag comes from the service the ID is listed under, so only the UASPSTOR row sets
        // it.
        EXPECT_EQ(facts.uas, c.uas);
        EXPECT_EQ(facts.speed, c.speed);
        EXPECT_EQ(facts.lowerSpeedNote, c.lowerSpeedNote);
        EXPECT_EQ(facts.vendorId, c.vid);
        EXPECT_EQ(facts.productId, c.pid);
        // The log shows the ID in upper case, so the expected line is converted in the same way.
        std::string upper = c.usbId;
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(Logged("  Matched with ID: " + upper)) << LogText();
        EXPECT_TRUE(Logged(std::string("  Matched with Hub: '") + kHubPath + "'"));
    }
}

TEST_F(DriveScanStepsTest, MatchingFollowsSiblingsAndTheParentAndPassesOverWhatItCannotFollow)
{
    tree_.AddNode(kHubNode, "");
    tree_.AddHub(kHubPath, kHubNode);
    // A composite device: the listed function hangs under the hub's child.
    tree_.AddNode("USB\\VID_1B1C&PID_1A0E\\COMPOSITE", kHubNode, 7);
    tree_.AddNode("USB\\VID_1B1C&PID_1A0E&MI_00\\7&2A", "USB\\VID_1B1C&PID_1A0E\\COMPOSITE");
    // Added before the disk under the same parent, so it is the first child found. The disk is
    // reached only by going on to the next sibling, which the note in the log confirms.
    tree_.AddNode("USBSTOR\\OTHERLUN\\1", "USB\\VID_1B1C&PID_1A0E&MI_00\\7&2A");
    VirtualDiskDevice d;
    d.instanceId = "USBSTOR\\DISK\\COMPOSITE";
    d.parentId = "USB\\VID_1B1C&PID_1A0E&MI_00\\7&2A";
    tree_.AddDiskDevice(d);
    // A node that exists but has nothing under it, so the search must log it and go on to the next
    // ID.
    tree_.AddNode("USB\\VID_0000&PID_0000\\CHILDLESS", kHubNode, 8);
    // An ID without a node, one without children, then the function.
    tree_.AddServiceIds("USBSTOR",
                        {"USB\\GONE\\1", "USB\\VID_0000&PID_0000\\CHILDLESS", "USB\\VID_1B1C&PID_1A0E&MI_00\\7&2A"});
    const drivescan::HubMap hubs = drivescan::MapHubChildren();
    const drivescan::DeviceIdList list = drivescan::ListServiceDeviceIds();

    // The function is not a child of the hub, so its own ID is missing from the hub map. The
    // search goes one level up to the composite device, which is in the map, and takes the vendor
    // and product numbers from there.
    drivescan::DeviceFacts facts;
    const drivescan::HubMatch m = drivescan::MatchHub(NodeOf(d.instanceId), list, hubs, &facts);
    EXPECT_EQ(m.method, "[GP]");  // the parent's hub port does not answer
    EXPECT_FALSE(m.portKnown);
    EXPECT_EQ(facts.vendorId, 0x1B1C);
    EXPECT_EQ(facts.productId, 0x1A0E);
    const std::vector<std::string> expected = {
        "Could not locate device node for 'USB\\GONE\\1'",
        "Could not get children of 'USB\\VID_0000&PID_0000\\CHILDLESS'",
        "NOTE: Matched instance from sibling for 'USB\\VID_1B1C&PID_1A0E&MI_00\\7&2A'",
        "  Matched with ID: USB\\VID_1B1C&PID_1A0E&MI_00\\7&2A",
        "  Matched with (GP) ID: USB\\VID_1B1C&PID_1A0E\\COMPOSITE",
        std::string("  Matched with Hub: '") + kHubPath + "'",
    };
    for (const std::string& line : expected) EXPECT_TRUE(Logged(line)) << line << "\n" << LogText();

    // A virtual disk, and a device no listed ID leads to, are not matched.
    log_.clear();
    drivescan::DeviceFacts vhd;
    vhd.vhd = true;
    // The node and the lists are the same as in the successful match above, so the virtual disk
    // flag alone stops the search, before it logs anything or fills in a number.
    EXPECT_EQ(drivescan::MatchHub(NodeOf(d.instanceId), list, hubs, &vhd).method, "");
    EXPECT_EQ(vhd.vendorId, 0);
    EXPECT_TRUE(log_.empty()) << LogText();
    drivescan::DeviceFacts stranger;
    // The search still runs through the whole list here and may log the IDs it cannot follow, so
    // only the absence of a match is checked.
    EXPECT_EQ(drivescan::MatchHub(NodeOf(kHubNode), list, hubs, &stranger).method, "");
    EXPECT_FALSE(LoggedContaining("Matched with ID"));
}

TEST(DriveScanSteps, TheClassLineNamesWhatTheDeviceIsAndDropsAnInternalDiskWithoutIds)
{
    std::vector<std::string> log;
    // There is no fixture here, so the test installs the sink itself. It refers to the local log
    // and has to be removed before that goes away.
    disk::SetDiskLogSink([&](const std::string& l) { log.push_back(l); });
    struct Facts {
        bool usb, cardReader, uas, vhd, removable;
        uint16_t vid, pid;
        int speed, lowerSpeedNote;
    };
    // The rows show which fact wins. A virtual disk is named first. A card reader is named as one
    // unless it is a USB device with known IDs, which is reported as a USB device. Speed 9 has no
    // name and gives plain "USB device". Only a device that is none of these and not removable is
    // dropped. The question marks are escaped because two of them before a closing bracket could
    // be read as a trigraph.
    const struct {
        Facts f;
        const char* method;
        bool kept;
        std::vector<std::string> lines;
    } cases[] = {
        {{false, false, false, true, false, 0, 0, 0, 0}, "", true, {"Found VHD device 'Dev'"}},
        {{true, true, false, false, true, 0, 0, 0, 0}, "", true, {"Found card reader device 'Dev'"}},
        {{false, true, false, false, true, 0x0BDA, 0x0129, 0, 0}, "", true, {"Found card reader device 'Dev'"}},
        {{true, true, false, false, true, 0x0BDA, 0x0129, 3, 0}, "", true, {"Found USB 2.0 device 'Dev' (0BDA:0129)"}},
        {{false, false, false, false, true, 0, 0, 0, 0}, "", true, {"Found non-USB removable device 'Dev'"}},
        {{false, false, false, false, false, 0, 0, 0, 0},
         "",
         false,
         {"Found non-USB non-removable device 'Dev' => Eliminated"}},
        {{true, false, false, false, true, 0, 0, 0, 0}, "", true, {"Found USB device 'Dev' (\?\?\?\?:\?\?\?\?)"}},
        {{false, false, true, false, false, 0x04E8, 0x4001, 4, 0},
         "",
         true,
         {"Found UAS (USB 3.0) device 'Dev' (04E8:4001)"}},
        {{true, false, false, false, true, 0x1B1C, 0x1A0E, 9, 0},
         "[GP]",
         true,
         {"Found USB device 'Dev' (1B1C:1A0E) [GP]"}},
        {{true, false, false, false, true, 0x1058, 0x25A2, 3, 2},
         "",
         true,
         {"Found USB 2.0 device 'Dev' (1058:25A2)",
          "NOTE: This device is a USB 3.1 device operating at lower speed..."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.front());
        log.clear();
        drivescan::DeviceFacts facts;
        facts.usb = c.f.usb;
        facts.cardReader = c.f.cardReader;
        facts.uas = c.f.uas;
        facts.vhd = c.f.vhd;
        facts.removable = c.f.removable;
        facts.vendorId = c.f.vid;
        facts.productId = c.f.pid;
        facts.speed = c.f.speed;
        facts.lowerSpeedNote = c.f.lowerSpeedNote;
        EXPECT_EQ(drivescan::ReportDeviceClass(&facts, "Dev", c.method), c.kept);
        // The whole log is compared, so a line too many fails as well. Only the last row expects
        // two lines, the second telling of the lower speed.
        EXPECT_EQ(log, c.lines);
    }
    disk::SetDiskLogSink(nullptr);

    // The ending "SCSI Disk Device" is replaced when it closes the name or has one more character
    // after it, which is dropped. With a space and a digit after it, the name is left as it is,
    // and so is a name without this ending.
    EXPECT_EQ(drivescan::UasDisplayName("Samsung PSSD T7 SCSI Disk Device"), "Samsung PSSD T7 UAS Device");
    EXPECT_EQ(drivescan::UasDisplayName("Samsung PSSD T7 SCSI Disk Device2"), "Samsung PSSD T7 UAS Device");
    EXPECT_EQ(drivescan::UasDisplayName("Samsung SCSI Disk Device 2"), "Samsung SCSI Disk Device 2");
    EXPECT_EQ(drivescan::UasDisplayName("Samsung PSSD T7"), "Samsung PSSD T7");
}

TEST_F(DriveScanStepsTest, TheDiskIsTheFirstInterfaceThatOpensWithMediaSizeAndLetters)
{
    AddDiskBehind(1, "USBSTOR\\DISK\\STICK", 64 * kMiB);
    // The partition starts at sector 2048. With 512-byte sectors that is 1 MiB, the same offset
    // the letter E is assigned to below. If the two differed, the letter would not belong to this
    // partition.
    WriteMbr(*images_.back(), 1, {{0x0C, 2048, 100000, false}});
    vds_.AssignLetter('E', 1, kMiB);
    ASSERT_TRUE(vds_.SetVolumeLabel(L"E:\\", L"MYSTICK"));
    VirtualDiskDevice stick;
    stick.instanceId = "USBSTOR\\DISK\\STICK";
    // The first interface names nothing that opens.
    stick.interfacePaths = {"\\\\?\\usbstor#disk#nothing#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}",
                            DiskInterfacePath(stick.instanceId)};
    tree_.AddDiskDevice(stick);

    AddDiskBehind(2, "SD\\DISK\\EMPTY", 64 * kMiB, false);
    VirtualDiskDevice emptyReader;
    emptyReader.instanceId = "SD\\DISK\\EMPTY";
    tree_.AddDiskDevice(emptyReader);
    // 4 MiB is below the limit of 8 MiB, so this disk opens and has media but is still too small.
    AddDiskBehind(3, "USBSTOR\\DISK\\TINY", 4 * kMiB);
    VirtualDiskDevice tiny;
    tiny.instanceId = "USBSTOR\\DISK\\TINY";
    tree_.AddDiskDevice(tiny);
    VirtualDiskDevice noDisk;  // its interface leads to no disk
    noDisk.instanceId = "USBSTOR\\DISK\\NONE";
    tree_.AddDiskDevice(noDisk);

    Listed l = At(0);
    drivescan::DeviceDisk found;
    ASSERT_TRUE(drivescan::FindDeviceDisk(l.set.get(), &l.device, &found)) << LogText();
    // The index is 0x80 plus the disk number, so disk 1 gives 0x81.
    EXPECT_EQ(found.driveIndex, 0x81);
    EXPECT_EQ(found.sizeBytes, 64 * kMiB);
    EXPECT_STREQ(found.letters, "E");
    EXPECT_EQ(found.label, "MYSTICK");
    // The path that failed is logged and the search goes on to the next interface, so one bad path
    // does not cost the device.
    EXPECT_TRUE(LoggedContaining("Could not open '\\\\?\\usbstor#disk#nothing#"));

    // The index is the position in which the device was added. The stick is 0, and the three that
    // must be dropped follow it.
    const struct {
        DWORD device;
        const char* line;
    } dropped[] = {
        {1, "Device eliminated because it appears to contain no media"},
        {2, "Device eliminated because it is smaller than 8.00MB"},
        {3, "A device was eliminated because it didn't report itself as a disk"},
    };
    for (const auto& d : dropped) {
        SCOPED_TRACE(d.line);
        log_.clear();
        Listed listed = At(d.device);
        drivescan::DeviceDisk disk;
        EXPECT_FALSE(drivescan::FindDeviceDisk(listed.set.get(), &listed.device, &disk));
        // Other lines may come before it, so only the last one is compared: the reason for the
        // drop closes the log.
        EXPECT_EQ(log_.back(), d.line);
    }
}

TEST_F(DriveScanStepsTest, TheFiltersDropFixedGenericDisksDevDrivesTheSandboxAndTheSystemDisk)
{
    // Disk 1: removable, E: on it; G: is a fixed drive of the computer.
    TempImage& stick = MakeDisk(64 * kMiB);
    WriteMbr(stick, 1, {{0x0C, 2048, 100000, false}});
    vds_.AssignLetter('E', 1, kMiB);
    // This drive belongs to none of the virtual disks. It only makes G: a letter that reports
    // itself as fixed.
    vds_.AddFixedDrive({'G', "NTFS", 100ULL << 30, 50ULL << 30});
    // Disk 2: laid out as a Dev Drive.
    const GUID msReserved = {0xE3C9E316, 0x0B5C, 0x4DB8, {0x81, 0x7D, 0xF9, 0x2D, 0xF0, 0x02, 0x15, 0xAE}};
    const GUID basicData = {0xEBD0A0A2, 0xB9E5, 0x4433, {0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7}};
    TempImage& dev = MakeDisk(24ULL << 30);
    // The second partition runs to sector 50331614, that is 50331648 sectors less 34. This leaves
    // room for the backup table at the end of the disk.
    WriteGpt(dev, 512, 24ULL << 30, GUID{2},
             {{msReserved, GUID{1}, 34, 32767, L"Microsoft reserved partition"},
              {basicData, GUID{2}, 32768, (24ULL << 30) / 512 - 34, L"Basic data partition"}});
    // Sector 32768 is the start of the second partition, 16 MiB into the disk. The file system
    // name has to be there, because the partition type alone does not tell ReFS from other file
    // systems.
    WriteBootSector(dev, 32768ULL * 512, "ReFS");

    // Fills in only the index, the letters and the label. The letters need not match those of the
    // virtual disk, since the filters take them from this struct.
    auto Disk = [](int index, const char* letters, const char* label) {
        drivescan::DeviceDisk d;
        d.driveIndex = index;
        snprintf(d.letters, sizeof(d.letters), "%s", letters);
        d.label = label;
        return d;
    };
    drivescan::DeviceFacts usb;
    usb.usb = true;
    usb.removable = true;
    drivescan::DeviceFacts generic;
    generic.generic = true;
    generic.removable = true;
    drivescan::DeviceFacts fixedGeneric = generic;
    fixedGeneric.removable = false;
    // Differs from the fixed generic disk in one flag only. That disk is dropped and this one is
    // kept, even with a fixed letter on it, so the flag alone exempts it from both checks.
    drivescan::DeviceFacts uas = fixedGeneric;
    uas.uas = true;
    drivescan::DeviceFacts vhd = generic;
    vhd.vhd = true;
    // Disk 0x82 appears twice with the same layout: it is dropped with the facts of a virtual disk
    // and kept with those of a USB stick. So the layout is held against a device only together
    // with its kind.
    const struct {
        const char* what;
        drivescan::DeviceFacts facts;
        drivescan::DeviceDisk disk;
        bool kept;
        const char* line;  // null: dropped or kept without a line
    } cases[] = {
        {"a stick", usb, Disk(0x81, "E", "NO_LABEL"), true, nullptr},
        {"a removable card", generic, Disk(0x81, "E", "NO_LABEL"), true, nullptr},
        {"a fixed generic disk", fixedGeneric, Disk(0x81, "", "NO_LABEL"), false, nullptr},
        {"a generic disk with a fixed letter", generic, Disk(0x81, "EG", "NO_LABEL"), false,
         "Device eliminated because it contains a mounted partition that is set as non-removable"},
        {"a UAS disk with a fixed letter", uas, Disk(0x81, "G", "NO_LABEL"), true, nullptr},
        {"a Dev Drive", vhd, Disk(0x82, "", "NO_LABEL"), false,
         "Device eliminated because it was detected as a Microsoft Dev Drive"},
        {"a Dev Drive layout on a stick", usb, Disk(0x82, "", "NO_LABEL"), true, nullptr},
        {"a plain virtual disk", vhd, Disk(0x81, "", "NO_LABEL"), true, nullptr},
        {"the sandbox", vhd, Disk(0x81, "", "PortableBaseLayer"), false,
         "Device eliminated because it is a Windows Sandbox VHD"},
        {"the system disk", usb, Disk(0x81, "EW", "NO_LABEL"), false,
         "Removing W: from the list: This is the system disk!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log_.clear();
        // W is passed in as the letter of the system drive. The row with the letters "EW" is
        // dropped for it, although E alone would pass.
        EXPECT_EQ(drivescan::PassesFilters(c.facts, c.disk, 'W'), c.kept);
        // A null line stands for an empty log. The fixed generic disk is therefore dropped without
        // a word, while the other drops give their reason.
        EXPECT_EQ(log_, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
    }
}

TEST(DriveScanSteps, TheListTextIsLettersSizeAndNameCutAt127Bytes)
{
    EXPECT_EQ(drivescan::BuildListText("EF", 15516827648ULL, "SanDisk"), "E:F: | 14.45GB | SanDisk");
    // Without letters the first separator goes as well, so the text begins with the size.
    EXPECT_EQ(drivescan::BuildListText("", 15516827648ULL, "SanDisk"), "14.45GB | SanDisk");
    // The letters, the size and the separators take 14 bytes, so 113 of the 200 letters of the
    // name remain within the 127.
    EXPECT_EQ(drivescan::BuildListText("E", 2ULL << 30, std::string(200, 'N')),
              ("E: | 2.00GB | " + std::string(200, 'N')).substr(0, 127));
}

}  // namespace
}  // namespace disktest

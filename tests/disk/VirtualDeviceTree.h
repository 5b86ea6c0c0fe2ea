#pragma once
// A device tree for tests, answering the drive scan as SetupAPI, the
// Configuration Manager and the USB hub driver would, from a table: device
// nodes with their parents and port addresses, hubs, the storage services'
// device-ID lists, disk devices with their properties and interfaces, and
// each hub port's answers. A disk device's interface path names a disk of
// the VirtualDiskSystem (DiskInterfacePath of its instance id), whose image
// gives media, size, letters, labels and layout.

#include <windows.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "disk/DeviceTree.h"

namespace disktest {

struct VirtualDiskDevice {
    std::string instanceId;  // also the device node's id
    std::string parentId;    // the node it hangs under (empty: none)
    std::string enumerator;  // empty: the property cannot be read
    std::string hardwareId;
    bool instanceIdFails = false;
    DWORD removalPolicy = CM_REMOVAL_POLICY_EXPECT_SURPRISE_REMOVAL;  // 0: no such property
    std::wstring friendlyName;                                        // empty: cannot be read
    // Default: one interface, DiskInterfacePath(instanceId).
    std::vector<std::string> interfacePaths;
};

struct VirtualPortAnswer {
    bool v1 = true;  // IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX answers
    USHORT vendorId = 0;
    USHORT productId = 0;
    UCHAR speed = 2;  // UsbHighSpeed
    bool v2 = true;   // ..._EX_V2 answers
    ULONG v2Flags = 0;
};

class VirtualDeviceTree : public disk::IDeviceTree {
public:
    VirtualDeviceTree();
    ~VirtualDeviceTree() override;

    // address 0: the node has no address property.
    void AddNode(const std::string& id, const std::string& parentId, ULONG address = 0);
    // Moves a node (and what hangs under it) to the end of another's children.
    void ReparentNode(const std::string& id, const std::string& parentId);
    // The hub's own node must have been added.
    void AddHub(const std::string& interfacePath, const std::string& nodeId);
    void AddServiceIds(const std::string& service, const std::vector<std::string>& ids);
    void AddDiskDevice(const VirtualDiskDevice& device);
    // The device goes (its node stays, as Windows keeps a phantom node).
    void RemoveDiskDevice(const std::string& instanceId);
    bool HasNode(const std::string& id) const;
    void SetPortAnswer(const std::string& hubPath, ULONG port, const VirtualPortAnswer& answer);
    // How often the disk devices were listed (each drive scan lists them
    // once), and a hook run once each listing has taken the devices, outside
    // the tree's lock, on the scanning thread: a test holds a scan there, and
    // what it changes meanwhile that scan no longer sees.
    int DiskListCount() const;
    void SetDiskListHook(std::function<void()> hook);

    // IDeviceTree
    HDEVINFO GetPresentInterfaceDevices(const GUID* interfaceClass) override;
    BOOL DestroyDeviceInfoList(HDEVINFO set) override;
    BOOL EnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* device) override;
    BOOL GetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type, BYTE* buffer,
                                    DWORD size, DWORD* required) override;
    BOOL GetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type, BYTE* buffer,
                                    DWORD size, DWORD* required) override;
    BOOL GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA* device, char* id, DWORD chars, DWORD* required) override;
    BOOL EnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID* interfaceClass, DWORD index,
                              SP_DEVICE_INTERFACE_DATA* data) override;
    BOOL GetDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                  SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD size, DWORD* required,
                                  SP_DEVINFO_DATA* device) override;
    CONFIGRET GetDeviceIdListSize(ULONG* size, const char* filter, ULONG flags) override;
    CONFIGRET GetDeviceIdList(const char* filter, char* buffer, ULONG size, ULONG flags) override;
    CONFIGRET LocateDevNode(DEVINST* node, const char* id, ULONG flags) override;
    CONFIGRET GetChild(DEVINST* child, DEVINST node, ULONG flags) override;
    CONFIGRET GetSibling(DEVINST* sibling, DEVINST node, ULONG flags) override;
    CONFIGRET GetParent(DEVINST* parent, DEVINST node, ULONG flags) override;
    CONFIGRET GetDeviceId(DEVINST node, char* buffer, ULONG chars, ULONG flags) override;
    CONFIGRET GetDevNodeRegistryProperty(DEVINST node, ULONG property, ULONG* type, void* buffer, ULONG* size,
                                         ULONG flags) override;
    HANDLE OpenHub(const char* path) override;
    BOOL HubControl(HANDLE hub, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override;
    BOOL CloseHub(HANDLE hub) override;

private:
    struct Node {
        std::string id;
        DEVINST parent = 0;
        ULONG address = 0;
        std::vector<DEVINST> children;
    };
    struct Hub {
        std::string path;
        DEVINST node;
    };
    // A listing keeps its own copy of the disk devices, as SetupAPI's device
    // information set is a snapshot: a stick pulled while a scan reads its
    // list must not shift the entries under it.
    struct List {
        bool hubs;
        std::vector<size_t> items;  // indexes into hubs_ (hubs never go)
        std::vector<VirtualDiskDevice> disks;
        size_t Count() const { return hubs ? items.size() : disks.size(); }
    };

    DEVINST NodeOf(const std::string& id) const;
    List* ListOf(HDEVINFO set);
    const VirtualDiskDevice* DiskOf(HDEVINFO set, const SP_DEVINFO_DATA* device);

    mutable std::recursive_mutex lock_;
    std::vector<Node> nodes_;  // DEVINST = index + 1
    std::vector<Hub> hubs_;
    std::vector<VirtualDiskDevice> disks_;
    std::vector<std::pair<std::string, std::vector<std::string>>> services_;
    std::map<std::pair<std::string, ULONG>, VirtualPortAnswer> ports_;
    std::map<HANDLE, std::string> openHubs_;
    std::map<HDEVINFO, List> lists_;
    int diskLists_ = 0;
    std::function<void()> diskListHook_;
};

// Installs a tree for the scope of a test.
class ScopedDeviceTree {
public:
    explicit ScopedDeviceTree(disk::IDeviceTree* tree) : previous_(disk::SetDeviceTree(tree)) {}
    ~ScopedDeviceTree() { disk::SetDeviceTree(previous_); }
    ScopedDeviceTree(const ScopedDeviceTree&) = delete;
    ScopedDeviceTree& operator=(const ScopedDeviceTree&) = delete;

private:
    disk::IDeviceTree* previous_;
};

}  // namespace disktest

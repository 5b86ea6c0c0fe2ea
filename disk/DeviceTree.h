#pragma once
// The one door through which the drive scan reads the system's device tree:
// SetupAPI's device lists, the Configuration Manager's nodes and device-ID
// lists, and the USB hubs' port queries. Product code goes through
// DeviceTree(); tests install a table of devices (set like SetDiskSystem).
//
// Every method keeps the contract of the Win32 function it is named after,
// including the thread's last error (SetupAPI) or the CONFIGRET (CM).

#include <windows.h>
#include <cfgmgr32.h>
#include <setupapi.h>

namespace disk {

class IDeviceTree {
public:
    virtual ~IDeviceTree() = default;

    // SetupDiGetClassDevsA(interfaceClass, nullptr, nullptr,
    // DIGCF_PRESENT | DIGCF_DEVICEINTERFACE).
    virtual HDEVINFO GetPresentInterfaceDevices(const GUID* interfaceClass) = 0;
    virtual BOOL DestroyDeviceInfoList(HDEVINFO set) = 0;
    virtual BOOL EnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* device) = 0;
    // SetupDiGetDeviceRegistryPropertyA and ...W.
    virtual BOOL GetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type,
                                            BYTE* buffer, DWORD size, DWORD* required) = 0;
    virtual BOOL GetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type,
                                            BYTE* buffer, DWORD size, DWORD* required) = 0;
    virtual BOOL GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA* device, char* id, DWORD chars, DWORD* required) = 0;
    virtual BOOL EnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID* interfaceClass, DWORD index,
                                      SP_DEVICE_INTERFACE_DATA* data) = 0;
    virtual BOOL GetDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                          SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD size, DWORD* required,
                                          SP_DEVINFO_DATA* device) = 0;

    // The Configuration Manager (narrow forms).
    virtual CONFIGRET GetDeviceIdListSize(ULONG* size, const char* filter, ULONG flags) = 0;
    virtual CONFIGRET GetDeviceIdList(const char* filter, char* buffer, ULONG size, ULONG flags) = 0;
    virtual CONFIGRET LocateDevNode(DEVINST* node, const char* id, ULONG flags) = 0;
    virtual CONFIGRET GetChild(DEVINST* child, DEVINST node, ULONG flags) = 0;
    virtual CONFIGRET GetSibling(DEVINST* sibling, DEVINST node, ULONG flags) = 0;
    virtual CONFIGRET GetParent(DEVINST* parent, DEVINST node, ULONG flags) = 0;
    virtual CONFIGRET GetDeviceId(DEVINST node, char* buffer, ULONG chars, ULONG flags) = 0;
    virtual CONFIGRET GetDevNodeRegistryProperty(DEVINST node, ULONG property, ULONG* type, void* buffer, ULONG* size,
                                                 ULONG flags) = 0;

    // A USB hub by its interface path: CreateFileA with GENERIC_WRITE,
    // FILE_SHARE_WRITE, OPEN_EXISTING, overlapped; DeviceIoControl waited
    // for to its end; CloseHandle.
    virtual HANDLE OpenHub(const char* path) = 0;
    virtual BOOL HubControl(HANDLE hub, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                            DWORD* returned) = 0;
    virtual BOOL CloseHub(HANDLE hub) = 0;
};

// The tree in force: the system's own unless a test installed another.
IDeviceTree& DeviceTree();
// Installs a tree for the whole process (nullptr: back to the system's) and
// returns the previous one, nullptr for the system's (base/Seam.h).
IDeviceTree* SetDeviceTree(IDeviceTree* tree);
IDeviceTree& WindowsDeviceTree();

}  // namespace disk

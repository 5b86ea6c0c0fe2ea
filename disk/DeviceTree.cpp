/*
 * Passes device queries straight to SetupAPI, the Configuration Manager and the Win32 file
 * functions, so that results and error codes reach the caller as the system gave them. The class
 * has no fields: what lasts between calls lives in the sets and hub handles that the caller holds
 * and must give back. A device set is fetched, enumerated by index, queried and then destroyed; a
 * hub is opened, controlled and closed. The hub query is the one method with logic of its own,
 * since it turns an overlapped request into a blocking one.
 */
#include "disk/DeviceTree.h"

#include "base/Handles.h"
#include "base/Seam.h"

#include <atomic>

namespace disk {
namespace {

class Win32DeviceTree final : public IDeviceTree {
public:
    HDEVINFO GetPresentInterfaceDevices(const GUID* interfaceClass) override
    {
        // Fails with INVALID_HANDLE_VALUE, not null. A set that was returned holds system memory
        // until DestroyDeviceInfoList gets it.
        return ::SetupDiGetClassDevsA(interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    }
    BOOL DestroyDeviceInfoList(HDEVINFO set) override { return ::SetupDiDestroyDeviceInfoList(set); }
    BOOL EnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* device) override
    {
        return ::SetupDiEnumDeviceInfo(set, index, device);
    }
    BOOL GetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type, BYTE* buffer,
                                    DWORD size, DWORD* required) override
    {
        return ::SetupDiGetDeviceRegistryPropertyA(set, device, property, type, buffer, size, required);
    }
    BOOL GetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type, BYTE* buffer,
                                    DWORD size, DWORD* required) override
    {
        return ::SetupDiGetDeviceRegistryPropertyW(set, device, property, type, buffer, size, required);
    }
    BOOL GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA* device, char* id, DWORD chars, DWORD* required) override
    {
        return ::SetupDiGetDeviceInstanceIdA(set, device, id, chars, required);
    }
    BOOL EnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID* interfaceClass, DWORD index,
                              SP_DEVICE_INTERFACE_DATA* data) override
    {
        return ::SetupDiEnumDeviceInterfaces(set, device, interfaceClass, index, data);
    }
    BOOL GetDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                  SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD size, DWORD* required,
                                  SP_DEVINFO_DATA* device) override
    {
        // The caller sets detail->cbSize to the size of the fixed structure, not of the whole
        // buffer. A first call with no buffer fails with ERROR_INSUFFICIENT_BUFFER and reports the
        // size to allocate.
        return ::SetupDiGetDeviceInterfaceDetailA(set, data, detail, size, required, device);
    }
    CONFIGRET GetDeviceIdListSize(ULONG* size, const char* filter, ULONG flags) override
    {
        return ::CM_Get_Device_ID_List_SizeA(size, filter, flags);
    }
    CONFIGRET GetDeviceIdList(const char* filter, char* buffer, ULONG size, ULONG flags) override
    {
        return ::CM_Get_Device_ID_ListA(filter, buffer, size, flags);
    }
    CONFIGRET LocateDevNode(DEVINST* node, const char* id, ULONG flags) override
    {
        // The API declares its ID parameter as a non-const string, hence the cast.
        return ::CM_Locate_DevNodeA(node, const_cast<char*>(id), flags);
    }
    CONFIGRET GetChild(DEVINST* child, DEVINST node, ULONG flags) override
    {
        return ::CM_Get_Child(child, node, flags);
    }
    CONFIGRET GetSibling(DEVINST* sibling, DEVINST node, ULONG flags) override
    {
        return ::CM_Get_Sibling(sibling, node, flags);
    }
    CONFIGRET GetParent(DEVINST* parent, DEVINST node, ULONG flags) override
    {
        return ::CM_Get_Parent(parent, node, flags);
    }
    CONFIGRET GetDeviceId(DEVINST node, char* buffer, ULONG chars, ULONG flags) override
    {
        return ::CM_Get_Device_IDA(node, buffer, chars, flags);
    }
    CONFIGRET GetDevNodeRegistryProperty(DEVINST node, ULONG property, ULONG* type, void* buffer, ULONG* size,
                                         ULONG flags) override
    {
        return ::CM_Get_DevNode_Registry_PropertyA(node, property, type, buffer, size, flags);
    }
    HANDLE OpenHub(const char* path) override
    {
        // FILE_FLAG_OVERLAPPED obliges every request on this handle to carry an OVERLAPPED, which
        // HubControl supplies.
        return ::CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                             nullptr);
    }
    // Blocks until the hub has answered, with no time limit. Each call has its own event and
    // OVERLAPPED, so calls do not share completion state.
    BOOL HubControl(HANDLE hub, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override
    {
        // Manual-reset and initially unsignalled, as an overlapped request expects. If it can't be
        // created, *returned is left untouched.
        const base::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!event) return FALSE;
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        DWORD got = 0;
        BOOL ok = ::DeviceIoControl(hub, code, in, inSize, out, outSize, &got, &overlapped);
        // ERROR_IO_PENDING means the request was started, not that it failed. The wait must finish
        // before this function returns, because the driver still uses the OVERLAPPED on this stack
        // and the caller's buffers.
        if (!ok && ::GetLastError() == ERROR_IO_PENDING) ok = ::GetOverlappedResult(hub, &overlapped, &got, TRUE);
        if (returned) *returned = got;
        return ok;  // the event's owner keeps the last error when it closes
    }
    BOOL CloseHub(HANDLE hub) override { return ::CloseHandle(hub); }
};

}  // namespace

OV_SYSTEM_SEAM(IDeviceTree, Win32DeviceTree, WindowsDeviceTree, DeviceTree, SetDeviceTree)

}  // namespace disk

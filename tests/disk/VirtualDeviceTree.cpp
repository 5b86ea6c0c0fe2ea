#include "tests/disk/VirtualDeviceTree.h"

#include <usbioctl.h>
#include <usbiodef.h>

#include <algorithm>
#include <cstring>

#include "tests/disk/VirtualDisk.h"

namespace disktest {
namespace {

const GUID kDiskClass = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};
const GUID kHubClass = {0xF18A0E88, 0xC30C, 0x11D0, {0x88, 0x15, 0x00, 0xA0, 0xC9, 0x06, 0xBE, 0xD8}};

bool IEquals(const std::string& a, const std::string& b)
{
    return _stricmp(a.c_str(), b.c_str()) == 0;
}

BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Copies `data` out the SetupAPI way: the size needed always, the data when
// it fits.
BOOL CopyOut(const void* data, DWORD bytes, BYTE* buffer, DWORD size, DWORD* required)
{
    if (required) *required = bytes;
    if (!buffer || size < bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
    memcpy(buffer, data, bytes);
    return TRUE;
}

}  // namespace

VirtualDeviceTree::VirtualDeviceTree() = default;

VirtualDeviceTree::~VirtualDeviceTree()
{
    // What the code under test left open.
    for (auto& [h, path] : openHubs_) base::UniqueHandle leftOpen(h);
}

DEVINST VirtualDeviceTree::NodeOf(const std::string& id) const
{
    for (size_t i = 0; i < nodes_.size(); ++i)
        if (IEquals(nodes_[i].id, id)) return static_cast<DEVINST>(i + 1);
    return 0;
}

void VirtualDeviceTree::AddNode(const std::string& id, const std::string& parentId, ULONG address)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    Node n;
    n.id = id;
    n.parent = parentId.empty() ? 0 : NodeOf(parentId);
    n.address = address;
    nodes_.push_back(n);
    if (n.parent) nodes_[n.parent - 1].children.push_back(static_cast<DEVINST>(nodes_.size()));
}

void VirtualDeviceTree::ReparentNode(const std::string& id, const std::string& parentId)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const DEVINST node = NodeOf(id), parent = NodeOf(parentId);
    if (!node || !parent) return;
    Node& n = nodes_[node - 1];
    if (n.parent) {
        std::vector<DEVINST>& kids = nodes_[n.parent - 1].children;
        kids.erase(std::remove(kids.begin(), kids.end(), node), kids.end());
    }
    n.parent = parent;
    nodes_[parent - 1].children.push_back(node);
}

void VirtualDeviceTree::AddHub(const std::string& interfacePath, const std::string& nodeId)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    hubs_.push_back({interfacePath, NodeOf(nodeId)});
}

void VirtualDeviceTree::AddServiceIds(const std::string& service, const std::vector<std::string>& ids)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (auto& [name, list] : services_)
        if (IEquals(name, service)) {
            list.insert(list.end(), ids.begin(), ids.end());
            return;
        }
    services_.push_back({service, ids});
}

void VirtualDeviceTree::AddDiskDevice(const VirtualDiskDevice& device)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    VirtualDiskDevice d = device;
    if (d.interfacePaths.empty()) d.interfacePaths.push_back(DiskInterfacePath(d.instanceId));
    disks_.push_back(d);
    AddNode(d.instanceId, d.parentId);
}

void VirtualDeviceTree::RemoveDiskDevice(const std::string& instanceId)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    disks_.erase(std::remove_if(disks_.begin(), disks_.end(),
                                [&](const VirtualDiskDevice& d) { return IEquals(d.instanceId, instanceId); }),
                 disks_.end());
}

bool VirtualDeviceTree::HasNode(const std::string& id) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return NodeOf(id) != 0;
}

int VirtualDeviceTree::DiskListCount() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return diskLists_;
}

void VirtualDeviceTree::SetDiskListHook(std::function<void()> hook)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    diskListHook_ = std::move(hook);
}

void VirtualDeviceTree::SetPortAnswer(const std::string& hubPath, ULONG port, const VirtualPortAnswer& answer)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    ports_[{hubPath, port}] = answer;
}

VirtualDeviceTree::List* VirtualDeviceTree::ListOf(HDEVINFO set)
{
    auto it = lists_.find(set);
    return it == lists_.end() ? nullptr : &it->second;
}

const VirtualDiskDevice* VirtualDeviceTree::DiskOf(HDEVINFO set, const SP_DEVINFO_DATA* device)
{
    List* l = ListOf(set);
    if (!l || l->hubs || !device || device->Reserved >= l->disks.size()) return nullptr;
    return &l->disks[device->Reserved];
}

HDEVINFO VirtualDeviceTree::GetPresentInterfaceDevices(const GUID* cls)
{
    std::function<void()> hook;
    HDEVINFO set = INVALID_HANDLE_VALUE;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        List l;
        if (cls && IsEqualGUID(*cls, kHubClass)) {
            l.hubs = true;
            for (size_t i = 0; i < hubs_.size(); ++i) l.items.push_back(i);
        } else if (cls && IsEqualGUID(*cls, kDiskClass)) {
            l.hubs = false;
            l.disks = disks_;
            ++diskLists_;
            hook = diskListHook_;
        } else {
            SetLastError(ERROR_INVALID_CLASS);
            return INVALID_HANDLE_VALUE;
        }
        set = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        lists_[set] = l;
    }
    if (hook) hook();
    return set;
}

BOOL VirtualDeviceTree::DestroyDeviceInfoList(HDEVINFO set)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!lists_.erase(set)) return Fail(ERROR_INVALID_HANDLE);
    return CloseHandle(set);
}

BOOL VirtualDeviceTree::EnumDeviceInfo(HDEVINFO set, DWORD index, SP_DEVINFO_DATA* device)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    List* l = ListOf(set);
    if (!l) return Fail(ERROR_INVALID_HANDLE);
    if (index >= l->Count()) return Fail(ERROR_NO_MORE_ITEMS);
    device->ClassGuid = l->hubs ? kHubClass : kDiskClass;
    device->DevInst = l->hubs ? hubs_[l->items[index]].node : NodeOf(l->disks[index].instanceId);
    device->Reserved = index;
    return TRUE;
}

BOOL VirtualDeviceTree::GetDeviceRegistryPropertyA(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type,
                                                   BYTE* buffer, DWORD size, DWORD* required)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const VirtualDiskDevice* d = DiskOf(set, device);
    if (!d) return Fail(ERROR_INVALID_PARAMETER);
    switch (property) {
    case SPDRP_ENUMERATOR_NAME:
        if (d->enumerator.empty()) return Fail(ERROR_INVALID_DATA);
        if (type) *type = REG_SZ;
        return CopyOut(d->enumerator.c_str(), static_cast<DWORD>(d->enumerator.size() + 1), buffer, size, required);
    case SPDRP_HARDWAREID: {
        if (d->hardwareId.empty()) return Fail(ERROR_INVALID_DATA);
        if (type) *type = REG_MULTI_SZ;
        std::string multi = d->hardwareId + std::string(2, '\0');
        return CopyOut(multi.data(), static_cast<DWORD>(multi.size()), buffer, size, required);
    }
    case SPDRP_REMOVAL_POLICY:
        if (!d->removalPolicy) return Fail(ERROR_INVALID_DATA);
        if (type) *type = REG_DWORD;
        return CopyOut(&d->removalPolicy, sizeof(DWORD), buffer, size, required);
    default:
        return Fail(ERROR_INVALID_DATA);
    }
}

BOOL VirtualDeviceTree::GetDeviceRegistryPropertyW(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type,
                                                   BYTE* buffer, DWORD size, DWORD* required)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const VirtualDiskDevice* d = DiskOf(set, device);
    if (!d) return Fail(ERROR_INVALID_PARAMETER);
    if (property != SPDRP_FRIENDLYNAME || d->friendlyName.empty()) return Fail(ERROR_INVALID_DATA);
    if (type) *type = REG_SZ;
    return CopyOut(d->friendlyName.c_str(), static_cast<DWORD>((d->friendlyName.size() + 1) * sizeof(wchar_t)), buffer,
                   size, required);
}

BOOL VirtualDeviceTree::GetDeviceInstanceId(HDEVINFO set, SP_DEVINFO_DATA* device, char* id, DWORD chars,
                                            DWORD* required)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    const VirtualDiskDevice* d = DiskOf(set, device);
    if (!d) return Fail(ERROR_INVALID_PARAMETER);
    if (d->instanceIdFails) return Fail(ERROR_INVALID_DATA);
    return CopyOut(d->instanceId.c_str(), static_cast<DWORD>(d->instanceId.size() + 1), reinterpret_cast<BYTE*>(id),
                   chars, required);
}

BOOL VirtualDeviceTree::EnumDeviceInterfaces(HDEVINFO set, SP_DEVINFO_DATA* device, const GUID* cls, DWORD index,
                                             SP_DEVICE_INTERFACE_DATA* data)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    List* l = ListOf(set);
    if (!l || !device || device->Reserved >= l->Count()) return Fail(ERROR_INVALID_PARAMETER);
    const size_t count = l->hubs ? 1 : l->disks[device->Reserved].interfacePaths.size();
    if (!cls || !IsEqualGUID(*cls, l->hubs ? kHubClass : kDiskClass) || index >= count)
        return Fail(ERROR_NO_MORE_ITEMS);
    data->InterfaceClassGuid = *cls;
    data->Flags = SPINT_ACTIVE;
    data->Reserved = (device->Reserved << 8) | index;
    return TRUE;
}

BOOL VirtualDeviceTree::GetDeviceInterfaceDetail(HDEVINFO set, SP_DEVICE_INTERFACE_DATA* data,
                                                 SP_DEVICE_INTERFACE_DETAIL_DATA_A* detail, DWORD size, DWORD* required,
                                                 SP_DEVINFO_DATA* device)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    List* l = ListOf(set);
    if (!l || !data) return Fail(ERROR_INVALID_PARAMETER);
    const size_t item = data->Reserved >> 8, index = data->Reserved & 0xFF;
    if (item >= l->Count()) return Fail(ERROR_INVALID_PARAMETER);
    const std::string path = l->hubs ? hubs_[l->items[item]].path : l->disks[item].interfacePaths.at(index);
    const DWORD need = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + path.size() + 1);
    if (required) *required = need;
    if (!detail || size < need) return Fail(ERROR_INSUFFICIENT_BUFFER);
    if (detail->cbSize != sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) return Fail(ERROR_INVALID_USER_BUFFER);
    memcpy(detail->DevicePath, path.c_str(), path.size() + 1);
    if (device) EnumDeviceInfo(set, static_cast<DWORD>(item), device);
    return TRUE;
}

CONFIGRET VirtualDeviceTree::GetDeviceIdListSize(ULONG* size, const char* filter, ULONG flags)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    *size = 1;
    if (!(flags & CM_GETIDLIST_FILTER_SERVICE) || !filter) return CR_INVALID_FLAG;
    for (auto& [name, ids] : services_)
        if (IEquals(name, filter))
            for (const std::string& id : ids) *size += static_cast<ULONG>(id.size() + 1);
    return CR_SUCCESS;
}

CONFIGRET VirtualDeviceTree::GetDeviceIdList(const char* filter, char* buffer, ULONG size, ULONG flags)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!(flags & CM_GETIDLIST_FILTER_SERVICE) || !filter) return CR_INVALID_FLAG;
    std::string multi;
    for (auto& [name, ids] : services_)
        if (IEquals(name, filter))
            for (const std::string& id : ids) multi += id + '\0';
    multi += '\0';
    if (multi.size() > size) return CR_BUFFER_SMALL;
    memcpy(buffer, multi.data(), multi.size());
    return CR_SUCCESS;
}

CONFIGRET VirtualDeviceTree::LocateDevNode(DEVINST* node, const char* id, ULONG)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    *node = id ? NodeOf(id) : 0;
    return *node ? CR_SUCCESS : CR_NO_SUCH_DEVNODE;
}

CONFIGRET VirtualDeviceTree::GetChild(DEVINST* child, DEVINST node, ULONG)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (node == 0 || node > nodes_.size() || nodes_[node - 1].children.empty()) return CR_NO_SUCH_DEVNODE;
    *child = nodes_[node - 1].children.front();
    return CR_SUCCESS;
}

CONFIGRET VirtualDeviceTree::GetSibling(DEVINST* sibling, DEVINST node, ULONG)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (node == 0 || node > nodes_.size() || !nodes_[node - 1].parent) return CR_NO_SUCH_DEVNODE;
    const std::vector<DEVINST>& kids = nodes_[nodes_[node - 1].parent - 1].children;
    for (size_t i = 0; i + 1 < kids.size(); ++i)
        if (kids[i] == node) {
            *sibling = kids[i + 1];
            return CR_SUCCESS;
        }
    return CR_NO_SUCH_DEVNODE;
}

CONFIGRET VirtualDeviceTree::GetParent(DEVINST* parent, DEVINST node, ULONG)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (node == 0 || node > nodes_.size() || !nodes_[node - 1].parent) return CR_NO_SUCH_DEVNODE;
    *parent = nodes_[node - 1].parent;
    return CR_SUCCESS;
}

CONFIGRET VirtualDeviceTree::GetDeviceId(DEVINST node, char* buffer, ULONG chars, ULONG)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (node == 0 || node > nodes_.size()) return CR_NO_SUCH_DEVNODE;
    const std::string& id = nodes_[node - 1].id;
    if (id.size() + 1 > chars) return CR_BUFFER_SMALL;
    memcpy(buffer, id.c_str(), id.size() + 1);
    return CR_SUCCESS;
}

CONFIGRET VirtualDeviceTree::GetDevNodeRegistryProperty(DEVINST node, ULONG property, ULONG* type, void* buffer,
                                                        ULONG* size, ULONG)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (node == 0 || node > nodes_.size()) return CR_NO_SUCH_DEVNODE;
    if (property != CM_DRP_ADDRESS || nodes_[node - 1].address == 0) return CR_NO_SUCH_VALUE;
    if (!size || *size < sizeof(ULONG)) return CR_BUFFER_SMALL;
    if (type) *type = REG_DWORD;
    memcpy(buffer, &nodes_[node - 1].address, sizeof(ULONG));
    *size = sizeof(ULONG);
    return CR_SUCCESS;
}

HANDLE VirtualDeviceTree::OpenHub(const char* path)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    for (const Hub& h : hubs_)
        if (path && IEquals(h.path, path)) {
            HANDLE token = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            openHubs_[token] = h.path;
            return token;
        }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
}

BOOL VirtualDeviceTree::HubControl(HANDLE hub, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                                   DWORD* returned)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto open = openHubs_.find(hub);
    if (open == openHubs_.end()) return Fail(ERROR_INVALID_HANDLE);
    if (returned) *returned = 0;
    if (!in || inSize < sizeof(ULONG) || !out) return Fail(ERROR_INVALID_PARAMETER);
    const ULONG port = *static_cast<const ULONG*>(in);
    auto it = ports_.find({open->second, port});
    if (it == ports_.end()) return Fail(ERROR_DEVICE_NOT_CONNECTED);
    const VirtualPortAnswer& a = it->second;
    if (code == IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX) {
        if (!a.v1) return Fail(ERROR_GEN_FAILURE);
        if (outSize < sizeof(USB_NODE_CONNECTION_INFORMATION_EX)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        auto* info = static_cast<USB_NODE_CONNECTION_INFORMATION_EX*>(out);
        memset(info, 0, sizeof(*info));
        info->ConnectionIndex = port;
        info->DeviceDescriptor.idVendor = a.vendorId;
        info->DeviceDescriptor.idProduct = a.productId;
        info->Speed = a.speed;
        info->ConnectionStatus = DeviceConnected;
        if (returned) *returned = sizeof(*info);
        return TRUE;
    }
    if (code == IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2) {
        if (!a.v2) return Fail(ERROR_INVALID_FUNCTION);
        if (outSize < sizeof(USB_NODE_CONNECTION_INFORMATION_EX_V2)) return Fail(ERROR_INSUFFICIENT_BUFFER);
        auto* info = static_cast<USB_NODE_CONNECTION_INFORMATION_EX_V2*>(out);
        info->Flags.ul = a.v2Flags;
        if (returned) *returned = sizeof(*info);
        return TRUE;
    }
    return Fail(ERROR_INVALID_FUNCTION);
}

BOOL VirtualDeviceTree::CloseHub(HANDLE hub)
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    if (!openHubs_.erase(hub)) return Fail(ERROR_INVALID_HANDLE);
    return CloseHandle(hub);
}

}  // namespace disktest

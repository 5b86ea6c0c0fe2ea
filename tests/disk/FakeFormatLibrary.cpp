#include "tests/disk/FakeFormatLibrary.h"

#include <cstring>

#include "disk/DiskSystem.h"
#include "disk/DiskHandle.h"

namespace disktest {
namespace {
FakeFormatLibrary* g_installed = nullptr;
}

FakeFormatLibrary::FakeFormatLibrary() : scripts_{{{11, TRUE}}}
{
    g_installed = this;
    disk::SetFormatLibrary(this);
}

FakeFormatLibrary::~FakeFormatLibrary()
{
    disk::SetFormatLibrary(nullptr);
    g_installed = nullptr;
}

void FakeFormatLibrary::SetScripts(std::vector<std::vector<CallbackMessage>> scripts)
{
    scripts_ = std::move(scripts);
}

std::vector<FormatExCall> FakeFormatLibrary::Calls() const
{
    return calls_;
}
std::vector<std::wstring> FakeFormatLibrary::CompressedVolumes() const
{
    return compressed_;
}

FormatExFn FakeFormatLibrary::FindFormatEx()
{
    return &FakeFormatLibrary::FormatEx;
}

EnableVolumeCompressionFn FakeFormatLibrary::FindEnableVolumeCompression()
{
    if (missingCompression_) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return &FakeFormatLibrary::EnableCompression;
}

void WINAPI FakeFormatLibrary::FormatEx(wchar_t* volume, int mediaType, wchar_t* fileSystem, wchar_t* label, BOOL quick,
                                        ULONG clusterSize, FormatExCallbackFn callback)
{
    FakeFormatLibrary* self = g_installed;
    if (!self) return;
    FormatExCall call{volume, mediaType, fileSystem, label, quick != FALSE, clusterSize};
    const size_t attempt = self->calls_.size();
    self->calls_.push_back(call);
    const auto& script = self->scripts_[attempt < self->scripts_.size() ? attempt : self->scripts_.size() - 1];
    if (self->during_) self->during_(call);
    // Like fmifs, the done message still comes after the callback asked to
    // stop, so every message of the script is delivered.
    bool ok = false;
    for (const CallbackMessage& m : script) {
        BOOLEAN value = m.value;
        ULONG percent = 50;
        void* argument = m.command == 11 ? static_cast<void*>(&value) : static_cast<void*>(&percent);
        callback(m.command, 0, argument);
        ok = m.command == 11 && m.value;
    }
    if (!ok) return;
    // What a format would leave: a boot sector naming the file system.
    const disk::UniqueDiskHandle volumeHandle(disk::DiskSystem().Open(
        volume, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
    if (!volumeHandle) return;
    const HANDLE h = volumeHandle.get();
    uint8_t sector[4096] = {};
    memcpy(sector, kMarker, strlen(kMarker));
    for (size_t i = 0; fileSystem[i] && i < 16; ++i) sector[8 + i] = static_cast<uint8_t>(fileSystem[i]);
    sector[510] = 0x55;
    sector[511] = 0xAA;
    DWORD done = 0;
    LONGLONG at = 0;
    disk::DiskSystem().Seek(h, 0, &at, FILE_BEGIN);
    // The largest sector size the tests use; a 512-byte disk takes it as 8 sectors.
    disk::DiskSystem().Write(h, sector, sizeof(sector), &done);
}

BOOLEAN WINAPI FakeFormatLibrary::EnableCompression(wchar_t* volume, USHORT)
{
    if (g_installed) g_installed->compressed_.push_back(volume);
    return TRUE;
}

}  // namespace disktest

#pragma once
// A format library for tests in place of fmifs: its FormatEx records each
// call, plays a script of callback messages and, when the script ends in
// success, writes the volume it was given through the disk driver in force.
// A "FAT" request gets a real quick FAT16 format (boot sector, two FATs, a
// root directory holding the label; the label is also given to the volume,
// as Windows reports it afterwards), so that host tools can read and check
// it; any other file system gets a marker sector naming it (kMarker, then
// the name). A volume FAT16 cannot span, or that cannot be written, ends the
// call with the message fmifs would send. Only one may be installed at a
// time.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "disk/Formatting.h"

namespace disktest {

struct FormatExCall {
    std::wstring volume;
    int mediaType;
    std::wstring fileSystem;
    std::wstring label;
    bool quick;
    ULONG clusterSize;
};

struct CallbackMessage {
    int command;
    BOOLEAN value;  // the done message's success, or nothing
};

class FakeFormatLibrary final : public disk::IFormatLibrary {
public:
    static constexpr char kMarker[] = "FAKEFMT:";

    // Installs itself (and forgets the entry points found before).
    FakeFormatLibrary();
    ~FakeFormatLibrary() override;

    // Messages of each attempt in turn; the last script repeats. The default
    // is one successful done message.
    void SetScripts(std::vector<std::vector<CallbackMessage>> scripts);
    void SetMissingCompression(bool missing) { missingCompression_ = missing; }
    // Runs inside FormatEx, before the volume is written.
    void DuringFormat(std::function<void(const FormatExCall&)> action) { during_ = std::move(action); }

    std::vector<FormatExCall> Calls() const;
    std::vector<std::wstring> CompressedVolumes() const;

    FormatExFn FindFormatEx() override;
    EnableVolumeCompressionFn FindEnableVolumeCompression() override;

private:
    static void WINAPI FormatEx(wchar_t* volume, int mediaType, wchar_t* fileSystem, wchar_t* label, BOOL quick,
                                ULONG clusterSize, FormatExCallbackFn callback);
    static BOOLEAN WINAPI EnableCompression(wchar_t* volume, USHORT format);

    std::vector<std::vector<CallbackMessage>> scripts_;
    std::vector<FormatExCall> calls_;
    std::vector<std::wstring> compressed_;
    std::function<void(const FormatExCall&)> during_;
    bool missingCompression_ = false;
};

}  // namespace disktest

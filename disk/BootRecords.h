#pragma once
// The boot code at the start of a disk: recognising which master boot record
// a disk carries, and making a freshly partitioned USB drive bootable with
// the product's own MBR code and the second boot record from "ovmbr.dat".

#include <windows.h>

#include <cstdint>

#include "disk/DiskIo.h"

struct DriveLayoutInfo;

constexpr size_t kProductMbrCodeSize = 423;
// The product's MBR boot code (built from bootcode/ovmbr.asm).
extern const uint8_t kProductMbrCode[kProductMbrCodeSize];

bool mbr_has_boot_marker(SectorIoHandle h);
bool mbr_is_dos_nt_95a(SectorIoHandle h);
bool mbr_is_dos_nt_95a_f2(SectorIoHandle h);
bool mbr_is_win95b_98(SectorIoHandle h);
bool mbr_is_win2000_xp(SectorIoHandle h);
bool mbr_is_win_vista(SectorIoHandle h);
bool mbr_is_win7(SectorIoHandle h);
bool mbr_is_rufus(SectorIoHandle h);
bool mbr_is_syslinux(SectorIoHandle h);
bool mbr_is_reactos(SectorIoHandle h);
bool mbr_is_kolibrios(SectorIoHandle h);
bool mbr_is_grub4dos(SectorIoHandle h);
bool mbr_is_grub2(SectorIoHandle h);
bool mbr_is_zeroed(SectorIoHandle h);

struct MbrRecognizer {
    bool (*recognize)(SectorIoHandle h);
    const char* name;
};
extern const MbrRecognizer mbr_recognizers[13];

bool set_boot_signatures(SectorIoHandle h);
bool put_grub4dos_boot_code(SectorIoHandle h);

bool WriteProductMbr(HANDLE hDrive, const DriveLayoutInfo* info);
// 0, ERROR_FILE_TOO_LARGE (first partition too early), ERROR_MORE_DATA (file
// shorter than 8,192 bytes), or the error of a failed open or write; the
// same code is left as the thread's last error.
DWORD WriteSbrFromFile(HANDLE hDrive, const DriveLayoutInfo* info);

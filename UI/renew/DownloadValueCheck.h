// What the services say about a file before anything is fetched: its name
// becomes a file on disk (and, online, part of the boot commands), its MD5
// decides what is taken, its size every percent and space figure. Values
// that could reach outside their folder, name a device, divide by zero or
// name more bytes than any disk holds are refused here, once for both
// workflows.
#pragma once

#include <cstdint>
#include <string>

// The largest file NTFS holds on any Windows (8 PiB less one 2 MiB
// cluster); both workflows keep their downloads on NTFS. A larger size is
// no file but a broken value: no free-space page could be met by the user.
inline constexpr int64_t kLargestServiceFileBytes = (int64_t{1} << 53) - (int64_t{1} << 21);

struct RenewResourceInfo;
struct SystemImageMirror;

// One plain file name (UTF-8): valid UTF-8 and IsPlainFileName
// (app/PathUtil.h): no way out of its folder, no wildcard, control
// character, trailing dot or blank, no device name, at most 255 UTF-16
// characters. `refuseBlank` refuses every blank as well.
bool IsPlainServiceName(const std::string& name, bool refuseBlank);

// 32 hexadecimal digits, either case.
bool IsMd5Text(const std::string& text);

// A size above 0 and at most kLargestServiceFileBytes.
bool IsUsableFileSize(int64_t size);

// A resource whose file name, MD5 and size are usable.
bool IsUsableResource(const RenewResourceInfo& resource, bool refuseBlank);
// An image whose MD5 (which names its file), suffix and size are usable.
bool IsUsableImage(const SystemImageMirror& image, bool refuseBlank);

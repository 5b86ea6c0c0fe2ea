// The copy of the system image from the local work folder onto the boot
// drive's data partition: CopyFileExW on the paths as the file system sees
// them (the path seam applied), with its progress routine and flags.
//
// A test puts a copy of its own in its place for the failures a real stick
// has (a full partition, a copy that ends short); product code never does.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace udisk_make {

// CopyFileExW's contract: TRUE when copied, FALSE with the last error set.
using ImageCopyFunction = std::function<BOOL(const std::wstring& source, const std::wstring& target,
                                             LPPROGRESS_ROUTINE progress, void* data, DWORD flags)>;

// The copy in force, on drive paths.
BOOL CopyImageFile(const std::wstring& source, const std::wstring& target, LPPROGRESS_ROUTINE progress, void* data,
                   DWORD flags);

// For tests: the copy every make of the process uses while the guard lives.
class ScopedImageCopyForTesting {
public:
    explicit ScopedImageCopyForTesting(ImageCopyFunction copy);
    ~ScopedImageCopyForTesting();
    ScopedImageCopyForTesting(const ScopedImageCopyForTesting&) = delete;
    ScopedImageCopyForTesting& operator=(const ScopedImageCopyForTesting&) = delete;

private:
    ImageCopyFunction previous_;
};

}  // namespace udisk_make

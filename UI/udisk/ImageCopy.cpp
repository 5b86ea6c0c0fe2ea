/*
 * Runs a replacement copy when one is installed and otherwise CopyFileExW on resolved paths; the
 * guard swaps the replacement in and out under one mutex.
 */
#include "UI/udisk/ImageCopy.h"

#include "app/PathSeam.h"

#include <mutex>

namespace udisk_make {

namespace {

std::mutex g_copyLock;
ImageCopyFunction g_copy;

}  // namespace

BOOL CopyImageFile(const std::wstring& source, const std::wstring& target, LPPROGRESS_ROUTINE progress, void* data,
                   DWORD flags)
{
    // Copied out so that the lock is not held through a long copy and its progress calls.
    ImageCopyFunction copy;
    {
        std::lock_guard<std::mutex> lock(g_copyLock);
        copy = g_copy;
    }
    if (copy) return copy(source, target, progress, data, flags);
    return CopyFileExW(path_seam::ResolvePath(source).c_str(), path_seam::ResolvePath(target).c_str(), progress, data,
                       nullptr, flags);
}

ScopedImageCopyForTesting::ScopedImageCopyForTesting(ImageCopyFunction copy)
{
    std::lock_guard<std::mutex> lock(g_copyLock);
    previous_ = std::move(g_copy);
    g_copy = std::move(copy);
}

// Nested guards must end in reverse order, since each restores what it displaced.
ScopedImageCopyForTesting::~ScopedImageCopyForTesting()
{
    std::lock_guard<std::mutex> lock(g_copyLock);
    g_copy = std::move(previous_);
}

}  // namespace udisk_make

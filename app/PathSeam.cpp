/*
 * Holds the drive map of the process behind one mutex. Readers copy a shared pointer to a constant
 * map and use it after the lock is released, so installing or restoring a map never changes one in
 * use.
 */
#include "app/PathSeam.h"

#include <mutex>

namespace path_seam {

namespace {

std::mutex g_lock;
std::shared_ptr<const DriveFolders> g_folders;

std::shared_ptr<const DriveFolders> Installed()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_folders;
}

}  // namespace

std::wstring ResolvePath(const std::wstring& path)
{
    const std::shared_ptr<const DriveFolders> folders = Installed();
    return folders ? MapPath(*folders, path) : path;
}

DriveFolders CurrentDriveFolders()
{
    const std::shared_ptr<const DriveFolders> folders = Installed();
    return folders ? *folders : DriveFolders{};
}

ScopedDriveFolders::ScopedDriveFolders(DriveFolders folders)
{
    auto installed = std::make_shared<const DriveFolders>(std::move(folders));
    std::lock_guard<std::mutex> guard(g_lock);
    // The old map is parked in this guard, so nested guards must be destroyed in reverse order.
    previous_ = std::move(g_folders);
    g_folders = std::move(installed);
}

ScopedDriveFolders::~ScopedDriveFolders()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_folders = std::move(previous_);
}

}  // namespace path_seam

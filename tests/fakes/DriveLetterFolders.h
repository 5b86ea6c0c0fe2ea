// Folders that stand for drive letters through the path seam
// (app/PathSeam.h): one per letter below one scratch folder. A test hands
// Map() to the program's environment or installs it with Install(); the
// drives' own facts (file system, sizes, BitLocker) come from the disk seam.
#pragma once

#include "app/PathSeam.h"
#include "tests/fakes/TestScratch.h"

#include <memory>
#include <string>

namespace ov_test {

class DriveLetterFolders {
public:
    explicit DriveLetterFolders(const std::wstring& letters);

    const path_seam::DriveFolders& Map() const { return map_; }
    // The folder that stands for "X:\" (no trailing backslash).
    std::wstring Root(wchar_t letter) const;
    // Where a drive path lives: "E:\a" -> Root('E') + "\a".
    std::wstring Real(const std::wstring& drivePath) const { return path_seam::MapPath(map_, drivePath); }
    // The map's lines for a fake tool's mode file (FakeToolCopy::SetMode).
    std::string ModeLines() const { return path_seam::FormatDriveFolders(map_); }
    // Installs the map for the process until the object goes (or Uninstall).
    void Install();
    void Uninstall() { scoped_.reset(); }

private:
    ScratchDir root_{L"letters"};
    path_seam::DriveFolders map_;
    std::unique_ptr<path_seam::ScopedDriveFolders> scoped_;
};

}  // namespace ov_test

// What the WinPE preparation tests share: a host that records the job's
// pages, an installation laid out as the installer leaves it (program
// folder with its parent's x64 and x86, a data folder), a WinPE image made
// as the fake dism and 7z read it, and the readers of the identifier and of
// the fake bcdedit's store.
#pragma once

#include "BLL/SystemImageCatalog.h"
#include "UI/renew/PeJobHost.h"
#include "standins/common/ZipArchive.h"
#include "tests/fakes/TestScratch.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace winpe_test {

class RecordingHost : public IPeJobHost {
public:
    bool IsCancelled() const override { return cancelled.load(); }
    void ShowDownloadCommonError(const std::wstring& text) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pages_.push_back(text);
    }
    void SetPreparationDone(int count) override { doneCount = count; }
    std::vector<std::wstring> Pages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return pages_;
    }

    std::atomic<bool> cancelled{false};
    std::atomic<int> doneCount{-1};

private:
    mutable std::mutex mutex_;
    std::vector<std::wstring> pages_;
};

// <root>\Program (the program folder), <root>\x64 and <root>\x86 with an
// OVSysRefitPE.exe each (texts that tell them apart), <root>\data with a
// config.ini holding `sid` (none when empty).
struct Installation {
    explicit Installation(const std::string& sid = "7788");

    PeInstallation Pe() const;
    std::wstring ProgramFolder() const { return root.Join(L"Program"); }

    ov_test::ScratchDir root{L"install"};
};

inline constexpr char kProgramX64[] = "MZ x64 OVSysRefitPE";
inline constexpr char kProgramX86[] = "MZ x86 OVSysRefitPE";

// A WinPE image of the fakes' kind: a few WinPE files, and `extra` entries.
std::string WinPeImage(const std::vector<zip_archive::Entry>& extra = {});
// The files of an image (folders left out), name -> bytes; empty for an
// image that cannot be read.
std::map<std::string, std::string> ImageFiles(const std::wstring& wim);

// The identifier's JSON: the Base64 text decoded.
nlohmann::json DecodeIdentifier(const std::string& base64);

// Width and height of a PNG's header; 0 x 0 for anything else.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes);

// A store file of the fake bcdedit: id -> elements (with "description").
using BcdStore = std::map<std::wstring, std::map<std::wstring, std::wstring>>;
BcdStore ReadBcdStore(const std::wstring& path);

// Windows 10 x64, an ESD image.
SelectedSystemImageInfo Win10Image();

}  // namespace winpe_test

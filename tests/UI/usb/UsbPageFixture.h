// The USB page in the whole program: the start-up function with a scratch
// environment whose disk seams are the virtual disk system and a device
// tree, so that the drive scan lists virtual sticks and the format dialog
// runs its real task over their images (the format library a fake, the
// second boot record from a scratch "ovmbr.dat"). The image chooser's
// catalogue and the proposal come from the service emulator; a test offers
// the image it needs by replacing the catalogue's reply.
//
// The message boxes the page opens are answered by the test's function and
// recorded with their texts and box sizes; the format dialog is left to end
// itself.
#pragma once

#include "tests/UI/program/ProgramFixture.h"

#include "UI/main/MainDlg.h"
#include "UI/udisk/UDiskRenewHandler.h"
#include "tests/disk/FakeFormatLibrary.h"
#include "tests/disk/StickFixture.h"
#include "tests/disk/VirtualDeviceTree.h"
#include "tests/disk/VirtualDisk.h"
#include "tests/fakes/DriveLetterFolders.h"
#include "tests/fakes/RecordingClock.h"
#include "disk/DiskIo.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace SOUI {
class SComboBoxEx;
}

namespace usb_test {

inline constexpr wchar_t kWelcome[] = L"LAYOUT:XML_DLG_WELCOME";
inline constexpr wchar_t kTextDlg[] = L"LAYOUT:XML_DLG_CUSTOM_TEXT";
inline constexpr wchar_t kFormatDlg[] = L"LAYOUT:XML_FORMAT_TIP";

CMainDlg* Main();
UDiskRenewHandler& Usb();
SOUI::SWindow* UsbChild(const wchar_t* name);
SOUI::SComboBoxEx* DriveCombo();
// The texts of the drop-down's items, in order.
std::vector<std::wstring> ComboItems();
// Fires the control's command; true, so that it can end a step.
bool Click(const wchar_t* name);
int WorkPage();
// The main window's USB tab to the front.
bool ShowUsbTab();
std::wstring TextOf(const wchar_t* name);
bool VisibleInPage(const wchar_t* name);

struct Box {
    std::wstring text;  // the text lines, joined by "|" (the body keeps its line breaks)
    int width = 0, height = 0;
    INT_PTR result = 0;
};

class UsbPageFixture : public program_test::ProgramFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    struct Stick {
        uint32_t number = 0;
        std::string serial;
        std::string instanceId;
        std::shared_ptr<disktest::TempImage> image;
    };
    // A stick of `size` bytes as disk `number`, on hub port `number`; with
    // letters, one partition per letter (100 MiB each) carries it.
    Stick Plug(uint32_t number, uint64_t size, const std::string& serial, const std::wstring& name = L"SanDisk Ultra",
               const std::vector<char>& letters = {});
    void Pull(const Stick& stick);

    // The catalogue offers one image (Windows 10 Pro x64 of `size` bytes, or
    // of the family and architecture given), which the page proposes at
    // start; OfferNoImage: the catalogue fails. Both reset the emulator.
    void OfferImage(int64_t size, const std::string& systemVal = "win10", const std::string& arch = "amdx64");
    // A Windows 10 Pro x64 image that the emulator serves: the fixture's
    // file with its size and MD5.
    void OfferServedImage(const std::string& file);
    void OfferNoImage();

    using Step = program_test::ProgramFixture::Step;
    static Step WaitFor(std::function<bool()> condition) { return condition; }
    // The main window shown with the engine ready; with `image`, the page's
    // proposal in place too.
    Step Started(bool image = true);
    // The drop-down lists `count` drives and no scan runs.
    Step DrivesListed(size_t count);
    // Runs `action` outside the steps, so that the dialogs it opens let the
    // steps go on beneath them.
    Step Later(std::function<void()> action)
    {
        return [this, action] {
            Defer(action);
            return true;
        };
    }

    // What the message boxes are answered with: the code for a box whose
    // text holds the key, first match; 1 (confirm) otherwise. A key's
    // `whileOpen`, when given, is asked every tick while the box is open, and
    // the box is answered once it returns true.
    struct BoxAnswer {
        std::wstring key;
        INT_PTR code = 1;
        std::function<bool()> whileOpen;
    };
    std::vector<BoxAnswer> boxAnswers_;
    std::vector<Box> boxes_;
    // Run once as each format dialog comes up, before its task ends it.
    std::function<void()> formatDialogUp_;
    // How the format dialogs ended, in order.
    std::vector<INT_PTR> FormatEnds() const;
    // Boxes whose text holds `key`.
    std::vector<Box> BoxesWith(const std::wstring& key) const;

    // The program's pauses return at once; its ticks move only when a test
    // moves them.
    ov_test::RecordingClock clock_;

    // The drive letters' folders (C to F) of the path seam.
    ov_test::DriveLetterFolders letters_{L"CDEF"};
    disktest::VirtualDiskSystem vds_;
    std::vector<std::shared_ptr<disktest::TempImage>> images_;
    disktest::VirtualDeviceTree tree_;
    std::unique_ptr<disktest::FakeFormatLibrary> fmifs_;
    disk::DiskTimings savedTimings_{};
    HWND openBox_ = nullptr;
    HWND openFormat_ = nullptr;

private:
    void OfferMirror(int64_t size, const std::string& md5, const std::string& file, const std::string& systemVal,
                     const std::string& arch);
};

}  // namespace usb_test

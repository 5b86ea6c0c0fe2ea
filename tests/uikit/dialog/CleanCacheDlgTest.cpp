// The cache-cleaning dialog over scratch folders standing in for drive
// roots: what it deletes, what it counts, and that it always ends with 1.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/uikit/dialog/DialogTestEnv.h"
#include "tests/fakes/TestScratch.h"
#include "uikit/dialog/CleanCacheDlg.h"
#include "base/Handles.h"

namespace {

using namespace SOUI;
using ov_test::DirExists;
using ov_test::FileExists;
using ov_test::ScratchDir;
using ov_test::WriteFileBytes;

const std::wstring kWork = L"$$OVSysRefitTeluroLy$$";

// Roots r0..r(n-1) below one scratch folder, each "...\rN\".
std::vector<std::wstring> MakeRoots(const ScratchDir& dir, int n)
{
    std::vector<std::wstring> roots;
    for (int i = 0; i < n; ++i) {
        const std::wstring root = dir.Join(L"r" + std::to_wstring(i));
        EXPECT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
        roots.push_back(root + L"\\");
    }
    return roots;
}

// A work folder with files in it and in a subfolder; returns its bytes.
uint64_t FillWorkFolder(const std::wstring& root, size_t a, size_t b)
{
    const std::wstring work = root + kWork;
    EXPECT_TRUE(CreateDirectoryW(work.c_str(), nullptr));
    EXPECT_TRUE(CreateDirectoryW((work + L"\\sub").c_str(), nullptr));
    EXPECT_TRUE(WriteFileBytes(work + L"\\image.part", std::string(a, 'x')));
    EXPECT_TRUE(WriteFileBytes(work + L"\\sub\\driver.cab", std::string(b, 'y')));
    return a + b;
}

TEST(CleanCacheDlgTest, DeletesTheWorkFolderOfEveryRootAndCountsItsBytes)
{
    dlg_test::App();
    ScratchDir dir(L"cleancache");
    const std::vector<std::wstring> roots = MakeRoots(dir, 3);
    const uint64_t expected = FillWorkFolder(roots[0], 1000, 2345) + FillWorkFolder(roots[2], 70000, 1);
    // Neighbours of the work folders, and a root without one.
    ASSERT_TRUE(WriteFileBytes(roots[0] + L"keep.txt", "keep"));
    ASSERT_TRUE(CreateDirectoryW((roots[1] + L"$$OVSysRefit$$").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(roots[1] + L"$$OVSysRefit$$\\keep.bin", std::string(500, 'z')));
    ASSERT_TRUE(WriteFileBytes(roots[2] + kWork + L".txt", "not the folder"));

    CleanCacheDlg dlg(roots);
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    EXPECT_EQ(dlg.FreedBytes(), expected);
    EXPECT_FALSE(DirExists(roots[0] + kWork));
    EXPECT_FALSE(DirExists(roots[2] + kWork));
    EXPECT_TRUE(FileExists(roots[0] + L"keep.txt"));
    EXPECT_TRUE(FileExists(roots[1] + L"$$OVSysRefit$$\\keep.bin"));
    EXPECT_TRUE(FileExists(roots[2] + kWork + L".txt"));
}

TEST(CleanCacheDlgTest, WithoutAnyWorkFolderItEndsAtOnceWithNothingFreed)
{
    dlg_test::App();
    ScratchDir dir(L"cleancache");
    std::vector<std::wstring> roots = MakeRoots(dir, 2);
    // A file of the folder's name is not the folder.
    ASSERT_TRUE(WriteFileBytes(roots[1] + kWork, std::string(4096, 'f')));
    const struct {
        const char* what;
        std::vector<std::wstring> roots;
    } cases[] = {{"empty roots", roots}, {"no roots at all", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CleanCacheDlg dlg(c.roots);
        EXPECT_EQ(dlg.DoModal(nullptr), 1);
        EXPECT_EQ(dlg.FreedBytes(), 0u);
    }
    EXPECT_TRUE(FileExists(roots[1] + kWork));
}

TEST(CleanCacheDlgTest, OnlyWhatReallyDisappearedCountsAsFreed)
{
    dlg_test::App();
    ScratchDir dir(L"cleancache");
    const std::vector<std::wstring> roots = MakeRoots(dir, 1);
    const std::wstring work = roots[0] + kWork;
    FillWorkFolder(roots[0], 300, 400);
    const std::wstring locked = work + L"\\locked.bin";
    ASSERT_TRUE(WriteFileBytes(locked, std::string(5000, 'l')));
    // Held open without delete sharing: the deletion cannot take it.
    base::UniqueFileHandle held(
        CreateFileW(locked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);

    CleanCacheDlg dlg(roots);
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    held.reset();
    ASSERT_TRUE(FileExists(locked));
    // How far the shell got before it stopped is its own business; the count
    // must match what is gone.
    const struct {
        const wchar_t* path;
        uint64_t bytes;
    } files[] = {{L"\\image.part", 300}, {L"\\sub\\driver.cab", 400}, {L"\\locked.bin", 5000}};
    uint64_t gone = 0;
    for (const auto& f : files) {
        if (!FileExists(work + f.path)) gone += f.bytes;
    }
    EXPECT_EQ(dlg.FreedBytes(), gone);
    EXPECT_LT(dlg.FreedBytes(), 5700u);
}

TEST(CleanCacheDlgTest, TheTipCyclesThroughOneTwoAndThreeDots)
{
    dlg_test::App();
    ScratchDir dir(L"cleancache");
    CleanCacheDlg dlg(MakeRoots(dir, 1));
    std::vector<SStringW> texts;
    // Read on the UI thread right after the dialog's own initialisation; the
    // task's closing call waits until this handler has returned.
    const auto init = dlg.m_dialog.m_onInit;
    dlg.m_dialog.m_onInit = [&](SDlgBase* d, HWND f, LPARAM l) {
        const int rc = init(d, f, l);
        SWindow* tip = d->FindChildByName(L"text_show_tip");
        if (!tip) return rc;
        texts.push_back(tip->GetWindowText());
        for (UINT_PTR id : {UINT_PTR(62), UINT_PTR(63), UINT_PTR(62), UINT_PTR(62)}) {
            d->SendMessage(WM_TIMER, id);
            texts.push_back(tip->GetWindowText());
        }
        return rc;
    };
    EXPECT_EQ(dlg.DoModal(nullptr), 1);
    const std::vector<SStringW> expected = {L"正在清理缓存.", L"正在清理缓存..", L"正在清理缓存..", L"正在清理缓存...",
                                            L"正在清理缓存."};
    EXPECT_EQ(texts, expected);
}

}  // namespace

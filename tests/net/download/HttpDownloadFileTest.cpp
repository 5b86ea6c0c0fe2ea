// The file download with its MD5 against the loopback server.
#include "net/HttpDownloadFile.h"

#include "tests/net/download/DownloadTestSupport.h"
#include "app/PathSeam.h"
#include "app/StringUtil.h"
#include "tests/fakes/TestScratch.h"
#include "tests/service/TestService.h"
#include "base/Handles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using download_test::FileExists;
using download_test::FileMd5;
using download_test::FileSize;
using download_test::PatternMd5;

std::wstring Url(const std::string& path)
{
    return Utf8ToWide(test_service::HttpUrl(path));
}

// Counts what the server has recorded for the path. An unchanged count across a call is the tests'
// proof that a file was kept without a transfer.
size_t RequestsTo(const std::string& path)
{
    return test_service::RequestsFor(path).size();
}

// Folder() ends in a backslash because the tests form the target as save_dir + file_name, with no
// separator added between them.
struct Fixture {
    ov_test::ScratchDir dir{L"httpdl"};
    std::wstring Folder() const { return dir.Path() + L"\\"; }
};

// The rows with several fields missing fix the order of the checks: with all three empty the link
// is named, and with folder and name empty the folder is. The remaining rows are names that would
// resolve outside the folder or to a folder itself, including the drive-relative "C:x.zip".
TEST(HttpDownloadFile, RefusesMissingFieldsInOrderAndNamesThatLeaveTheFolder)
{
    Fixture f;
    struct Case {
        std::wstring url, saveDir, fileName, text;
    };
    // A working address, so the count of 0 requests at the end shows that the input was refused
    // before any connection was made.
    const std::wstring url = Url("/bytes/10");
    const Case cases[] = {
        {L"", L"", L"", L"未设置下载链接"},
        {L"", f.Folder(), L"a.zip", L"未设置下载链接"},
        {url, L"", L"", L"未设置保存路径"},
        {url, f.Folder(), L"", L"未设置保存文件名"},
        {url, f.Folder(), L"..\\x.zip", L"保存文件名无效"},
        {url, f.Folder(), L"sub/x.zip", L"保存文件名无效"},
        {url, f.Folder(), L"C:x.zip", L"保存文件名无效"},
        {url, f.Folder(), L"..", L"保存文件名无效"},
        {url, f.Folder(), L".", L"保存文件名无效"},
    };
    for (const Case& c : cases) {
        HttpDownloadTask task;
        task.url = c.url;
        task.save_dir = c.saveDir;
        task.file_name = c.fileName;
        task.file_size = 10;
        // A marker value: a refused call must leave the caller's digest as it was.
        std::wstring md5 = L"keep";
        EXPECT_EQ(HttpDownloadFile(task, md5), kHttpDownloadBadInput) << WideToUtf8(c.fileName);
        EXPECT_EQ(task.error_text, c.text) << WideToUtf8(c.fileName);
        EXPECT_EQ(md5, L"keep");
    }
    EXPECT_EQ(RequestsTo("/bytes/10"), 0u);
    // This is where "..\\x.zip" would have landed, one level above the scratch folder.
    EXPECT_FALSE(FileExists(f.dir.Path() + L"\\..\\x.zip"));
}

TEST(HttpDownloadFile, FetchesIntoMissingFoldersHashingAndReportingProgress)
{
    Fixture f;
    // 3145745 bytes, not a multiple of any power-of-two buffer, so the last short piece must be
    // written and hashed as well.
    const uint64_t size = 3 * 1024 * 1024 + 17;
    const std::string path = "/bytes/" + std::to_string(size);
    HttpDownloadTask task;
    task.url = Url(path);
    // Neither level exists yet; the download has to create both.
    task.save_dir = f.dir.Path() + L"\\one\\two\\";
    task.file_name = L"pkg.zip";
    task.file_size = size;
    std::vector<int> progress;
    task.progress = [&progress](int p) { progress.push_back(p); };
    // The digest goes both ways: on entry it is the one expected of an existing file, on success
    // it holds that of the fetched bytes. Empty here, as nothing is known beforehand.
    std::wstring md5;
    ASSERT_EQ(HttpDownloadFile(task, md5), 0) << WideToUtf8(task.error_text);
    EXPECT_EQ(WideToUtf8(md5), PatternMd5(size));
    const std::wstring target = task.save_dir + task.file_name;
    EXPECT_EQ(FileSize(target), size);
    EXPECT_EQ(FileMd5(target), PatternMd5(size));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    // A percentage may be reported twice in a row but must not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(task.error_text.empty());
}

// A drive path goes through the path seam, as the program's other files
// do: the file lands in the letter's folder, and a complete one there is
// kept on its digest without a transfer.
TEST(HttpDownloadFile, DrivePathsReachTheirFoldersThroughThePathSeam)
{
    Fixture f;
    // Only the folder that stands for the drive is made here. Those below it, from $$work$$ down,
    // are left to the download.
    ASSERT_TRUE(CreateDirectoryW(f.dir.Join(L"E").c_str(), nullptr));
    path_seam::DriveFolders folders;
    folders.letters[L'E'] = f.dir.Join(L"E");
    path_seam::ScopedDriveFolders seam(folders);
    HttpDownloadTask task;
    task.url = Url("/bytes/4096");
    task.save_dir = L"E:\\$$work$$\\driver\\Network\\";
    task.file_name = L"pkg.zip";
    task.file_size = 4096;
    std::wstring md5;
    ASSERT_EQ(HttpDownloadFile(task, md5), 0) << WideToUtf8(task.error_text);
    const std::wstring real = f.dir.Join(L"E\\$$work$$\\driver\\Network\\pkg.zip");
    EXPECT_EQ(FileSize(real), 4096u);
    EXPECT_EQ(FileMd5(real), PatternMd5(4096));
    EXPECT_EQ(RequestsTo("/bytes/4096"), 1u);
    // md5 still holds the digest from the first call, and that is what lets the second one keep
    // the file. With an empty digest it would be fetched again.
    ASSERT_EQ(HttpDownloadFile(task, md5), 0) << WideToUtf8(task.error_text);
    EXPECT_EQ(RequestsTo("/bytes/4096"), 1u) << "the file there is the one expected";
}

// An existing file of the announced size: kept only when the caller's digest
// matches its bytes, fetched again otherwise.
TEST(HttpDownloadFile, ExistingCompleteFileIsKeptOnlyWhenItsDigestMatches)
{
    Fixture f;
    const uint64_t size = 200000;
    const std::string path = "/bytes/" + std::to_string(size);
    const std::string good = PatternMd5(size);
    const std::string pattern = test_service::PatternBytes(0, size);
    std::string tampered = pattern;
    // Flips one bit of byte 100000 and leaves the size alone, so only the digest can tell this
    // file from the good one.
    tampered[size / 2] ^= 1;
    // The computed digests are upper case; a lower-case one must match all the same.
    std::string lower = good;
    for (char& c : lower) c = static_cast<char>(tolower(c));

    struct Case {
        const char* what;
        std::string content;  // what lies in the folder before the call
        std::string md5In;
        bool fetched;
    } cases[] = {
        {"complete, digest given (lower case)", pattern, lower, false},
        {"complete, no digest", pattern, "", true},
        {"same size, one byte changed", tampered, good, true},
        {"shorter leftover", pattern.substr(0, 1000), good, true},
    };
    for (const Case& c : cases) {
        const std::wstring target = f.dir.Join(L"pkg.zip");
        download_test::WriteFileBytes(target, c.content);
        // The cases share one path and the server's record grows, so each case looks at the
        // difference.
        const size_t before = RequestsTo(path);
        HttpDownloadTask task;
        task.url = Url(path);
        task.save_dir = f.Folder();
        task.file_name = L"pkg.zip";
        task.file_size = size;
        std::vector<int> progress;
        task.progress = [&progress](int p) { progress.push_back(p); };
        std::wstring md5 = Utf8ToWide(c.md5In);
        ASSERT_EQ(HttpDownloadFile(task, md5), 0) << c.what;
        EXPECT_EQ(RequestsTo(path) - before, c.fetched ? 1u : 0u) << c.what;
        // When the file is kept, the caller's digest comes back in its own spelling, here lower
        // case. After a fetch it is replaced by the computed upper-case one.
        EXPECT_EQ(WideToUtf8(md5), c.fetched ? good : c.md5In) << c.what;
        EXPECT_EQ(FileMd5(target), good) << c.what;
        if (!c.fetched) {
            // A kept file reports completion exactly once, with no steps before it.
            EXPECT_EQ(progress, std::vector<int>{100}) << c.what;
        }
    }
}

// The size is chosen so that its low 32 bits are 1. If either side of the comparison were cut to
// 32 bits, 1 would be set against 4294967297, the file would count as incomplete and the request
// count below would no longer be 0.
TEST(HttpDownloadFile, SizeAbove4GiBIsComparedInFull)
{
    Fixture f;
    // A sparse file of 4 GiB + 1 zero bytes and its known digest.
    const uint64_t size = (uint64_t{1} << 32) + 1;
    const std::wstring target = f.dir.Join(L"big.wim");
    {
        // Opened without sharing, so the handle has to be closed at the end of this block before
        // the download can read the file.
        const base::UniqueFileHandle file(
            CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size);
        // Moving past the end and setting the end there gives the file its length without writing
        // 4 GiB from the test.
        ASSERT_TRUE(SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file.get()));
    }

    HttpDownloadTask task;
    // Serves a single byte, so a wrongly started transfer would also show up in the size checked
    // at the end.
    task.url = Url("/bytes/1");
    task.save_dir = f.Folder();
    task.file_name = L"big.wim";
    task.file_size = size;
    std::wstring md5 = L"F18C798FF5D450DFE4D3ACDC12B621FF";
    EXPECT_EQ(HttpDownloadFile(task, md5), 0);
    EXPECT_EQ(RequestsTo("/bytes/1"), 0u);
    EXPECT_EQ(FileSize(target), size);
}

// An HTTP error status is returned as the code itself and has its own text. A connection that
// fails and a body that ends early have different codes but share the network text. In each case
// the digest stays empty, so a partial body is not passed off as a result.
TEST(HttpDownloadFile, FailuresGiveTheirCodesAndTextsAndKeepTheDigest)
{
    Fixture f;
    struct Case {
        const char* what;
        std::wstring url;
        int code;
        const wchar_t* text;
    } cases[] = {
        {"404", Url("/status/404"), 404, L"网页访问失败"},
        {"refused port", Utf8ToWide(test_service::RefusedUrl("/bytes/10")), 7, L"网络异常"},
        {"cut body", Url("/bytes/100000?cut=5000"), 18, L"网络异常"},
    };
    for (const Case& c : cases) {
        HttpDownloadTask task;
        task.url = c.url;
        task.save_dir = f.Folder();
        task.file_name = L"x.zip";
        task.file_size = 100000;
        std::wstring md5;
        EXPECT_EQ(HttpDownloadFile(task, md5), c.code) << c.what;
        EXPECT_EQ(task.error_text, c.text) << c.what;
        EXPECT_TRUE(md5.empty()) << c.what;
    }
    // A target that cannot be created (a folder of that name is in the way).
    CreateDirectoryW(f.dir.Join(L"busy.zip").c_str(), nullptr);
    HttpDownloadTask task;
    task.url = Url("/bytes/10");
    task.save_dir = f.Folder();
    task.file_name = L"busy.zip";
    task.file_size = 10;
    std::wstring md5;
    // Neither the code nor the text is fixed for this case; it must only fail and say something.
    EXPECT_NE(HttpDownloadFile(task, md5), 0);
    EXPECT_FALSE(task.error_text.empty());
}

TEST(HttpDownloadFile, CancelEndsARunningAndAStalledTransfer)
{
    Fixture f;
    {
        // Cancelled between chunks: the rest is not fetched.
        HttpDownloadTask task;
        // The size and the rate limit keep the transfer going long enough for the first progress
        // call to come well before the end.
        task.url = Url("/bytes/50000000?rate=2000000");
        task.save_dir = f.Folder();
        task.file_name = L"a.zip";
        task.file_size = 50000000;
        // The flag is set from inside the callback, so the transfer has to look at it again after
        // reporting progress.
        task.progress = [&task](int) { task.cancel = true; };
        std::wstring md5;
        EXPECT_EQ(HttpDownloadFile(task, md5), kHttpDownloadCancelled);
        EXPECT_EQ(task.error_text, L"用户取消");
        // FileSize gives 0 for a missing file, so this holds whether the partial file is left or
        // removed.
        EXPECT_LT(FileSize(f.dir.Join(L"a.zip")), 50000000u);
    }
    {
        // Cancelled while the server holds the body: no chunk comes, the
        // transfer still ends.
        HttpDownloadTask task;
        task.url = Url("/bytes/1000000?hold=1000&gate=stall");
        task.save_dir = f.Folder();
        task.file_name = L"b.zip";
        // Zero means that no size is announced, so no percentage can be worked out.
        task.file_size = 0;
        std::vector<int> progress;
        // Set in the progress callback and read by the canceller thread, hence atomic.
        std::atomic<bool> firstChunk{false};
        task.progress = [&](int p) {
            progress.push_back(p);
            firstChunk = true;
        };
        std::chrono::steady_clock::time_point cancelledAt;
        std::thread canceller([&] {
            // The cancel must hit a transfer that has already received data. If no progress comes
            // within 20 s the cancel is sent anyway, so the test cannot hang on this wait.
            download_test::WaitFor([&] { return firstChunk.load(); }, 20000);
            cancelledAt = std::chrono::steady_clock::now();
            task.cancel = true;
        });
        std::wstring md5;
        EXPECT_EQ(HttpDownloadFile(task, md5), kHttpDownloadCancelled);
        // Taken before the join, so that the time spent joining does not count. cancelledAt is a
        // plain variable written by the other thread and may be read only after the join.
        const auto ended = std::chrono::steady_clock::now();
        canceller.join();
        // The body is held for 30 s: only a transfer that the cancel did not
        // end comes near that, however slowly it started.
        EXPECT_LT(ended - cancelledAt, std::chrono::seconds(15));
        // Lets the server drop the body it is still holding.
        test_service::Release("stall");
        // With no announced size the progress stays 0.
        for (int p : progress) EXPECT_EQ(p, 0);
    }
}

}  // namespace

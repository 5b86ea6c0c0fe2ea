// winsock2.h must come before windows.h, and curl's headers pull it in.
#include <winsock2.h>

#include "net/HttpDownloadFile.h"

#include "app/FileUtil.h"
#include "app/PathSeam.h"
#include "net/HttpClient.h"
#include "app/PathUtil.h"
#include "app/StringUtil.h"
#include "base/Handles.h"
#include "app/Log.h"
#include "base/SubsystemLog.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwctype>

namespace {

// Thrown from the client's progress callback to end a transfer that has
// stalled; the client rethrows it once libcurl has returned.
struct DownloadCancelled {};

bool SameDigest(const std::string& hex, const std::wstring& expected)
{
    if (hex.size() != expected.size()) return false;
    for (size_t i = 0; i < hex.size(); ++i)
        if (std::towlower(static_cast<wchar_t>(hex[i])) != std::towlower(expected[i])) return false;
    return true;
}

int Fail(HttpDownloadTask& task, int code, const wchar_t* text)
{
    task.error_text = text;
    return code;
}

}  // namespace

int HttpDownloadFile(HttpDownloadTask& task, std::wstring& md5)
{
    if (task.url.empty()) return Fail(task, kHttpDownloadBadInput, L"未设置下载链接");
    if (task.save_dir.empty()) return Fail(task, kHttpDownloadBadInput, L"未设置保存路径");
    if (task.file_name.empty()) return Fail(task, kHttpDownloadBadInput, L"未设置保存文件名");
    // The name comes from the service: it must not lead out of the folder.
    if (!IsPlainFileName(task.file_name)) return Fail(task, kHttpDownloadBadInput, L"保存文件名无效");

    // The folder as the file system knows it: the path seam sends a drive
    // path of a test to that drive's folder (the same path without one).
    const std::wstring saveDir = path_seam::ResolvePath(task.save_dir);
    if (!PathIsDirectoryW(saveDir.c_str()))
        MakeDirectories(saveDir);  // a failure shows when the file cannot be created
    const std::wstring target = saveDir + task.file_name;

    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES && GetFileSizeByPath(target) == task.file_size) {
        // A complete file is kept only when its bytes are the ones the caller
        // expects: by size alone a stale or tampered file would pass.
        if (!md5.empty()) {
            std::string hex;
            const bool hashed =
                Md5FileWithProgress(target, hex, [&task](int64_t, int64_t) { return !task.cancel.load(); });
            if (task.cancel.load()) return Fail(task, kHttpDownloadCancelled, L"用户取消");
            if (hashed && SameDigest(hex, md5)) {
                if (task.progress) task.progress(100);
                return 0;
            }
        }
        // A file that stays is reported when it cannot be created afresh.
        OV_WIN32_BOOL(net, warn, target, DeleteFileW(target.c_str()));
    }

    base::UniqueFileHandle fileOwner(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!fileOwner) {
        OV_LOG_LAST_ERROR(net, warn, "CreateFileW", target);
        return Fail(task, kHttpDownloadFileError, L"无法创建保存文件");
    }
    const HANDLE file = fileOwner.get();

    Md5Context context;
    uint64_t received = 0;
    bool writeFailed = false;
    auto writeChunk = [&](const char* data, size_t length) {
        received += length;
        DWORD written = 0;
        if (!OV_WIN32_BOOL(net, err, target, WriteFile(file, data, static_cast<DWORD>(length), &written, nullptr))) {
            writeFailed = true;
            return false;
        }
        if (written != length) {
            OV_LOG_ERROR(L"WriteFile wrote {} of {} bytes to {}", written, length, target);
            writeFailed = true;
            return false;
        }
        Md5Update(context, data, length);
        if (task.progress) {
            const int percent = task.file_size == 0
                ? 0
                : static_cast<int>(static_cast<double>(received) / static_cast<double>(task.file_size) * 100.0);
            task.progress(percent);
        }
        return !task.cancel.load();
    };
    // libcurl calls this also while no bytes arrive, so a cancel is seen in
    // a stalled transfer too.
    auto watchCancel = [&task](int64_t, int64_t) {
        if (task.cancel.load()) throw DownloadCancelled{};
    };

    async_http_client::HttpResult result;
    bool cancelled = false;
    try {
        async_http_client::HttpClient client(WideToUtf8(task.url));
        result = client.GetToCallbackWithProgress({}, writeChunk, watchCancel);
    } catch (const DownloadCancelled&) {
        cancelled = true;
    }
    fileOwner.reset();

    uint8_t digest[16] = {};
    Md5Final(digest, context);
    std::string hex;
    for (uint8_t b : digest) hex += FormatString("%02X", static_cast<unsigned>(b));

    if (cancelled || task.cancel.load()) return Fail(task, kHttpDownloadCancelled, L"用户取消");
    if (writeFailed) return Fail(task, kHttpDownloadFileError, L"无法写入保存文件");
    if (result.curl_code != 0) return Fail(task, result.curl_code, L"网络异常");
    const int status = result.response ? result.response->status : -1;
    if (status != 200) return Fail(task, status, L"网页访问失败");
    md5 = Utf8ToWide(hex);
    if (task.progress) task.progress(100);
    return 0;
}

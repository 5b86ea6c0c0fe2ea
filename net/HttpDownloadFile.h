// One file over HTTP(S) into a folder, hashed (MD5) while it arrives, so
// that the caller can compare the digest with the one the service announced.
// Runs synchronously on the caller's worker thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct HttpDownloadTask {
    std::wstring save_dir;              // ends with a backslash: the target is save_dir + file_name
    std::wstring file_name;             // one plain name
    std::wstring url;                   // sent as UTF-8
    uint64_t file_size = 0;             // the size the service announced
    std::atomic<bool> cancel{false};    // set by another thread
    std::function<void(int)> progress;  // percent; may be empty
    std::wstring error_text;            // the reason of the last failure
};

// Result codes besides the HTTP client's transfer codes and HTTP statuses.
inline constexpr int kHttpDownloadBadInput = -2;
inline constexpr int kHttpDownloadFileError = -3;
inline constexpr int kHttpDownloadCancelled = -99;

// 0 on success. `md5`, non-empty on entry, is the digest the caller expects:
// a complete file of file_size bytes whose MD5 matches it (any case) is kept
// without a transfer. After a transfer `md5` receives the received bytes'
// digest in upper-case hexadecimal. Errors the HTTP client throws (an
// unusable URL) reach the caller.
int HttpDownloadFile(HttpDownloadTask& task, std::wstring& md5);

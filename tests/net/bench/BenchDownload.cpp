// Downloads one URL into a file through async_http_client::HttpClient and
// prints the transfer's size, time and speed on one line, for
// scripts/bench-http.sh to compare with curl.exe and the host's curl.
//
//   net_bench_download URL OUTPUT-FILE
//
// Exit code: 0 when the transfer completed with status 200, else 1.
#include "net/HttpClient.h"
#include "base/Handles.h"
#include "base/TextConvert.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: net_bench_download URL OUTPUT-FILE\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    const std::string url = base::Utf8FromWide(argv[1]);

    base::UniqueFileHandle file(CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) {
        std::fprintf(stderr, "cannot create the output file: %lu\n", GetLastError());
        return 1;
    }

    unsigned long long written = 0;
    bool write_failed = false;
    int code = -1;
    int status = -1;
    const auto began = std::chrono::steady_clock::now();
    try {
        async_http_client::HttpClient client(url);
        const auto result = client.GetToCallback({}, [&](const char* data, size_t length) {
            DWORD done = 0;
            if (!WriteFile(file.get(), data, static_cast<DWORD>(length), &done, nullptr) || done != length) {
                write_failed = true;
                return false;
            }
            written += done;
            return true;
        });
        code = result.curl_code;
        status = result.response->status;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "request failed: %s\n", e.what());
    }
    file.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();

    std::printf("bytes=%llu seconds=%.3f speed=%.0f curl_code=%d status=%d%s\n", written, seconds,
                seconds > 0 ? written / seconds : 0.0, code, status, write_failed ? " write_failed" : "");
    curl_global_cleanup();
    return (code == 0 && status == 200 && !write_failed) ? 0 : 1;
}

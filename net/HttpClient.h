// The program's synchronous HTTP(S) client over libcurl's easy interface.
//
// One client serves one request to one URL on the caller's thread: create it,
// optionally set the connect time-out, a limit on the whole request or a
// resume offset, make one request and read the HttpResult. There is no retry,
// no proxy setting and no redirect following, and no limit on the whole
// request unless one is set; the caller judges the transfer code, the status
// and the body.
//
// Failures: misuse and refused options throw RuntimeError or
// LibcurlRuntimeError before anything is sent; a transfer that fails comes
// back in HttpResult::curl_code with status -1 when no status line arrived.
// A request that outlasts its limit is such a failure (CURLE_OPERATION_TIMEDOUT),
// whatever status line came before. A request with a header whose name or
// value holds CR, LF or NUL is not sent at all: one log line names the
// header (never its value), and the result carries
// CURLE_BAD_FUNCTION_ARGUMENT with status -1, as a transfer that failed.
// An exception thrown by a caller's write or progress callback ends the
// transfer and is rethrown from the request once libcurl has returned.
//
// A body that is read into Response::body (no write callback) is bounded by
// the service settings' replyLimitBytes in force when the client was made: a
// longer one stops the transfer where it passes the bound, is logged once
// and comes back empty with HttpResult::reply_over_limit. A write callback
// gets every byte.
#pragma once

#include "net/CurlClient.h"
#include "net/HttpErrors.h"
#include "net/QueryEncoding.h"
#include "net/Response.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace async_http_client {

// Receives each piece of the body; false aborts the transfer (libcurl's
// write-error code is then in the result).
using WriteCallback = std::function<bool(const char* data, size_t length)>;
// (bytes moved so far, announced total); see OnTransferProgress.
using ProgressCallback = std::function<void(int64_t now, int64_t total)>;

class HttpClient : public CurlClient {
public:
    explicit HttpClient(std::string url);
    virtual ~HttpClient();

    HttpResult Get();
    HttpResult GetWithHeaders(const Headers& headers, ProgressCallback progress);
    HttpResult GetWithParams(const Parameters& parameters, const Headers& headers, ProgressCallback progress);
    HttpResult GetToCallback(const Headers& headers, WriteCallback write);
    HttpResult GetToCallbackWithProgress(const Headers& headers, WriteCallback write, ProgressCallback progress);
    // The parameters are encoded onto the URL. With a write callback the body
    // goes to it and Response::body stays empty.
    HttpResult PerformGet(const Parameters& parameters, const Headers& headers, WriteCallback write,
                          ProgressCallback progress);

    // A non-empty content type is sent as one more "Content-Type" line after
    // any the caller gave. libcurl does not copy the body: it must outlive the
    // call (it does for these signatures).
    HttpResult Post(const Headers& headers, const std::string& body, const std::string& content_type,
                    WriteCallback write, ProgressCallback progress);
    HttpResult PerformPost(Headers headers, std::string_view body, const std::string& content_type, WriteCallback write,
                           ProgressCallback progress);
    // The fields URL-encoded as "application/x-www-form-urlencoded".
    HttpResult PostForm(const Parameters& parameters);
    HttpResult PostFormWithHeaders(const Headers& headers, const Parameters& parameters);

    void SetConnectTimeout(long milliseconds);
    // The longest the whole request may take, connection included; 0: none.
    void SetTotalTimeout(long milliseconds);
    // Asked about once a second while a request runs, also while nothing
    // arrives and before a status line came; true ends the transfer with
    // CURLE_ABORTED_BY_CALLBACK. Empty: never asked.
    void SetAbortCheck(std::function<bool()> shouldAbort);

private:
    HttpResult Perform(const std::string& final_url, const Headers& headers, bool is_post, std::string_view body,
                       WriteCallback& write, ProgressCallback& progress);

    std::function<bool()> abort_check_;
    size_t reply_limit_ = 0;
};

namespace internal {

// What the C callbacks of one transfer reach through their user-data pointer.
struct TransferRelay {
    WriteCallback* write = nullptr;
    ProgressCallback* progress = nullptr;
    std::function<bool()>* abort_check = nullptr;
    std::exception_ptr error;  // first exception a caller's callback threw
};

}  // namespace internal

// libcurl write/header function: appends size*count bytes to the std::string
// that `userdata` points at.
size_t WriteToString(char* data, size_t size, size_t count, void* userdata);

// libcurl write function: hands the bytes to the relay's write callback;
// answers 0 (abort) when the callback says false or throws.
size_t WriteToCallback(char* data, size_t size, size_t count, void* userdata);

// libcurl transfer-info function: asks the abort check first (true aborts);
// then reports (download count, download total) while those differ, else
// (upload count, upload total) while those differ, else nothing; so a
// finished download gets no final call at 100 %. Otherwise aborts the
// transfer only when a caller's callback throws.
int OnTransferProgress(void* userdata, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);

}  // namespace async_http_client

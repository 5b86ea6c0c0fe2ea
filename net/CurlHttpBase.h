// A libcurl request in the style of the utility classes: failures come back
// as false with a wide text in the CUniteBase error text (and the CURLcode in
// last_code) instead of exceptions, and one request is a fixed sequence of
// virtual steps that subclasses can replace:
//
//   Run -> Request -> Prepare (Reset, initCurl, AddDefaultHeaders)
//                  -> SetCommonOptions -> SetMethodOptions -> BeforePerform
//                  -> curl_easy_perform -> AfterPerform
//
// The object lives on its caller's stack for one request on the caller's
// thread. A second request on the same object reuses the easy handle (and so
// the connection) and the header list, but starts with an empty response and
// error text. The HTTP status is not inspected: a 404 page is a successful
// response. TLS certificate and host-name checks are always on. The response
// is bounded by the service settings' replyLimitBytes in force when the
// object was made: a longer reply stops the transfer there (the request
// fails with CURLE_WRITE_ERROR, logged once) and leaves `response` empty.
#pragma once

// libcurl first: it brings winsock2.h, which must precede windows.h.
#include <curl/curl.h>

#include "app/UniteBase.h"
#include "base/CurlEasyHandle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class CCurlHttpBase : public CUniteBase {
public:
    // url: UTF-8 or ASCII. Time-outs in milliseconds, 0 leaves libcurl's
    // default (connect) or no limit (whole transfer).
    CCurlHttpBase(const char* url, int32_t connect_timeout_ms, int32_t timeout_ms);
    ~CCurlHttpBase() override;

    CCurlHttpBase(const CCurlHttpBase&) = delete;
    CCurlHttpBase& operator=(const CCurlHttpBase&) = delete;

    // libcurl's process-wide set-up (once per process), then a cleared object.
    void Init() override;

    virtual bool Prepare();
    // Request with `running` set around it.
    virtual bool Run();
    virtual bool Request();
    // keep false: frees the header list and the handle.
    virtual bool Cleanup(bool keep);
    virtual bool SetCommonOptions();
    // A GET: nothing to add.
    virtual bool SetMethodOptions();
    virtual bool BeforePerform();
    // false makes the request fail after a completed transfer.
    virtual bool AfterPerform(CURLcode code);
    virtual bool FreeHeaders();
    // One complete line, "Name: value". A line with CR or LF inside is
    // refused (false, one log line naming the header) and the request is
    // not sent until the list is freed.
    virtual bool AddHeader(const char* line);
    virtual void Reset();
    virtual bool initCurl();
    // "Connection: keep-alive" and "Cache-Control: no-cache", but only while
    // the list is empty: a caller who added lines sends only those.
    virtual bool AddDefaultHeaders();
    // libcurl's verbose output, one line to the debugger output per call.
    virtual int OnDebug(CURL* handle, curl_infotype type, char* data, size_t size);
    // Appends to `response`; answers size*count, or (size_t)-1 (a write
    // error) for null data or a zero size or count, or 0 (also a write
    // error) for a piece that would take `response` past reply_limit.
    virtual size_t OnWrite(char* data, size_t size, size_t count);

    base::UniqueCurlEasy easy;
    curl_slist* headers = nullptr;
    int32_t connect_timeout_ms = 0;
    int32_t timeout_ms = 0;
    bool debug = false;
    std::string url;
    std::string response;
    size_t reply_limit = 0;            // the most bytes `response` may hold
    bool reply_over_limit = false;     // the last reply passed reply_limit
    std::atomic<bool> busy{false};     // curl_easy_perform is running
    bool done = false;                 // the last request completed and was accepted
    std::atomic<bool> running{false};  // Run is inside Request
    int32_t last_code = 0;             // CURLcode of the last failing libcurl call

protected:
    // Sets last_code and the error text to libcurl's description of `code`;
    // answers false so that a step can `return Fail(code);`.
    bool Fail(CURLcode code);

private:
    bool headerRefused_ = false;  // AddHeader refused a line of the current list

    static int DebugTrampoline(CURL* handle, curl_infotype type, char* data, size_t size, void* self);
    static size_t WriteTrampoline(char* data, size_t size, size_t count, void* self);
};

/*
 * Runs one HTTP request at a time on a libcurl easy handle and collects the reply body in
 * `response`. Request clears the last result, makes the handle and default headers if needed, sets
 * the options, and performs the transfer, with SetMethodOptions, BeforePerform and AfterPerform as
 * steps that can stop or reject it. During the transfer libcurl calls the trampolines, which pass
 * its data to OnWrite and OnDebug on the same object. Handle and headers stay for the next request
 * until Cleanup(false) or Init drops them. Failed transfers and refused options end in Fail, which
 * records the code and text.
 */
#include "net/CurlHttpBase.h"

#include "app/DebugStr.h"
#include "app/Log.h"
#include "app/ServiceSettings.h"
#include "net/OnceUntilSuccess.h"
#include "net/Response.h"
#include "app/StringUtil.h"
#include "net/TlsTrust.h"
#include "base/SubsystemLog.h"
#include "base/WineSchannelGuard.h"

#include <windows.h>

namespace {

// One object for the whole process, built at first use, so all clients share the same record of
// libcurl's global set-up.
OnceUntilSuccess& GlobalInit()
{
    static OnceUntilSuccess once;
    return once;
}

}  // namespace

CCurlHttpBase::CCurlHttpBase(const char* url_, int32_t connect_timeout_ms_, int32_t timeout_ms_)
{
    // Init has to come first: it zeroes the timeouts that are stored just below.
    CCurlHttpBase::Init();
    url = url_ != nullptr ? url_ : "";
    connect_timeout_ms = connect_timeout_ms_;
    timeout_ms = timeout_ms_;
    debug = false;
    const long limit = CurrentServiceSettings().replyLimitBytes;
    // A limit of zero or less becomes 0, with which OnWrite refuses any body data.
    reply_limit = limit > 0 ? static_cast<size_t>(limit) : 0;
}

CCurlHttpBase::~CCurlHttpBase()
{
    if (headers != nullptr) curl_slist_free_all(headers);
}

void CCurlHttpBase::Init()
{
    GlobalInit().Run([] { return curl_global_init(CURL_GLOBAL_WIN32) == CURLE_OK; });
    // Called again on a used object, this must not leak what it holds.
    if (headers != nullptr) curl_slist_free_all(headers);
    easy.reset();
    headers = nullptr;
    headerRefused_ = false;
    connect_timeout_ms = 0;
    timeout_ms = 0;
    debug = false;
    busy = false;
    done = false;
    running = false;
    last_code = 0;
}

bool CCurlHttpBase::Prepare()
{
    // Reset leaves the header list and headerRefused_ alone, so headers added before the request
    // survive. A refused line keeps blocking requests until FreeHeaders or Init clears the flag.
    Reset();
    // A request that lost one of its lines is not the request that was
    // asked for: it is not sent at all.
    if (headerRefused_) return Fail(CURLE_BAD_FUNCTION_ARGUMENT);
    const bool have_handle = initCurl();
    const bool have_headers = AddDefaultHeaders();
    return have_handle && have_headers;
}

bool CCurlHttpBase::Run()
{
    running = true;
    const bool ok = Request();
    running = false;
    return ok;
}

bool CCurlHttpBase::Request()
{
    // A call made while a transfer is under way, such as from a callback, sends nothing and
    // returns true; `done` tells whether a reply was completed.
    if (busy) return true;
    if (!Prepare()) return false;
    if (!SetCommonOptions() || !SetMethodOptions() || !BeforePerform()) return false;

    busy = true;
    const CURLcode code = curl_easy_perform(easy.get());
    // Runs after failed transfers as well and gets the code to tell them apart. Its answer counts
    // only when the transfer itself succeeded.
    const bool accepted = AfterPerform(code);
    if (reply_over_limit) {
        // Swapping with an empty string gives the memory back, where clear() could keep the large
        // buffer. The code is an error in this case, because OnWrite stopped the transfer, so Fail
        // is still reached below.
        std::string().swap(response);
        long status = 0;
        curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
        OV_LOG_ERROR("应答过大，传输中止：URL={} HTTP状态={} 上限={} bytes", base::UrlForLog(url), status, reply_limit);
    }
    if (code != CURLE_OK) {
        busy = false;
        return Fail(code);
    }
    busy = false;
    if (!accepted) return false;
    done = true;
    return true;
}

bool CCurlHttpBase::Cleanup(bool keep)
{
    if (keep) return true;
    // Headers go first, while the handle still exists and can be told to forget the list.
    FreeHeaders();
    easy.reset();
    return true;
}

bool CCurlHttpBase::SetCommonOptions()
{
    CURLcode code = CURLE_OK;
    // After the first refused option the remaining calls are skipped, so `code` holds the first
    // error for the check at the end. The value reaches a C variadic function with the type it has
    // here, which is why numbers must be given as `long`.
    auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK) code = curl_easy_setopt(easy.get(), option, value);
    };
    set(CURLOPT_PROXY, static_cast<const char*>(nullptr));
    // Both branches set all three options because the handle is reused: tracing from an earlier
    // request would otherwise stay on.
    if (debug) {
        set(CURLOPT_VERBOSE, 1L);
        set(CURLOPT_DEBUGFUNCTION, &CCurlHttpBase::DebugTrampoline);
        set(CURLOPT_DEBUGDATA, static_cast<void*>(this));
    } else {
        set(CURLOPT_VERBOSE, 0L);
        set(CURLOPT_DEBUGFUNCTION, static_cast<curl_debug_callback>(nullptr));
        set(CURLOPT_DEBUGDATA, static_cast<void*>(nullptr));
    }
    // Blanks and raw non-ASCII text (UTF-8 or ANSI) in an address, as image
    // and page addresses may hold, are percent-encoded once; escapes already
    // present stay as they are, so "%26" in a value cannot become a field.
    const std::string address = UrlEncodeUtf8(url);
    set(CURLOPT_URL, address.c_str());
    set(CURLOPT_READFUNCTION, static_cast<curl_read_callback>(nullptr));
    set(CURLOPT_WRITEFUNCTION, &CCurlHttpBase::WriteTrampoline);
    set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string ca_file = async_http_client::TrustedCaFile();
    if (!ca_file.empty()) set(CURLOPT_CAINFO, ca_file.c_str());
    set(CURLOPT_NOSIGNAL, 1L);
    // A zero timeout is not passed on, so the handle keeps the value it already has, libcurl's
    // default if it is new.
    if (connect_timeout_ms != 0) set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect_timeout_ms));
    if (timeout_ms != 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
    if (headers != nullptr) set(CURLOPT_HTTPHEADER, headers);
    return code == CURLE_OK || Fail(code);
}

// This and BeforePerform accept without doing anything. Returning false from either ends Request
// before anything is sent.
bool CCurlHttpBase::SetMethodOptions()
{
    return true;
}

bool CCurlHttpBase::BeforePerform()
{
    return true;
}

bool CCurlHttpBase::AfterPerform(CURLcode)
{
    return true;
}

// Also clears the mark of a refused line, so that a new set of headers can be built and sent.
bool CCurlHttpBase::FreeHeaders()
{
    if (headers != nullptr) curl_slist_free_all(headers);
    headers = nullptr;
    headerRefused_ = false;
    // The handle must not keep pointing at the freed list.
    if (easy) curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    return true;
}

bool CCurlHttpBase::AddHeader(const char* line)
{
    const std::string_view text(line != nullptr ? line : "");
    // A line break inside would end the line there and start headers, or
    // with an empty line a request, of its own.
    if (!async_http_client::IsSendableHeaderText(text)) {
        OV_LOG_ERROR("请求头 {} 含回车、换行或空字符，请求未发送",
                     async_http_client::HeaderNameForLog(text.substr(0, text.find(':'))));
        // Remembered because a caller may ignore the return value; Prepare then fails the request.
        headerRefused_ = true;
        return false;
    }
    // On failure libcurl leaves the old list intact.
    curl_slist* grown = curl_slist_append(headers, line);
    if (grown == nullptr) return false;
    // curl_slist_append copies the line, so the caller's buffer may go away. The head it returns
    // differs from the old one only when the list was empty.
    headers = grown;
    return true;
}

void CCurlHttpBase::Reset()
{
    ClearError();
    Cleanup(true);
    response.clear();
    reply_over_limit = false;
    busy = false;
    done = false;
    last_code = 0;
}

bool CCurlHttpBase::initCurl()
{
    // Keeping the handle between requests lets libcurl reuse its open connections.
    if (easy) return true;
    easy.reset(curl_easy_init());
    if (!easy) {
        errorText_.SetText(L"Error:无法初始化curl,CCurlHttpBase::initCurl");
        return false;
    }
    base::GuardSchannelHandlesUnderWine();
    return true;
}

bool CCurlHttpBase::AddDefaultHeaders()
{
    // The defaults are added only to an empty list: a caller who has added a header of its own
    // gets neither of them.
    if (headers == nullptr) {
        AddHeader("Connection: keep-alive");
        AddHeader("Cache-Control: no-cache");
    }
    return true;
}

int CCurlHttpBase::OnDebug(CURL*, curl_infotype type, char* data, size_t size)
{
    CDebugStr trace;
    trace.Enable(true);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // libcurl's trace data does not end in a zero character, so its length must be passed along.
    const std::wstring text = AnsiToWide(std::string(data != nullptr ? data : "", data != nullptr ? size : 0));
    const std::wstring line = FormatString(L"%.4d%.2d%.2d %.2d-%.2d-%.2d.%.3d", now.wYear, now.wMonth, now.wDay,
                                           now.wHour, now.wMinute, now.wSecond, now.wMilliseconds) +
        FormatString(L" Type:%d,%s", static_cast<int>(type), text.c_str()) + L"\r\n";
    // Only to the debugger: libcurl's trace holds the request headers,
    // which the log file must not keep.
    base::LogText(base::Subsystem::net, spdlog::level::trace, OV_SOURCE_LOC, line, base::LogTarget::debugger);
    return 0;
}

size_t CCurlHttpBase::OnWrite(char* data, size_t size, size_t count)
{
    if (data == nullptr || size == 0 || count == 0) return static_cast<size_t>(-1);
    // Subtracting cannot wrap: `response` starts empty and grows here only within the limit. With
    // a limit of 100 and 90 bytes held, a block of 20 exceeds the remaining 10 and is refused
    // whole. Returning 0 for a block that is not empty makes libcurl end the transfer with
    // CURLE_WRITE_ERROR.
    if (size * count > reply_limit - response.size()) {
        reply_over_limit = true;
        return 0;
    }
    response.append(data, size * count);
    return size * count;
}

bool CCurlHttpBase::Fail(CURLcode code)
{
    last_code = static_cast<int32_t>(code);
    // Text already recorded is kept, and libcurl's message goes on a line after it. The result is
    // false in each case, so callers can return Fail(code) directly.
    std::wstring text = errorText_.str();
    if (!text.empty()) text += L"\r\n";
    text += Utf8ToWide(curl_easy_strerror(code));
    errorText_.SetText(text);
    return false;
}

// Nothing may be thrown through libcurl's C frames.
int CCurlHttpBase::DebugTrampoline(CURL* handle, curl_infotype type, char* data, size_t size, void* self)
{
    try {
        return static_cast<CCurlHttpBase*>(self)->OnDebug(handle, type, data, size);
    } catch (...) {
        OV_LOG_CAUGHT(net, "libcurl debug callback");
        // A trace that could not be written does not disturb the transfer.
        return 0;
    }
}

size_t CCurlHttpBase::WriteTrampoline(char* data, size_t size, size_t count, void* self)
{
    try {
        return static_cast<CCurlHttpBase*>(self)->OnWrite(data, size, count);
    } catch (...) {
        OV_LOG_CAUGHT(net, "libcurl write callback");
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
}

/*
 * Sends one GET or POST over the client's easy handle and gathers status, headers and body into a
 * result. The public methods only shape their arguments; PerformGet and PerformPost both end in
 * Perform, which sets the options, runs the transfer and parses the collected header text. While
 * libcurl runs, the free functions receive its calls and reach that request's locals through
 * user-data pointers. They turn exceptions into failure codes, and Perform rethrows the one kept
 * in the relay. Time-outs and the abort check stay in force for later requests.
 */
#include "net/HttpClient.h"

#include "app/Log.h"
#include "app/ServiceSettings.h"
#include "base/SubsystemLog.h"

#include <memory>
#include <new>

namespace async_http_client {

namespace {

// Frees the whole chain, so owning the head node is enough.
struct SlistDeleter {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void Append(Slist& list, const std::string& line)
{
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    // A failed append leaves the old chain intact and still owned by list, which frees it during
    // unwinding.
    if (grown == nullptr) throw std::bad_alloc();
    // The append normally returns the same head, so ownership is given up first; reset alone would
    // free the chain it is about to hold.
    list.release();
    list.reset(grown);
}

Slist MakeHeaderList(const Headers& headers)
{
    Slist list;
    // libcurl drops "Name:" (its way to remove a header of its own) and
    // sends a header with an empty value only when written "Name;".
    for (const auto& [name, value] : headers) Append(list, value.empty() ? name + ";" : name + ": " + value);
    return list;
}

// A body held in memory, up to a bound.
struct BoundedBody {
    std::string* body = nullptr;
    size_t limit = 0;
    bool over = false;
};

size_t WriteToBoundedString(char* data, size_t size, size_t count, void* userdata)
{
    auto* sink = static_cast<BoundedBody*>(userdata);
    const size_t length = size * count;
    // Stored bytes never exceed limit, so the subtraction cannot wrap, while adding length to the
    // size could. With limit 10 and 8 bytes held, a piece of 2 fits and a piece of 3 is refused
    // whole.
    if (length > sink->limit - sink->body->size()) {
        // A short count ends the transfer with CURLE_WRITE_ERROR.
        sink->over = true;
        return 0;
    }
    return WriteToString(data, size, count, sink->body);
}

}  // namespace

HttpClient::HttpClient(std::string url) : CurlClient(std::move(url))
{
    const long limit = CurrentServiceSettings().replyLimitBytes;
    // A zero or negative setting becomes 0, which refuses the first non-empty piece; it does not
    // mean unlimited.
    reply_limit_ = limit > 0 ? static_cast<size_t>(limit) : 0;
}

HttpClient::~HttpClient() = default;

HttpResult HttpClient::Get()
{
    return PerformGet({}, {}, {}, {});
}

HttpResult HttpClient::GetWithHeaders(const Headers& headers, ProgressCallback progress)
{
    return PerformGet({}, headers, {}, std::move(progress));
}

HttpResult HttpClient::GetWithParams(const Parameters& parameters, const Headers& headers, ProgressCallback progress)
{
    return PerformGet(parameters, headers, {}, std::move(progress));
}

HttpResult HttpClient::GetToCallback(const Headers& headers, WriteCallback write)
{
    return PerformGet({}, headers, std::move(write), {});
}

HttpResult HttpClient::GetToCallbackWithProgress(const Headers& headers, WriteCallback write, ProgressCallback progress)
{
    return PerformGet({}, headers, std::move(write), std::move(progress));
}

HttpResult HttpClient::PerformGet(const Parameters& parameters, const Headers& headers, WriteCallback write,
                                  ProgressCallback progress)
{
    // write and progress are this call's own objects, passed by reference because the relay points
    // at them until the transfer returns.
    return Perform(AppendQueryToUrl(url, parameters), headers, false, {}, write, progress);
}

HttpResult HttpClient::Post(const Headers& headers, const std::string& body, const std::string& content_type,
                            WriteCallback write, ProgressCallback progress)
{
    return PerformPost(headers, std::string_view(body), content_type, std::move(write), std::move(progress));
}

HttpResult HttpClient::PerformPost(Headers headers, std::string_view body, const std::string& content_type,
                                   WriteCallback write, ProgressCallback progress)
{
    // headers is a by-value copy, so the extra line never shows up in the caller's collection.
    if (!content_type.empty()) headers.emplace("Content-Type", content_type);
    return Perform(url, headers, true, body, write, progress);
}

HttpResult HttpClient::PostForm(const Parameters& parameters)
{
    return PostFormWithHeaders({}, parameters);
}

HttpResult HttpClient::PostFormWithHeaders(const Headers& headers, const Parameters& parameters)
{
    // The encoded temporary lives until the end of this full expression, which covers the
    // synchronous transfer that reads it.
    return Post(headers, EncodeQueryParams(parameters), "application/x-www-form-urlencoded", {}, {});
}

void HttpClient::SetConnectTimeout(long milliseconds)
{
    // Perform does not reset this option, so it also applies to later requests on the handle.
    handle->SetOption(CURLOPT_CONNECTTIMEOUT_MS, milliseconds);
}

void HttpClient::SetTotalTimeout(long milliseconds)
{
    handle->SetOption(CURLOPT_TIMEOUT_MS, milliseconds);
}

void HttpClient::SetAbortCheck(std::function<bool()> shouldAbort)
{
    abort_check_ = std::move(shouldAbort);
}

HttpResult HttpClient::Perform(const std::string& final_url, const Headers& headers, bool is_post,
                               std::string_view body, WriteCallback& write, ProgressCallback& progress)
{
    // A line break in a value (from the account module's settings, say)
    // would add headers, or a whole second request, to what goes out.
    for (const auto& [name, value] : headers)
        if (!IsSendableHeaderText(name) || !IsSendableHeaderText(value)) {
            OV_LOG_ERROR("请求头 {} 含回车、换行或空字符，请求未发送", HeaderNameForLog(name));
            // Returned before any option is set, so the handle stays as it was.
            return HttpResult{MakeResponse(), CURLE_BAD_FUNCTION_ARGUMENT};
        }
    Slist header_list = MakeHeaderList(headers);
    if (is_post) {
        // An empty Expect header: libcurl must never wait for an interim
        // "100 Continue" that the services do not send.
        Append(header_list, "Expect:");
    }

    HttpResult result{MakeResponse(), 0};
    BoundedBody held{&result.response->body, reply_limit_};
    std::string header_text;
    internal::TransferRelay relay;
    // A null pointer stands for an empty std::function, so the C callbacks can test it; calling an
    // empty one would throw.
    relay.write = write ? &write : nullptr;
    relay.progress = progress ? &progress : nullptr;
    relay.abort_check = abort_check_ ? &abort_check_ : nullptr;

    // The handle keeps pointers to this call's locals (header list, body,
    // relay, texts) after the transfer; clear them on every way out so that
    // a later request on the same client cannot reach freed memory.
    struct ClearPerRequestPointers {
        // The guard is declared after the locals it protects, so its destructor runs before
        // theirs, also when an option call below throws.
        CURL* easy;
        ~ClearPerRequestPointers()
        {
            // Plain curl_easy_setopt is used here since SetOption throws on refusal, and a throw
            // during unwinding would terminate the program.
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
            curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
            curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, static_cast<curl_xferinfo_callback>(nullptr));
            curl_easy_setopt(easy, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
            // Setting this option also selects POST inside libcurl, so a GET has to choose its
            // method again each time.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
        }
    } clear{handle->easy.get()};

    handle->SetOption(CURLOPT_URL, final_url.c_str());
    // libcurl does not copy the list; header_list must stay alive until the transfer has returned.
    handle->SetOption(CURLOPT_HTTPHEADER, header_list.get());
    if (relay.write != nullptr) {
        handle->SetOption(CURLOPT_WRITEFUNCTION, &WriteToCallback);
        handle->SetOption(CURLOPT_WRITEDATA, static_cast<void*>(&relay));
    } else {
        handle->SetOption(CURLOPT_WRITEFUNCTION, &WriteToBoundedString);
        handle->SetOption(CURLOPT_WRITEDATA, static_cast<void*>(&held));
    }
    handle->SetOption(CURLOPT_HEADERFUNCTION, &WriteToString);
    handle->SetOption(CURLOPT_HEADERDATA, static_cast<void*>(&header_text));
    if (!is_post) {
        // Also undoes a POST made earlier on this handle.
        handle->SetOption(CURLOPT_HTTPGET, 1L);
    } else {
        handle->SetOption(CURLOPT_POST, 1L);
        handle->SetOption(CURLOPT_POSTFIELDS, body.data());
        // The explicit size lets the body contain NUL bytes and lets the view lack a terminator.
        handle->SetOption(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    if (relay.progress != nullptr || relay.abort_check != nullptr) {
        // libcurl calls the transfer-info function only while NOPROGRESS is 0.
        handle->SetOption(CURLOPT_NOPROGRESS, 0L);
        handle->SetOption(CURLOPT_XFERINFOFUNCTION, &OnTransferProgress);
        handle->SetOption(CURLOPT_XFERINFODATA, static_cast<void*>(&relay));
    }

    result.curl_code = static_cast<int32_t>(curl_easy_perform(handle->easy.get()));
    // Parsed even after a failed transfer, so a status that did arrive is kept and can be logged
    // below.
    ParseResponseHeaders(header_text, *result.response);
    if (held.over) {
        result.reply_over_limit = true;
        // Swapping with an empty string gives the memory back at once, whereas clear() would
        // normally keep the capacity.
        std::string().swap(result.response->body);
        OV_LOG_ERROR("应答过大，传输中止：URL={} HTTP状态={} 上限={} bytes", base::UrlForLog(final_url),
                     result.response->status, reply_limit_);
    }
    // Comes before the return, so a callback's exception replaces the result; the guard still
    // clears the handle.
    if (relay.error) std::rethrow_exception(relay.error);
    return result;
}

size_t WriteToString(char* data, size_t size, size_t count, void* userdata)
{
    const size_t length = size * count;
    try {
        static_cast<std::string*>(userdata)->append(data, length);
        return length;
    } catch (...) {
        // Running out of memory while appending ends the transfer as a write error, with no
        // exception kept for rethrowing.
        OV_LOG_CAUGHT(net, "libcurl write callback");
        return 0;
    }
}

size_t WriteToCallback(char* data, size_t size, size_t count, void* userdata)
{
    auto* relay = static_cast<internal::TransferRelay*>(userdata);
    const size_t length = size * count;
    // Nothing may be thrown through libcurl's C frames.
    try {
        return (*relay->write)(data, length) ? length : 0;
    } catch (...) {
        // Only the first exception is kept, since a later one could hide the original cause.
        if (!relay->error) relay->error = std::current_exception();
        return 0;
    }
}

int OnTransferProgress(void* userdata, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow)
{
    auto* relay = static_cast<internal::TransferRelay*>(userdata);
    try {
        // Any non-zero answer makes libcurl stop with CURLE_ABORTED_BY_CALLBACK.
        if (relay->abort_check != nullptr && (*relay->abort_check)()) return 1;
        if (relay->progress == nullptr) return 0;
        // At 400 of 1000 bytes down this reports (400, 1000); at 1000 of 1000 with 50 of 200 up it
        // reports (50, 200). An unknown total is 0, so 300 bytes give (300, 0) and the callback
        // must not divide by the total unchecked.
        if (dlnow != dltotal)
            (*relay->progress)(dlnow, dltotal);
        else if (ulnow != ultotal)
            (*relay->progress)(ulnow, ultotal);
        return 0;
    } catch (...) {
        if (!relay->error) relay->error = std::current_exception();
        return 1;
    }
}

}  // namespace async_http_client

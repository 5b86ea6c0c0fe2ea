// libcurl first: it brings winsock2.h, which must come before windows.h.
#include "net/CurlHttpQuery.h"

#include "uikit/CustomControls/CLoadFile.h"

#include <wininet.h>

#include <string>
#include <vector>

#include "app/Log.h"
#include "app/ServiceSettings.h"
#include "app/StringUtil.h"
#include "base/Handles.h"
#include "base/InternetHandle.h"
#include "base/SubsystemLog.h"

namespace SOUI {
namespace {

constexpr wchar_t kFilePrefix[] = L"file:///";
// Must equal the number of characters in kFilePrefix, without its terminating null.
constexpr size_t kFilePrefixLength = 8;
constexpr DWORD kReadChunk = 4096;
// How long a cancel can go unnoticed in WaitOrCancel, about a tenth of a second.
constexpr DWORD kWaitSliceMs = 100;
constexpr DWORD kCloseWaitMs = 30000;

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix, size_t length)
{
    return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

// Every "file:///" removed, whatever its case.
std::wstring FilePathOf(const std::wstring& url)
{
    std::wstring out;
    for (size_t i = 0; i < url.size();) {
        if (StartsWithNoCase(url.substr(i, kFilePrefixLength), kFilePrefix, kFilePrefixLength)) {
            i += kFilePrefixLength;
        } else {
            out += url[i++];
        }
    }
    return out;
}

// A GET that gives up as soon as the task is cancelled, so destroying the
// control does not wait for a slow transfer to time out.
class CancellableQuery : public CCurlHttpQuery {
public:
    // Keeps a reference to the flag, not a copy, so the flag must outlive the query. LoadByHttp
    // meets this with a local query over the loader's own member.
    CancellableQuery(const char* url, int32_t connectMs, int32_t totalMs, const std::atomic<uint8_t>& cancel)
        : CCurlHttpQuery(url, connectMs, totalMs), m_cancel(cancel)
    {
    }

    bool BeforePerform() override
    {
        // libcurl calls the progress function only while NOPROGRESS is 0, so without this line a
        // cancel would not be seen during the transfer.
        curl_easy_setopt(easy.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy.get(), CURLOPT_XFERINFOFUNCTION, &CancellableQuery::OnProgress);
        curl_easy_setopt(easy.get(), CURLOPT_XFERINFODATA, static_cast<void*>(this));
        return CCurlHttpQuery::BeforePerform();
    }

private:
    static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        // A nonzero result makes libcurl abort the transfer, so the query then fails like any
        // other.
        return static_cast<CancellableQuery*>(self)->m_cancel.load() ? 1 : 0;
    }
    const std::atomic<uint8_t>& m_cancel;
};

// The events of one asynchronous WinINet request.
struct InetEvents {
    // The events are manual-reset and start unset: one signalled before the reader waits stays set
    // until WaitOrCancel resets it.
    base::UniqueHandle created{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    base::UniqueHandle complete{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    base::UniqueHandle closing{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HINTERNET request = nullptr;  // announced by the callback; the reader owns it
    DWORD completeResult = 0;
    DWORD completeError = 0;
    bool Valid() const { return created && complete && closing; }
};

// WinINet calls this, possibly on a thread of its own. Results are written before their event is
// set, so a reader woken by the event finds them filled in.
void CALLBACK InetStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD)
{
    auto* ev = reinterpret_cast<InetEvents*>(context);
    if (!ev) return;
    switch (status) {
    case INTERNET_STATUS_HANDLE_CREATED:
        if (info) ev->request = reinterpret_cast<HINTERNET>(static_cast<INTERNET_ASYNC_RESULT*>(info)->dwResult);
        ::SetEvent(ev->created.get());
        break;
    case INTERNET_STATUS_REQUEST_COMPLETE:
        if (info) {
            ev->completeResult = DWORD(static_cast<INTERNET_ASYNC_RESULT*>(info)->dwResult);
            ev->completeError = static_cast<INTERNET_ASYNC_RESULT*>(info)->dwError;
        }
        ::SetEvent(ev->complete.get());
        break;
    case INTERNET_STATUS_HANDLE_CLOSING:
        ::SetEvent(ev->closing.get());
        break;
    default:
        break;
    }
}

// Waits for `event` in slices until it is set (then resets it) or the task
// is cancelled; true when it was set.
bool WaitOrCancel(HANDLE event, const std::atomic<uint8_t>& cancel)
{
    while (!cancel.load()) {
        if (::WaitForSingleObject(event, kWaitSliceMs) == WAIT_OBJECT_0) {
            ::ResetEvent(event);
            return true;
        }
    }
    return false;
}

}  // namespace

CLoadFile::CLoadFile(std::wstring url, HWND host, std::shared_ptr<CASyncBitmap> holder, void* control,
                     const Limits& limits)
    : m_url(std::move(url)), m_host(host), m_holder(std::move(holder)), m_control(control), m_limits(limits)
{
    const long limit = CurrentServiceSettings().replyLimitBytes;
    // A limit of zero or less becomes 0 instead of wrapping to a huge size. LoadByWinInet then
    // refuses the first chunk that holds data.
    m_replyLimit = limit > 0 ? static_cast<size_t>(limit) : 0;
}

CLoadFile::~CLoadFile() = default;

bool CLoadFile::Run()
{
    // Each attempt for a web address may try both transports, so 3 attempts can mean six
    // transfers. A reply over the limit ends the loop, as fetching it again would not make it
    // smaller.
    for (int32_t i = 0; i < m_limits.attempts && !IsCancelled() && !m_tooLarge; ++i)
        if (TryLoad()) return true;
    return false;
}

bool CLoadFile::Cancel()
{
    // Only sets the flag and returns at once; the running load notices it in its progress
    // callback, its waits or its next check.
    m_cancel.store(1);
    return true;
}

bool CLoadFile::TryLoad()
{
    if (!m_holder) return false;
    bool ok;
    if (StartsWithNoCase(m_url, kFilePrefix, kFilePrefixLength)) {
        ok = m_holder->LoadFromFile(FilePathOf(m_url));
    } else {
        // WinINet gets its turn after any failure of the first transport, including a reply that
        // arrived but could not be decoded, but not after one that was too large.
        ok = LoadByHttp() || (!m_tooLarge && LoadByWinInet());
    }
    // The window may have been destroyed during the load, so it is checked before posting. Posting
    // does not block this thread, and the control pointer travels only as a value to identify the
    // control.
    if (ok && !IsCancelled() && m_host && ::IsWindow(m_host))
        ::PostMessageW(m_host, UM_URLIMAGE_LOADED, 0, reinterpret_cast<LPARAM>(m_control));
    return ok;
}

bool CLoadFile::LoadByHttp()
{
    if (m_url.empty()) return false;
    const std::string url = WideToUtf8(m_url);
    CancellableQuery query(url.c_str(), m_limits.connectTimeoutMs, m_limits.receiveTimeoutMs, m_cancel);
    if (!query.Run()) {
        m_tooLarge = query.reply_over_limit;
        return false;
    }
    // A cancel that arrives during decoding makes the answer false, so TryLoad posts no message.
    return m_holder->LoadFromMemory(query.response.data(), query.response.size()) && !IsCancelled();
}

bool CLoadFile::LoadByWinInet()
{
    if (m_url.empty() || IsCancelled()) return false;
    // PRECONFIG uses the proxy settings configured in Windows. The ASYNC flag lets calls return
    // with ERROR_IO_PENDING and finish through the callback, which keeps the waits cancellable.
    base::UniqueInternetHandle root(::InternetOpenW(L"Microsoft Internet Explorer", INTERNET_OPEN_TYPE_PRECONFIG,
                                                    nullptr, nullptr, INTERNET_FLAG_ASYNC));
    if (!root) {
        OV_LOG_LAST_ERROR(ui, warn, "InternetOpenW", "asynchronous session");
        return false;
    }
    auto setTimeout = [session = root.get()](DWORD option, DWORD value) {
        ::InternetSetOptionW(session, option, &value, sizeof(value));
    };
    // Set on the session before anything is opened, so that the request opened under it inherits
    // these values.
    setTimeout(INTERNET_OPTION_CONNECT_TIMEOUT, DWORD(m_limits.connectTimeoutMs));
    setTimeout(INTERNET_OPTION_SEND_TIMEOUT, DWORD(m_limits.sendTimeoutMs));
    setTimeout(INTERNET_OPTION_RECEIVE_TIMEOUT, DWORD(m_limits.receiveTimeoutMs));
    setTimeout(INTERNET_OPTION_CONNECT_BACKOFF, 0);
    setTimeout(INTERNET_OPTION_CONNECT_RETRIES, 0);

    // On the heap: should WinINet never announce the closing of the request
    // handle, its callback could still come later, so the record is then
    // left alive rather than freed under it.
    auto* events = new InetEvents;
    InetEvents& ev = *events;
    if (!ev.Valid()) {
        OV_LOG_LAST_ERROR(ui, warn, "CreateEventW", "download events");
        delete events;
        return false;
    }
    ::InternetSetStatusCallbackW(root.get(), &InetStatus);
    // The context must not be zero: WinINet sends no status callbacks for a request opened without
    // one.
    const auto context = reinterpret_cast<DWORD_PTR>(&ev);
    // Certificate and host-name checks stay on: no INTERNET_FLAG_IGNORE_*.
    const DWORD flagSets[] = {INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_NEED_FILE,
                              INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, INTERNET_FLAG_RELOAD};
    base::UniqueInternetHandle request;
    bool pending = false;
    // Each next set asks for fewer cache options. Only an immediate failure moves on to it; a
    // pending open counts as started, and its later failure is not tried with other flags.
    for (DWORD flags : flagSets) {
        request.reset(::InternetOpenUrlW(root.get(), m_url.c_str(), nullptr, 0, flags, context));
        if (request) break;
        if (::GetLastError() == ERROR_IO_PENDING) {
            pending = true;
            break;
        }
    }
    if (!request && !pending) {
        OV_LOG_LAST_ERROR(ui, warn, "InternetOpenUrlW", base::UrlForLog(m_url));
        ::InternetSetStatusCallbackW(root.get(), nullptr);
        delete events;
        return false;
    }
    if (pending) {
        // The handle is announced before any network work starts.
        ::WaitForSingleObject(ev.created.get(), INFINITE);
        // Takes ownership of the handle the callback announced, so that it is closed below even
        // when the open itself fails or is cancelled.
        request.reset(ev.request);
        WaitOrCancel(ev.complete.get(), m_cancel);
    }

    std::vector<char> data;
    // Only a pending open reports through completeResult, where 0 means failure. It also starts as
    // 0, so a wait cut short by a cancel skips the reading too.
    bool readFailed = pending && ev.completeResult == 0;
    std::vector<char> chunk(kReadChunk);
    while (!readFailed && !IsCancelled() && request) {
        INTERNET_BUFFERSW buffer{};
        buffer.dwStructSize = sizeof(buffer);
        buffer.lpvBuffer = chunk.data();
        buffer.dwBufferLength = kReadChunk;
        // Success means the chunk is already filled and no wait is needed. Otherwise
        // ERROR_IO_PENDING leads to a wait for the completion event.
        if (!::InternetReadFileExW(request.get(), &buffer, IRF_ASYNC, context)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) break;
            if (error != ERROR_IO_PENDING) {
                readFailed = true;
                break;
            }
            if (!WaitOrCancel(ev.complete.get(), m_cancel)) break;
            if (ev.completeResult == 0 && ev.completeError != ERROR_HANDLE_EOF) {
                readFailed = true;
                break;
            }
        }
        // A read that delivers no bytes marks the end of the reply.
        if (buffer.dwBufferLength == 0) break;
        // Compares with the room left, so the sum cannot overflow; data never exceeds the limit,
        // so the difference cannot wrap either. With a limit of 10000 and 8192 bytes held, 1808
        // are left and a full chunk of 4096 is refused.
        if (buffer.dwBufferLength > m_replyLimit - data.size()) {
            OV_LOG_ERROR("应答过大，传输中止：URL={} 上限={} bytes", base::UrlForLog(WideToUtf8(m_url)), m_replyLimit);
            m_tooLarge = true;
            readFailed = true;
            break;
        }
        data.insert(data.end(), chunk.data(), chunk.data() + buffer.dwBufferLength);
    }
    // A partial body is dropped so that the empty test below treats it as a failure and the
    // decoder does not see it.
    if (readFailed) data.clear();

    bool released = true;
    if (request) {
        request.reset();
        // The callback refers to the record until the handle is gone.
        released = ::WaitForSingleObject(ev.closing.get(), kCloseWaitMs) == WAIT_OBJECT_0;
    }
    ::InternetSetStatusCallbackW(root.get(), nullptr);
    // The session is closed after its request, and after the callback has been taken off.
    root.reset();
    if (released) delete events;

    // A cancel can leave the loop with part of the reply in data, so the flag is checked again
    // before decoding.
    if (IsCancelled() || data.empty()) return false;
    return m_holder->LoadFromMemory(data.data(), data.size());
}

}  // namespace SOUI

// One picture load of a URL image control, run on the control's pool worker:
// a local file ("file:///PATH"), else HTTP(S) through libcurl with the
// certificate and host name verified, else WinINet as the fallback. On
// success the host window gets message 11025 (wParam 0, lParam the control).
//
// Notes on the termination paths of Run:
//  - EXIT POINT (loaded): the first attempt that stores a picture.
//  - EXIT POINT (cancelled): the cancel flag is seen between attempts, in
//    libcurl's progress callback, or within 100 ms in the WinINet waits.
//  - EXIT POINT (too large): a reply past the reply bound (the service
//    settings' replyLimitBytes) ends the load where it passes the bound, by
//    either client, with one log line; neither the other client nor another
//    attempt fetches it again.
//  - EXIT POINT (exhausted): every attempt failed; nothing is posted.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "uikit/CustomControls/CASyncBitmap.h"
#include "app/ITask.h"

namespace SOUI {

// "A picture has arrived": wParam 0, lParam the control.
constexpr UINT UM_URLIMAGE_LOADED = 11025;

class CLoadFile : public ITask {
public:
    struct Limits {
        int32_t connectTimeoutMs = 30000;
        int32_t sendTimeoutMs = 30000;
        int32_t receiveTimeoutMs = 30000;
        int32_t attempts = 3;
    };

    // `control` is only passed back in the message, never dereferenced.
    CLoadFile(std::wstring url, HWND host, std::shared_ptr<CASyncBitmap> holder, void* control, const Limits& limits);
    ~CLoadFile() override;

    bool Run() override;
    bool Cancel() override;
    // One attempt.
    virtual bool TryLoad();

    bool IsCancelled() const { return m_cancel.load() != 0; }

protected:
    bool LoadByHttp();
    bool LoadByWinInet();

private:
    std::wstring m_url;
    HWND m_host;
    std::shared_ptr<CASyncBitmap> m_holder;
    void* m_control;
    Limits m_limits;
    size_t m_replyLimit = 0;
    bool m_tooLarge = false;
    std::atomic<uint8_t> m_cancel{0};
};

}  // namespace SOUI

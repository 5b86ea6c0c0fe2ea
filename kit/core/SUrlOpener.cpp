/*
 * Lets http and https addresses through to one replaceable, process-wide opener and refuses the
 * rest. A lock guards the opener while it is swapped or copied.
 */
#include "kit/core/SUrlOpener.h"

#include "base/SubsystemLog.h"

#include <shellapi.h>

#include <cwchar>
#include <mutex>
#include <utility>

namespace SOUI {

namespace {

bool OpenInBrowser(HWND owner, const std::wstring& url)
{
    // ShellExecuteW reports success by a value above 32; smaller ones are error codes.
    return OV_SHELL_EXECUTE(kit, warn, base::UrlForLog(url),
                            ::ShellExecuteW(owner, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
}

std::mutex& OpenerLock()
{
    static std::mutex lock;
    return lock;
}

UrlOpener& CurrentOpener()
{
    static UrlOpener opener = OpenInBrowser;
    return opener;
}

}  // namespace

UrlOpener SetUrlOpener(UrlOpener opener)
{
    if (!opener) opener = OpenInBrowser;
    std::lock_guard<std::mutex> guard(OpenerLock());
    return std::exchange(CurrentOpener(), std::move(opener));
}

bool IsWebAddress(const std::wstring& url)
{
    return _wcsnicmp(url.c_str(), L"http://", 7) == 0 || _wcsnicmp(url.c_str(), L"https://", 8) == 0;
}

bool OpenWebAddress(HWND owner, const std::wstring& url)
{
    if (!IsWebAddress(url)) return false;
    UrlOpener opener;
    {
        std::lock_guard<std::mutex> guard(OpenerLock());
        // Only the copy is made under the lock. The call runs outside it, so an opener may itself
        // call SetUrlOpener without deadlock.
        opener = CurrentOpener();
    }
    return opener(owner, url);
}

}  // namespace SOUI

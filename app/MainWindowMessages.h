// Every timer set on the main window and every message of the program's own
// that it takes, with the owner of each. The window hands its timers and
// messages on to its pages by number, so two owners with one number would
// take each other's ticks or calls; keeping them in one table lets the
// compiler check that they stay apart. The owners' headers name them from
// here.
#pragma once

#include <windows.h>

#include <cstddef>

namespace main_window {

// WM_TIMER ids.
inline constexpr UINT_PTR kOnlineEnvTestTimerId = 50;    // online: the environment test's animation
inline constexpr UINT_PTR kUsbDriveRefreshTimerId = 56;  // USB: one delayed refresh of the drive list
inline constexpr UINT_PTR kOnlineDownloadTimerId = 58;   // online: the download progress
inline constexpr UINT_PTR kUsbDownloadTimerId = 59;      // USB: the download progress
inline constexpr UINT_PTR kStartupTimerId = 60;          // the main window: the start-up's steps
inline constexpr UINT_PTR kUsbMakeTimerId = 61;          // USB: the make progress

// Messages.
inline constexpr UINT kStartupDoneMessage = 1165;           // the caption part: the start-up has ended
inline constexpr UINT kMainWindowCallbackMessage = 0x8005;  // SendToMainWindow: a message id and its function
inline constexpr UINT kRunOnMainWindowMessage = 0x8006;     // RunOnMainWindow: a function to run
inline constexpr UINT kMediaChangedMessage = 0x8007;        // USB: the shell's media notification
inline constexpr UINT kMainThreadTaskMessage = 31027;       // the UI-thread dispatcher's items (every target window)

// Messages of the caption part, which the main window hands on to it.
inline constexpr UINT kLoginStateNotifyMessage = 1144;  // the login state was shown
inline constexpr UINT kPostInitMessage = 1154;          // the caption's own start-up has ended
inline constexpr UINT kLoginAnotherMessage = 1166;      // a page asks for the login dialog
inline constexpr UINT kQQLoginMessage = 1168;           // the login dialog asks for the QQ login
inline constexpr UINT kImageLoadedMessage = 11025;      // the account picture has loaded
inline constexpr UINT kLoginChangedMessage = 31024;     // the account module: the login changed
inline constexpr UINT kLoginCustomerMessage = 31025;    // the login page asks for customer service
inline constexpr UINT kLoginResultMessage = 31028;      // the account module: a login's result code

namespace detail {

template <typename T, std::size_t N> constexpr bool AllDistinct(const T (&ids)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = i + 1; j < N; ++j)
            if (ids[i] == ids[j]) return false;
    return true;
}

inline constexpr UINT_PTR kTimers[] = {kOnlineEnvTestTimerId, kUsbDriveRefreshTimerId, kOnlineDownloadTimerId,
                                       kUsbDownloadTimerId,   kStartupTimerId,         kUsbMakeTimerId};
inline constexpr UINT kMessages[] = {kStartupDoneMessage,  kMainWindowCallbackMessage, kRunOnMainWindowMessage,
                                     kMediaChangedMessage, kMainThreadTaskMessage,     kLoginStateNotifyMessage,
                                     kPostInitMessage,     kLoginAnotherMessage,       kQQLoginMessage,
                                     kImageLoadedMessage,  kLoginChangedMessage,       kLoginCustomerMessage,
                                     kLoginResultMessage};

}  // namespace detail

static_assert(detail::AllDistinct(detail::kTimers), "two main-window timers share an id");
static_assert(detail::AllDistinct(detail::kMessages), "two main-window messages share a number");
// Windows keeps WM_USER..0x7FFF for a window class's own messages and
// WM_APP..0xBFFF for the application's; the ids above live in those ranges.
static_assert(kStartupDoneMessage >= WM_USER && kMainThreadTaskMessage < WM_APP, "a class message out of range");
static_assert(kMainWindowCallbackMessage >= WM_APP && kMediaChangedMessage < 0xC000,
              "an application message out of range");

}  // namespace main_window

#include "UI/modules/BLLAdvertiseUI.h"

#include "UI/modules/AdScriptTargets.h"
#include "UI/modules/AdScriptText.h"
#include "UI/main/CopyDataRecord.h"
#include "uikit/WkeEngine.h"

#include <string>

namespace {

std::wstring TextArg(jsExecState es, int index)
{
    if (!jsArg || !jsToStringW || !jsArgCount || index >= jsArgCount(es)) return {};
    const wchar_t* text = jsToStringW(es, jsArg(es, index));
    return text ? std::wstring(text) : std::wstring();
}

}  // namespace

CBLLAdvertiseUI::CBLLAdvertiseUI() : loader_(true)
{
    manager_ = loader_.getMgr ? loader_.getMgr() : nullptr;
    if (manager_) manager_->AddObserver(this);
}

CBLLAdvertiseUI::~CBLLAdvertiseUI()
{
    UnregisterAdScripts(this);
    StopForwarding();
    if (loader_.releaseMgr) loader_.releaseMgr();
    manager_ = nullptr;
    loader_.Free();
}

void CBLLAdvertiseUI::Attach(SOUI::SWkeWebkit* view, HWND mainWindow, IBLLAdvertiseUI* part)
{
    view_ = view;
    mainWindow_ = mainWindow;
    part_ = part;
}

void CBLLAdvertiseUI::OnAdStatus(const wchar_t* text)
{
    // Counted before the flag is read: StopForwarding either sees this call
    // and waits for it, or the call sees the flag down and does nothing.
    ++inFlight_;
    const HWND window = mainWindow_.load();
    if (forwarding_.load() && window) {
        const std::wstring script = AdStatusScript(text ? text : L"");
        CopyDataRecord record;
        record.code = kCopyDataRunBottomScript;
        record.script = script.c_str();
        COPYDATASTRUCT data{0, sizeof record, &record};
        ScopedScriptAddress registered(script.c_str());
        ::SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
    --inFlight_;
}

void CBLLAdvertiseUI::StopForwarding()
{
    forwarding_ = false;
    // A call in flight may be sending to this (the UI) thread: serve sent
    // messages while waiting for it. Bounded, in case a module thread hangs
    // elsewhere.
    const ULONGLONG deadline = ::GetTickCount64() + 10000;
    while (inFlight_.load() > 0 && ::GetTickCount64() < deadline) {
        ::MsgWaitForMultipleObjectsEx(0, nullptr, 10, QS_SENDMESSAGE, 0);
        MSG msg;
        ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

void CBLLAdvertiseUI::BindAdClick()
{
    RegisterAdScript("adClick", OnPageAdClick, this);
}

jsValue CBLLAdvertiseUI::OnPageAdClick(jsExecState es, void* target)
{
    auto* self = static_cast<CBLLAdvertiseUI*>(target);
    if (self->part_) self->part_->OnAdClick(self);
    const std::wstring arg1 = TextArg(es, 0);
    const std::wstring arg2 = TextArg(es, 1);
    const std::wstring arg3 = TextArg(es, 2);
    if (!arg1.empty() && self->manager_) self->manager_->OnAdClick(arg1.c_str(), arg2.c_str(), arg3.c_str());
    return jsUndefined ? jsUndefined() : 0;
}

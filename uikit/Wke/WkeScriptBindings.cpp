/*
 * Gives web pages native functions to call: copying text, closing or commanding the host window,
 * opening addresses and asking for a login window. Bind registers a function under its script name
 * through the Guarded wrapper, which keeps exceptions away from the engine. When a page calls one,
 * the function asks CallerOf who is calling and returns undefined without acting unless the page
 * is trusted. Commands to windows are posted, so a call returns without waiting for the window to
 * react.
 */
#include "uikit/Wke/WkeScriptBindings.h"

#include "base/Handles.h"
#include "base/SubsystemLog.h"

#include "uikit/Wke/SWkeWebkit.h"
#include "uikit/WkeEngine.h"
#include "uikit/Wke/WkePageServices.h"

#include "app/StringUtil.h"
#include "uikit/dialog/CDlgStack.h"

#include <shellapi.h>

#include <cstring>
#include <string>

std::wstring WkeDlgRegisterPath = L"Index/UserLogin/DoRegister?";

namespace {

// Everything a function learns about its caller.
struct Caller {
    SOUI::SWkeWebkit* control = nullptr;
    IWkePageDialog* dialog = nullptr;
    HWND host = nullptr;
    bool trusted = false;  // the page lies on one of the product's sites
};

// Works out the caller afresh on each call, so trust follows the address the view reports now.
// Without a view the members stay null and untrusted. A trusted page can still lack a control or a
// dialog, so callers must also test the members they use.
Caller CallerOf(jsExecState es)
{
    Caller caller;
    wkeWebView view = jsGetWebView ? jsGetWebView(es) : nullptr;
    if (!view) return caller;
    const char* url = wkeGetURL ? wkeGetURL(view) : nullptr;
    caller.trusted = url != nullptr && IsProductSitePage(Utf8ToWide(url));
    caller.control = SOUI::SWkeWebkit::FromView(view);
    if (caller.control) {
        caller.host = caller.control->GetHostHwnd();
        // Null when the control's container is not a web-page dialog. The functions that send
        // WM_CLOSE test this, so a browser control placed in another kind of window does not close
        // it.
        caller.dialog = dynamic_cast<IWkePageDialog*>(caller.control->GetContainer());
    }
    return caller;
}

jsValue Undefined()
{
    return jsUndefined ? jsUndefined() : 0;
}

// Texts are copied at once: the engine may reuse its buffer on the next call.
std::wstring TextArg(jsExecState es, int index)
{
    if (!jsArg) return {};
    const jsValue value = jsArg(es, index);
    const wchar_t* text = nullptr;
    if (index == 0)
        text = jsToStringW ? jsToStringW(es, value) : nullptr;
    else
        text = jsToTempStringW ? jsToTempStringW(es, value) : nullptr;
    return text ? std::wstring(text) : std::wstring();
}

// Gives 0 also when the engine lacks an entry point, so a caller cannot tell that from a page
// passing 0.
int IntArg(jsExecState es, int index)
{
    return jsArg && jsToInt ? jsToInt(es, jsArg(es, index)) : 0;
}

void PostCommand(HWND window, int command)
{
    // The sign survives the trip: -7 travels in a 64-bit WPARAM as 0xFFFFFFFFFFFFFFF9, and casting
    // that to int gives -7 again.
    if (window) ::PostMessageW(window, kMsgWkePageCommand, static_cast<WPARAM>(static_cast<INT_PTR>(command)), 0);
}

HWND MainWindow()
{
    return CDlgStack::Instance()->GetMainWindow();
}

void OpenText(HWND owner, const std::wstring& text)
{
    SOUI::OpenWebAddress(owner, text);
}

// ---- common functions ----

jsValue JsCopyTextData(jsExecState es)
{
    if (!CallerOf(es).trusted) return Undefined();
    const std::wstring text = TextArg(es, 0);
    if (!OV_WIN32_BOOL(ui, warn, "the clipboard", ::OpenClipboard(nullptr))) return Undefined();
    ::EmptyClipboard();
    // The extra character is the terminator, which the memset supplies: "abc" takes (3 + 1) * 2 =
    // 8 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    base::UniqueGlobalMemory block(::GlobalAlloc(GMEM_MOVEABLE, bytes));
    // The clipboard is open by now, so a failed allocation or lock skips the copying instead of
    // returning, and CloseClipboard is still reached.
    if (!block) OV_LOG_LAST_ERROR(ui, warn, "GlobalAlloc", std::to_string(bytes) + " bytes");
    void* data = block ? ::GlobalLock(block.get()) : nullptr;
    if (data) {
        memset(data, 0, bytes);
        memcpy(data, text.data(), text.size() * sizeof(wchar_t));
        ::GlobalUnlock(block.get());
        // The clipboard owns the block once it took it.
        if (OV_WIN32_BOOL(ui, warn, "CF_UNICODETEXT", ::SetClipboardData(CF_UNICODETEXT, block.get())))
            static_cast<void>(block.release());
    }
    ::CloseClipboard();
    return Undefined();
}

jsValue JsCommonTipDlg(jsExecState es)
{
    const Caller caller = CallerOf(es);
    if (caller.trusted && caller.dialog) ::PostMessageW(caller.host, WM_CLOSE, 0, 0);
    return Undefined();
}

jsValue JsGetSystemInfo(jsExecState es)
{
    IWkePageServices* services = WkePageServices();
    if (!CallerOf(es).trusted || !services || !jsString) return Undefined();
    return jsString(es, WideToUtf8(services->GetSystemInfo()).c_str());
}

jsValue ShowFeedbackWindow(jsExecState es)
{
    const Caller caller = CallerOf(es);
    if (caller.trusted && caller.control) PostCommand(caller.host, -7);
    return Undefined();
}

// ---- page functions ----

jsValue JsLoginDlgNotify(jsExecState es)
{
    const Caller caller = CallerOf(es);
    if (!caller.trusted || !caller.control) return Undefined();
    const int code = IntArg(es, 0);
    if (code == 11) {
        OpenText(caller.host, TextArg(es, 1));
    } else if (code == 12) {
        const std::wstring path = TextArg(es, 1);
        // The "?" is added here, so a page passes "Index/X" and "Index/X?" is stored. An empty
        // path keeps the stored one, and command 12 is posted either way. Storing comes before
        // posting, so the new path is in place when the message is handled.
        if (!path.empty()) WkeDlgRegisterPath = path + L"?";
        PostCommand(caller.host, 12);
    } else {
        PostCommand(caller.host, code);
    }
    return Undefined();
}

jsValue JsQQLoginClick(jsExecState es)
{
    const Caller caller = CallerOf(es);
    if (!caller.trusted) return Undefined();
    const std::wstring text = TextArg(es, 0);
    // Handed over before the message is posted, so the dialog has the text by the time the main
    // window reacts. Without a dialog the text is dropped, but the main window is still asked.
    if (caller.dialog) caller.dialog->SetQQLoginText(text);
    if (HWND main = MainWindow()) ::PostMessageW(main, kMsgWkeOpenQQLogin, 0, 0);
    return Undefined();
}

jsValue UserinfoDlgNotify(jsExecState es)
{
    const Caller caller = CallerOf(es);
    if (!caller.trusted || !caller.control) return Undefined();
    const int code = IntArg(es, 0);
    if (code == 2)
        OpenText(caller.host, TextArg(es, 1));
    else
        PostCommand(caller.host, code);
    return Undefined();
}

jsValue WcUserLogin(jsExecState es)
{
    const Caller caller = CallerOf(es);
    if (!caller.trusted || !caller.dialog) return Undefined();
    // Read while the dialog is certainly still there; the close below is only a request, and the
    // type travels on to the main window.
    const int type = caller.dialog->GetPageType();
    ::PostMessageW(caller.host, WM_CLOSE, 0, 0);
    if (HWND main = MainWindow())
        ::PostMessageW(main, kMsgWkeOpenLogin, static_cast<WPARAM>(static_cast<INT_PTR>(type)), 0);
    return Undefined();
}

jsValue JsAboutDlgNotify(jsExecState es)
{
    const Caller caller = CallerOf(es);
    if (!caller.trusted || !caller.control) return Undefined();
    const int code = IntArg(es, 0);
    // Unlike the login and user-info functions, this one does not forward unknown codes: anything
    // but -1 and 2 is ignored.
    if (code == -1)
        PostCommand(caller.host, -1);
    else if (code == 2)
        OpenText(caller.host, TextArg(es, 1));
    return Undefined();
}

jsValue FbClose(jsExecState es)
{
    const Caller caller = CallerOf(es);
    if (caller.trusted && caller.dialog) PostCommand(caller.host, -1);
    return Undefined();
}

jsValue FbOpenUrl(jsExecState es)
{
    if (!CallerOf(es).trusted) return Undefined();
    // With the desktop as owner, this needs no control or host window, just a trusted page.
    OpenText(::GetDesktopWindow(), TextArg(es, 0));
    return Undefined();
}

// The engine calls the functions from C: nothing may be thrown back into it.
template <jsValue (*Function)(jsExecState)> jsValue Guarded(jsExecState es)
{
    try {
        return Function(es);
    } catch (...) {
        OV_LOG_CAUGHT(ui, "page script function");
        return Undefined();
    }
}

template <jsValue (*Function)(jsExecState)> void Bind(const char* name, unsigned int argumentCount)
{
    // Each function given as template argument yields its own Guarded instance, so the engine
    // receives a plain function pointer with no extra state. Without jsBindFunction nothing is
    // registered.
    if (jsBindFunction) jsBindFunction(name, &Guarded<Function>, argumentCount);
}

}  // namespace

void BindCommonScriptFunctions()
{
    Bind<JsCopyTextData>("jsCopyTextData", 1);
    Bind<JsCommonTipDlg>("jsCommonTipDlg", 1);
    Bind<JsGetSystemInfo>("jsGetSystemInfo", 0);
    Bind<ShowFeedbackWindow>("ShowFeedbackWindow", 0);
}

void BindPageScriptFunctions(int dialogType)
{
    switch (dialogType) {
    case 1:
        Bind<JsLoginDlgNotify>("jsLoginDlgNotify", 1);
        Bind<JsQQLoginClick>("jsQQLoginClick", 1);
        break;
    case 7:
    case 8:
        Bind<JsLoginDlgNotify>("jsLoginDlgNotify", 1);
        break;
    case 4:
    case 9:
        Bind<UserinfoDlgNotify>("UserinfoDlgNotify", 1);
        Bind<WcUserLogin>("wc_UserLogin", 1);
        break;
    case 5:
        Bind<JsAboutDlgNotify>("jsAboutDlgNotify", 1);
        break;
    case 10:
        Bind<FbClose>("fb_close", 1);
        Bind<FbOpenUrl>("fb_OpenUrl", 1);
        break;
    // Registers nothing, but names bound for an earlier dialog remain callable, so each function
    // has to check its caller itself.
    default:
        break;
    }
}

void SetWkeUrlOpener(WkeUrlOpener opener)
{
    SOUI::SetUrlOpener(std::move(opener));
}

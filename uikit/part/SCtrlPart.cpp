/*
 * Fills a part with children from its own layout document and passes selected host messages to the
 * assigned handler. Setting "src" rebuilds the content through LoadSource; for those messages
 * ProcessSwndMessage calls the handler first, then the base, and reports them as not handled.
 */
#include "uikit/part/SCtrlPart.h"

#include "kit/core/SUiContext.h"
#include "kit/core/SXml.h"

namespace SOUI {

HRESULT SCtrlPart::SetAttribute(const SStringW& name, const SStringW& value, bool loading)
{
    if (name.EqualsNoCase(L"src") && !value.IsEmpty()) LoadSource(value);
    return SCaptionEx::SetAttribute(name, value, loading);
}

void SCtrlPart::LoadSource(const SStringW& value)
{
    if (SWindow* first = GetFirstChild()) DestroyChild(first);
    // Stored before loading, so GetSource names the requested document even when it cannot be
    // loaded.
    m_source = value;
    SUiContext* ctx = SUiContext::Current();
    SXmlDoc doc;
    if (!ctx || !ctx->LoadXmlDoc(doc, value)) return;  // a missing part stays empty
    const SXmlNode top = doc.FirstChild();
    if (top && top.NameIs(L"include")) CreateChildren(top.FirstChild());
    RequestRelayout();
}

BOOL SCtrlPart::ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult)
{
    // The WM_USER bound also lets through WM_APP and registered messages, whose numbers are
    // higher.
    const bool forwarded =
        uMsg == WM_COPYDATA || uMsg == WM_COMMAND || uMsg == WM_TIMER || uMsg == WM_INITDIALOG || uMsg >= WM_USER;
    if (!forwarded) return SCaptionEx::ProcessSwndMessage(uMsg, wParam, lParam, lResult);

    SetMsgHandled(FALSE);
    LRESULT result = 0;
    if (m_handler) {
        switch (uMsg) {
        case WM_COPYDATA:
            m_handler->OnCopyData(wParam, lParam);
            break;
        case WM_COMMAND:
            m_handler->OnCommand(HIWORD(wParam), LOWORD(wParam), lParam);
            break;
        case WM_TIMER:
            m_handler->OnTimer(wParam);
            break;
        case WM_INITDIALOG:
            m_handler->OnInit(uMsg, wParam, lParam);
            break;
        default:
            result = m_handler->OnMessage(uMsg, wParam, lParam);
            break;
        }
    }
    SCaptionEx::ProcessSwndMessage(uMsg, wParam, lParam, lResult);
    // Written after the base call, which gets the same lResult. Only OnMessage supplies a value;
    // for the other four messages, or without a handler, it is 0.
    lResult = result;
    // Never handled here: the host passes the message to the next part and
    // then to the kit.
    return FALSE;
}

}  // namespace SOUI

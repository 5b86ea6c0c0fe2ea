/*
 * Connects the owned dialog to this object's virtual handlers. The lambdas capture `this` and
 * dispatch when called, so overrides in derived classes run although binding happens in the base
 * constructor.
 */
#include "uikit/dialog/EasyDlgBase.h"

EasyDlgBase::EasyDlgBase(LPCWSTR layoutId) : m_dialog(layoutId)
{
    m_dialog.m_onCancel = [this] { return OnCancel(); };
    m_dialog.m_onConfirm = [this] { return OnConfirm(); };
    m_dialog.m_onInit = [this](SOUI::SDlgBase* dialog, HWND focus, LPARAM lParam) {
        return OnInitDialog(dialog, focus, lParam);
    };
    m_dialog.m_onClose = [this] { return OnClose(); };
    m_dialog.m_onTimer = [this](UINT_PTR id, LPARAM lParam) { OnTimer(id, static_cast<UINT_PTR>(lParam)); };
    m_dialog.m_onDestroy = [this] { OnDestroy(); };
    m_dialog.m_onCreate = [this](CREATESTRUCTW* cs) { return OnCreate(cs); };
}

EasyDlgBase::~EasyDlgBase()
{
    // A window still up would call the handlers of a half-destroyed object.
    m_dialog.m_onCancel = m_dialog.m_onConfirm = m_dialog.m_onClose = nullptr;
    m_dialog.m_onInit = nullptr;
    m_dialog.m_onTimer = nullptr;
    m_dialog.m_onDestroy = nullptr;
    m_dialog.m_onCreate = nullptr;
    // Comes after the unbinding because destroying the window sends WM_DESTROY, and the derived
    // part of the object is already gone by now.
    if (m_dialog.IsWindow()) m_dialog.DestroyWindow();
}

INT_PTR EasyDlgBase::DoModal(HWND parent)
{
    return m_dialog.DoModal(parent);
}

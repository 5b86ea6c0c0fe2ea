/*
 * Hands OLE the IDropTarget interface and answers its drag calls with S_OK and DROPEFFECT_NONE, a
 * valid refusal rather than an error; a null effect pointer gives E_INVALIDARG.
 */
#include "kit/host/SHostDropTarget.h"

namespace SOUI {

HRESULT SHostDropTarget::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *ppv = static_cast<IDropTarget*>(this);
        // By the COM rule the pointer handed out carries a reference, which the caller releases.
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT SHostDropTarget::DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect)
{
    if (!effect) return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    return S_OK;
}

HRESULT SHostDropTarget::DragOver(DWORD, POINTL, DWORD* effect)
{
    if (!effect) return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    return S_OK;
}

HRESULT SHostDropTarget::Drop(IDataObject*, DWORD, POINTL, DWORD* effect)
{
    if (!effect) return E_INVALIDARG;
    *effect = DROPEFFECT_NONE;
    return S_OK;
}

}  // namespace SOUI

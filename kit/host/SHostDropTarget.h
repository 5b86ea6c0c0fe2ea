#pragma once
// The host window's own OLE drop target, for RegisterDragDrop on the host's
// HWND. No control of the kit takes drops, so it answers every drag with
// DROPEFFECT_NONE: the window can be registered and drags over it show the
// "no drop" cursor instead of reaching whatever lies below.
//
// The object lives inside its host; the references OLE takes are dropped
// by RevokeDragDrop, which the host calls when its window is destroyed, so
// the count never decides the object's life.

#include <ole2.h>

#include <atomic>

namespace SOUI {

class SHostDropTarget : public IDropTarget {
public:
    SHostDropTarget() = default;
    SHostDropTarget(const SHostDropTarget&) = delete;
    SHostDropTarget& operator=(const SHostDropTarget&) = delete;
    virtual ~SHostDropTarget() = default;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }

    // IDropTarget
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL pt, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL pt, DWORD* effect) override;

    // References held by others (OLE while registered).
    ULONG GetRefCount() const { return m_refs; }

private:
    std::atomic<ULONG> m_refs{0};
};

}  // namespace SOUI

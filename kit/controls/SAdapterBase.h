#pragma once
// The adapter bases: the observer list and kit defaults for every slot but
// GetCount and GetView, which each adapter answers itself.
//
//   class MyAdapter : public SOUI::SAdapterBase {
//     int GetCount() override { return n; }
//     void GetView(int pos, SWindow* item, SXmlNode tpl) override { ... }
//   };
//   ...
//   adapter->NotifyDataSetChanged();  // the view asks for its items again

#include <algorithm>
#include <vector>

#include "kit/controls/ILvAdapter.h"
#include "kit/core/SWindow.h"

namespace SOUI {

// The observer list of an adapter; each registered observer is held with a
// reference until it is unregistered or the adapter goes.
class SLvObserverMgr {
public:
    SLvObserverMgr() = default;
    SLvObserverMgr(const SLvObserverMgr&) = delete;
    SLvObserverMgr& operator=(const SLvObserverMgr&) = delete;
    ~SLvObserverMgr()
    {
        for (ILvDataSetObserver* o : m_observers) o->Release();
    }
    void Register(ILvDataSetObserver* o)
    {
        if (!o || std::find(m_observers.begin(), m_observers.end(), o) != m_observers.end()) return;
        o->AddRef();
        m_observers.push_back(o);
    }
    void Unregister(ILvDataSetObserver* o)
    {
        auto it = std::find(m_observers.begin(), m_observers.end(), o);
        if (it == m_observers.end()) return;
        m_observers.erase(it);
        o->Release();
    }
    // Observers may unregister while being told: each call works on a copy,
    // holding a reference for its duration.
    template <class Fn> void ForEach(Fn fn)
    {
        std::vector<ILvDataSetObserver*> snapshot = m_observers;
        for (ILvDataSetObserver* o : snapshot) o->AddRef();
        for (ILvDataSetObserver* o : snapshot) fn(o);
        for (ILvDataSetObserver* o : snapshot) o->Release();
    }
    size_t Count() const { return m_observers.size(); }

private:
    std::vector<ILvDataSetObserver*> m_observers;
};

template <class BaseInterface> class LvAdatperImpl : public BaseInterface {
public:
    void RegisterDataSetObserver(ILvDataSetObserver* observer) override { m_obzMgr.Register(observer); }
    void UnregisterDataSetObserver(ILvDataSetObserver* observer) override { m_obzMgr.Unregister(observer); }

    // Tells every registered observer that the data changed.
    void NotifyDataSetChanged()
    {
        m_obzMgr.ForEach([](ILvDataSetObserver* o) { o->OnChanged(); });
    }
    void NotifyDataSetInvalidated()
    {
        m_obzMgr.ForEach([](ILvDataSetObserver* o) { o->OnInvalidated(); });
    }
    void NotifyItemDataChanged(int position)
    {
        m_obzMgr.ForEach([position](ILvDataSetObserver* o) { o->OnItemChanged(position); });
    }
    size_t GetObserverCount() const { return m_obzMgr.Count(); }

    // Kit defaults: one view type, the item's content size, empty when no
    // items.
    int GetItemViewType(int, DWORD) override { return 0; }
    int GetViewTypeCount() override { return 1; }
    SIZE GetViewDesiredSize(int, SWindow* item, int wid, int hei) override
    {
        return item ? SIZE(item->GetDesiredSize(wid, hei)) : SIZE{wid, hei};
    }
    bool IsEmpty() override { return this->GetCount() <= 0; }
    ULONG_PTR GetItemData(int) override { return 0; }
    void InitByTemplate(SXmlNode) override {}

protected:
    SLvObserverMgr m_obzMgr;
};

// The base of list and tile adapters.
class SAdapterBase : public TObjRefImpl<LvAdatperImpl<ILvAdapter>> {};

// The base of multi-column adapters: no sorting, column names left to it.
class SMcAdapterBase : public TObjRefImpl<LvAdatperImpl<IMcAdapter>> {
public:
    bool OnSort(int, UINT*, int) override { return false; }
};

}  // namespace SOUI

// The multi-column list extension's ear on its adapter. A changed data set
// or a changed row refreshes the whole list at once; an invalidated one
// only marks the rows for rebuilding at the list's next paint, so a burst
// of notices costs one rebuild.
#pragma once

#include "kit/controls/ILvAdapter.h"
#include "kit/core/SObjRef.h"

namespace SOUI {

class SMCListViewEx;

class SMCListViewDataSetObserverEx : public TObjRefImpl<ILvDataSetObserver> {
public:
    explicit SMCListViewDataSetObserverEx(SMCListViewEx* list) : m_list(list) {}

    void OnChanged() override;
    void OnInvalidated() override;
    void OnItemChanged(int row) override;
    // The list is going: notices still in flight reach nobody.
    void Detach() { m_list = nullptr; }

private:
    SMCListViewEx* m_list;
};

}  // namespace SOUI

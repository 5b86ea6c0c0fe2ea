/*
 * Passes the adapter's notices on to the list, treating a changed row like a changed data set;
 * after Detach they are dropped.
 */
#include "uikit/CustomControls/SMCListViewDataSetObserverEx.h"

#include "uikit/CustomControls/SMCListViewEx.h"

namespace SOUI {

void SMCListViewDataSetObserverEx::OnChanged()
{
    if (m_list) m_list->OnDataSetChanged();
}

void SMCListViewDataSetObserverEx::OnInvalidated()
{
    if (m_list) m_list->OnDataSetInvalidated();
}

void SMCListViewDataSetObserverEx::OnItemChanged(int)
{
    if (m_list) m_list->OnDataSetChanged();
}

}  // namespace SOUI

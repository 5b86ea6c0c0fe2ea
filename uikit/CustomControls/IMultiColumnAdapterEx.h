// The adapter of the multi-column list extension: beyond the kit's
// multi-column adapter it owns the multi-selection, which the list's
// gestures (Shift/Ctrl presses, the rubber band, dragging selected rows)
// drive through these calls.
#pragma once

#include "kit/controls/ILvAdapter.h"

namespace SOUI {

class SItemPanel;

struct IMultiColumnAdapterEx : IMcAdapter {
    // The list's current row changed (or a veto put the old one back); -1 none.
    virtual void SetCurrentRow(int row) = 0;
    virtual bool IsRowSelected(int row) const = 0;
    virtual void ToggleRow(int row) = 0;
    virtual void ExtendToRow(int row) = 0;
    // A plain press starting a rubber band, on a row or -1 on empty space.
    virtual void BeginPress(int row) = 0;
    virtual void DragExtendTo(int row) = 0;
    virtual void EndSelectionGesture() = 0;
    // Selected rows dragged to the insert position `row` (-1 outside the rows).
    virtual void DropSelectedAt(int row) = 0;
    virtual void HoldOnRow(SItemPanel* panel) = 0;
};

}  // namespace SOUI

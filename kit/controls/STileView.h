#pragma once
// The tile view: items of one size in rows (as many per row as fit), filled
// by an adapter from the view's <template>, scrolled vertically. Only the
// items in view have windows (tiles); a tile leaving the view is hidden and
// kept for reuse by an item of the same view type.
//
//   <tileview sbSkin="skin_scrollbar" scrollSpeed="20" marginSize="0">
//     <template itemWidth="405" itemHeight="122"> ...tile content... </template>
//   </tileview>
//
// Notes:
// - After every notice of the adapter (SetAdapter too) each tile in view is
//   handed to the adapter's GetView again. A layout pass or a scroll only
//   asks for items that came into view, so a GetView that changes
//   attributes (and so asks for a new layout) cannot make layouts chase
//   each other.
// - Tiles are children of the view, placed by it (their own pos is not
//   used); their events take the normal route.
// - The view takes the focus when clicked, and a tile's handler may give it
//   the focus so that the wheel scrolls it.

#include <vector>

#include "kit/controls/ILvAdapter.h"
#include "kit/controls/SPanel.h"

namespace SOUI {

class STileView : public SPanel {
    SOUI_CLASS_NAME(STileView, SPanel, L"tileview")

public:
    STileView();
    ~STileView() override;

    // Takes a reference; null detaches. The view refreshes at once.
    BOOL SetAdapter(ILvAdapter* adapter);
    ILvAdapter* GetAdapter() const { return m_adapter; }
    SXmlNode GetTemplate() const { return m_template.FirstChild(); }

    // Tile size and gap in pixels at the current scale.
    CSize GetTileSize() const;
    int GetMarginSize() const;
    // Tiles per row in the current client width (at least 1).
    int GetColumnCount() const;
    // The item's place in host coordinates (scrolled).
    CRect GetItemRect(int position) const;
    // The tile of an item in view, else null.
    SWindow* GetItemPanel(int position) const;
    int GetVisibleCount() const { return static_cast<int>(m_visible.size()); }
    // Scrolls the least needed to show the whole item.
    void EnsureVisible(int position);

    // Rebuilds everything from the adapter (what a change notice does).
    void OnDataSetChanged();

    HRESULT SetAttribute(const SStringW& name, const SStringW& value, bool loading = false) override;
    BOOL ProcessSwndMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) override;
    void UpdateChildrenPosition() override;

protected:
    void OnInitFinished(SXmlNode node) override;
    void OnScrollPosChanged(BOOL bVertical, int oldPos) override;

private:
    class Observer;
    struct Tile {
        int position;
        int type;
        SWindow* wnd;
    };
    void UpdateScrollBar();
    // Gives tiles to the items in view; refreshAll asks the adapter for every
    // one of them, else only for items that came into view.
    void UpdateVisibleItems(bool refreshAll);
    void PlaceTiles();
    int ItemCount() const;

    SAutoRefPtr<ILvAdapter> m_adapter;
    Observer* m_observer;
    SXmlDoc m_template;
    SLayoutSize m_tileWidth{100.0f, LayoutUnit::dp};
    SLayoutSize m_tileHeight{100.0f, LayoutUnit::dp};
    SLayoutSize m_marginSize{0.0f, LayoutUnit::dp};
    std::vector<Tile> m_visible;   // in position order
    std::vector<Tile> m_recycled;  // hidden, waiting for an item of their type
    bool m_bUpdating = false;
};

}  // namespace SOUI

#pragma once

// A hierarchy of items shown as rows: each row is an item of the open part of the tree,
// indented by its depth, with connecting lines, an expander box for items with children, an
// optional check box and the caption. One item is selected. Open, checked and selected items
// are kept in the window state by caption text.

#include "gui/controls/lists/MListControl.h"
#include "gui/controls/tree/MTreeItem.h"

#include <memory>
#include <vector>

struct MTreeItemEventPayload : MEventPayload
{
    int64_t value = 0;
    MTreeItem* item = nullptr;
};
using MTreeItemEvent = MEventOf<MTreeItemEventPayload>;

class MTreeControl : public MListControl
{
public:
    enum TreeFlag : uint8_t
    {
        OwnsItems = 0x01,
        ShowRoot = 0x02,
        ClickOpens = 0x04,
        CloseOthers = 0x08,
    };

    MTreeControl(MControl* parent, const MString& id);
    ~MTreeControl() override;

    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    void UpdatePosition() override;
    void PaintContent(MDrawer& drawer) override;
    void Actualise() override;
    bool GetHelp(MXMLItem& node) override;
    int32_t OnEvent(MInputEvent& event) override;
    int32_t GetCursor(MPoint point, MCursorImage** image) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;
    virtual void PaintItem(MDrawer& drawer, const MRect& row, const MRect& clip, int32_t index);
    virtual MCaptionRef GetItemCaption(MTreeItem* item) { return item->caption; }
    virtual bool SaveItemState(MTreeItem* item, MXMLItem& node);
    virtual void LoadItemState(MTreeItem* item, MXMLItem& node);

    // Replaces the root (an owned old one goes with its subtree; the same root does nothing).
    void SetRoot(MTreeItem* root);
    void SetRootItem(MTreeItem* root) { SetRoot(root); }
    void NewRoot();
    void CreateEmptyRoot() { NewRoot(); }
    MTreeItem* GetRoot() const { return m_root; }
    MTreeItem* GetSelected() const { return m_selected; }
    const std::vector<MTreeItem*>& GetRows() const { return m_rows; }
    int32_t RowOf(const MTreeItem* item) const;
    void SelectRow(int32_t row, bool notify);
    // Makes the item the selection (scrolled into view) unless it is already; with notify the
    // selection event is posted.
    void SelectItem(MTreeItem* item, bool notify);
    // Forgets the selection without an event (the next rebuild selects the first row).
    void ClearSelection() { m_selected = nullptr; }
    // Drops what a lazy item read; a selection inside it moves to the item. The caller
    // actualises.
    void DropChildrenOf(MTreeItem* item);
    // Takes an item (not the root) out of its parent and deletes it; a selection inside it
    // moves to select, which must lie outside it. The caller actualises.
    void RemoveItem(MTreeItem* item, MTreeItem* select);
    // Makes the row's item current; the current row or one out of range posts nothing.
    void SetCurrentItemIndex(int32_t row, bool notify);
    void ToggleCheck(MTreeItem* item);
    void ToggleOpen(MTreeItem* item);
    void SetSubtreeOpen(MTreeItem* item, bool open, bool actualise);
    void EnsureItemVisible(MTreeItem* item);
    void EnsureRowVisible(int32_t row);
    // The text that names an item in the window state (its caption; trees of other item
    // kinds name them otherwise) and the first child of that name, ignoring case and accents.
    virtual MString GetItemKey(const MTreeItem* item) const;
    int32_t FindChildByKey(MTreeItem* item, const MString& key) const;

    // The caption of the row shown while an open item's children are pending.
    MCaptionRef pendingCaption;
    MTreeItemEvent onItemCheckChanged;
    MTreeItemEvent onItemOpenChanged;
    int32_t showLines = 1;
    int32_t leftMargin = 2;
    int32_t indent = 14;
    int32_t lineOffset = 5;
    int32_t lineGap = 2;
    int32_t expanderSize = 9;
    uint8_t treeFlags = OwnsItems | ShowRoot | CloseOthers;

protected:
    void PostSelectionChanged();
    void RebuildRows();

private:
    void Walk(MTreeItem* item);
    // The next placeholder row for item's pending children (reused from rebuild to rebuild).
    MTreeItem* PlaceholderFor(MTreeItem* item);
    // The row from row on, in the direction of step, that is no placeholder; -1 for none.
    int32_t SelectableRow(int32_t row, int32_t step) const;
    void OnScrolled(MEventPayload* payload);
    void PostItemEvent(MTreeItemEvent& event, MTreeItem* item);
    int32_t Depth(const MTreeItem* item) const;
    bool OnCheckBox(const MTreeItem* item, int32_t x) const;
    bool OnExpander(MTreeItem* item, int32_t x) const;
    int32_t RowAt(int32_t y) const;
    void ClearStates(MTreeItem* item);
    // Pointers into the subtree below item (and item itself when inclusive) are let go.
    void ForgetBelow(MTreeItem* item, bool inclusive, MTreeItem* select);

    MTreeItem* m_root = nullptr;
    MTreeItem* m_selected = nullptr;
    std::vector<MTreeItem*> m_rows;
    MTreeItem* m_pending = nullptr;
    std::vector<std::unique_ptr<MTreeItem>> m_placeholders;
    size_t m_placeholdersUsed = 0;
};

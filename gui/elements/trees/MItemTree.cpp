/*
 * Builds trees whose rows are told apart by id rather than by caption: CreateRoot and AddChild
 * make the items, the base tree holds them, and GetItemKey gives back the id as an item's key.
 */
#include "gui/elements/trees/MItemTree.h"

#include "gui/controls/scrolling/MScrollBar.h"

#include <algorithm>

MItemTree::MItem::MItem(const MString& itemId, const MCaptionRef& itemCaption) : id(itemId)
{
    caption = itemCaption;
}

MItemTree::MItemTree(MControl* parent, const MString& id) : MTreeControl(parent, id)
{
    // The style's upper-case captions never apply to the rows.
    SetFlag(UpperCase, false);
    // The state keeps the selection, which is scrolled into view on loading, not the scroll bar.
    GetScrollBar()->SetFlag(EnableSaveState, false);
}

MString MItemTree::GetItemKey(const MTreeItem* item) const
{
    // The cast is unchecked, so every item put into this tree must be an MItem.
    return static_cast<const MItem*>(item)->id;
}

MItemTree::MItem* MItemTree::CreateRoot(const MString& id, const MCaptionRef& caption)
{
    auto* root = new MItem(id, caption);
    SetRoot(root);
    return root;
}

// Only this batch is sorted: ids "b", "A", "a" go in as "A", "a", "b", and children the parent
// already has are not compared.
void MItemTree::AddChildrenSorted(MItem* parent, std::vector<std::unique_ptr<MItem>> children)
{
    std::stable_sort(children.begin(), children.end(),
                     [](const std::unique_ptr<MItem>& a, const std::unique_ptr<MItem>& b) {
                         return CompareNoCase(a->id, b->id) < 0;
                     });
    for (auto& child : children)
        parent->AddChild(std::move(child));
}

MItemTree::MItem* MItemTree::AddChild(MItem* parent, const MString& id, const MCaptionRef& caption)
{
    return static_cast<MItem*>(parent->AddChild(std::make_unique<MItem>(id, caption)));
}

#pragma once
// A tree of plain items: an id that names the item among its siblings in the window state, a
// caption, open and check states and children. The preset window builds its folder tree on
// it. Rows, painting, keys and clicks are the tree control's; the window state names items by
// id (matched ignoring case and accents) instead of by caption.

#include "gui/controls/tree/MTreeControl.h"

#include <memory>
#include <vector>

class MItemTree : public MTreeControl
{
public:
    class MItem : public MTreeItem
    {
    public:
        MItem(const MString& itemId, const MCaptionRef& itemCaption);
        MString id;
        void* userData = nullptr; // not owned
    };

    MItemTree(MControl* parent, const MString& id);

    MString GetItemKey(const MTreeItem* item) const override;

    // A new root of the given id and caption (the tree owns it), replacing the old one.
    MItem* CreateRoot(const MString& id, const MCaptionRef& caption);
    // Adds the children sorted by id (stable, ignoring case and accents) and links them.
    static void AddChildrenSorted(MItem* parent, std::vector<std::unique_ptr<MItem>> children);
    static MItem* AddChild(MItem* parent, const MString& id, const MCaptionRef& caption);
};

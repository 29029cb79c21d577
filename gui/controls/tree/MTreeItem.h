#pragma once

// One item of a tree control: its children (owned), the links to its parent and siblings, its
// depth, its open, check and enabled flags and its caption. Items whose children come from
// elsewhere read them when the tree asks and may deliver them later.

#include "graphics/captions/MCaption.h"

#include <cstdint>
#include <memory>
#include <vector>

class MTreeItem
{
public:
    enum Flag : uint8_t
    {
        CheckMask = 0x03,
        Enabled = 0x04,
        PaintedSelected = 0x08,
        Open = 0x10,
        HasCheckBox = 0x20,
        // The row the tree shows below an open item whose children are still pending.
        Placeholder = 0x40,
    };
    static constexpr uint8_t kNewFlags = 0x34;

    MTreeItem();
    virtual ~MTreeItem();
    MTreeItem(const MTreeItem&) = delete;
    MTreeItem& operator=(const MTreeItem&) = delete;

    MTreeItem* AddChild(std::unique_ptr<MTreeItem> child);
    // Deletes every child (and their subtrees); freeStorage also gives the list's storage back.
    void ClearChildren(bool freeStorage = false);
    // Unlinks the child from its siblings and deletes it with its subtree.
    void RemoveChild(MTreeItem* child);

    // Items whose children come from elsewhere (a folder read from disk) read them when the
    // tree needs them and drop them when it closes the item, so that the next opening reads
    // them afresh; plain items hold their children all the time.
    virtual void EnsureChildren() {}
    virtual void DropChildren() {}
    // The tree's own opening: starts reading the children, true when they are at hand now;
    // false when they are pending and come later (the tree then shows a placeholder row).
    virtual bool RequestChildren()
    {
        EnsureChildren();
        return true;
    }
    virtual bool ChildrenPending() const { return false; }
    // Whether the children are at hand without reading them.
    virtual bool ChildrenKnown() const { return true; }
    // Whether the item has nothing to open (no expander); a lazy item may ask the disk.
    virtual bool IsLeaf() { return m_children.empty(); }
    const std::vector<std::unique_ptr<MTreeItem>>& GetChildren() const { return m_children; }
    bool HasChildren() const { return !m_children.empty(); }
    bool IsOpen() const { return (flags & Open) != 0; }
    void SetOpen(bool on) { flags = on ? flags | Open : flags & ~Open; }
    uint8_t GetCheck() const { return flags & CheckMask; }
    void SetCheck(uint8_t state) { flags = uint8_t((flags & ~CheckMask) | (state & CheckMask)); }
    bool IsEnabled() const { return (flags & Enabled) != 0; }
    bool IsPlaceholder() const { return (flags & Placeholder) != 0; }
    // Whether the item lies below other (a descendant, not other itself).
    bool IsBelow(const MTreeItem* other) const;

    MTreeItem* parent = nullptr;
    MTreeItem* next = nullptr;
    MTreeItem* previous = nullptr;
    int32_t level = 0;
    uint8_t flags = kNewFlags;
    MCaptionRef caption;
    // An attached object the item deletes when it owns it.
    void* attached = nullptr;
    void (*deleteAttached)(void*) = nullptr;

private:
    std::vector<std::unique_ptr<MTreeItem>> m_children;
};

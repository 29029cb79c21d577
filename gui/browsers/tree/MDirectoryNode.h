#pragma once

// One node of a directory tree: a folder of the file system (or, when the tree shows files, a
// file) whose children are read from disk only when they are needed, with its caption, an
// optional folder icon and the per-folder display settings a folder may carry in a
// ".dirsettings" file. A root with an empty path stands for the whole file system: its children
// are the root folder and the user's standard folders. Every path the browsers work with comes
// from GetPath and GetPathInTree. Nodes are the items of the directory tree control: their
// parent, sibling links, depth (level) and open and check flags are the tree item's.
//
// A tree's root may carry a lister: the tree's own opening of a folder (RequestChildren) then
// lists it on the lister's worker, and the node's children are pending until the listing is
// handed over on the GUI thread. EnsureChildren still reads at once, for walks by path.

#include "core/text/MString.h"
#include "graphics/captions/MCaption.h"
#include "graphics/raster/MBitmap.h"
#include "gui/controls/tree/MTreeControl.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MDirectoryLister;
struct MDirectoryListing;
class MFileFinderEntry;
class MListedFolder;

class MDirectoryNode : public MTreeItem
{
public:
    enum ListingFlag : uint8_t
    {
        ChildrenRead = 0x01,
        LeafKnown = 0x02,
        IsLeafFolder = 0x04,
    };
    enum Option : uint8_t
    {
        ShowFiles = 0x01,
        ShowIconsAndSettings = 0x02,
    };

    // A child made from a listing entry of parentPath; listed, when given, is that listing's
    // lookup for the icon and settings.
    MDirectoryNode(const MString& parentPath, bool showIcons, bool showFiles, const MFileFinderEntry& entry,
                   const MListedFolder* listed = nullptr);
    // A root: the folder at the top of a tree (empty: the whole file system).
    MDirectoryNode(const MString& rootPath, bool showFiles, bool showIcons, int8_t priority);
    ~MDirectoryNode() override;
    MDirectoryNode(const MDirectoryNode&) = delete;
    MDirectoryNode& operator=(const MDirectoryNode&) = delete;

    // Lists the node's folders (and files when shown) as children, sorted; a folder that cannot
    // be listed keeps what was read. Callers set ChildrenRead first.
    void ReadChildren();
    // Reads the children when they have not been read yet (a pending listing is cancelled).
    void EnsureChildren() override;
    // With a lister at the root, starts listing on its worker unless the children are read or
    // pending, and waits for them up to the lister's wait; without one, reads at once.
    bool RequestChildren() override;
    bool ChildrenPending() const override { return m_listing != nullptr; }
    // Takes the children of a listing done for this node (GUI thread).
    void AdoptListing(MDirectoryListing& listing);
    // Deletes the children and forgets the listing, so that the folder is read again.
    void DropChildren() override;
    bool ChildrenKnown() const override { return (listingFlags & ChildrenRead) != 0; }
    // True when the node is known to have no subfolders (listing at most up to the first one);
    // never while its children are pending.
    bool IsLeaf() override;
    // Lists the folder path as nodes into read, sorted when the listing was complete (what a
    // failed listing read stays, unsorted); stops early once cancelled is set. Any thread.
    static bool ListInto(const MString& path, bool showIcons, bool showFiles,
                         const std::atomic<bool>* cancelled,
                         std::vector<std::unique_ptr<MDirectoryNode>>& read);
    MString GetPath() const;
    MString GetPathInTree() const;
    // The first child with exactly that name, else the first equal to it by natural comparison;
    // -1 for none.
    int32_t FindChild(const MString& name) const;
    // The caption shown for the node; a root shows rootCaption.
    MCaptionRef GetCaption(const MCaptionRef& rootCaption) const;
    bool IsRoot() const { return parent == nullptr; }
    size_t GetChildCount() const { return GetChildren().size(); }
    MDirectoryNode* GetChild(size_t index) const { return static_cast<MDirectoryNode*>(GetChildren()[index].get()); }
    MDirectoryNode* GetParent() const { return static_cast<MDirectoryNode*>(parent); }
    MDirectoryNode* GetNext() const { return static_cast<MDirectoryNode*>(next); }
    MDirectoryNode* GetPrevious() const { return static_cast<MDirectoryNode*>(previous); }

    // The sort order of siblings: priority, then files before folders, then natural name order;
    // stable.
    static void Sort(std::vector<std::unique_ptr<MDirectoryNode>>& nodes);
    // The ".dirsettings" keys of a folder's settings item (the font index and the priority).
    static void ReadFolderSettings(const MString& folder, int32_t& font, int8_t& priority);

    MString name;
    // The text shown (the tree item's caption reference is built from it by GetCaption).
    MString caption;
    bool isDirectory = true;
    bool isAbsolute = false;
    int8_t priority = 0;
    uint8_t listingFlags = 0;
    uint8_t options = 0;
    int32_t font = -1;
    MString rootPath;
    MBitmap ownBitmap;
    MBitmap* icon = nullptr; // the shared icon cache's
    // A root's lister (the tree's); null: folders are read on the calling thread.
    MDirectoryLister* lister = nullptr;

private:
    void CancelListing();

    std::shared_ptr<MDirectoryListing> m_listing;
};

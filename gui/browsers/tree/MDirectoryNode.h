#pragma once

// One node of a directory tree: a folder of the file system (or, when the tree shows files, a
// file) whose children are read from disk only when they are needed, with its caption, an
// optional folder icon and the per-folder display settings a folder may carry in a
// ".dirsettings" file. A root with an empty path stands for the whole file system: its children
// are the root folder and the user's standard folders. Every path the browsers work with comes
// from GetPath and GetPathInTree.

#include "core/text/MString.h"
#include "graphics/captions/MCaption.h"
#include "graphics/raster/MBitmap.h"

#include <cstdint>
#include <memory>
#include <vector>

class MFileFinderEntry;

class MDirectoryNode
{
public:
    enum ItemFlag : int32_t
    {
        CheckMask = 0x03,
        ItemEnabled = 0x04,
        ItemOpen = 0x10,
        ItemShowsCheck = 0x20,
    };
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

    // A child made from a listing entry of parentPath.
    MDirectoryNode(const MString& parentPath, bool showIcons, bool showFiles, const MFileFinderEntry& entry);
    // A root: the folder at the top of a tree (empty: the whole file system).
    MDirectoryNode(const MString& rootPath, bool showFiles, bool showIcons, int8_t priority);
    ~MDirectoryNode();
    MDirectoryNode(const MDirectoryNode&) = delete;
    MDirectoryNode& operator=(const MDirectoryNode&) = delete;

    // Lists the node's folders (and files when shown) as children, sorted; a folder that cannot
    // be listed keeps what was read. Callers set ChildrenRead first.
    void ReadChildren();
    // Reads the children when they have not been read yet.
    void EnsureChildren();
    void ClearChildren(bool keep, bool freeStorage);
    // True when the node is known to have no subfolders (listing at most up to the first one).
    bool IsLeaf();
    MString GetPath() const;
    MString GetPathInTree() const;
    // The first child with that name (natural comparison), or -1.
    int32_t FindChild(const MString& name) const;
    // The caption shown for the node; a root shows rootCaption.
    MCaptionRef GetCaption(const MCaptionRef& rootCaption) const;
    bool IsRoot() const { return parent == nullptr; }

    // The sort order of siblings: priority, then files before folders, then natural name order;
    // stable.
    static void Sort(std::vector<std::unique_ptr<MDirectoryNode>>& nodes);
    // The ".dirsettings" keys of a folder's settings item (the font index and the priority).
    static void ReadFolderSettings(const MString& folder, int32_t& font, int8_t& priority);

    MString name;
    MString caption;
    bool isDirectory = true;
    bool isAbsolute = false;
    int8_t priority = 0;
    int32_t itemFlags = ItemEnabled | ItemShowsCheck;
    MDirectoryNode* parent = nullptr;
    MDirectoryNode* next = nullptr;
    MDirectoryNode* previous = nullptr;
    int32_t depth = 0;
    uint8_t listingFlags = 0;
    std::vector<std::unique_ptr<MDirectoryNode>> children;
    uint8_t options = 0;
    int32_t font = -1;
    MString rootPath;
    MBitmap ownBitmap;
    MBitmap* icon = nullptr; // the shared icon cache's
};

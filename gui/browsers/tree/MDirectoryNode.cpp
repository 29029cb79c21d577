/*
 * Builds and reads the nodes of a directory tree. ListInto turns a folder's entries into detached
 * nodes, and either ReadChildren attaches them at once or AdoptListing attaches them when a
 * worker's listing comes back. listingFlags records what is already known of a folder, and
 * m_listing identifies the one listing the node still waits for, so children are not attached
 * twice. Paths are not stored in child nodes but put together from the names up the parent chain,
 * so they are right only once a node is attached.
 */
#include "gui/browsers/tree/MDirectoryNode.h"

#include "core/containers/MNameLists.h"
#include "core/errors/MException.h"
#include "core/text/MLeadingInteger.h"
#include "gui/browsers/tree/MDirectoryLister.h"
#include "storage/files/MFile.h"
#include "storage/files/MFileFinder.h"
#include "storage/files/MFileIcons.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

namespace
{
MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

// Lists the entries of a folder: folders, files or both, each handed to visit. Returns false
// when the listing failed (the entries so far stay visited).
template <typename Visit> bool List(const MString& path, bool folders, bool files, Visit visit)
{
    try
    {
        MFileFinder finder(path, folders, files, nullptr);
        MFileFinderEntry entry;
        while (finder.Next(entry))
        {
            // A visitor that stops early still counts as success, so true does not mean that the
            // folder was read to its end. IsLeaf relies on this when it stops at the first visible
            // subfolder.
            if (!visit(entry))
                return true;
            entry = MFileFinderEntry();
        }
        return true;
    }
    catch (const MException&)
    {
        return false;
    }
}

// Reads the keys of a ".dirsettings" file known to exist.
void LoadFolderSettings(const MString& path, int32_t& nodeFont, int8_t& nodePriority)
{
    try
    {
        MXMLItem item;
        item.LoadFile(path);
        if (item.FindValue(Key("font")))
        {
            const MString text = item.GetAttributeText(Key("font"), MString());
            const int32_t index = MNamesFontKind.Find(MTextRef(text));
            // Once the key is present the font is never -1: a Find result below 1 gives 0, and
            // GetCaption then applies font 0 instead of leaving the caption's own.
            nodeFont = index > 0 ? index : 0;
        }
        if (const MVariant* value = item.FindValue(Key("priority")))
        {
            // The kind of the value decides its range. Text with the leading integer 200 wraps to
            // -56 and so sorts before 0; kinds other than Text and Int8 give just 0 or 1.
            if (value->GetKind() == MVariant::Text)
                nodePriority = int8_t(uint8_t(MLeadingIntegerWrapped(value->ToString()))); // kept to 8 bits
            else if (value->GetKind() == MVariant::Int8)
                nodePriority = int8_t(value->ToInt());
            else
                nodePriority = value->ToDouble() != 0.0 ? 1 : 0;
        }
    }
    catch (const MException&)
    {
        // A damaged settings file leaves the folder with its defaults.
    }
    catch (...)
    {
        MTraceSystemException("Load directory settings");
    }
}
} // namespace

void MDirectoryNode::ReadFolderSettings(const MString& folder, int32_t& nodeFont, int8_t& nodePriority)
{
    const MString path = MFile::CombinePath(folder, MString(".dirsettings"));
    if (MFile::Exists(path))
        LoadFolderSettings(path, nodeFont, nodePriority);
}

// The two flags come as showIcons, showFiles here but as showFiles, showIcons in the root
// constructor; both are bool, so swapped arguments still compile.
MDirectoryNode::MDirectoryNode(const MString& parentPath, bool showIcons, bool showFiles,
                               const MFileFinderEntry& entry, const MListedFolder* listed)
    : name(entry.name), caption(entry.fullPath ? MFile::GetFileName(entry.name) : entry.name),
      isDirectory(entry.folder != 0), isAbsolute(entry.fullPath != 0), priority(int8_t(entry.priority))
{
    flags = Enabled | HasCheckBox;
    options = uint8_t((showFiles ? ShowFiles : 0) | (showIcons ? ShowIconsAndSettings : 0));
    if (isAbsolute && caption.IsEmpty())
        caption = name; // the root folder "/" has no last component
    if (!showIcons)
        return;
    if (!listed || isAbsolute)
    {
        // The node is not attached to its parent yet, so GetPath would take it for a root; the
        // path is built from parentPath instead.
        const MString fullPath = isAbsolute ? name : MFile::CombinePath(parentPath, name);
        icon = MFile::GetFileIcon(fullPath);
        if (isDirectory && MFile::IsDirectoryOnVolume(fullPath))
            ReadFolderSettings(fullPath, font, priority);
        return;
    }
    // The listing has said whether the entry is a folder: one check each for its own icon and
    // settings files.
    icon = listed->GetIcon(name, isDirectory);
    if (isDirectory && listed->EntryHolds(name, ".dirsettings"))
        LoadFolderSettings(MFile::CombinePath(MFile::CombinePath(parentPath, name), MString(".dirsettings")), font,
                           priority);
}

MDirectoryNode::MDirectoryNode(const MString& path, bool showFiles, bool showIcons, int8_t rootPriority)
    : name(path), priority(rootPriority), rootPath(path)
{
    flags = Enabled | HasCheckBox;
    options = uint8_t((showFiles ? ShowFiles : 0) | (showIcons ? ShowIconsAndSettings : 0));
}

MDirectoryNode::~MDirectoryNode()
{
    // A queued or running listing outlives the node through its shared pointer, so its raw node
    // pointer must be cleared before the node goes.
    CancelListing();
}

bool MDirectoryNode::ListInto(const MString& path, bool showIcons, bool showFiles,
                              const std::atomic<bool>* cancelled,
                              std::vector<std::unique_ptr<MDirectoryNode>>& read)
{
    std::unique_ptr<MListedFolder> listed;
    if (showIcons)
        listed = std::make_unique<MListedFolder>(path);
    auto add = [&](const MFileFinderEntry& entry, bool testHidden) {
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            return false;
        // Only the folder pass tests for hidden entries. IsLeaf applies the same test, so a folder
        // with nothing but hidden subfolders counts as a leaf there too.
        if (testHidden && !entry.fullPath && MFile::IsHiddenSystemFile(path, entry.name))
            return true;
        read.push_back(std::make_unique<MDirectoryNode>(path, showIcons, showFiles, entry, listed.get()));
        return true;
    };
    bool complete = List(path, true, false, [&](const MFileFinderEntry& e) { return add(e, true); });
    if (complete && showFiles && !path.IsEmpty())
        complete = List(path, false, true, [&](const MFileFinderEntry& e) { return add(e, false); });
    if (complete)
        Sort(read);
    return complete;
}

void MDirectoryNode::ReadChildren()
{
    if (!isDirectory)
        return;
    std::vector<std::unique_ptr<MDirectoryNode>> read;
    ListInto(GetPath(), (options & ShowIconsAndSettings) != 0, (options & ShowFiles) != 0, nullptr, read);
    // Adds to the children already there without clearing them, so reading twice without
    // DropChildren in between would duplicate them.
    for (auto& child : read)
        AddChild(std::move(child));
}

void MDirectoryNode::EnsureChildren()
{
    if (listingFlags & ChildrenRead)
        return;
    // A listing still under way would otherwise deliver the same children again. The flag is set
    // whether or not the read succeeds, so an unreadable folder is not tried again until
    // DropChildren.
    CancelListing();
    listingFlags |= ChildrenRead;
    ReadChildren();
}

bool MDirectoryNode::RequestChildren()
{
    if (listingFlags & ChildrenRead)
        return true;
    if (m_listing)
        return false;
    const MDirectoryNode* root = this;
    while (root->parent)
        root = root->GetParent();
    // A file takes this way even with a lister: EnsureChildren marks it as read and ReadChildren
    // adds nothing.
    if (!root->lister || !isDirectory)
    {
        EnsureChildren();
        return true;
    }
    auto listing = std::make_shared<MDirectoryListing>();
    listing->path = GetPath();
    listing->showIcons = (options & ShowIconsAndSettings) != 0;
    listing->showFiles = (options & ShowFiles) != 0;
    listing->node = this;
    // Must be set before AdoptListing, which accepts only the listing held here.
    m_listing = listing;
    root->lister->Request(listing);
    // With a wait of 8 ms, a listing done after 3 ms is adopted here and the result is true. One
    // that needs 50 ms leaves m_listing set and returns false; DeliverFinished adopts it later.
    if (root->lister->WaitAndTake(listing, MDirectoryLister::waitMilliseconds))
        AdoptListing(*listing);
    return (listingFlags & ChildrenRead) != 0;
}

void MDirectoryNode::AdoptListing(MDirectoryListing& listing)
{
    // Turns away a listing that was cancelled or replaced by a newer request. The caller must hold
    // its own reference to the listing, because the reset below gives up the node's.
    if (m_listing.get() != &listing)
        return;
    m_listing.reset();
    listing.node = nullptr;
    // Set for an incomplete listing too: the folder then shows the entries that were read.
    listingFlags |= ChildrenRead;
    for (auto& child : listing.children)
        AddChild(std::move(child));
    listing.children.clear();
}

void MDirectoryNode::CancelListing()
{
    if (!m_listing)
        return;
    // Clearing node is what prevents delivery, even of a listing already finished; the cancelled
    // flag just lets the worker stop sooner. Both DeliverFinished and this run on the GUI thread,
    // so node needs no lock.
    m_listing->node = nullptr;
    m_listing->cancelled.store(true, std::memory_order_relaxed);
    m_listing.reset();
}

void MDirectoryNode::DropChildren()
{
    CancelListing();
    ClearChildren(true);
    // Forgets the leaf answer as well, so IsLeaf looks at the disk again.
    listingFlags = 0;
}

bool MDirectoryNode::IsLeaf()
{
    if (m_listing)
        return false;
    if (listingFlags & ChildrenRead)
        return !HasChildren();
    if (listingFlags & LeafKnown)
        return (listingFlags & IsLeafFolder) != 0;
    if (!isDirectory)
        return true;
    // Assumes a leaf until a visible subfolder disproves it: the two flags give 0x06, and the
    // visitor's mask leaves 0x02, known and not a leaf. Later calls answer from the flags without
    // touching the disk.
    listingFlags |= LeafKnown | IsLeafFolder;
    const MString path = GetPath();
    const bool listed = List(path, true, false,
                             [&](const MFileFinderEntry& entry)
                             {
                                 if (!entry.fullPath && MFile::IsHiddenSystemFile(path, entry.name))
                                     return true;
                                 listingFlags &= uint8_t(~IsLeafFolder);
                                 return false;
                             });
    if (!listed)
    {
        // A folder that cannot be listed counts as having subfolders, and LeafKnown stays set so
        // that it is not probed on every call.
        listingFlags &= uint8_t(~IsLeafFolder);
        return false;
    }
    return (listingFlags & IsLeafFolder) != 0;
}

MString MDirectoryNode::GetPathInTree() const
{
    if (IsRoot())
        return MString();
    MString path = name;
    // Stops below the root, whose name is left out: for b inside a under the root "/srv" this
    // gives "a/b", and GetPath puts "/srv" in front.
    for (const MDirectoryNode* a = GetParent(); a && !a->IsRoot(); a = a->GetParent())
        path = MFile::CombinePath(a->name, path);
    return path;
}

MString MDirectoryNode::GetPath() const
{
    if (IsRoot())
        return rootPath;
    const MDirectoryNode* root = this;
    while (root->parent)
        root = root->GetParent();
    // A child of the whole file system is a full path of its own.
    if (isAbsolute && parent && GetParent()->IsRoot())
        return name;
    return MFile::CombinePath(root->rootPath, GetPathInTree());
}

// Searches just the children already attached and reads nothing from disk, so -1 can also mean
// that the folder has not been read yet.
int32_t MDirectoryNode::FindChild(const MString& wanted) const
{
    // Folder names are case-sensitive here: an exact name wins over one equal by comparison.
    for (size_t i = 0; i < GetChildCount(); ++i)
        if (GetChild(i)->name == wanted)
            return int32_t(i);
    for (size_t i = 0; i < GetChildCount(); ++i)
        if (NaturalCompare(MTextRef(GetChild(i)->name), MTextRef(wanted)) == 0)
            return int32_t(i);
    return -1;
}

MCaptionRef MDirectoryNode::GetCaption(const MCaptionRef& rootCaption) const
{
    if (IsRoot())
        return rootCaption;
    MCaptionRef ref(caption, 24);
    MCaption& c = ref.MakePrivate();
    if (icon)
        c.SetBitmap(icon);
    else if (ownBitmap.GetWidth() > 0 && ownBitmap.GetHeight() > 0)
        c.SetBitmap(const_cast<MBitmap*>(&ownBitmap));
    if (font != -1)
        c.m_fontIndex = font;
    c.m_textLayoutFlags |= 0x10;
    return ref;
}

void MDirectoryNode::Sort(std::vector<std::unique_ptr<MDirectoryNode>>& nodes)
{
    // At equal priority a file "b" comes before a folder "a", although ListInto reads folders
    // first. Nodes equal in all three keys keep the order in which they were read.
    std::stable_sort(nodes.begin(), nodes.end(),
                     [](const std::unique_ptr<MDirectoryNode>& a, const std::unique_ptr<MDirectoryNode>& b)
                     {
                         if (a->priority != b->priority)
                             return a->priority < b->priority;
                         if (a->isDirectory != b->isDirectory)
                             return !a->isDirectory; // files before folders
                         return NaturalCompareShown(MTextRef(a->name), MTextRef(b->name)) < 0;
                     });
}

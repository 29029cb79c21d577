/*
 * Drives a folder browser from a tree of MDirectoryNode rows and the buttons around it. Navigation
 * funnels into two routes: SetRoot swaps the whole node tree, and SelectPath turns a full path
 * into nodes through FindNode, opens the ancestors and selects the result. Commands come in two
 * halves, a click handler that asks and a second method that acts on the answer, so paths rather
 * than node pointers travel between them. The drives and favourites menus share m_menu and
 * menuTexts, with item values serving as indexes into menuTexts. Changes end in Actualise, which
 * also brings the enabled state of the command buttons up to date.
 */
#include "gui/browsers/directory/MDirectoryTree.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MStringArray.h"
#include "graphics/richtext/MRichText.h"
#include "gui/browsers/tree/MDirectoryLister.h"
#include "gui/browsers/tree/MDirectoryNode.h"
#include "gui/browsers/tree/MFavouritePaths.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/lists/MListItem.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "gui/framework/services/MGUIServices.h"
#include "storage/files/MFile.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"

namespace
{
struct QuickRoot
{
    const char* caption;
    int32_t systemPath; // -1: the whole file system
};
// The order here is the order of the buttons, and index i links a button to its entry in
// quickRootPaths. Captions also serve as control ids once whitespace is removed, so two equal
// captions would give two equal ids.
const QuickRoot kQuickRoots[] = {
    {"Root", -1},
    {"Home", MSystemFolders::Home},
    {"Desktop", MSystemFolders::Desktop},
    {"Documents", MSystemFolders::Documents},
    {"Downloads", MSystemFolders::Downloads},
};

MCaptionRef RootCaption(const MString& text)
{
    MCaptionRef ref(text, 24);
    MCaption& caption = ref.MakePrivate();
    caption.m_fontIndex = 2; // italic
    caption.m_textLayoutFlags |= 0x10;
    return ref;
}

MCaptionRef Text(const MString& text)
{
    return MCaptionRef(text, 8);
}

void ShowError(MControl* parent, const MException& error)
{
    parent->GetServices().ShowError(parent, error.GetMessage());
}

// Works on its own copy, so the caller's text stays as typed. Only the ends are cut: "  new folder
// " becomes "new folder".
MString Trimmed(MString text)
{
    text.TrimLeft();
    text.TrimRight();
    return text;
}
} // namespace

MDirectoryTree::MDirectoryTree(MControl* parent, const MString& id, const MString& rootPath, bool showFiles,
                               bool showIcons)
    : MTreeControl(parent, id), m_lister(std::make_unique<MDirectoryLister>())
{
    // Folder names are shown as they are, never in the style's capitals.
    SetFlag(UpperCase, false);
    // Rows with icons get at least 18: a height of 17 is raised to 18, while 20 stays as it is.
    if (showIcons && describedItemHeight <= 17)
        describedItemHeight = 18;
    treeFlags &= uint8_t(~CloseOthers);
    m_lister->listed.Connect(this, &MDirectoryTree::OnChildrenListed);
    auto* root = new MDirectoryNode(rootPath, showFiles, showIcons, 0);
    // The node gets its lister before SetOpen, since opening a folder is what asks for a listing.
    root->lister = m_lister.get();
    root->SetOpen(true);
    // The base version is called on purpose: this class's SetRoot copies its options from the
    // previous root, so with none there yet it would lose showFiles and showIcons.
    MTreeControl::SetRoot(root);
    rootCaption = RootCaption(MString("Root"));
    onSelectionChanged.Connect(this, &MDirectoryTree::OnOwnSelection);
}

MDirectoryTree::~MDirectoryTree()
{
    // The menu is a child control too: it goes before the control tree deletes children.
    m_menu.reset();
    // The nodes let go of their listings when the root goes, after the lister.
    m_lister.reset();
}

void MDirectoryTree::OnChildrenListed(MEventPayload*)
{
    // The destructor empties m_lister before the base class is torn down, hence the null test here
    // and in IsListing. Rows are rebuilt only when DeliverFinished reports that something was
    // delivered.
    if (m_lister && m_lister->DeliverFinished())
        Actualise();
}

bool MDirectoryTree::IsListing() const
{
    return m_lister && m_lister->Busy();
}

void MDirectoryTree::InstallElement()
{
    MControlTypeRegistry::SetControlMaker("directorytree", [](MControl* parent, MXMLItem& node) -> MControl* {
        // The empty root path selects the whole file system. The unique_ptr owns the tree while
        // ReadDescription runs, so an exception there does not leak it; release then hands it to
        // the caller.
        auto tree = std::make_unique<MDirectoryTree>(parent, MString(), MString(), false, true);
        tree->ReadDescription(node);
        return tree.release();
    });
}

MDirectoryNode* MDirectoryTree::GetRootNode() const
{
    // The cast holds because the roots set by this class are MDirectoryNode objects or null. Code
    // that installs another kind of MTreeItem as root would break it.
    return static_cast<MDirectoryNode*>(GetRoot());
}

MDirectoryNode* MDirectoryTree::GetSelectedNode() const
{
    return static_cast<MDirectoryNode*>(GetSelected());
}

void MDirectoryTree::ReadDescription(MXMLItem& node)
{
    MListControl::ReadDescription(node);
    // Without a "showroot" value the flag keeps its present state; it is not reset to a default.
    if (const MVariant* v = node.FindValue(MXMLKey(MString("showroot"))))
        treeFlags = v->ToBool() ? treeFlags | ShowRoot : treeFlags & ~ShowRoot;
}

void MDirectoryTree::UpdatePosition()
{
    MTreeControl::UpdatePosition();
    UpdateCommandButtons();
}

void MDirectoryTree::Actualise()
{
    MTreeControl::Actualise();
    // Runs after the base call, so the buttons are judged by the updated tree. Before
    // AddCommandButtons it has no effect.
    UpdateCommandButtons();
}

// Placeholder rows are the tree control's own items, not nodes.
MCaptionRef MDirectoryTree::GetItemCaption(MTreeItem* item)
{
    return item->IsPlaceholder() ? item->caption
                                 : static_cast<MDirectoryNode*>(item)->GetCaption(rootCaption);
}

MString MDirectoryTree::GetItemKey(const MTreeItem* item) const
{
    return item->IsPlaceholder() ? MString() : static_cast<const MDirectoryNode*>(item)->name;
}

bool MDirectoryTree::SaveState(MXMLItem& node)
{
    MTreeControl::SaveState(node);
    return true;
}

void MDirectoryTree::LoadState(MXMLItem& node)
{
    MTreeControl::LoadState(node);
    UpdateCommandButtons();
}

// --- paths and nodes ---

MString MDirectoryTree::GetNodePath(MDirectoryNode* node) const
{
    // Null stands for the root. An empty result therefore has two meanings: the tree spans the
    // whole file system, or it has no root at all, as after RemoveNode on the root.
    if (!node)
        node = GetRootNode();
    return node ? node->GetPath() : MString();
}

MString MDirectoryTree::GetPathInTree(MDirectoryNode* node) const
{
    return node ? node->GetPathInTree() : MString();
}

MString MDirectoryTree::GetCurrentFolder() const
{
    return GetNodePath(GetSelectedNode());
}

void MDirectoryTree::SetRoot(const MString& path, bool notify, bool captionFromPath)
{
    MDirectoryNode* old = GetRootNode();
    // Both options are copied out now because the base SetRoot below deletes the old root. If the
    // root had been removed before, there is nothing to copy and both start off.
    const bool showFiles = old && (old->options & MDirectoryNode::ShowFiles);
    const bool showIcons = old && (old->options & MDirectoryNode::ShowIconsAndSettings);
    auto* root = new MDirectoryNode(path, showFiles, showIcons, 0);
    root->lister = m_lister.get();
    MTreeControl::SetRoot(root); // deletes the old root with its nodes and forgets the selection
    Invalidate();
    root->SetOpen(true);
    rootCaption = RootCaption(captionFromPath && !path.IsEmpty() ? path : MString("Root"));
    Actualise();
    // Posted last, when the new root, its caption and the rows are in place.
    if (notify)
    {
        changeEvent.Post(nullptr, MEventPayload{nullptr, this});
        PostSelectionChanged();
    }
}

MDirectoryNode* MDirectoryTree::FindNode(const MString& relativePath, bool partial)
{
    MDirectoryNode* at = GetRootNode();
    if (!at)
        return nullptr;
    at->EnsureChildren();
    MString rest = relativePath;
    // Example: for "/home/u/Documents/a", the entries "/" and "/home/u/Documents" both hold the
    // path; the second wins with 17 characters against 1, and "a" is left to walk. A path without
    // a leading slash skips this block and is matched against the entries by name, as under any
    // other root.
    if (at->GetPath().IsEmpty() && !rest.IsEmpty() && rest[0] == u'/')
    {
        // The whole file system: its entries are full paths ("/" and the standard folders);
        // the deepest one holding the path takes it, compared by whole components.
        MDirectoryNode* best = nullptr;
        for (size_t i = 0; i < at->GetChildCount(); ++i)
        {
            MDirectoryNode* child = at->GetChild(i);
            if (MFile::IsPathInside(rest, child->name) && (!best || child->name.Length() > best->name.Length()))
                best = child;
        }
        if (!best)
            return partial ? at : nullptr;
        at = best;
        rest = MFile::GetRelativePath(rest, best->name);
    }
    // Nothing left to walk: the path named the root itself or exactly one of the entries.
    if (rest.IsEmpty())
        return at;
    MStringArray parts;
    rest.Split(u'/', parts, MString());
    for (int32_t i = 0; i < parts.GetCount(); ++i)
    {
        // Only the folders passed through are read: the node found keeps its children unread
        // (or pending) until it is opened.
        at->EnsureChildren();
        const int32_t found = at->FindChild(parts[i]);
        // Example: for "a/b/c" with no b on disk, the walk stands at a when the search fails, so a
        // is returned with partial and null without.
        if (found < 0)
            return partial ? at : nullptr;
        at = at->GetChild(size_t(found));
    }
    return at;
}

void MDirectoryTree::EnsureVisible(MDirectoryNode* node)
{
    EnsureItemVisible(node);
}

void MDirectoryTree::SelectPath(const MString& fullPath, bool notify)
{
    // With the root at "/home/u", the path "/home/u/a/b" is selected as "a/b", while "/tmp" lies
    // outside and falls back to the root through an empty relative path. A tree over the whole
    // file system takes full paths unchanged, as FindNode matches them against its entries.
    const MString rootPath = GetNodePath(nullptr);
    if (rootPath.IsEmpty())
        SelectPathInTree(fullPath, notify);
    else if (MFile::IsPathInside(fullPath, rootPath))
        SelectPathInTree(MFile::GetRelativePath(fullPath, rootPath), notify);
    else
        SelectPathInTree(MString(), notify); // outside it (a name differing in case only is another folder)
}

void MDirectoryTree::SelectPathInTree(const MString& relativePath, bool notify)
{
    // Partial matching means a vanished folder still selects its nearest existing ancestor. Null
    // comes back only when the tree has no root.
    MDirectoryNode* node = FindNode(relativePath, true);
    if (!node)
        return;
    // Starts at the parent, so the target itself is not opened. The ancestors must be open before
    // Actualise, which then gives the target a row to scroll to and select.
    for (MTreeItem* a = node->parent; a; a = a->parent)
        a->SetOpen(true);
    Actualise();
    EnsureVisible(node);
    SelectItem(node, notify);
    UpdateCommandButtons();
}

void MDirectoryTree::RemoveNode(MDirectoryNode* node, bool notify)
{
    if (!node)
        return;
    if (node->IsRoot())
    {
        // Read before the selection is cleared, so that the event is posted only if there was
        // something to lose. Clearing comes before the root is deleted, as the selected node goes
        // with it.
        const bool hadSelection = GetSelected() != nullptr;
        ClearSelection();
        Invalidate();
        if (hadSelection && notify)
            PostSelectionChanged();
        MTreeControl::SetRoot(nullptr); // an owned root goes with its nodes
        Actualise();
        return;
    }
    MDirectoryNode* selected = GetSelectedNode();
    // Worked out before RemoveItem, after which node must not be used. With siblings a, b and c,
    // removing b moves a selection within b to a; removing a moves it to the parent. The parent
    // exists because the root was handled above. A selection elsewhere is passed on unchanged.
    const bool inside = selected && (selected == node || selected->IsBelow(node));
    // Next to the removed node: its previous sibling, or its parent.
    MDirectoryNode* next = node->GetPrevious() ? node->GetPrevious() : node->GetParent();
    RemoveItem(node, inside ? next : GetSelected());
    if (inside)
    {
        EnsureVisible(next);
        Invalidate();
        if (notify)
            PostSelectionChanged();
    }
    Actualise();
}

// Decides both whether the Rename and Delete buttons are enabled and whether their click handlers
// go on, so the two cannot disagree about the rule. The empty path is refused first, as it names
// no folder.
bool MDirectoryTree::CanRenameOrDelete(MDirectoryNode* node) const
{
    if (!node || node->IsRoot())
        return false;
    const MString path = node->GetPath();
    return !path.IsEmpty() && !MFile::IsProtectedFolder(path);
}

// --- command buttons ---

void MDirectoryTree::AddCommandButtons(MLayout* layout, bool flat)
{
    if (!layout)
    {
        layout = MSideLayout::AddTo(this, MSideLayout::Bottom);
    }
    using Handler = void (MDirectoryTree::*)(MPointEventPayload*);
    // Each button is a child control of the tree, while the layout passed in only places it. The
    // pointers kept in m_buttons and m_quickRootButtons do not own anything.
    auto make = [&](const MCaptionRef& caption, const char* id, Handler handler, MLayout* into)
    {
        auto* button = new MButton(this, MString::FromCString(id), caption);
        button->SetShowBackground(!flat);
        button->SetFlag(TabStop, false);
        button->onClick.Connect(this, handler);
        into->Add(button);
        return button;
    };
    m_buttons[0] = make(Text(MString("Create")), "create", &MDirectoryTree::OnCreateDirectory, layout);
    m_buttons[1] = make(Text(MString("Rename")), "rename", &MDirectoryTree::OnRenameDirectory, layout);
    m_buttons[2] = make(Text(MString("Delete")), "delete", &MDirectoryTree::OnDeleteDirectory, layout);
    // Called only after all three buttons are stored: the update tests just the first one and then
    // uses the others too.
    UpdateCommandButtons();
    // Judged by the root at this moment. A tree that starts at a given folder gets the three
    // commands alone.
    if (!GetNodePath(nullptr).IsEmpty())
        return;
    // These two lists are filled in step and must keep equal indexes, because OnQuickRoot finds
    // the path by the position of the button.
    quickRootPaths.clear();
    m_quickRootButtons.clear();
    MLayout* column = MSideLayout::AddTo(this, MSideLayout::Left);
    for (const QuickRoot& quick : kQuickRoots)
    {
        quickRootPaths.push_back(quick.systemPath < 0 ? MString() : MModule::GetSystemPath(quick.systemPath));
        MString id = MString::FromCString(quick.caption);
        id.RemoveWhitespace();
        MButton* button = make(Text(MString::FromCString(quick.caption)), "", &MDirectoryTree::OnQuickRoot, column);
        button->SetId(id);
        m_quickRootButtons.push_back(button);
    }
    // Kept out of m_quickRootButtons: this button and the next open menus through their own
    // handlers and have no fixed path.
    MButton* drives =
        make(MCaptionRef::FromIconAndText(MString("Drives"), MKeywords::IconIndex("drive"), MCaption::ImageAbove),
             "Drives", &MDirectoryTree::OnDrives, column);
    drives->colorize = 0xFF007F1Bu;
    MButton* favourites = make(
        MCaptionRef::FromIconAndText(MString("Favourites"), MKeywords::IconIndex("heartfull"), MCaption::ImageAbove),
        "Favourites", &MDirectoryTree::OnFavourites, column);
    favourites->colorize = 0xFF7F0000u;
}

MButton* MDirectoryTree::GetCommandButton(int32_t index) const
{
    // Also null for a valid index until AddCommandButtons has run.
    return index >= 0 && index < 3 ? m_buttons[index] : nullptr;
}

void MDirectoryTree::OnOwnSelection(MEventPayload*)
{
    UpdateCommandButtons();
}

void MDirectoryTree::UpdateCommandButtons()
{
    if (!m_buttons[0])
        return;
    // No folder is made under the whole file system: its path names no folder.
    m_buttons[0]->Enable(!GetCurrentFolder().IsEmpty());
    // With nothing selected both are disabled, although Create can stay enabled, since
    // GetCurrentFolder then falls back to the root's path.
    const bool changeable = CanRenameOrDelete(GetSelectedNode());
    m_buttons[1]->Enable(changeable);
    m_buttons[2]->Enable(changeable);
}

void MDirectoryTree::OnCreateDirectory(MPointEventPayload*)
{
    // The answer comes after this method has returned, and the tree may be gone by then. The watch
    // is tested before the captured this pointer is used; the other questions follow the same
    // pattern.
    const MControlWatch watch = Watch();
    GetServices().AskText(this, MString("Enter new directory name"), MString(), MGUIServices::OneLine,
                          [this, watch](const MString& answer) {
                              if (watch)
                                  CreateDirectory(Trimmed(answer));
                          });
}

void MDirectoryTree::CreateDirectory(const MString& name)
{
    // The parent is whatever is selected when the answer arrives, not when the question was asked;
    // Rename and Delete carry a path to compare instead.
    MDirectoryNode* parent = GetSelectedNode() ? GetSelectedNode() : GetRootNode();
    if (!parent)
        return;
    const MString parentPath = parent->GetPath();
    if (parentPath.IsEmpty())
        return;
    const MString path = MFile::CombinePath(parentPath, name);
    try
    {
        MFile::CreatePath(path);
    }
    catch (const MException& error)
    {
        ShowError(this, error);
    }
    // Reached after a failure as well. The listing is then read anew, and if the folder does not
    // exist, SelectPath stops at the deepest folder that does.
    DropChildrenOf(parent); // listed again from disk
    Actualise();
    SelectPath(path, true);
    Actualise();
}

void MDirectoryTree::OnRenameDirectory(MPointEventPayload*)
{
    MDirectoryNode* node = GetSelectedNode();
    if (!CanRenameOrDelete(node))
        return;
    // The path is captured instead of the node, because the node may be deleted while the question
    // is open.
    const MString oldPath = node->GetPath();
    const MControlWatch watch = Watch();
    GetServices().AskText(this, MFormatter("Rename directory \"{0}\" to").Arg(node->name).result, node->name,
                          MGUIServices::OneLine, [this, watch, oldPath](const MString& text) {
                              if (watch)
                                  RenameDirectory(oldPath, Trimmed(text));
                          });
}

void MDirectoryTree::RenameDirectory(const MString& oldPath, const MString& answer)
{
    // Events run while the dialog is up and may have changed the tree.
    MDirectoryNode* node = GetSelectedNode();
    if (!node || node->GetPath() != oldPath)
        return;
    const MString newPath = MFile::CombinePath(MFile::GetParentPath(oldPath), answer);
    try
    {
        // Comes before the node is changed: if it throws, caption and name keep the old text and
        // still match the disk.
        MFile::Rename(oldPath, newPath);
        node->caption = answer;
        // A standard folder entry is named by its full path.
        node->name = node->isAbsolute ? newPath : answer;
    }
    catch (const MException& error)
    {
        ShowError(this, error);
    }
    Actualise();
    PostSelectionChanged();
}

void MDirectoryTree::OnDeleteDirectory(MPointEventPayload*)
{
    MDirectoryNode* node = GetSelectedNode();
    if (!CanRenameOrDelete(node))
        return;
    // The question is shown as markup, so the folder name is escaped; otherwise a name containing
    // "<p>" would be read as a paragraph break.
    const MString question =
        MFormatter("Are you sure you want to delete directory<p><p singleline=1><cred>{0}</cred><p><p>"
                   "and all subdirectories?")
            .Arg(MRichText::Escape(node->name))
            .result;
    const MString path = node->GetPath();
    const MControlWatch watch = Watch();
    GetServices().AskQuestion(this, MMessageText::Markup(question), false, [this, watch, path](bool yes) {
        if (yes && watch)
            DeleteDirectory(path);
    });
}

void MDirectoryTree::DeleteDirectory(const MString& path)
{
    // Only the folder the user was asked about: events while the box was up may have moved on.
    MDirectoryNode* node = GetSelectedNode();
    if (!node || node->GetPath() != path)
        return;
    try
    {
        // The disk goes first. If this throws, the node stays in the tree along with its folder.
        // RemoveNode is told not to notify because one event is posted below, after the rows are
        // rebuilt.
        MFile::Delete(path);
        RemoveNode(node, false);
        Actualise();
        PostSelectionChanged();
    }
    catch (const MException& error)
    {
        ShowError(this, error);
    }
}

void MDirectoryTree::OnQuickRoot(MPointEventPayload* payload)
{
    // The sender's position gives the path: the button at index 0 leads to the empty path, the
    // whole file system, whose root row then reads "Root".
    for (size_t i = 0; i < m_quickRootButtons.size() && i < quickRootPaths.size(); ++i)
        if (payload && payload->sender == m_quickRootButtons[i])
            SetRoot(quickRootPaths[i], true, true);
}

// --- menus ---

MPopupMenuList* MDirectoryTree::NewMenu(const char* id)
{
    // The previous menu is destroyed before the new one is built, so two are never children of the
    // tree at once. Pointers from an earlier GetMenu call end here.
    m_menu.reset();
    m_menu = std::make_unique<MPopupMenuList>(this, MString::FromCString(id));
    return m_menu.get();
}

void MDirectoryTree::RunMenu(void (MDirectoryTree::*chosen)(int64_t))
{
    // The menu is the tree's: it goes with the tree, and its answer with it.
    MPopupMenuList* menu = m_menu.get();
    // Only result 1 counts as a choice; the others become -1, which both handlers ignore.
    menu->ShowAsync(
        [this, menu, chosen](int32_t result) { (this->*chosen)(result == 1 ? menu->GetChosenValue() : -1); });
}

void MDirectoryTree::OnDrives(MPointEventPayload*)
{
    MStringArray drives;
    MFile::GetDrives(drives);
    // The favourites menu uses the same list, so each command refills it before showing its menu.
    // An item's value i is the index the handler looks up later.
    menuTexts.clear();
    for (int32_t i = 0; i < drives.GetCount(); ++i)
        menuTexts.push_back(drives[i]);
    if (menuTexts.empty())
        return;
    MPopupMenuList* menu = NewMenu("DrivesMenu");
    for (size_t i = 0; i < menuTexts.size(); ++i)
        menu->AddItem(new MListItem(menuTexts[i], MKeywords::IconIndex("drive"), int64_t(i)));
    RunMenu(&MDirectoryTree::OnDriveChosen);
}

void MDirectoryTree::OnDriveChosen(int64_t value)
{
    if (value >= 0 && value < int64_t(menuTexts.size()))
        SetRoot(menuTexts[size_t(value)], true, true);
}

void MDirectoryTree::OnFavourites(MPointEventPayload*)
{
    MPopupMenuList* menu = NewMenu("FavouritesMenu");
    menuTexts = MFavouritePaths::LoadSorted();
    for (size_t i = 0; i < menuTexts.size(); ++i)
        menu->AddItem(new MListItem(menuTexts[i], MKeywords::IconIndex("directory"), int64_t(i)));
    menu->AddSeparator(); // nothing on an empty menu
    menu->AddItem(new MListItem(MString("Add selected directory to favourites"), MKeywords::IconIndex("add"),
                                kAddFavourite));
    menu->AddItem(new MListItem(MString("Remove selected directory from favourites"),
                                MKeywords::IconIndex("delete"), kRemoveFavourite));
    RunMenu(&MDirectoryTree::OnFavouriteChosen);
}

void MDirectoryTree::OnFavouriteChosen(int64_t value)
{
    if (value < 0)
        return;
    const MString folder = GetCurrentFolder();
    try
    {
        // Tested before the index range: 10000 and 10001 would otherwise be dropped as lying
        // beyond the end of a shorter list.
        if (value == kAddFavourite || value == kRemoveFavourite)
        {
            if (folder.IsEmpty())
                return; // the whole file system is no folder to keep
            const MFavouritePaths::Result result =
                value == kAddFavourite ? MFavouritePaths::Add(folder, menuTexts) : MFavouritePaths::Remove(folder);
            if (result != MFavouritePaths::Done)
                GetServices().ShowInformation(this, MFavouritePaths::Message(result, folder));
            return;
        }
        if (value >= int64_t(menuTexts.size()))
            return;
        const MString path = menuTexts[size_t(value)];
        if (MFile::IsDirectory(path))
        {
            // Going back to the whole file system first makes the favourite reachable wherever it
            // lies; under the current root, a path outside it would select only the root.
            SetRoot(MString(), true, false);
            SelectPath(path, true);
            return;
        }
        const MControlWatch watch = Watch();
        GetServices().AskQuestion(
            this,
            MFormatter("Directory '{0}' doesn't exist. Do you want to remove it from the favourites?")
                .Arg(path)
                .result,
            true, [this, watch, path](bool yes) {
                if (!yes || !watch)
                    return;
                // The answer runs after the outer try block has been left, so errors from Remove
                // have to be caught here.
                try
                {
                    MFavouritePaths::Remove(path);
                }
                catch (const MException& error)
                {
                    ShowError(this, error);
                }
            });
    }
    catch (const MException& error)
    {
        ShowError(this, error);
    }
}

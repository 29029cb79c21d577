#pragma once

// The folder tree of the file browsers: directory nodes below a root folder, or below the whole
// file system when the root path is empty (the root folder and the user's standard folders).
// Folders are read from disk only as they are opened, walked through by a path or asked
// whether they have subfolders; closing a folder forgets its children, so reopening shows the
// folder as it is then. Rows, painting, keys, clicks and the window state are the tree
// control's; nodes are named in the state by their folder names.
//
// Command buttons (AddCommandButtons) create, rename and delete folders on disk and re-root the
// tree (quick roots, drives, favourites). Rename and Delete are disabled, and refused, for the
// tree's root, the file system's root, the home folder and the standard folders (also when
// reached through a link). Every event is posted; handlers run later from the GUI timer. The
// commands' menus, names and questions return at once; the answer acts later.
//
// Opening a folder lists it on the tree's worker (MDirectoryLister): a folder that takes
// longer than a frame shows a placeholder row until its children arrive on the GUI thread.
// Walks by path (selecting a path, loading the state) still read the folders they pass.

#include "gui/controls/tree/MTreeControl.h"

#include <memory>
#include <vector>

class MButton;
class MDirectoryLister;
class MDirectoryNode;
class MLayout;
class MPopupMenuList;
struct MPointEventPayload;

class MDirectoryTree : public MTreeControl
{
public:
    // Values of the favourites menu's two commands, outside any index of the menu texts.
    static constexpr int64_t kAddFavourite = 10000;
    static constexpr int64_t kRemoveFavourite = 10001;

    MDirectoryTree(MControl* parent, const MString& id, const MString& rootPath, bool showFiles, bool showIcons);
    ~MDirectoryTree() override;
    // Makes the "directorytree" element of GUI descriptions build directory trees (the whole
    // file system, folders only, with icons). Repeated calls do nothing more.
    static void InstallElement();

    // The list-control keys and "showroot" (the rows come from the disk, not the description).
    void ReadDescription(MXMLItem& node) override;
    void UpdatePosition() override;
    void Actualise() override;
    MCaptionRef GetItemCaption(MTreeItem* item) override;
    MString GetItemKey(const MTreeItem* item) const override;
    // The tree's state is always written (the root is open at least).
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;

    // Replaces the root by a new one for path (keeping the show-files and show-icons options);
    // the root row shows the path when captionFromPath and the path is not empty, else "Root".
    // With notify the change event and the selection event are posted.
    void SetRoot(const MString& path, bool notify = false, bool captionFromPath = false);
    // Selects the node of an absolute path, or its deepest existing folder (the root at least).
    void SelectPath(const MString& fullPath, bool notify);
    // The same for a path relative to the root.
    void SelectPathInTree(const MString& relativePath, bool notify);
    // The node of a relative path, reading folders as needed; a missing component gives the
    // deepest node reached with partial, none without.
    MDirectoryNode* FindNode(const MString& relativePath, bool partial);
    // Scrolls the node's row into view, opening its ancestors when it is not a row.
    void EnsureVisible(MDirectoryNode* node);
    // Takes the node out of the tree (not off the disk); a selection inside it moves next to it.
    void RemoveNode(MDirectoryNode* node, bool notify);
    // The full path of the node, or of the root for none: the tree's current folder when given
    // the selected node.
    MString GetNodePath(MDirectoryNode* node) const;
    // The node's path relative to the root; empty for none.
    MString GetPathInTree(MDirectoryNode* node) const;
    // The full path of the selected node, or of the root when nothing is selected.
    MString GetCurrentFolder() const;
    MDirectoryNode* GetRootNode() const;
    MDirectoryNode* GetSelectedNode() const;
    // Whether Rename and Delete may act on the node: not the tree's root, not a protected
    // folder (the file system's root, home and standard folders, or a link to one).
    bool CanRenameOrDelete(MDirectoryNode* node) const;

    // "Create", "Rename" and "Delete" below the tree (in layout when given) and, for the whole
    // file system, the quick roots, "Drives" and "Favourites" at its left. flat: no background.
    void AddCommandButtons(MLayout* layout, bool flat);
    MButton* GetCommandButton(int32_t index) const;

    void OnCreateDirectory(MPointEventPayload* payload);
    void OnRenameDirectory(MPointEventPayload* payload);
    void OnDeleteDirectory(MPointEventPayload* payload);
    void OnQuickRoot(MPointEventPayload* payload);
    void OnDrives(MPointEventPayload* payload);
    void OnFavourites(MPointEventPayload* payload);
    // A menu value below 0 is no choice.
    void OnDriveChosen(int64_t value);
    void OnFavouriteChosen(int64_t value);
    MPopupMenuList* GetMenu() const { return m_menu.get(); }
    // Whether a folder's listing is still on its way (queued, running or not yet delivered).
    bool IsListing() const;

    MCaptionRef rootCaption;
    std::vector<MString> quickRootPaths;
    std::vector<MString> menuTexts;

private:
    void OnOwnSelection(MEventPayload* payload);
    void OnChildrenListed(MEventPayload* payload);
    void UpdateCommandButtons();
    MPopupMenuList* NewMenu(const char* id);
    // Shows the menu NewMenu made; chosen hears the chosen value, -1 when none was chosen.
    void RunMenu(void (MDirectoryTree::*chosen)(int64_t));
    // The second halves of the commands, after the answer: Create makes the folder in the
    // selected one, Rename and Delete act only on the folder they asked about.
    void CreateDirectory(const MString& name);
    void RenameDirectory(const MString& oldPath, const MString& name);
    void DeleteDirectory(const MString& path);

    std::unique_ptr<MDirectoryLister> m_lister;
    std::unique_ptr<MPopupMenuList> m_menu;
    MButton* m_buttons[3] = {}; // Create, Rename, Delete
    std::vector<MButton*> m_quickRootButtons;
};

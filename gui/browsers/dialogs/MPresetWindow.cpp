/*
 * Shows a preset database as a folder tree beside a list of presets, with buttons, dialogs and
 * optional search and information fields around them. The manager owns the XML items; tree nodes
 * and list rows only point into them, so rows are cleared before a reload and the tree is rebuilt
 * after it. The manager opens the window through an installed interface and holds it by a link
 * that copes with either side going first. Changes of selection, search text or filter switches
 * lead to OnActualise. Questions to the user are answered through callbacks, which are dropped
 * once the window has gone.
 */
#include "gui/browsers/dialogs/MPresetWindow.h"

#include "core/containers/MFileTypeList.h"
#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "gui/browsers/dialogs/MFileDialog.h"
#include "gui/browsers/files/MBrowserHelpers.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/lists/MListItemStores.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/controls/splitter/MSplitter.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/services/MGUIServices.h"
#include "plugin/presets/MPresetManager.h"
#include "plugin/presets/MPresetManagerKeys.h"
#include "storage/files/MSystemFolders.h"
#include "storage/module/MModule.h"

#include <memory>

using namespace MPresetKeys;

namespace
{
constexpr int32_t kSmallCaption = 1;
// Options every caller of the file dialog passes to its file selector.
constexpr uint16_t kSelectorOptions = 62;

MCaptionRef Text(const char* text)
{
    // The 24 is the same value NewNode passes for its folder captions, so button texts and tree
    // rows are built alike.
    return MCaptionRef(MString::FromCString(text), 24);
}

MCaptionRef Icon(const char* name)
{
    return MCaptionRef::FromIcon(MKeywords::IconIndex(name), 0);
}

MString M(const char* text)
{
    return MString::FromCString(text);
}

// The first "preset" item of the tree in depth-first order, or null.
const MXMLItem* FirstPreset(MXMLItem& tree)
{
    // The walk can hand out the starting item too; it is skipped by address, so only items below
    // the root count as presets.
    MXMLTreeIterator walk;
    walk.Start(tree);
    while (walk.Next())
        if (walk.GetCurrent() != &tree && IsItem(*walk.GetCurrent(), kPreset))
            return walk.GetCurrent();
    // A database without presets ends here, so the caller has to test for null before it looks at
    // attributes.
    return nullptr;
}

// The owner keeps the layout; the returned pointer is only borrowed, for adding buttons and fields
// to the row, and is good as long as the owner holds the layout.
MSideLayout* AddBottomRow(MControl* owner)
{
    auto layout = std::make_unique<MSideLayout>(owner, MSideLayout::Bottom);
    // Taken before the move below, which leaves layout empty.
    MSideLayout* row = layout.get();
    owner->AddLayout(std::move(layout));
    return row;
}

// An answer that runs only while the window that asked is there: it may close while its
// dialog is open.
template <class F> auto WhileThere(MControl* window, F answer)
{
    // The watch is captured by value and tested when the answer arrives, not when the question is
    // put. The lambda is not mutable, so the wrapped answer must be callable as const, which a
    // std::function is.
    return [watch = window->Watch(), answer = std::move(answer)](const auto&... values) {
        // With the window gone the values are simply dropped: the answers capture the window or
        // its members, and running one would touch freed memory.
        if (watch)
            answer(values...);
    };
}

// Climbs to the topmost control, which becomes the window's parent in the control tree. A control
// without a parent is its own root; null is not accepted, since the first step already reads
// through the pointer.
MControl* RootOf(MControl* control)
{
    while (control->GetParent())
        control = control->GetParent();
    return control;
}

// The window as the manager holds it: destroying the link destroys the window, and a window
// destroyed by its control tree first is forgotten.
class WindowLink : public MPresetWindowLink, public MEventTarget
{
public:
    explicit WindowLink(MPresetWindow* window) : m_window(window)
    {
        // This is how the link learns of a window deleted by its control tree; without it the
        // destructor below would delete the same window a second time.
        window->destroyEvent.Connect(this, &WindowLink::OnDestroyed);
    }
    ~WindowLink() override
    {
        // Null here means OnDestroyed has already run and there is nothing left to delete.
        if (MPresetWindow* window = m_window)
        {
            // The pointer is cleared and the events are disconnected before the delete, so the
            // window's destroyEvent does not call back into a link that is itself being destroyed.
            m_window = nullptr;
            DisconnectAll();
            delete window;
        }
    }
    bool IsOpen() const override
    {
        // A window counts as open only with a real area and when visible in its tree; a width or
        // height of 0 reads as closed. The null test comes first because the link may outlive its
        // window.
        return m_window && m_window->size.width > 0 && m_window->size.height > 0 &&
               m_window->IsVisibleInTree();
    }

private:
    // Only the pointer is dropped. The link itself stays with its holder, reports closed from now
    // on and deletes nothing later.
    void OnDestroyed(MEventPayload*) { m_window = nullptr; }
    MPresetWindow* m_window;
};

// Returns a link the caller owns, or null when there is no control to open beside. The parameter
// view is not used.
MPresetWindowLink* CreateWindowFor(MPresetManager& manager, MParameterView*)
{
    // Without a control to open beside, the manager keeps only its open flag.
    auto* control = static_cast<MControl*>(manager.presetWindowParent);
    if (!control)
        return nullptr;
    std::unique_ptr<MPresetWindow> window(new MPresetWindow(manager, control));
    // Kept apart because window is empty after release(), while the window still has to be shown.
    MPresetWindow* shown = window.get();
    auto link = std::make_unique<WindowLink>(window.release());
    // The preset window is shown the way its opener is: inside the framework when the holder is
    // shown non-modally, otherwise as a native window. A control without a window control also
    // takes the native way.
    MControl* holder = control->GetWindowControl();
    if (holder && holder->Is(MControl::ShownNonModally))
        shown->Show();
    else
        shown->ShowNative();
    // Until this point the unique_ptr owns the link, so an exception while showing destroys the
    // link and, through it, the window.
    return link.release();
}

// Switches show and flip the window's flags through their byte.
static_assert(sizeof(bool) == 1);

// The GUI's side of the preset managers: the preset window.
struct PresetWindowUI : MPresetUI
{
    MPresetWindowLink* CreatePresetWindow(MPresetManager& manager, MParameterView* parent) override
    {
        return CreateWindowFor(manager, parent);
    }
};
} // namespace

void MInstallPresetWindow()
{
    // Static because the manager class is given a bare pointer: the object has to stay there after
    // this function returns. Calling it again installs the same object.
    static PresetWindowUI ui;
    MPresetManager::SetPresetUI(&ui);
}

// ---------------------------------------------------------------------------------------------

MPresetFolderTree::MPresetFolderTree(MControl* parent, const MString& id, MPresetWindow* owner)
    : MItemTree(parent, id), window(owner)
{}

// Accepts presets only, and selects the folder row under the pointer as it goes. Drop relies on
// that selection, so the two have to stay in step.
bool MPresetFolderTree::DragOver(MControl*, const MString& payload, MPoint point)
{
    if (payload != MString("preset"))
        return false;
    // The row under the pointer becomes the selection while the preset passes over it.
    const int32_t row =
        (point.y - contentRect.top + GetScrollBar()->GetPosition()) / std::max(1, GetItemHeight());
    // The test against contentRect.top is needed because integer division rounds towards zero:
    // with top 20, no scrolling and rows of 18, a pointer at 15 gives -5 / 18 = 0, which would
    // select the first row from above the content. Inside, a pointer at 50 with the list scrolled
    // by 40 gives (50 - 20 + 40) / 18 = row 3.
    if (point.y >= contentRect.top && row >= 0 && row < int32_t(GetRows().size()))
        SelectRow(row, false);
    // True also when the pointer is over no row, for instance below the last one; the selection
    // then stays on the last row passed.
    return true;
}

// Builds the caption from its markup on the first request and keeps it in the node, so later calls
// return it directly. A node with a caption already, or without markup, gives back what it has.
// The cast holds because NewNode makes every node of this window an MPresetFolderItem.
MCaptionRef MPresetFolderTree::GetItemCaption(MTreeItem* item)
{
    auto* node = static_cast<MPresetFolderItem*>(item);
    if (node->caption.IsNull() && !node->captionMarkup.IsEmpty())
        node->caption.MakePrivate().SetRichText(node->captionMarkup);
    return node->caption;
}

bool MPresetFolderTree::Drop(MControl*, const MString& payload, MPoint)
{
    if (payload != MString("preset") || !window)
        return false;
    // The target is the selected folder, not the drop point, which is ignored: DragOver has
    // already moved the selection to the row under the pointer.
    window->MovePresetToFolder(static_cast<MItemTree::MItem*>(GetSelected()));
    return true;
}

// Sets up a list that may have no current row, whose rows come from the window and can be dragged
// onto the folder tree.
MPresetList::MPresetList(MControl* parent, const MString& id, MPresetWindow* owner) : MListBox(parent, id)
{
    SetItemSource(new MPresetRows(owner), true); // the window keeps the rows
    listBoxFlags |= OwnsSource | DragItems;
    keepsNoCurrent = true; // Load, Replace, Rename and Delete act only on a chosen preset
    // Starts with no row chosen; -1 is the index for none.
    CurrentBinding().Set(-1);
    window = owner;
    // Rows are as high as their captions ("itemheight" 0).
    if (describedItemHeight != 0)
    {
        describedItemHeight = 0;
        // A window that is already laid out has used the old row height and must be refreshed;
        // before the first layout there is nothing to redo.
        if (GetWindowControl()->Is(LaidOut))
            Actualise();
    }
    // This text is the payload that the folder tree's DragOver and Drop compare with; changed in
    // one place only, presets could no longer be dropped on folders.
    dragText = MString("preset");
}

// The cast relies on the constructor having set an MPresetRows as the source; giving the list a
// source of another kind would break every caller.
MPresetRows& MPresetList::GetRows() const
{
    return *static_cast<MPresetRows*>(GetItemSource());
}

// Runs after accepted and refused drags alike, since passing over the tree moves its selection in
// both cases.
void MPresetList::DragFinished(MControl* target, const MString& payload, MPoint point, bool accepted)
{
    MListBox::DragFinished(target, payload, point, accepted);
    if (!window)
        return;
    // DragOver left the selection on the last folder passed, so the window goes back to its
    // currentFolder. When that is null or still selected there is nothing to undo.
    if (window->currentFolder && window->currentFolder != window->GetSelectedNode())
        window->SelectNode(window->currentFolder);
    // Needed even when the selection did not move: an accepted drop has gone through
    // MovePresetToFolder, and the list has to show the result.
    window->Actualise();
}

// ---------------------------------------------------------------------------------------------

MPresetWindow::MPresetWindow(MPresetManager& owner, MControl* parent)
    : MControl(RootOf(parent), [&] {
          // The id carries the name of the preset set, so a set named "Main" gives "Presets_Main"
          // and windows of different sets do not share an id.
          MString id("Presets_");
          id.Append(owner.presetSetName);
          return id;
      }())
{
    // The control's parent is the root of the tree, but the window is created for the window that
    // holds the asking control. Its size starts at 0 by 0, which IsOpen reads as not open.
    CreateWindow(parent->GetWindowControl(), owner.caption, 1, MPoint{0, 0}, MSize{0, 0}, false);
    SetFlag(SaveChildStates, true);
    manager = &owner;
    // Must come before GetPresets below: the folder nodes, the named-preset test and the selection
    // all work on the items of the loaded tree.
    manager->LoadPresets();
    SetHelp(M("<name>Preset management window</name> provides management for your presets."));

    // The window owns the caption button lists. AddCaptionButton finds a list by its owner
    // control, so each control gets its list here before the first button is added to it.
    auto& lists = m_captionLists;
    lists.push_back(std::make_unique<MCaptionButtonList>(this));
    // The string ForAllSoftware returns is a temporary that lives to the end of this call, which
    // is long enough for AddCaptionButton to turn its text into an MString.
    AddCaptionButton(this, "Backup", Text("Backup"), nullptr, &MPresetWindow::OnBackup,
                     ForAllSoftware("<name>Backup</name> button lets you backup presets for all ",
                                    " software into a single file, so you can transfer it to a different "
                                    "machine and restore the presets there for example.")
                         .c_str());
    AddCaptionButton(
        this, "Restore", Text("Restore from backup"), nullptr, &MPresetWindow::OnRestore,
        ForAllSoftware("<name>Restore from backup</name> button lets you restore presets for all ",
                       " software from a single file created by the <reference>Backup</reference> "
                       "button.")
            .c_str());

    MXMLItem& tree = manager->GetPresets();
    rootItem = NewNode(nullptr, MString(), &tree);
    try
    {
        // No control holds the root node yet, so a failure while filling it has to delete it here,
        // together with the children it owns, before the exception goes on.
        BuildFolderNodes(rootItem);
    }
    catch (...)
    {
        delete rootItem;
        throw;
    }
    // The first preset decides for the whole database whether presets have names. Without names,
    // or without any preset, there are no favourite, sort, rename, search or information controls,
    // and code that uses their pointers must allow for that.
    const MXMLItem* first = FirstPreset(tree);
    hasNamedPresets = first && first->FindAttribute(kName);
    // Large structures start with auto-open on: 19 folders at all depths together leave it off, 20
    // turn it on.
    autoOpen = tree.CountSubItemsRecursive(MString::Literal(kDirectory)) >= 20;

    auto* splitter = new MSplitter(this, M("splitter"), false);
    splitter->SetGrid(2, 1);
    SetClientControl(splitter);

    folderTree = new MPresetFolderTree(splitter, M("tree"), this);
    folderTree->SetCaption(M("Folders"), kSmallCaption);
    folderTree->onSelectionChanged.Connect(this, &MPresetWindow::OnActualise);
    folderTree->layoutRatioX = 1;
    // Sets or clears just the ClickOpens bit to agree with autoOpen and keeps the other flags. The
    // cast is there because the bit operations yield an int.
    folderTree->treeFlags = uint8_t(autoOpen ? folderTree->treeFlags | MTreeControl::ClickOpens
                                             : folderTree->treeFlags & ~MTreeControl::ClickOpens);
    folderTree->SetFlag(EnableSaveState, true);
    folderTree->SetHelp(M("<name>Folders tree</name> lets you organize your presets into any number of "
                          "folders. Use the buttons at "
                          "the bottom of the window to create, rename or delete sub-folders. Note that these "
                          "are not actual files & "
                          "folders on disk, but are records in the preset database."));
    folderTree->SetRoot(rootItem);
    if (autoOpen)
    {
        // Only the folders directly below the root are closed, so a large tree opens showing its
        // top level instead of every branch.
        for (const auto& child : rootItem->GetChildren())
            child->SetOpen(false);
        folderTree->Actualise();
    }

    lists.push_back(std::make_unique<MCaptionButtonList>(folderTree));
    // The switch is bound to the autoOpen member itself, so button and flag cannot differ;
    // OnAutoOpen is there for what has to follow the change.
    AddCaptionButton(
        folderTree, "AutoOpen", Text("Auto-open"), &autoOpen, &MPresetWindow::OnAutoOpen,
        "<name>Auto-open</name> switch makes the tree automatically open selected items, so that all "
        "sub-folders are visible, whenever you select one. This makes it easier to browse through "
        "large structures containing many folders. The switch also makes the browser show all presets "
        "available in the selected folder including all sub-folders (except when you select the root "
        "folder).");
    AddCaptionButton(
        folderTree, "OpenAll", Text("Open all"), nullptr, &MPresetWindow::OnOpenAll,
        "<name>Open all</name> button expands the whole tree, so you can see all of the folders. This "
        "may be handy when editing large preset structures.");
    AddCaptionButton(
        folderTree, "CloseAll", Text("Close all"), nullptr, &MPresetWindow::OnCloseAll,
        "<name>Close all</name> button collapses the whole tree except for the root folder. This may "
        "be handy when editing large preset structures.");

    MSideLayout* exportRow = AddBottomRow(folderTree);
    MSideLayout* folderRow = AddBottomRow(folderTree);
    folderAddButton = AddRowButton(folderTree, folderRow, "add", "Add", &MPresetWindow::OnAddFolder,
                                   "<name>Add</name> button creates a new folder in the tree");
    folderRenameButton =
        AddRowButton(folderTree, folderRow, "rename", "Rename", &MPresetWindow::OnRenameFolder,
                     "<name>Rename</name> button lets you rename the selected folder.");
    folderDeleteButton = AddRowButton(
        folderTree, folderRow, "delete", "Delete", &MPresetWindow::OnDeleteFolder,
        "<name>Delete</name> button deletes the folder including all the presets and subfolders in it.");
    exportButton = AddRowButton(
        folderTree, exportRow, "export", "Export", &MPresetWindow::OnExport,
        "<name><img icon=export> Export</name> button lets you export the selected folder including all "
        "presets and "
        "sub-folders into a file, which you can then transfer to any computer. Or just use as a back-up.");
    importButton = AddRowButton(folderTree, exportRow, "import", "Import", &MPresetWindow::OnImport,
                                "<name><img icon=import> Import</name> button lets you import a file "
                                "containing presets and sub-folders and "
                                "add it to the selected folder. The importer will ask you whether to destroy "
                                "the original contents, so that "
                                "the new presets replace previous ones, or to keep both.");

    presetList = new MPresetList(splitter, M("listbox"), this);
    presetList->SetCaption(M("Presets"), kSmallCaption);
    presetList->minimalClientSize = MSize{150, 300};
    presetList->onSelectionChanged.Connect(this, &MPresetWindow::OnPresetSelected);
    // Activating a row runs the same handler as the Load button, so both ways of loading behave
    // alike.
    presetList->onActivate.Connect(this, &MPresetWindow::OnLoad);
    presetList->onItemMoved.Connect(this, &MPresetWindow::OnPresetMoved);
    presetList->SetFocus();
    presetList->SetFlag(EnableSaveState, true);
    presetList->SetHelp(M("<name>Presets list</name> contains all presets available in the selected folder. "
                          "<control>Double-click"
                          "</control> on a preset or use <control>Load</control> button to load a preset. "
                          "Use the buttons at the "
                          "bottom of the list to perform additional changes. Please note that these are not "
                          "actual files & folders "
                          "on disk, but are records in the preset database."));

    lists.push_back(std::make_unique<MCaptionButtonList>(presetList));
    if (hasNamedPresets)
    {
        AddCaptionButton(
            presetList, "Favourite", Icon("heartfull"), nullptr, &MPresetWindow::OnFavourite,
            "<name><img icon=heartfull> Favourite</name> button toggles the 'favourite' indicator for "
            "the selected preset.");
        // Text and Icon each build only half of what this switch shows, so the heart is added to
        // the text caption.
        MCaptionRef show = Text("Show");
        show.MakePrivate().SetIcon(MKeywords::IconIndex("heartfull"));
        // The filter and sort switches write straight into members of the window, and OnActualise
        // then brings the list in line with them.
        AddCaptionButton(
            presetList, "ShowFavourite", show, &showFavourites, &MPresetWindow::OnActualise,
            "<name><img icon=heartfull> Show</name> button shows only the favourite presets and hides "
            "the others.");
        AddCaptionButton(
            presetList, "Sort", Text("Sort"), &sortByName, &MPresetWindow::OnActualise,
            "<name><img icon=rotate> Sort</name> button shows the presets sorted alphabetically.");
    }
    randomButton =
        AddCaptionButton(presetList, "RandomPreset", Icon("randomize"), nullptr, &MPresetWindow::OnRandom,
                         "<name><img icon=randomize> Random</name> button selects and loads a random "
                         "preset from the current folder. This way you can quickly browse the presets in "
                         "the folder in a completely random order.");
    previousButton =
        AddCaptionButton(presetList, "Previous", Icon("lefttriangle"), nullptr, &MPresetWindow::OnPrevious,
                         "<name><img icon=lefttriangle> Previous</name> button selects and loads the "
                         "previous preset from the current folder.");
    nextButton =
        AddCaptionButton(presetList, "Next", Icon("righttriangle"), nullptr, &MPresetWindow::OnNext,
                         "<name><img icon=righttriangle> Next</name> button selects and loads the next "
                         "preset from the current folder.");

    MSideLayout* exchangeRow = AddBottomRow(presetList);
    MSideLayout* presetRow = AddBottomRow(presetList);
    submitButton = AddRowButton(
        presetList, exchangeRow, "OnlinePresetExchange", "Submit preset", &MPresetWindow::OnSubmitPreset,
        "<name><img icon=network> Submit preset</name> button submits the selected preset to the online "
        "exchange "
        "servers and retrieves all the presets currently in the database. This feature serves as an online "
        "database "
        "of presets available for all the user community. Please do not submit garbage presets.");
    AddRowButton(
        presetList, exchangeRow, "OnlinePresetExchange", "Download presets",
        &MPresetWindow::OnDownloadPresets,
        "<name><img icon=network> Download presets</name> button retrieves all the presets currently in the "
        "database. This feature serves as an online database of presets available for all the user "
        "community. "
        "Please consider participating by submitting your presets as well.");
    loadButton =
        AddRowButton(presetList, presetRow, "load", "Load", &MPresetWindow::OnLoad,
                     "<name>Load</name> button loads the specified preset. Please note that you can do the "
                     "same thing by double-clicking the preset itself or pressing the Enter key.");
    AddRowButton(presetList, presetRow, "add", "Add", &MPresetWindow::OnAddPreset,
                 "<name>Add</name> button creates a new preset using the current settings.");
    if (hasNamedPresets)
    {
        renameButton = AddRowButton(presetList, presetRow, "rename", "Rename", &MPresetWindow::OnRenamePreset,
                                    "<name>Rename</name> button lets you rename the selected preset.");
    }
    replaceButton =
        AddRowButton(presetList, presetRow, "replace", "Replace", &MPresetWindow::OnReplace,
                     "<name><img icon=replace> Replace</name> button replaces the selected preset by one "
                     "with current settings.");
    deleteButton = AddRowButton(presetList, presetRow, "delete", "Delete", &MPresetWindow::OnDelete,
                                "<name>Delete</name> button deletes the selected preset.");

    splitter->SetCell(0, 0, folderTree);
    splitter->SetCell(1, 0, presetList);

    // Finds the manager's current preset by its path. The index counts within the collected list,
    // so it is valid only for this vector and is checked at both ends before use; with no match
    // nothing is selected.
    std::vector<MXMLItem*> all;
    MPresetManager::CollectPresets(tree, all, false);
    const int32_t index = MPresetManager::FindPresetIndex(tree, all, manager->currentPreset.path);
    if (index >= 0 && index < int32_t(all.size()))
    {
        // Remembered as well as selected, because a LoadState that follows restores an older
        // selection; it uses this pointer to put the current preset back.
        presetToSelect = all[size_t(index)];
        SelectPreset(presetToSelect);
    }

    AddCloseButton(MString());

    if (hasNamedPresets)
    {
        MSideLayout* searchRow = AddBottomRow(this);
        searchEdit = new MEdit(this, M("Search"), MString(), true);
        auto* label = new MStatic(this, M("SearchLabel"), Text("Search"), false);
        searchRow->Add(label);
        searchRow->Add(searchEdit);
        // The list is filtered while the user types, as each change of the text leads to
        // OnActualise.
        searchEdit->changeEvent.Connect(this, &MPresetWindow::OnActualise);
        searchEdit->layoutBorderY = 8;
        searchEdit->colorize = 0xFF7F0000;
        searchEdit->textColour = 2;
        searchEdit->SetHelp(
            M("<name>Search</name> filters the list of available presets to those containing the "
              "keywords in name or information."));
        MButton* clear = AddRowButton(this, searchRow, "Clear", "Clear", &MPresetWindow::OnClearSearch,
                                      "<name>Clear</name> button deletes all text in the search field.");
        clear->layoutRatioX = 0;

        // The field's caption bar (its title, the collapse button and "Edit") is a panel's: an
        // edit field draws no caption of its own, so collapsed it would leave nothing to click.
        const MString informationHelp =
            M("<name>Preset information</name> field contains optional information about the "
              "preset, which you can edit when creating or renaming the preset.");
        auto* information = new MPanel(this, M("information"), true);
        information->SetCaption(M("Preset information"), kSmallCaption);
        information->SetFlag(Collapsable, true);
        information->SetCollapsed(true);
        information->layoutRatioY = 100;
        information->SetHelp(informationHelp);
        informationEdit = new MEdit(information, M("info"), MString(), true);
        informationEdit->SetMultiLine(true);
        informationEdit->wantedLines = 5;
        // The field only displays the information of a preset; changing it goes through the "Edit"
        // button in the panel's caption, wired to OnEditInformation.
        informationEdit->SetReadOnly(true);
        informationEdit->minimalClientSize.height = 80;
        informationEdit->layoutRatioY = 100;
        informationEdit->SetHelp(informationHelp);
        information->SetClientControl(informationEdit);
        AddBottomRow(this)->Add(information);
        // The panel is a further owner of caption buttons and needs its own list before "Edit" can
        // be added.
        lists.push_back(std::make_unique<MCaptionButtonList>(information));
        AddCaptionButton(information, "Edit", Text("Edit"), nullptr, &MPresetWindow::OnEditInformation, "");
    }
}

// Members and the MControl base are destroyed only after this body, so the entries the rows refer
// to are still whole while the rows are cleared.
MPresetWindow::~MPresetWindow()
{
    // The rows go with the window's entries, before the list.
    if (presetList)
        presetList->GetRows().Clear();
}

// Makes a plain button when toggle is null, else a switch that works on the given flag. The flag
// is used in place, so it has to live as long as the button; the callers pass members of this
// window.
MCaptionButton* MPresetWindow::AddCaptionButton(MControl* owner, const char* id, const MCaptionRef& caption,
                                                bool* toggle, void (MPresetWindow::*handler)(MEventPayload*),
                                                const char* help)
{
    // The result is used without a test: the owner's list must have been created before, as the
    // constructor does.
    MCaptionButtonList* list = MCaptionButtonList::ForOwner(owner);
    // The binding works on a byte, hence the cast from bool; the static_assert on the size of bool
    // near the top guards it.
    auto* button = new MCaptionButton(M(id), caption, toggle != nullptr,
                                      toggle ? MBoolBinding::Outside(reinterpret_cast<uint8_t*>(toggle))
                                             : MBoolBinding());
    button->help = M(help);
    button->clickEvent.Connect(this, handler);
    return list->Add(button);
}

MButton* MPresetWindow::AddRowButton(MControl* parent, MLayout* row, const char* id, const char* caption,
                                     void (MPresetWindow::*handler)(MEventPayload*), const char* help)
{
    auto* button = new MButton(parent, M(id), Text(caption));
    // A null row is allowed: the button is then created under its parent without being placed in a
    // layout.
    if (row)
        row->Add(button);
    // Takes the button out of the Tab order, so Tab moves between fields and lists rather than
    // through every button.
    button->SetFlag(TabStop, false);
    button->SetHelp(M(help));
    button->onClick.Connect(this, handler);
    return button;
}

// Ownership depends on the parent: without one the caller must delete the returned node or hand it
// on, with one the parent owns it and the pointer is only borrowed.
MItemTree::MItem* MPresetWindow::NewNode(MItemTree::MItem* parent, const MString& name, MXMLItem* folder)
{
    auto node = std::make_unique<MPresetFolderItem>(name, MCaptionRef(MString(), 24));
    // A bare pointer into the manager's tree. It is stale once the manager reloads its presets, so
    // the nodes must be rebuilt then.
    node->userData = folder;
    if (!parent)
        return node.release();
    return static_cast<MItemTree::MItem*>(parent->AddChild(std::move(node)));
}

// Fills the node with all folders below the XML item in its userData, which must be set. It works
// through a list of pending pairs instead of calling itself, so deep nesting does not use up the
// stack.
void MPresetWindow::BuildFolderNodes(MItemTree::MItem* node)
{
    // The pending pairs point into this local object, which therefore has to outlive the loop; the
    // finished tree keeps only names and XML pointers.
    MPresetFolderNode folders;
    folders.AddChildFolders(*static_cast<MXMLItem*>(node->userData));
    // The manager's nodes give the order; the tree gets items of its own kind.
    std::vector<std::pair<const MPresetFolderNode*, MItemTree::MItem*>> pending{{&folders, node}};
    while (!pending.empty())
    {
        // The pair is copied out before pop_back destroys it, and emplace_back below may move the
        // vector's storage.
        auto [from, into] = pending.back();
        pending.pop_back();
        for (const auto& child : from->children)
        {
            // Siblings are added in their given order. With A and B below the root, B's children
            // are handled before A's, but they go under B, so the order on screen is not affected.
            pending.emplace_back(child.get(), NewNode(into, child->name, child->folder));
        }
    }
}

// Restores the state in two passes, because the list's rows depend on the folder chosen in the
// tree. Both flags are on again at the end, so a later save covers both controls.
void MPresetWindow::LoadState(MXMLItem& node)
{
    // First pass: the list is left out, as it does not yet hold the rows of the restored folder.
    presetList->SetFlag(EnableSaveState, false);
    MControl::LoadState(node);
    presetList->SetFlag(EnableSaveState, true);
    // Fills the list for the folder just restored; without it the second pass would apply the
    // saved list state to the wrong rows.
    Actualise();
    // Second pass: the tree is left out, so that restoring it again does not disturb the folder
    // while the list gets its state.
    folderTree->SetFlag(EnableSaveState, false);
    MControl::LoadState(node);
    folderTree->SetFlag(EnableSaveState, true);
    if (presetToSelect)
    {
        // The manager's current preset wins over the saved selection, but only once: the pointer
        // is cleared, so later loads keep what was saved.
        SelectPreset(presetToSelect);
        presetToSelect = nullptr;
    }
}

void MPresetWindow::UpdatePosition()
{
    // The base class goes first, so that Actualise works with the new position and size.
    MControl::UpdatePosition();
    Actualise();
}

// ---------------------------------------------------------------------------------------------
// The dialogs

void MPresetWindow::AskText(const MString& title, const MString& text,
                            std::function<void(const MString&)> answer)
{
    // The answer comes through the callback, not as a return value, so the caller must put
    // everything that depends on the text into it.
    GetServices().AskText(this, title, text, MGUIServices::OneLine, WhileThere(this, std::move(answer)));
}

void MPresetWindow::AskMultiLine(const MString& title, const MString& text,
                                 std::function<void(const MString&)> answer)
{
    GetServices().AskText(this, title, text, MGUIServices::SeveralLines, WhileThere(this, std::move(answer)));
}

void MPresetWindow::AskName(const MString& title, const MString& name, const MString& info,
                            std::function<void(const MString&, const MString&)> answer)
{
    GetServices().AskName(this, title, name, M("Information"), info, WhileThere(this, std::move(answer)));
}

void MPresetWindow::AskQuestion(const MString& markup, std::function<void(bool)> answer)
{
    GetServices().AskQuestion(this, MMessageText::Markup(markup), true, WhileThere(this, std::move(answer)));
}

// Calls answer with true for "Replace" and false for "Add", and not at all when the user cancels,
// so callers need no third case.
void MPresetWindow::AskAddOrReplace(const MString& question, std::function<void(bool)> answer)
{
    // "Add" 1, "Replace" 3, anything else cancels. The box answers 2 for a window closed without
    // a button, so "Cancel" takes that place: closing the question must never replace a folder.
    GetServices().AskChoice(this, question, M("Add"), M("Cancel"), M("Replace"), 1,
                            WhileThere(this, [answer = std::move(answer)](int32_t button) {
                                // Button 2, whether "Cancel" or a closed box, fails both tests and
                                // ends the question without a call.
                                if (button == 1 || button == 3)
                                    answer(button == 3);
                            }));
}

void MPresetWindow::ShowError(const MString& message)
{
    GetServices().ShowError(this, message);
}

void MPresetWindow::ShowInformation(const MString& message)
{
    GetServices().ShowInformation(this, message);
}

void MPresetWindow::ShowText(const MString& title, const MString& text)
{
    GetServices().ShowText(this, title, text);
}

// Returns a string by value; callers that pass on its c_str() must do so within the same
// expression, or the text is gone.
std::string MPresetWindow::ForAllSoftware(const char* before, const char* after)
{
    return std::string(before) + MGetProductVendorName() + after;
}

// Asks for a file and passes its path and the typed information to answer; cancelling calls
// nothing. Without withInfo the second value is an empty string.
void MPresetWindow::ChooseFile(const char* name, const char* title, bool save, bool withInfo,
                               std::function<void(const MString&, const MString&)> answer)
{
    // The dialog points at its types until it goes: they live in its answer, which outlives it.
    auto types = std::make_shared<MFileTypeList>();
    // The dialog's name also selects the file type: "BackupPresets" offers presetbackup files, any
    // other name offers mpresets. Renaming the dialog at the caller therefore changes the filter.
    if (M(name) == MString("BackupPresets"))
        types->Add(M("Preset backup files"), M("presetbackup"));
    else
        types->Add(M("Preset files"), M("mpresets"));
    auto* dialog = new MFileDialog(this, M(name), save, M(title), types.get(), MString(), kSelectorOptions);
    MEdit* infoEdit = nullptr;
    if (withInfo)
    {
        // The extra field sits in the dialog's own custom panel, so it can be read only while the
        // dialog exists; the answer below does so before it returns.
        MControl* custom = dialog->GetCustomPanel();
        infoEdit = new MEdit(custom, M("Info"), MString(), false);
        infoEdit->SetMultiLine(true);
        infoEdit->SetCaption(M("Add text to information"), kSmallCaption);
        infoEdit->layoutRatioY = 100;
        infoEdit->minimalClientSize.height = 100;
        custom->SetClientControl(infoEdit);
    }
    dialog->ShowAsync(WhileThere(this,
                                 [dialog, infoEdit, types, answer = std::move(answer)](int32_t result) {
                                     // Only result 1 stands for a chosen file; every other result
                                     // leaves without calling answer.
                                     if (result == 1)
                                         answer(dialog->GetChosenPath(),
                                                infoEdit ? infoEdit->GetText() : MString());
                                 }),
                      true);
}

MString MPresetWindow::GetUserDataFolder() const
{
    // A folder set on the window takes precedence; the module's system path is asked for only when
    // none is set.
    return userDataFolder.IsEmpty() ? MModule::GetSystemPath(1) : userDataFolder;
}

// Reports a failure and, with reload set, goes back to the presets as the manager reads them anew.
// Without reload only the message appears and the rows, tree and items stay as they are.
void MPresetWindow::Fail(const MString& message, bool reload)
{
    if (reload)
        presetList->GetRows().Clear(); // the rows must not outlive the items they point at
    // Comes after the rows are cleared, so the list shows no items about to be replaced while the
    // message is up.
    ShowError(message);
    if (!reload)
        return;
    // Reloading replaces the items that the folder nodes point at through userData, so the tree
    // has to be rebuilt right after it, before anything uses the old nodes.
    manager->ReloadPresets();
    RebuildFolderTree();
}

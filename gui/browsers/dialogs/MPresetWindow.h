#pragma once

// The preset management window of one preset manager: the presets tree's folders as a tree on
// the left, the presets of the selected folder as a list on the right, and every command on
// presets and folders as a button. Both views only point into the manager's presets tree and
// are recomputed from it (Actualise) or rebuilt (RebuildFolderTree) after every change; a
// command that changes the tree writes the presets file at once through the save step. A
// command that fails shows the failure, has the manager read the file again and rebuilds the
// window, so file and window stay as they were.
//
// Viewing never writes: names repaired in the list (duplicates in one folder) change the tree
// in memory only and reach the file with the next command that saves.
//
// Every question, text entry and file dialog returns at once; its answer runs later, only while
// the window is there (it may close meanwhile) and the folder or preset it asked about is still
// the selected one. Names, errors and information go through the GUI services; questions, texts
// and files are the window's own boxes and dialogs.
//
// GUI thread only.

#include "gui/controls/lists/MListBox.h"
#include "gui/controls/lists/MListItemStores.h"
#include "gui/elements/trees/MItemTree.h"
#include "gui/framework/control/MControl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

class MButton;
class MCaptionGlyphWidths;
class MCaptionButton;
class MCaptionButtonList;
class MEdit;
class MLayout;
class MPresetClient;
class MPresetManager;
class MPresetPreview;
class MPresetWindow;
class MTextQuery;
class MVariant;
class MXMLItem;

// A node of the folder tree: its userData is the folder item it shows (the presets root or a
// "Directory" item); the mark-up of its caption is kept beside the caption, which is laid out
// from it when the tree first paints the node (a keystroke changes the counts of many folders,
// of which a screenful is shown).
class MPresetFolderItem : public MItemTree::MItem
{
public:
    using MItem::MItem;
    MString captionMarkup;
};

// The folder tree: a preset row dragged from the list over a folder selects it, and dropped
// there moves the preset into it.
class MPresetFolderTree : public MItemTree
{
public:
    MPresetFolderTree(MControl* parent, const MString& id, MPresetWindow* window);
    bool DragOver(MControl* source, const MString& payload, MPoint point) override;
    bool Drop(MControl* source, const MString& payload, MPoint point) override;
    MCaptionRef GetItemCaption(MTreeItem* item) override;

    MPresetWindow* window;
};

// A row of the preset list; the window keeps it while it shows the same (MPresetWindowViews.cpp).
class MPresetRow;
struct MPresetRowDeleter
{
    void operator()(MPresetRow* row) const;
};
struct MPresetEntry;
// A listed row's widths as the list filling read them off its entry: the caption's (-1 when not
// measured for its text and heart) and its characters' widths added.
struct MPresetRowWidths
{
    int32_t known, text;
    bool image;
};

// The preset list's rows: the window's entries of the presets listed, in the list's order. A
// row is made (or found as the last view left it) when the list first asks for it in a view:
// a search may list thousands of presets, of which a screenful is painted. Every row is one
// line in the list's font, so the list reads one height for all.
class MPresetRows : public MListItemSource
{
public:
    explicit MPresetRows(MPresetWindow* window) : MListItemSource(false), m_window(window) {}
    int32_t GetCount() const override { return int32_t(m_entries.size()); }
    MListItemInterface* GetItem(int32_t index) const override;
    bool MoveItem(int32_t from, int32_t to) override;
    int32_t GetUniformHeight() const override;
    // No row points at an item any more (before items are deleted).
    void Clear() { m_entries.clear(); }
    void Add(MXMLItem* preset, MPresetEntry* entry) { m_entries.push_back({preset, entry}); }
    std::vector<std::pair<MXMLItem*, MPresetEntry*>>& Entries() { return m_entries; }

private:
    MPresetWindow* m_window;
    std::vector<std::pair<MXMLItem*, MPresetEntry*>> m_entries;
};

// The preset list: rows of captions that each point at a "preset" item.
class MPresetList : public MListBox
{
public:
    MPresetList(MControl* parent, const MString& id, MPresetWindow* window);
    void DragFinished(MControl* target, const MString& payload, MPoint point, bool accepted) override;

    // Null outside the rows.
    MXMLItem* GetPresetItem(int32_t index) const;
    MPresetRows& GetRows() const;

    MPresetWindow* window;
};

// What earlier views made of a preset, by item: where its texts block is (MPresetTexts in the
// window's block of texts: name and information as stored and folded, with what the views made
// of them while they stay), the caption text the preset client gave for them, and its row (the
// list's rows belong here), made again when its text, heart or preview changes. A keystroke
// reads the blocks, which lie in the walk's order, and looks at an entry only for a row or a
// changed text.
struct MPresetEntry
{
    static constexpr size_t kNoTexts = size_t(-1);
    size_t textsAt = kNoTexts;
    // The client's caption text for the stored texts.
    MString text;
    // rowCurrent: the row shows text; rowIn: the view that last reset the row's state.
    bool rowCurrent = false;
    uint32_t rowIn = 0;
    std::unique_ptr<MPresetRow, MPresetRowDeleter> row;
    // Where the preset was in the window's walk when it was last seen there.
    size_t walkIndex = size_t(-1);
};
struct MPresetTexts;

class MPresetWindow : public MControl
{
public:
    MPresetWindow(MPresetManager& manager, MControl* parent);
    ~MPresetWindow() override;

    // The control operations the window overrides.
    void UpdatePosition() override;
    void Actualise() override;
    void LoadState(MXMLItem& node) override;

    // --- views (MPresetWindowViews.cpp) ---
    // listed: a folder whose subtree's presets (those the query matches) the walk lists.
    void UpdateFolderCaptions(MItemTree::MItem* node, const MTextQuery* query,
                              const MXMLItem* listed = nullptr);
    static void CountPresets(const MXMLItem& folder, const MTextQuery* query, int32_t& total,
                             int32_t& matching);
    // Appends a row per accepted preset of the items ("preset" items, with their entries); the
    // number of names it repaired.
    int32_t FillPresetList(const std::pair<const MXMLItem*, MPresetEntry*>* items, size_t count,
                           const MTextQuery* query);
    // The list filling in three steps: begun, a row for a preset the query took (unless the
    // favourites view or the client leaves it out), finished (widths, heights, sorting).
    void BeginPresetList();
    // texts: the entry's block, compared in this view.
    void ListPreset(MXMLItem& preset, MPresetEntry& entry, size_t texts);
    void FinishPresetList();
    // The entry's row as this view shows it, made when there is none or it shows another text,
    // heart or preview.
    MPresetRow& RowOf(MXMLItem& preset, MPresetEntry& entry);
    // Whether the entry's row shows the preset as listed.
    bool RowFits(const MXMLItem& preset, const MPresetEntry& entry);
    // The entry's texts block (the entry was listed in this view).
    MPresetTexts& TextsOf(const MPresetEntry& entry);
    void UpdateInformation();
    MItemTree::MItem* FindFolderNode(MItemTree::MItem* start, const MXMLItem* folder) const;
    void SelectPreset(MXMLItem* preset);
    void SetCurrentPreset(MXMLItem* preset);
    void RebuildFolderTree();
    // Writes the presets file (nothing without one), then runs then(merged): merged when another
    // instance's changes were merged in (the folder tree was rebuilt then). When they cannot be
    // merged, the user is asked whether to overwrite them after the save refused: a yes writes
    // the file and runs then, a no fails the command as the refused save did.
    void SaveStep(std::function<void(bool merged)> then = nullptr);
    void SelectNode(MItemTree::MItem* node);
    MItemTree::MItem* GetSelectedNode() const;
    static MXMLItem* FolderOf(const MTreeItem* node);
    // The preset of the selected row; null when none.
    MXMLItem* GetSelectedPreset() const;
    // The width of the widest row caption as the last filling measured it.
    int32_t GetWidestRow() const { return m_widestRow; }
    // The height of every row, as the last list filling measured it (0 before).
    int32_t GetRowHeight() const { return m_rowHeight; }

    // --- folder commands (MPresetWindowFolders.cpp) ---
    void OnAutoOpen(MEventPayload* = nullptr);
    void OnOpenAll(MEventPayload* = nullptr);
    void OnCloseAll(MEventPayload* = nullptr);
    void OnAddFolder(MEventPayload* = nullptr);
    void OnRenameFolder(MEventPayload* = nullptr);
    void OnDeleteFolder(MEventPayload* = nullptr);
    void OnExport(MEventPayload* = nullptr);
    void OnImport(MEventPayload* = nullptr);
    void OnBackup(MEventPayload* = nullptr);
    void OnRestore(MEventPayload* = nullptr);

    // --- list and preset commands (MPresetWindowCommands.cpp) ---
    void OnPresetSelected(MEventPayload* = nullptr);
    void OnLoad(MEventPayload* = nullptr);
    void OnRandom(MEventPayload* = nullptr);
    void OnPrevious(MEventPayload* = nullptr);
    void OnNext(MEventPayload* = nullptr);
    void OnPresetMoved(MTwoValueEventPayload* payload);
    void MovePreset(int32_t from, int32_t to);
    void OnFavourite(MEventPayload* = nullptr);
    void OnSubmitPreset(MEventPayload* = nullptr);
    void OnDownloadPresets(MEventPayload* = nullptr);
    void OnAddPreset(MEventPayload* = nullptr);
    void OnRenamePreset(MEventPayload* = nullptr);
    void OnReplace(MEventPayload* = nullptr);
    void OnDelete(MEventPayload* = nullptr);
    void OnEditInformation(MEventPayload* = nullptr);
    void OnClearSearch(MEventPayload* = nullptr);
    void MovePresetToFolder(MItemTree::MItem* node);
    void OnActualise(MEventPayload*) { Actualise(); }

    // The failure convention of the commands: show the message; with reload, the manager
    // reads its file again and the window is rebuilt.
    void Fail(const MString& message, bool reload);

    bool hasNamedPresets = false;
    bool autoOpen = false;
    bool showFavourites = false;
    bool sortByName = false;
    MItemTree::MItem* rootItem = nullptr;
    MPresetFolderTree* folderTree = nullptr;
    MItemTree::MItem* currentFolder = nullptr;
    MButton* folderAddButton = nullptr;
    MButton* folderRenameButton = nullptr;
    MButton* folderDeleteButton = nullptr;
    MButton* exportButton = nullptr;
    MButton* importButton = nullptr;
    MButton* loadButton = nullptr;
    MButton* renameButton = nullptr;
    MButton* replaceButton = nullptr;
    MButton* deleteButton = nullptr;
    MButton* submitButton = nullptr;
    MCaptionButton* randomButton = nullptr;
    MCaptionButton* nextButton = nullptr;
    MCaptionButton* previousButton = nullptr;
    MPresetManager* manager = nullptr;
    MXMLItem* presetToSelect = nullptr;
    MPresetList* presetList = nullptr;
    MEdit* informationEdit = nullptr;
    MEdit* searchEdit = nullptr;
    // Whether the last list shows presets of more than one folder (rows may not move then).
    bool multiFolderList = false;

    // The user data folder that backups cover (empty: the module's).
    MString userDataFolder;

private:
    void BuildFolderNodes(MItemTree::MItem* node);
    static MItemTree::MItem* NewNode(MItemTree::MItem* parent, const MString& name, MXMLItem* folder);
    MCaptionButton* AddCaptionButton(MControl* owner, const char* id, const MCaptionRef& caption,
                                     bool* toggle, void (MPresetWindow::*handler)(MEventPayload*),
                                     const char* help);
    MButton* AddRowButton(MControl* parent, MLayout* row, const char* id, const char* caption,
                          void (MPresetWindow::*handler)(MEventPayload*), const char* help);
    // The dialogs: each returns at once, its answer runs only while the window is there.
    void AskText(const MString& title, const MString& text, std::function<void(const MString& text)> answer);
    void AskMultiLine(const MString& title, const MString& text,
                      std::function<void(const MString& text)> answer);
    // A name that is not empty with its "Information" text.
    void AskName(const MString& title, const MString& name, const MString& info,
                 std::function<void(const MString& name, const MString& info)> answer);
    // The question as mark-up, "Yes" the default.
    void AskQuestion(const MString& markup, std::function<void(bool yes)> answer);
    // Import: "Add", "Cancel" or "Replace"; answer(replace) only for Add or Replace.
    void AskAddOrReplace(const MString& question, std::function<void(bool replace)> answer);
    void ShowError(const MString& message);
    void ShowInformation(const MString& message);
    void ShowText(const MString& title, const MString& text);
    // A file to save (save true) or open. name is the dialog's name ("BackupPresets",
    // "ExportPresets"), which keeps its folder; withInfo adds the import's "Add text to
    // information" field, whose text comes with the path.
    void ChooseFile(const char* name, const char* title, bool save, bool withInfo,
                    std::function<void(const MString& path, const MString& info)> answer);
    // One write of the presets file, with the answer to the overwrite question given: refused
    // tells that the save stopped for it.
    bool WriteFile(bool overwrite, bool& refused);
    void FinishSave(bool merged, const std::function<void(bool)>& then);
    // The commands' second halves, after their answers.
    void Import(MItemTree::MItem* node, MXMLItem& loaded, const MString& info, bool replace);
    void Restore(const MString& path);
    void AddPreset(MItemTree::MItem* node, const MString& name, const MString& info);
    // before + the maker whose products share the user data folder (the name that folder
    // carries) + after: the backup texts name the products they cover.
    static std::string ForAllSoftware(const char* before, const char* after);
    MString GetUserDataFolder() const;

    std::vector<std::unique_ptr<MCaptionButtonList>> m_captionLists;
    // The widest row caption and the height of a row, as the last list filling measured them.
    int32_t m_widestRow = 0;
    int32_t m_rowHeight = 0;
    using SeenPreset = MPresetEntry;
    // The texts block at at, valid until the next block is made.
    MPresetTexts& TextsAt(size_t at);
    // The entry's block as this view compared it with the preset's texts; a block made again
    // (the texts changed) replaces the entry's and its walk record's.
    size_t CheckTexts(size_t at, SeenPreset& seen, const MVariant* name, const MVariant* info);
    // The same with the values found here; once a view.
    size_t Refresh(SeenPreset& seen, const MXMLItem& preset);
    // A new block at the end for the texts, keeping the widths and heart of the old one (the
    // caption text may stay); the old one counts as replaced.
    size_t MakeTexts(char present, MTextRef name, MTextRef info, size_t old);
    // The blocks again without the replaced ones, in the order they were made.
    void CompactTexts();
    // The preset's entry, found from at on in m_walk (a list's presets come in the walk's order)
    // or else by its item; at moves past it.
    SeenPreset& Find(const MXMLItem* preset, size_t& at);
    std::unordered_map<const MXMLItem*, SeenPreset> m_seen;
    // The presets of the last walk of the whole tree in order, with their entries and texts
    // blocks: a keystroke finds each preset's where they were the last time, without a look-up
    // by item or a look at the entry.
    struct Walked
    {
        const MXMLItem* item;
        SeenPreset* entry;
        size_t textsAt;
    };
    std::vector<Walked> m_walk;
    // The texts blocks (8-byte aligned) and the bytes of those replaced since.
    std::vector<uint64_t> m_texts;
    size_t m_textsReplaced = 0;
    // The folders' counts of the last walk.
    struct FolderCounts
    {
        int32_t total = 0, matching = 0;
    };
    std::unordered_map<const MXMLItem*, FolderCounts> m_folders;
    int32_t m_presetCount = 0;
    uint32_t m_view = 0;
    int32_t m_widthProbe = -1;
    // The list font's character widths, while the probe measures as m_widthProbe.
    std::unique_ptr<MCaptionGlyphWidths> m_glyphs;
    std::vector<MPresetRowWidths> m_rowWidths;
    // A row's caption text as the client gives it, kept while the stored texts stay (texts:
    // the entry's block, compared in this view).
    bool NameEntry(MXMLItem& preset, SeenPreset& seen, size_t texts);
    // Whether rows are made in the list (previews, names from content) or when shown; the
    // client of the list being filled and its heart icon.
    bool m_eagerRows = false;
    MPresetClient* m_listClient = nullptr;
    MPresetPreview* m_listPreviews = nullptr;
    int32_t m_heart = -1;
    // Runs a step; an MException ends in Fail.
    template <class F> void Guarded(bool reload, F&& step);
    void StepTo(int32_t row);
};

// Makes the preset managers open this window.
void MInstallPresetWindow();

#pragma once

// The list of the files of one folder, one row per file that a file-type list accepts, with
// Rename and Delete acting on the current row (Delete also on the Delete key). With a
// single-extension filter (one extension in all) the rows show names without it and Rename
// puts it back.
//
// Listing runs on the browsers' worker pool (MBrowserWorkers), one listing of the list at a
// time: SetDirectory hands the folder to the list's worker and waits at most one frame
// (listingWaitMilliseconds) for the sorted rows, so small folders fill at once as before; a
// folder that takes longer leaves the list empty and the rows arrive through the
// pending-event queue on the GUI thread. A newer SetDirectory supersedes an older listing, and
// SelectName given while a listing runs is applied when it arrives. The worker reads only its
// own copy of the folder and of the file types; file icons are looked up there too, so an
// installed icon provider must answer from any thread.

#include "gui/controls/lists/MListBox.h"
#include "gui/controls/lists/MListItemStores.h"

#include <array>
#include <memory>
#include <vector>

class MBitmap;
class MFileTypeList;
class MLayout;

class MFileListItem : public MListItemInterface
{
public:
    MFileListItem(const MString& name, const MString& displayText, MBitmap* image);

    int32_t GetHeight(MControl* control, int32_t width, int32_t flags) override;
    MCaptionRef GetCaption(MControl* control, int32_t flags) override;
    bool HasText() const override { return true; }
    MString GetText() const override { return name; }
    int32_t CompareText(const MString& text) const override { return CompareName(text); }
    // Natural order over the whole name; 0 when equal.
    int32_t CompareName(const MString& text) const;

    MString name;
    MString displayText;
    MBitmap* image = nullptr; // the icon cache's

private:
    MCaptionRef m_caption; // built on first use, rebuilt when the display text changes
};

// The rows: owned file items in display order.
class MFileListRows : public MListItemSource
{
public:
    MFileListRows() : MListItemSource(true) {}
    int32_t GetCount() const override { return int32_t(items.size()); }
    MListItemInterface* GetItem(int32_t index) const override { return items[size_t(index)].get(); }
    bool MoveItem(int32_t, int32_t) override { return false; }
    // Stable, by the natural order of the display texts.
    static void Sort(std::vector<std::unique_ptr<MFileListItem>>& rows);

    std::vector<std::unique_ptr<MFileListItem>> items;
    // Beside items, by index, when the listing worked them out (empty otherwise): each shown
    // name's characters' widths added (-1 when not known) and whether the row has an image, so
    // that measuring the widest row does not touch every row.
    struct Width
    {
        int32_t text = -1;
        bool image = false;
    };
    std::vector<Width> widths;
};

class MFileListBox : public MListBox
{
public:
    MFileListBox(MControl* parent, const MString& id, bool showImages);
    ~MFileListBox() override;
    // The description element "filelistbox": a list with file images, empty until its owner
    // gives it a folder.
    static void InstallElement();

    bool OnDeleteKey() override;
    // While a listing runs, the saved current file is taken when the rows arrive.
    void LoadState(MXMLItem& node) override;

    // Lists the folder's files through the file types (null: every file); the current row
    // index is kept and clamped. The list keeps the pointer: the caller keeps the list alive.
    void SetDirectory(const MString& folder, MFileTypeList* fileTypes);
    // No folder, no rows (a running listing is dropped).
    void Clear();
    // Makes the first row whose name equals the text (natural order) current, without an
    // event; while a listing runs, when it arrives. False when no listed row matches.
    bool SelectName(const MString& name);
    // Waits until the running listing (if any) is applied; false when it took longer than
    // the timeout. For callers that need the rows now (tests, benchmarks, batch work).
    bool WaitForListing(int32_t timeoutMilliseconds);
    bool IsListing() const;

    MString GetDisplayName(const MFileListItem& row) const;
    MString GetSelectedFileName() const;
    MString GetSelectedPath() const;
    MFileListItem* GetRow(int32_t index) const;
    const MString& GetDirectory() const { return m_folder; }
    MFileTypeList* GetFileTypes() const { return m_fileTypes; }
    bool GetShowImages() const { return m_showImages; }
    void SetShowImages(bool on) { m_showImages = on; }
    // One extension in all over the list's types.
    static bool IsSingleExtension(const MFileTypeList* types);
    static MString SingleExtension(const MFileTypeList* types);

    // Asks about the current file and returns at once (false: no file to ask about); the file
    // is deleted after a Yes.
    bool DeleteSelectedFile();
    void AddFileCommands(MLayout* layout, bool noBackground);
    void OnRename(MEventPayload* payload);
    void OnDelete(MEventPayload* payload);

    // How long SetDirectory waits for its listing before it lets the rows arrive later.
    static int32_t listingWaitMilliseconds;

private:
    struct Worker;
    void ApplyListing(MEventPayload* payload);
    void ApplyRows(std::vector<std::unique_ptr<MFileListItem>>&& rows,
                   std::vector<MFileListRows::Width>&& widths, int32_t probe);
    // The rows changed: their widest caption is measured once for the column count, then the
    // list is laid out (a later re-layout reuses the width).
    void RowsChanged();
    MFileListRows& Rows() const { return *m_rows; }
    // The row of a full path; -1 when none.
    int32_t FindRowOf(const MString& path) const;
    // The halves of Delete and Rename after the answer.
    void DeleteFileAt(const MString& path);
    void RenameFileAt(const MString& path, MString answer);

    // The list's font's character widths for the worker (MCaptionGlyphWidths::MeasureLatin),
    // measured again when a probe caption's width changes.
    void UpdateGlyphTable();
    int32_t ProbeWidth();

    MFileListRows* m_rows = nullptr; // the list box owns it as its source
    std::array<int32_t, 256> m_glyphs{};
    int32_t m_glyphBorder = -1;
    int32_t m_glyphProbe = -1;
    // The probe's width when the rows' widths were worked out.
    int32_t m_widthsProbe = -1;
    MString m_folder;
    bool m_showImages = false;
    MFileTypeList* m_fileTypes = nullptr;
    MString m_pendingName;
    bool m_hasPendingName = false;
    std::unique_ptr<Worker> m_worker;
    MBareEvent m_listed;
};

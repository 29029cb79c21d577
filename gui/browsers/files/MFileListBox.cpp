/*
 * Lists the files of a folder, reading them on a worker so that a slow folder does not hold up the
 * GUI. SetDirectory files a request with the Worker and waits briefly; rows that come later are
 * announced by the m_listed event and fetched by ApplyListing, and both ways end in ApplyRows. A
 * request number, raised by each request or cancel, makes results of older requests worthless.
 * Rows and their precomputed widths are parallel vectors, so code that changes one must change or
 * clear the other. A name selected during a listing is kept and applied when the rows arrive.
 * Delete and rename act after an asynchronous question, so they find their row again by path.
 */
#include "gui/browsers/files/MFileListBox.h"

#include "core/containers/MFileTypeList.h"
#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MStringArray.h"
#include "core/threads/MSerialTask.h"
#include "graphics/richtext/MRichText.h"
#include "gui/browsers/files/MBrowserHelpers.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/registry/MControlTypeRegistry.h"
#include "gui/framework/services/MGUIServices.h"
#include "storage/files/MFile.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <array>
#include <chrono>

// How long SetDirectory may block its caller, so that a folder listed quickly appears at once
// without an empty list in between.
int32_t MFileListBox::listingWaitMilliseconds = 8;

// ---------------------------------------------------------------------------------------------
// Rows

MFileListItem::MFileListItem(const MString& name, const MString& displayText, MBitmap* image)
    : name(name), displayText(displayText), image(image)
{}

int32_t MFileListItem::GetHeight(MControl* control, int32_t width, int32_t flags)
{
    MCaptionRef caption = GetCaption(control, flags);
    return MMeasureCaptionHeight(control, caption, width);
}

MCaptionRef MFileListItem::GetCaption(MControl*, int32_t)
{
    // The cached caption is checked against the text alone. A rename changes displayText and so
    // gets a new caption, but a change of image by itself would not be noticed.
    if (m_caption.IsNull() || !(m_caption.Get()->m_text == displayText))
    {
        // Left-aligned, one line, vertically centred; an image sits left of the text and the
        // pair keeps to the row's left edge.
        MCaptionRef caption(displayText, 24);
        if (image)
        {
            MCaption& c = caption.MakePrivate();
            c.SetBitmap(image);
            c.m_imagePosition = MCaption::ImageLeft;
            c.m_contentPlacement = MCaption::PlaceLeft;
        }
        m_caption = caption;
    }
    return m_caption;
}

// Compares the stored file name, not the shown one: callers have to pass the extension even where
// the list hides it.
int32_t MFileListItem::CompareName(const MString& text) const
{
    return NaturalCompare(MTextRef(name), MTextRef(text));
}

void MFileListRows::Sort(std::vector<std::unique_ptr<MFileListItem>>& rows)
{
    // Stable, so rows with equal shown text keep the order of the listing. Only the rows are
    // moved: widths worked out before a sort no longer belong to their rows afterwards.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const std::unique_ptr<MFileListItem>& a, const std::unique_ptr<MFileListItem>& b) {
                         return NaturalCompareShown(MTextRef(a->displayText), MTextRef(b->displayText)) < 0;
                     });
}

// ---------------------------------------------------------------------------------------------
// The listing worker: one serial task per list on the browsers' pool, one request at a time
// (the newest wins).

namespace
{
using RowVector = std::vector<std::unique_ptr<MFileListItem>>;
using WidthVector = std::vector<MFileListRows::Width>;
using GlyphTable = std::array<int32_t, 256>;

MString DisplayNameFor(const MString& name, bool singleExtension)
{
    // With "wav" as the only extension, kick.wav is shown as kick; the row's name keeps the
    // extension, as paths are built from it.
    return singleExtension ? MFile::GetFileNameWithoutExtension(name) : name;
}

// Runs on the worker, so it is given its own folder string and type list and touches no member of
// the list box.
RowVector ListRows(const MString& folder, MFileTypeList* types, bool showImages)
{
    MStringArray names;
    MFile::GetFileList(false, true, folder, folder, false, names, types);
    const bool single = MFileListBox::IsSingleExtension(types);
    RowVector rows;
    rows.reserve(size_t(names.GetCount()));
    for (const MString& name : names)
    {
        // Hidden on Linux, as in the directory tree.
        if (name.IsEmpty() || name[0] == u'.')
            continue;
        MBitmap* image = showImages ? MFile::GetFileIcon(MFile::CombinePath(folder, name)) : nullptr;
        rows.push_back(std::make_unique<MFileListItem>(name, DisplayNameFor(name, single), image));
    }
    // The listing comes in the stored natural order of the names; rows are shown in the order
    // users read names (numbers by value wherever they stand), of the shortened names too.
    MFileListRows::Sort(rows);
    return rows;
}

// The rows' widths as MWidestCaption reads them, from the list's table of character widths.
WidthVector RowWidths(const RowVector& rows, const GlyphTable& glyphs)
{
    // One entry per row in the same order. The character widths come from a copied table, so no
    // control has to be measured on the worker.
    WidthVector widths(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        widths[i] = {MCaptionGlyphWidths::LatinTextWidth(glyphs.data(), rows[i]->displayText),
                     rows[i]->image != nullptr};
    return widths;
}
} // namespace

// The fields are shared between the GUI thread and the worker and are guarded by the task's lock.
// A method ending in _Locked expects its caller to hold that lock; the other methods called by the
// list take it themselves, so they must not be called with it held.
struct MFileListBox::Worker
{
    explicit Worker(MBareEvent& listed)
        : listed(listed), task(MBrowserWorkers(), [this](MSerialTask::Lock& lock) { return Step(lock); })
    {}
    ~Worker()
    {
        {
            MSerialTask::Lock lock = task.Acquire();
            ++requested; // a running listing is dropped when it ends
        }
        // Called after the lock is released, because a step that is still listing has to take it
        // before it can end.
        task.Finish();
    }

    void Request(const MString& folder, const MFileTypeList* types, bool showImages, const GlyphTable& glyphs,
                 int32_t probe)
    {
        // Copied on the caller's thread and before locking: the caller's list may change or go
        // away while the worker is still listing.
        auto copy = types ? std::make_unique<MFileTypeList>() : nullptr;
        if (types)
            MCopyFileTypes(*types, *copy);
        {
            MSerialTask::Lock lock = task.Acquire();
            // If listing 4 is still running, requested becomes 5; the step then sees that 4 is out
            // of date, drops its rows, and the next step lists request 5.
            ++requested;
            requestFolder = folder;
            requestTypes = std::move(copy);
            requestImages = showImages;
            requestGlyphs = glyphs;
            requestProbe = probe;
            hasRequest = true;
            ready = false;
            // Rows of an earlier request that nobody fetched are freed by the worker too, and with
            // ready cleared they can't be taken for the new folder's.
            AddGarbage_Locked(std::move(result));
            resultWidths.clear();
        }
        task.Wake();
    }

    // Drops what is asked and what arrived; a listing still running is ignored when it ends.
    void Cancel()
    {
        MSerialTask::Lock lock = task.Acquire();
        ++requested;
        hasRequest = false;
        ready = false;
        // Cancel does not wake the task. The rows parked here are freed when something else does,
        // as the Discard that follows it in Clear.
        AddGarbage_Locked(std::move(result));
        resultWidths.clear();
    }

    // Rows the list no longer shows: freed on the worker, so that dropping a big listing does
    // not hold the GUI thread.
    void Discard(RowVector&& rows)
    {
        {
            MSerialTask::Lock lock = task.Acquire();
            AddGarbage_Locked(std::move(rows));
        }
        task.Wake();
    }
    void AddGarbage_Locked(RowVector&& rows)
    {
        // Swapping spares moving the rows one by one in the usual case. The parameter is a
        // reference, so either way the caller's vector ends up empty, without the null pointers
        // that moving leaves behind.
        if (garbage.empty())
            garbage.swap(rows);
        else
            garbage.insert(garbage.end(), std::make_move_iterator(rows.begin()),
                           std::make_move_iterator(rows.end()));
        rows.clear();
    }

    // The rows of the newest request once they are there.
    bool Wait(int32_t milliseconds)
    {
        MSerialTask::Lock lock = task.Acquire();
        // Ends early once the rows are ready, but does not fetch them; that takes a call of Take.
        return task.WaitFor(lock, milliseconds, [this] { return ready; });
    }
    bool Take(RowVector& rows, WidthVector& widths, int32_t& probe)
    {
        MSerialTask::Lock lock = task.Acquire();
        if (!ready)
            return false;
        rows = std::move(result);
        result.clear();
        widths = std::move(resultWidths);
        resultWidths.clear();
        probe = resultProbe;
        // A result is handed out once. When SetDirectory has already fetched it, the event still
        // queued for the same listing finds nothing and changes nothing.
        ready = false;
        return true;
    }
    bool Busy()
    {
        MSerialTask::Lock lock = task.Acquire();
        // Busy covers three stages: asked for, being listed, and ready but not fetched. A listing
        // that was superseded or cancelled does not count: after a cancel during listing 4,
        // running is 4 and requested 5. Zero means no listing runs, which is unambiguous because
        // the first request gets number 1.
        return hasRequest || (running != 0 && running == requested) || ready;
    }

    // Frees the garbage first, then lists the newest request; false when neither is there.
    bool Step(MSerialTask::Lock& lock)
    {
        // Step is entered and left with the lock held and gives it up only for the slow parts.
        // Returning true after the garbage leaves a waiting request to the next step.
        if (!garbage.empty())
        {
            RowVector trash;
            trash.swap(garbage);
            lock.unlock();
            trash.clear();
            lock.lock();
            return true;
        }
        if (!hasRequest)
            return false;
        // Everything the listing needs is taken out under the lock, as a new Request may overwrite
        // these fields once it is released.
        const uint64_t generation = requested;
        const MString folder = requestFolder;
        std::unique_ptr<MFileTypeList> types = std::move(requestTypes);
        const bool images = requestImages;
        const GlyphTable glyphs = requestGlyphs;
        const int32_t probe = requestProbe;
        hasRequest = false;
        running = generation;
        lock.unlock();
        RowVector rows;
        WidthVector widths;
        try
        {
            rows = ListRows(folder, types.get(), images);
            widths = RowWidths(rows, glyphs);
        }
        catch (...)
        {
            // A folder that cannot be listed gives an empty list.
            rows.clear();
            widths.clear();
        }
        lock.lock();
        running = 0;
        // Also true after Cancel and in the destructor, which raise the number without leaving a
        // new request.
        if (generation != requested)
        {
            // Superseded: the newer request is listed next; these rows are freed here.
            lock.unlock();
            rows.clear();
            lock.lock();
            return true;
        }
        result = std::move(rows);
        resultWidths = std::move(widths);
        resultProbe = probe;
        ready = true;
        // Posted without the lock, since the receiver ApplyListing takes it in Take; ready is set
        // before, so the rows are there when the event arrives.
        lock.unlock();
        MEventPayload payload;
        listed.Post(nullptr, payload);
        lock.lock();
        return true;
    }

    MBareEvent& listed;
    bool hasRequest = false;
    bool ready = false;
    uint64_t requested = 0;
    // The number of the request being listed, 0 when none is.
    uint64_t running = 0;
    MString requestFolder;
    std::unique_ptr<MFileTypeList> requestTypes;
    bool requestImages = false;
    GlyphTable requestGlyphs{};
    // The probe width that belongs to requestGlyphs; it travels with the result so that
    // RowsChanged can tell whether the widths still fit the font.
    int32_t requestProbe = -1;
    RowVector result;
    WidthVector resultWidths;
    int32_t resultProbe = -1;
    RowVector garbage;
    // Last: it goes first, so no step runs once the fields above go.
    MSerialTask task;
};

// ---------------------------------------------------------------------------------------------
// The list

MFileListBox::MFileListBox(MControl* parent, const MString& id, bool showImages)
    : MListBox(parent, id), m_showImages(showImages)
{
    m_rows = new MFileListRows();
    SetItemSource(m_rows, true);
    listBoxFlags |= ComputeColumnCount;
    // Rows with images need at least 18 units of height. A list created in a window that is
    // already laid out has to be brought up to date for it at once.
    if (showImages && describedItemHeight < 18)
    {
        describedItemHeight = 18;
        if (GetWindowControl() && GetWindowControl()->Is(LaidOut))
            Actualise();
    }
    m_listed.Connect(this, &MFileListBox::ApplyListing);
}

MFileListBox::~MFileListBox()
{
    // The worker goes first: it posts the listing event.
    m_worker.reset();
    // With the worker gone nothing can post any more, so this also catches an event queued while
    // it was being stopped. In the other order one could remain for a destroyed list.
    m_listed.CancelPending();
}

void MFileListBox::InstallElement()
{
    MControlTypeRegistry::SetControlMaker("filelistbox", [](MControl* parent, MXMLItem& node) -> MControl* {
        // Held by the unique_ptr until the description is read, so an exception from
        // ReadDescription does not leak the list.
        auto list = std::make_unique<MFileListBox>(parent, MString(), true);
        list->ReadDescription(node);
        return list.release();
    });
}

bool MFileListBox::IsSingleExtension(const MFileTypeList* types)
{
    if (!types)
        return false;
    int32_t count = 0;
    // Counts over all types together: one type "wav" gives 1 and true, while "wav;aif" or two
    // types of one extension each give 2 and false.
    for (int32_t i = 0; i < types->GetCount(); ++i)
        count += types->GetType(i).GetExtensions().GetCount();
    return count == 1;
}

MString MFileListBox::SingleExtension(const MFileTypeList* types)
{
    if (!IsSingleExtension(types))
        return MString();
    for (int32_t i = 0; i < types->GetCount(); ++i)
        if (types->GetType(i).GetExtensions().GetCount() == 1)
            return types->GetType(i).GetExtensions()[0];
    return MString();
}

void MFileListBox::SetDirectory(const MString& folder, MFileTypeList* fileTypes)
{
    m_folder = folder;
    // Only the pointer is kept and it is read again for display names and renaming, so the
    // caller's list must stay alive as long as this folder is shown. The worker gets its own copy.
    m_fileTypes = fileTypes;
    // A name still waiting was meant for the previous folder and must not be selected in this one.
    m_hasPendingName = false;
    m_pendingName = MString();
    if (!m_worker)
        m_worker = std::make_unique<Worker>(m_listed);
    m_worker->Discard(std::move(Rows().items));
    Rows().items.clear();
    Rows().widths.clear();
    // Has to come before Request, which copies the table and its probe for the worker.
    UpdateGlyphTable();
    m_worker->Request(folder, fileTypes, m_showImages, m_glyphs, m_glyphProbe);
    RowVector rows;
    WidthVector widths;
    int32_t probe = -1;
    if (m_worker->Wait(listingWaitMilliseconds) && m_worker->Take(rows, widths, probe))
        ApplyRows(std::move(rows), std::move(widths), probe);
    else
        RowsChanged(); // empty until the rows arrive
}

void MFileListBox::Clear()
{
    m_folder = MString();
    m_hasPendingName = false;
    m_pendingName = MString();
    if (m_worker)
    {
        // Cancelled before the rows go, so that a listing still under way can't fill the cleared
        // list again.
        m_worker->Cancel();
        m_worker->Discard(std::move(Rows().items));
    }
    Rows().items.clear();
    Rows().widths.clear();
    RowsChanged();
    Invalidate();
}

void MFileListBox::LoadState(MXMLItem& node)
{
    if (!IsListing())
    {
        MListBox::LoadState(node);
        return;
    }
    // While the listing runs there are no rows in which the base class could find the selection.
    // The other state is loaded now and the selected name waits for ApplyRows.
    MControl::LoadState(node);
    const MString selected = node.GetAttributeText(MXMLKey(MString("selected")), MString());
    if (!selected.IsEmpty())
    {
        m_pendingName = selected;
        m_hasPendingName = true;
    }
}

bool MFileListBox::IsListing() const
{
    return m_worker && m_worker->Busy();
}

bool MFileListBox::WaitForListing(int32_t timeoutMilliseconds)
{
    if (!m_worker)
        return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
    for (;;)
    {
        RowVector rows;
        WidthVector widths;
        int32_t probe = -1;
        // Tried before the clock is looked at, so a finished listing is applied even with a
        // timeout of 0. The rows are applied on the calling thread, which therefore must be the
        // one that owns the list.
        if (m_worker->Take(rows, widths, probe))
        {
            ApplyRows(std::move(rows), std::move(widths), probe);
            return true;
        }
        if (!m_worker->Busy())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Waits in slices of at most 50 ms, so that Busy is asked again in between: with 120 ms
        // left the waits are about 50, 50 and 20.
        m_worker->Wait(int32_t(std::min<int64_t>(left.count(), 50)));
    }
}

void MFileListBox::ApplyListing(MEventPayload*)
{
    RowVector rows;
    WidthVector widths;
    int32_t probe = -1;
    if (m_worker && m_worker->Take(rows, widths, probe))
        ApplyRows(std::move(rows), std::move(widths), probe);
}

namespace
{
// The file rows as MWidestCaption measures them, with the widths the listing worked out.
class FileCaptionRows : public MCaptionRows
{
public:
    // border: that of the glyph widths the rows' widths were worked out with.
    FileCaptionRows(MFileListRows& rows, int32_t border)
        : m_rows(rows.items), m_widths(rows.widths.size() == rows.items.size() ? &rows.widths : nullptr),
          m_border(border)
    {}
    int32_t Count() const override { return int32_t(m_rows.size()); }
    const MString& Text(int32_t row) const override { return m_rows[size_t(row)]->displayText; }
    bool HasImage(int32_t row) const override
    {
        return m_widths ? (*m_widths)[size_t(row)].image : m_rows[size_t(row)]->image != nullptr;
    }
    MCaptionRef Caption(int32_t row) const override { return m_rows[size_t(row)]->GetCaption(nullptr, 0); }
    MCaptionRef Plain(const MString& text) const override { return MCaptionRef(text, 24); }
    // The worker's widths are used only when there is one for each row; otherwise -1 reports that
    // none was worked out.
    int32_t TextWidth(int32_t row) const override { return m_widths ? (*m_widths)[size_t(row)].text : -1; }
    int32_t TextBorder() const override { return m_widths ? m_border : -1; }

private:
    std::vector<std::unique_ptr<MFileListItem>>& m_rows;
    const std::vector<MFileListRows::Width>* m_widths;
    int32_t m_border;
};

const MString& ProbeText()
{
    static const MString text("Wg 0");
    return text;
}
} // namespace

int32_t MFileListBox::ProbeWidth()
{
    // The width of a fixed sample text serves as a mark of the current font: when it differs from
    // the stored one, the widths measured earlier are out of date.
    MCaptionRef probe(ProbeText(), 24);
    return MMeasureCaptionSize(this, probe).width;
}

void MFileListBox::UpdateGlyphTable()
{
    const int32_t probe = ProbeWidth();
    if (probe == m_glyphProbe)
        return;
    // An empty set of rows is enough here, as only the character widths and the border are wanted,
    // not those of particular rows.
    MFileListRows none;
    const FileCaptionRows rows(none, -1);
    MCaptionGlyphWidths glyphs(this, rows);
    glyphs.MeasureLatin(m_glyphs.data());
    m_glyphBorder = glyphs.Border();
    // Set last, so the stored probe does not vouch for a table whose measuring was broken off by
    // an exception.
    m_glyphProbe = probe;
}

void MFileListBox::RowsChanged()
{
    // Widths worked out with another font's table are not bounds of this one's.
    if (!Rows().widths.empty() && (m_widthsProbe != m_glyphProbe || ProbeWidth() != m_widthsProbe))
        Rows().widths.clear();
    widestRowWidth = MWidestCaption(this, FileCaptionRows(Rows(), m_glyphBorder));
    Actualise();
}

void MFileListBox::ApplyRows(RowVector&& rows, WidthVector&& widths, int32_t probe)
{
    Rows().items = std::move(rows);
    Rows().widths = std::move(widths);
    m_widthsProbe = probe;
    RowsChanged();
    // The rows are in place by now, so the name remembered by SelectName or LoadState can be
    // looked up. If no row has it, it is forgotten.
    if (m_hasPendingName)
    {
        m_hasPendingName = false;
        SelectName(m_pendingName);
        m_pendingName = MString();
    }
    Invalidate();
}

// False means either that no row has the name or that the rows are still to come. In the second
// case the name is kept, replacing one kept earlier, and selected later.
bool MFileListBox::SelectName(const MString& name)
{
    if (IsListing())
    {
        m_pendingName = name;
        m_hasPendingName = true;
        return false;
    }
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
        if (Rows().items[size_t(i)]->CompareName(name) == 0)
        {
            SelectItem(i, false);
            return true;
        }
    return false;
}

MFileListItem* MFileListBox::GetRow(int32_t index) const
{
    if (index < 0 || index >= GetCount())
        return nullptr;
    return Rows().items[size_t(index)].get();
}

MString MFileListBox::GetDisplayName(const MFileListItem& row) const
{
    return DisplayNameFor(row.name, IsSingleExtension(m_fileTypes));
}

MString MFileListBox::GetSelectedFileName() const
{
    const MFileListItem* row = GetRow(GetSelectedIndex());
    return row ? row->name : MString();
}

MString MFileListBox::GetSelectedPath() const
{
    const MFileListItem* row = GetRow(GetSelectedIndex());
    if (!row || row->name.IsEmpty())
        return MString();
    return MFile::CombinePath(m_folder, row->name);
}

int32_t MFileListBox::FindRowOf(const MString& path) const
{
    // Paths are built with the folder shown now, so a file of a folder the list has since left
    // gives -1 instead of a row of the same name elsewhere.
    for (size_t i = 0; i < Rows().items.size(); ++i)
        if (!Rows().items[i]->name.IsEmpty() && MFile::CombinePath(m_folder, Rows().items[i]->name) == path)
            return int32_t(i);
    return -1;
}

bool MFileListBox::DeleteSelectedFile()
{
    const MString path = GetSelectedPath();
    const MFileListItem* row = GetRow(GetSelectedIndex());
    // Nothing to delete: asking would only lead to the file helpers' refusal.
    if (!row || path.IsEmpty())
        return false;
    const char* question =
        MFile::IsDirectory(path)
            ? "Are you sure you want to delete directory<p><p singleline=1><cred>{0}</cred><p><p>and all "
              "subdirectories?"
            : "Are you sure you want to delete the file?<p><p singleline=1><cred>{0}</cred>";
    MFormatter text{MTextRef(MString::FromCString(question))};
    // The name goes into markup text, where a "<" in it would otherwise be read as a tag.
    text.Arg(MTextRef(MRichText::Escape(row->displayText)));
    const MControlWatch watch = Watch();
    // The answer comes later, so the path is captured and not the row, which a new listing may
    // have freed by then. The true returned below tells that the question was asked, not that the
    // file is gone.
    GetServices().AskQuestion(this, MMessageText::Markup(text.result), false, [this, watch, path](bool yes) {
        if (yes && watch)
            DeleteFileAt(path);
    });
    return true;
}

void MFileListBox::DeleteFileAt(const MString& path)
{
    try
    {
        MFile::DeleteFile(path);
    }
    catch (const MException& error)
    {
        GetServices().ShowError(this, error.GetMessage());
        return;
    }
    // The rows may have been listed again while the box was up: the file's row goes, wherever
    // it is now.
    const int32_t index = FindRowOf(path);
    if (index >= 0)
    {
        Rows().items.erase(Rows().items.begin() + index);
        // The widths may have been dropped altogether, hence the check; when present, the same
        // entry must go, or the later rows would be paired with the wrong widths.
        if (size_t(index) < Rows().widths.size())
            Rows().widths.erase(Rows().widths.begin() + index);
    }
    RowsChanged();
    Invalidate();
}

bool MFileListBox::OnDeleteKey()
{
    DeleteSelectedFile();
    // The key counts as handled even when nothing was selected.
    return true;
}

void MFileListBox::OnDelete(MEventPayload*)
{
    DeleteSelectedFile();
}

void MFileListBox::OnRename(MEventPayload*)
{
    const MString path = GetSelectedPath();
    MFileListItem* row = GetRow(GetSelectedIndex());
    if (!row || path.IsEmpty())
        return;
    MFormatter title{MTextRef(MString::FromCString(MFile::IsDirectory(path) ? "Rename directory \"{0}\" to"
                                                                            : "Rename file \"{0}\" to"))};
    title.Arg(MTextRef(row->displayText));
    const MControlWatch watch = Watch();
    // The box starts with the shown name, which lacks the extension in a list of a single one;
    // RenameFileAt appends it again.
    GetServices().AskText(this, title.result, row->displayText, MGUIServices::OneLine,
                          [this, watch, path](const MString& text) {
                              if (watch)
                                  RenameFileAt(path, text);
                          });
}

void MFileListBox::RenameFileAt(const MString& path, MString answer)
{
    answer.TrimLeft();
    answer.TrimRight();
    // In a list of wav files only, the answer "snare " is trimmed to snare and becomes snare.wav.
    // In other lists the user's text is taken with whatever extension it has.
    if (IsSingleExtension(m_fileTypes))
    {
        answer.Append(MTextRef("."));
        answer.Append(MTextRef(SingleExtension(m_fileTypes)));
    }
    try
    {
        MFile::Rename(path, MFile::CombinePath(MFile::GetParentPath(path), answer));
    }
    catch (const MException& error)
    {
        GetServices().ShowError(this, error.GetMessage());
        return;
    }
    // As for Delete: the row of the file as the list is now.
    const int32_t index = FindRowOf(path);
    // The list has moved on to another folder or has no rows at the moment; the file is renamed
    // all the same, and there is no row to change.
    if (index < 0)
    {
        Actualise();
        return;
    }
    MFileListItem* row = Rows().items[size_t(index)].get();
    row->name = answer;
    // Derived from the name, so the name has to be set first. The changed text also makes
    // GetCaption build a new caption.
    row->displayText = GetDisplayName(*row);
    // The order changes: the rows' widths are worked out here again.
    Rows().widths.clear();
    MFileListRows::Sort(Rows().items);
    // Sorting has probably moved the row, so its old index is of no use and the new one is looked
    // up by name.
    for (int32_t i = 0, n = GetCount(); i < n; ++i)
        if (Rows().items[size_t(i)]->CompareName(answer) == 0)
        {
            SelectItem(i, false);
            break;
        }
    RowsChanged();
    Invalidate();
}

void MFileListBox::AddFileCommands(MLayout* layout, bool noBackground)
{
    // With a layout from the caller the buttons are still children of this list; only their
    // placing is left to that layout.
    if (!layout)
    {
        layout = MSideLayout::AddTo(this, MSideLayout::Bottom);
    }
    auto* rename = new MButton(this, MString("rename"), MCaptionRef(MString("Rename"), 24));
    rename->onClick.Connect(this, &MFileListBox::OnRename);
    auto* remove = new MButton(this, MString("delete"), MCaptionRef(MString("Delete"), 24));
    remove->onClick.Connect(this, &MFileListBox::OnDelete);
    for (MButton* button : {rename, remove})
    {
        button->SetShowBackground(!noBackground);
        button->SetFlag(TabStop, false);
        layout->Add(button);
    }
}

// The views of the preset window: folder captions with their counts, the preset list (favourites,
// search, repaired duplicate names, captions, sorting), button states, selecting a preset, the
// current preset, rebuilding the folder tree and the save step.
#include "gui/browsers/dialogs/MPresetWindow.h"
#include "gui/browsers/presets/MPresetFolderMerge.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MStringSearcher.h"
#include "core/text/MTextQuery.h"
#include "graphics/raster/MBitmap.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/lists/MListItemStores.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/presets/MPresetPreview.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"
#include "plugin/presets/MPresetManagerKeys.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

using namespace MPresetKeys;

// One row of the list: the preset it shows and its caption, made when the list first asks for
// it (a search may list thousands of rows, of which a screenful is painted).
class MPresetRow : public MListItemInterface
{
public:
    MPresetRow(const MString& rowText, MXMLItem* item, int32_t iconIndex, const int32_t* sharedHeight)
        : text(rowText), preset(item), icon(iconIndex), height(sharedHeight)
    {}
    ~MPresetRow() override { delete preview; }
    // Every row is one line in the list's font: the list measures one of each kind.
    int32_t GetHeight(MControl* control, int32_t width, int32_t) override
    {
        return height && *height > 0 ? *height : MMeasureCaptionHeight(control, Caption(), width);
    }
    MCaptionRef GetCaption(MControl*, int32_t) override { return Caption(); }
    bool HasText() const override { return true; }
    MString GetText() const override { return text; }
    MCaptionRef& Caption()
    {
        if (caption.IsNull())
        {
            caption = MCaptionRef(text, 24);
            if (icon >= 0)
                caption.MakePrivate().SetIcon(icon);
            else if (preview)
            {
                caption.MakePrivate().AdoptBitmap(preview);
                preview = nullptr;
            }
        }
        return caption;
    }

    MCaptionRef caption;
    MString text;
    MXMLItem* preset;
    int32_t icon;
    const int32_t* height;
    MBitmap* preview = nullptr; // until the caption adopts it
    bool hasPreview = false;
};

void MPresetRowDeleter::operator()(MPresetRow* row) const
{
    delete row;
}

// A preset's name and information as stored (to tell a change with two memcmp) and folded as
// the search folds them (name, a space, information; searched without folding again), with
// what the views made of them while they stay: the caption's widths and the heart as listed.
// The header, the stored bytes (presence, then each text as AppendBytes writes it), the folded
// text on a char16_t boundary with a 0 after it (the search reads one character past the end),
// in 8 bits a character when every character fits.
struct MPresetTexts
{
    uint32_t size = 0; // the block's bytes, a multiple of 8
    uint32_t storedSize = 0;
    int32_t nameLength = 0;
    int32_t foldedLength = 0;
    // The view that last compared the stored texts with the preset's.
    uint32_t checkedIn = 0;
    // The caption text's characters' widths added, and the caption's width as measured with
    // the heart widthIcon (-1 until measured); the heart as listed.
    int32_t textWidth = -1;
    int32_t width = -1;
    int32_t widthIcon = -1;
    int32_t icon = -1;
    // Whether the entry's text is the client's for these texts, and whether it shows the preset.
    bool hasText = false;
    bool named = false;
    // The folded text in 8 bits a character (every character fits).
    bool narrow = false;
    const char* Stored() const { return reinterpret_cast<const char*>(this + 1); }
    const char* FoldedData() const { return Stored() + ((storedSize + 1) & ~1u); }
    MTextRef Folded() const { return Part(foldedLength); }
    // The folded name (the folded text's start).
    MTextRef Name() const { return Part(nameLength); }

private:
    MTextRef Part(int32_t length) const
    {
        return narrow ? MTextRef::Narrow(FoldedData(), length)
                      : MTextRef(reinterpret_cast<const char16_t*>(FoldedData()), length);
    }
};
static_assert(sizeof(MPresetTexts) % 8 == 0);

// Here, not in the header, where MPresetTexts is complete: std::launder needs the whole type.
MPresetTexts& MPresetWindow::TextsAt(size_t at)
{
    return *std::launder(reinterpret_cast<MPresetTexts*>(reinterpret_cast<char*>(m_texts.data()) + at));
}

namespace
{

// A text's bytes as stored (8 or 16 bits a character) after its kind and length, so that a
// remembered text is compared with one memcmp.
void AppendBytes(std::string& out, MTextRef text)
{
    const int32_t length = text.Length();
    out.push_back(text.IsWide() ? 'w' : 'n');
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(static_cast<const char*>(text.Data()), size_t(length) * (text.IsWide() ? 2 : 1));
}

// Whether the size bytes held have text's bytes at at (AppendBytes); at moves past them when
// they have.
bool HoldsBytes(const char* held, size_t size, size_t& at, MTextRef text)
{
    const int32_t length = text.Length();
    const size_t bytes = size_t(length) * (text.IsWide() ? 2 : 1);
    int32_t heldLength = 0;
    if (size - at < 1 + sizeof length + bytes || held[at] != (text.IsWide() ? 'w' : 'n'))
        return false;
    std::memcpy(&heldLength, held + at + 1, sizeof length);
    if (heldLength != length || std::memcmp(held + at + 1 + sizeof length, text.Data(), bytes) != 0)
        return false;
    at += 1 + sizeof length + bytes;
    return true;
}

// Which of the two values are there: a missing name shows no row, an empty one does.
char Presence(const MVariant* name, const MVariant* info)
{
    return char('0' + (name ? 1 : 0) + (info ? 2 : 0));
}

// The listed presets as MWidestCaption measures them, from the widths the list filling read
// off their entries (kept there while the texts stay, the caption's while the heart does too):
// rows are made only for those that may be the widest; a row that shows a preview (a picture
// of the preset's own) is measured.
class PresetCaptionRows : public MCaptionRows
{
public:
    PresetCaptionRows(MPresetWindow& window, MPresetRows& rows, std::vector<MPresetRowWidths>& widths,
                      MCaptionGlyphWidths* glyphs)
        : m_window(window), m_rows(rows.Entries()), m_widths(widths), m_glyphs(glyphs)
    {}
    int32_t Count() const override { return int32_t(m_rows.size()); }
    const MString& Text(int32_t row) const override { return m_rows[size_t(row)].second->text; }
    bool HasImage(int32_t row) const override { return m_widths[size_t(row)].image; }
    MCaptionRef Caption(int32_t row) const override { return Row(row).Caption(); }
    MCaptionRef Plain(const MString& text) const override { return MCaptionRef(text, 24); }
    int32_t KnownWidth(int32_t row) const override { return m_widths[size_t(row)].known; }
    void Measured(int32_t row, int32_t width) const override
    {
        if (!Row(row).hasPreview)
        {
            MPresetTexts& t = m_window.TextsOf(*m_rows[size_t(row)].second);
            t.width = width;
            t.widthIcon = t.icon;
        }
    }
    int32_t TextWidth(int32_t row) const override { return m_widths[size_t(row)].text; }
    int32_t TextBorder() const override { return m_glyphs->Border(); }

private:
    MPresetRow& Row(int32_t row) const
    {
        return m_window.RowOf(*m_rows[size_t(row)].first, *m_rows[size_t(row)].second);
    }
    MPresetWindow& m_window;
    std::vector<std::pair<MXMLItem*, MPresetEntry*>>& m_rows;
    std::vector<MPresetRowWidths>& m_widths;
    MCaptionGlyphWidths* m_glyphs;
};

// Plain captions in the rows' kind, for the window's glyph widths.
class PlainPresetRows : public MCaptionRows
{
public:
    int32_t Count() const override { return 0; }
    const MString& Text(int32_t) const override { return m_none; }
    bool HasImage(int32_t) const override { return false; }
    MCaptionRef Caption(int32_t) const override { return MCaptionRef(); }
    MCaptionRef Plain(const MString& text) const override { return MCaptionRef(text, 24); }

private:
    MString m_none;
};

// The value's text where it is stored (a missing value's is empty; other kinds are written
// into scratch).
MTextRef TextOf(const MVariant* value, MString& scratch)
{
    if (value && value->GetKind() == MVariant::Text)
        return value->GetText();
    scratch = value ? value->ToString() : MString();
    return MTextRef(scratch);
}

// Texts held elsewhere (8 or 16 bits a character, equal when their characters are), in one
// open-addressed table sized for a known count: a folder of thousands of presets checks its
// names without an allocation per name.
class TextSet
{
public:
    explicit TextSet(size_t expected)
    {
        size_t size = 16;
        while (size < expected * 2)
            size *= 2;
        m_slots.resize(size);
    }
    // False when an equal text is there already; the set holds at most the count it was made for.
    bool Insert(MTextRef text)
    {
        Held* slot = Slot(text);
        if (slot->taken)
            return false;
        *slot = {text.Data(), text.Length(), text.IsWide(), true};
        return true;
    }
    bool Contains(MTextRef text) { return Slot(text)->taken; }

private:
    struct Held
    {
        const void* data = nullptr;
        int32_t length = 0;
        bool wide = false;
        bool taken = false;
        char16_t At(int32_t i) const
        {
            return wide ? static_cast<const char16_t*>(data)[i]
                        : char16_t(static_cast<const unsigned char*>(data)[i]);
        }
    };
    Held* Slot(MTextRef text)
    {
        uint64_t hash = 1469598103934665603ull;
        for (int32_t i = 0; i < text.Length(); ++i)
            hash = (hash ^ text[i]) * 1099511628211ull;
        const size_t mask = m_slots.size() - 1;
        for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask)
        {
            const Held& held = m_slots[at];
            if (!held.taken)
                return &m_slots[at];
            if (held.length != text.Length())
                continue;
            int32_t same = 0;
            while (same < held.length && held.At(same) == text[same])
                ++same;
            if (same == held.length)
                return &m_slots[at];
        }
    }
    std::vector<Held> m_slots;
};

// The preset client's base behaviour for a manager without an owner.
MPresetClient& BaseClient()
{
    static MPresetClient client;
    return client;
}

// The item's name is "preset" or "Directory" (ignoring case and accents); most items of a
// presets tree are settings items whose names differ in length, which answers at once.
bool Named(const MXMLItem& item, const char* name, int32_t length)
{
    // The name as written answers without folding; another spelling is compared as IsItem does.
    const MTextRef stored = item.GetNameRef();
    if (stored.Length() != length)
        return false;
    int32_t same = 0;
    while (same < length && stored[same] == char16_t(name[same]))
        ++same;
    return same == length || IsItem(item, name);
}
bool IsPresetItem(const MXMLItem& item)
{
    return Named(item, kPreset, 6);
}
bool IsFolderItem(const MXMLItem& item)
{
    return Named(item, kDirectory, 9);
}

// The next name in the repair sequence: "" -> "X", a last capital A to Y steps on, anything
// else gets " A".
MString NextName(const MString& name)
{
    if (name.IsEmpty())
        return MString("X");
    const char16_t last = name[name.Length() - 1];
    if (last >= u'A' && last <= u'Y')
    {
        MString next = name.Mid(0, name.Length() - 1);
        const char16_t step[2] = {char16_t(last + 1), 0};
        next.Append(MTextRef(step, 1));
        return next;
    }
    MString next = name;
    next.Append(" A");
    return next;
}
} // namespace

MXMLItem* MPresetWindow::FolderOf(const MTreeItem* node)
{
    return node ? static_cast<MXMLItem*>(static_cast<const MItemTree::MItem*>(node)->userData) : nullptr;
}

MItemTree::MItem* MPresetWindow::GetSelectedNode() const
{
    return static_cast<MItemTree::MItem*>(folderTree->GetSelected());
}

MXMLItem* MPresetWindow::GetSelectedPreset() const
{
    return presetList->GetPresetItem(presetList->GetSelectedIndex());
}

MXMLItem* MPresetList::GetPresetItem(int32_t index) const
{
    if (!GetItemSource() || index < 0 || index >= GetCount())
        return nullptr;
    return static_cast<MPresetRow*>(GetItem(index))->preset;
}

void MPresetWindow::SelectNode(MItemTree::MItem* node)
{
    if (!node)
        return;
    if (node != folderTree->GetSelected())
    {
        for (MTreeItem* p = node->parent; p; p = p->parent)
            p->SetOpen(true);
        folderTree->Actualise();
        folderTree->SelectRow(folderTree->RowOf(node), false);
    }
    folderTree->EnsureItemVisible(node);
    folderTree->Invalidate();
}

void MPresetWindow::CountPresets(const MXMLItem& folder, const MTextQuery* query, int32_t& total,
                                 int32_t& matching)
{
    total = folder.CountSubItemsRecursive(MString::Literal(kPreset));
    matching = query ? folder.CountMatchingSubItems(MString::Literal(kPreset), MString("name"),
                                                    MString("info"), *query)
                     : total;
}

void MPresetWindow::UpdateFolderCaptions(MItemTree::MItem* start, const MTextQuery* query,
                                         const MXMLItem* listed)
{
    if (!start)
        return;
    // One walk counts the presets of every folder's subtree, for the captions.
    using Counts = FolderCounts;
    std::unordered_map<const MXMLItem*, Counts>& own = m_folders;
    own.clear();
    MXMLItem* top = FolderOf(start);
    // A preset counts in the innermost folder above it (inner, by the depth of the items it
    // holds); each folder adds its counts to the one above it after the walk, children first.
    struct Visited
    {
        Counts* counts;
        Counts* above;
    };
    std::vector<Visited> folders;
    std::vector<Counts*> inner(2, nullptr);
    int32_t presets = 0;
    // Inside the listed folder from it on to the next item no deeper than it.
    bool listing = false;
    size_t listedDepth = 0;
    MXMLTreeIterator walk;
    walk.Start(*top);
    while (walk.Next())
    {
        const MXMLItem* item = walk.GetCurrent();
        const size_t depth = size_t(walk.GetDepth());
        if (listing && depth <= listedDepth)
            listing = false;
        if (item == listed)
        {
            listing = true;
            listedDepth = depth;
        }
        if (inner.size() < depth + 2)
            inner.resize(depth + 2);
        Counts* above = depth > 0 ? inner[depth] : nullptr;
        inner[depth + 1] = above;
        if (item == top || IsFolderItem(*item))
        {
            Counts* counts = &own[item];
            folders.push_back({counts, above});
            inner[depth + 1] = counts;
        }
        else if (IsPresetItem(*item))
        {
            const size_t at = size_t(presets);
            if (at >= m_walk.size() || m_walk[at].item != item)
            {
                SeenPreset* entry = &m_seen[item];
                entry->walkIndex = at;
                m_walk.resize(std::max(m_walk.size(), at + 1));
                m_walk[at] = {item, entry, entry->textsAt};
            }
            ++presets;
            bool match = true;
            if (query || listing)
            {
                // The stored texts compared with the block's (the entry is not looked at), the
                // search run on the block's folded text.
                Walked& walked = m_walk[at];
                walked.textsAt =
                    CheckTexts(walked.textsAt, *walked.entry, item->FindValue(kName), item->FindValue(kInfo));
                if (query)
                    match = query->MatchesFolded(TextsAt(walked.textsAt).Folded());
                // The list of the listed folder's subtree is filled here, while the preset is at hand.
                if (listing && (match || !hasNamedPresets))
                    ListPreset(*const_cast<MXMLItem*>(item), *walked.entry, walked.textsAt);
            }
            if (above)
            {
                ++above->total;
                above->matching += match ? 1 : 0;
            }
        }
    }
    for (auto f = folders.rbegin(); f != folders.rend(); ++f)
        if (f->above)
        {
            f->above->total += f->counts->total;
            f->above->matching += f->counts->matching;
        }
    m_presetCount = presets;
    m_walk.resize(size_t(presets));
    bool captionsChanged = false;
    std::vector<MItemTree::MItem*> pending{start};
    while (!pending.empty())
    {
        MItemTree::MItem* node = pending.back();
        pending.pop_back();
        const MXMLItem* folder = FolderOf(node);
        Counts counts = own[folder];
        if (!folder->GetParent())
            for (const char* name : {kRandomizer, kRandomizerMulti})
                if (const MXMLItem* randomizer = FindFolder(*folder, name))
                {
                    const Counts r = own[randomizer];
                    counts.total -= r.total;
                    counts.matching -= r.matching;
                }
        const MString shown = node->parent ? node->id : MString("Root");
        MFormatter format(query ? MString("<p singleline=1>{0} <alpha value=120><i>({1} of {2})")
                                : MString("<p singleline=1>{0} <alpha value=120><i>({1})"));
        format.Arg(shown);
        if (query)
            format.Arg(counts.matching);
        format.Arg(counts.total);
        // A search keystroke leaves most counts as they were: their captions are kept, as
        // laying out a caption's mark-up costs more than the counting; a changed one is laid
        // out when the tree paints it.
        auto* item = static_cast<MPresetFolderItem*>(node);
        const MString& markup = format.GetResult();
        if (!item->captionMarkup.Equals(markup) || item->captionMarkup.IsEmpty())
        {
            node->caption = MCaptionRef(); // laid out when painted (GetItemCaption)
            item->captionMarkup = markup;
            captionsChanged = true;
        }
        const auto& children = node->GetChildren();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(static_cast<MItemTree::MItem*>(child->get()));
    }
    // The tree repaints for its captions only when one of them changed.
    if (captionsChanged)
        folderTree->Invalidate();
}

MPresetWindow::SeenPreset& MPresetWindow::Find(const MXMLItem* preset, size_t& at)
{
    if (at < m_walk.size() && m_walk[at].item == preset)
        return *m_walk[at++].entry;
    SeenPreset& seen = m_seen[preset];
    if (seen.walkIndex < m_walk.size() && m_walk[seen.walkIndex].item == preset)
        at = seen.walkIndex + 1;
    return seen;
}

size_t MPresetWindow::Refresh(SeenPreset& seen, const MXMLItem& preset)
{
    if (seen.textsAt != MPresetEntry::kNoTexts && TextsAt(seen.textsAt).checkedIn == m_view)
        return seen.textsAt;
    return CheckTexts(seen.textsAt, seen, preset.FindValue(kName), preset.FindValue(kInfo));
}

size_t MPresetWindow::CheckTexts(size_t at, SeenPreset& seen, const MVariant* nameValue,
                                 const MVariant* infoValue)
{
    MString nameScratch, infoScratch;
    const MTextRef name = TextOf(nameValue, nameScratch);
    const MTextRef info = TextOf(infoValue, infoScratch);
    const char present = Presence(nameValue, infoValue);
    if (at != MPresetEntry::kNoTexts)
    {
        MPresetTexts& texts = TextsAt(at);
        size_t read = 1;
        if (texts.checkedIn == m_view ||
            (texts.Stored()[0] == present && HoldsBytes(texts.Stored(), texts.storedSize, read, name) &&
             HoldsBytes(texts.Stored(), texts.storedSize, read, info) && read == texts.storedSize))
        {
            texts.checkedIn = m_view;
            return at;
        }
    }
    const size_t made = MakeTexts(present, name, info, at);
    TextsAt(made).checkedIn = m_view;
    seen.textsAt = made;
    if (seen.walkIndex < m_walk.size() && m_walk[seen.walkIndex].entry == &seen)
        m_walk[seen.walkIndex].textsAt = made;
    return made;
}

size_t MPresetWindow::MakeTexts(char present, MTextRef name, MTextRef info, size_t old)
{
    std::string stored(1, present);
    AppendBytes(stored, name);
    AppendBytes(stored, info);
    MString text = MString::FromText(name);
    text.Append(" ");
    text.Append(info);
    const std::u16string folded = MStringSearcher::Fold(text, false);
    const bool narrow = std::all_of(folded.begin(), folded.end(), [](char16_t c) { return c <= 0xFF; });
    const size_t unit = narrow ? 1 : sizeof(char16_t);
    const size_t foldedAt = sizeof(MPresetTexts) + ((stored.size() + 1) & ~size_t(1));
    const size_t size = (foldedAt + (folded.size() + 1) * unit + 7) & ~size_t(7);
    const size_t at = m_texts.size() * sizeof(uint64_t);
    m_texts.resize(m_texts.size() + size / sizeof(uint64_t)); // zeros: the folded text's end
    char* block = reinterpret_cast<char*>(m_texts.data()) + at;
    MPresetTexts* texts = new (block) MPresetTexts();
    texts->size = uint32_t(size);
    texts->storedSize = uint32_t(stored.size());
    texts->nameLength = name.Length();
    texts->foldedLength = int32_t(folded.size());
    texts->narrow = narrow;
    std::memcpy(block + sizeof(MPresetTexts), stored.data(), stored.size());
    if (narrow)
        std::transform(folded.begin(), folded.end(), block + foldedAt, [](char16_t c) { return char(c); });
    else
        std::memcpy(block + foldedAt, folded.data(), folded.size() * sizeof(char16_t));
    if (old != MPresetEntry::kNoTexts)
    {
        // The caption's widths hold until the client gives another caption text for the texts.
        const MPresetTexts& was = TextsAt(old);
        texts->textWidth = was.textWidth;
        texts->width = was.width;
        texts->widthIcon = was.widthIcon;
        texts->icon = was.icon;
        m_textsReplaced += was.size;
    }
    return at;
}

void MPresetWindow::CompactTexts()
{
    std::vector<SeenPreset*> live;
    for (auto& seen : m_seen)
        if (seen.second.textsAt != MPresetEntry::kNoTexts)
            live.push_back(&seen.second);
    std::sort(live.begin(), live.end(),
              [](const SeenPreset* a, const SeenPreset* b) { return a->textsAt < b->textsAt; });
    std::vector<uint64_t> kept;
    kept.reserve(m_texts.size() - std::min(m_texts.size(), m_textsReplaced / sizeof(uint64_t)));
    for (SeenPreset* seen : live)
    {
        const MPresetTexts& texts = TextsAt(seen->textsAt);
        const uint64_t* from = m_texts.data() + seen->textsAt / sizeof(uint64_t);
        seen->textsAt = kept.size() * sizeof(uint64_t);
        kept.insert(kept.end(), from, from + texts.size / sizeof(uint64_t));
    }
    m_texts.swap(kept);
    m_textsReplaced = 0;
    for (Walked& walked : m_walk)
        walked.textsAt = walked.entry->textsAt;
}

MPresetTexts& MPresetWindow::TextsOf(const MPresetEntry& entry)
{
    return TextsAt(entry.textsAt);
}

bool MPresetWindow::NameEntry(MXMLItem& preset, SeenPreset& seen, size_t at)
{
    if (TextsAt(at).hasText)
        return TextsAt(at).named;
    MPresetClient& client = manager->owner ? *manager->owner : BaseClient();
    MString text;
    const bool named = client.GetPresetName(preset, text, manager->control);
    MPresetTexts& texts = TextsAt(at);
    texts.named = named;
    texts.hasText = true;
    if (!seen.text.Equals(text))
    {
        seen.text = text;
        texts.textWidth = texts.width = -1;
        seen.rowCurrent = false;
    }
    return named;
}

bool MPresetWindow::RowFits(const MXMLItem& preset, const MPresetEntry& entry)
{
    return entry.row && entry.rowCurrent && entry.row->preset == &preset &&
           entry.row->icon == TextsOf(entry).icon;
}

MPresetRow& MPresetWindow::RowOf(MXMLItem& preset, MPresetEntry& entry)
{
    if (!RowFits(preset, entry))
    {
        entry.row.reset(new MPresetRow(entry.text, &preset, TextsOf(entry).icon, &m_rowHeight));
        entry.rowCurrent = true;
        entry.rowIn = m_view;
    }
    else if (entry.rowIn != m_view)
    {
        // A row of an earlier view starts this one as a new row would.
        entry.rowIn = m_view;
        entry.row->SetSelected(false);
        entry.row->SetCheck(0);
        entry.row->SetEnabled(true);
    }
    return *entry.row;
}

MListItemInterface* MPresetRows::GetItem(int32_t index) const
{
    const auto& [preset, entry] = m_entries[size_t(index)];
    return &m_window->RowOf(*preset, *entry);
}

bool MPresetRows::MoveItem(int32_t from, int32_t to)
{
    if (m_entries.empty())
        return true;
    const int32_t last = int32_t(m_entries.size()) - 1;
    from = std::clamp(from, int32_t(0), last);
    to = std::clamp(to, int32_t(0), last);
    const auto moved = m_entries[size_t(from)];
    m_entries.erase(m_entries.begin() + from);
    m_entries.insert(m_entries.begin() + to, moved);
    return true;
}

int32_t MPresetRows::GetUniformHeight() const
{
    return m_window->GetRowHeight();
}

void MPresetWindow::BeginPresetList()
{
    m_listClient = manager->owner ? manager->owner : &BaseClient();
    m_listPreviews = dynamic_cast<MPresetPreview*>(m_listClient);
    // A client that names presets from their content or shows previews has its rows made
    // as they are listed; the others' rows are made when shown, from the names their entries
    // keep.
    m_eagerRows = m_listClient->NamesPresetsFromContent() || m_listPreviews;
    m_heart = MKeywords::IconIndex("heartfull");
    // The widths remembered hold while the list's font measures a probe as it did.
    MCaptionRef probe(MString("Wg 0"), 24);
    const int32_t probeWidth = MMeasureCaptionSize(presetList, probe).width;
    if (probeWidth != m_widthProbe || !m_glyphs)
    {
        for (auto& seen : m_seen)
            if (seen.second.textsAt != MPresetEntry::kNoTexts)
                TextsOf(seen.second).textWidth = TextsOf(seen.second).width = -1;
        m_widthProbe = probeWidth;
        static const PlainPresetRows plain;
        m_glyphs = std::make_unique<MCaptionGlyphWidths>(presetList, plain);
    }
    m_rowWidths.clear();
}

void MPresetWindow::ListPreset(MXMLItem& item, SeenPreset& seen, size_t at)
{
    const bool favourite = item.FindAttribute(kFavourite) != nullptr;
    if (showFavourites && !favourite)
        return;
    const int32_t icon = hasNamedPresets && favourite ? m_heart : -1;
    TextsAt(at).icon = icon;
    if (!m_eagerRows)
    {
        if (!NameEntry(item, seen, at))
            return;
    }
    else
    {
        MString text;
        std::optional<MXMLItem> decoded;
        bool decode = item.FindAttribute(kCompressed) != nullptr;
        if (decode)
            try
            {
                MPresetManager::DecompressPreset(item, decoded.emplace());
            }
            catch (const MException&)
            {
                decode = false; // listed as it is stored; loading it says what is wrong
            }
        if (!m_listClient->GetPresetName(decode && m_listClient->NamesPresetsFromContent() ? *decoded : item,
                                         text, manager->control))
            return;
        // A preview is made again each time.
        MPresetTexts& texts = TextsAt(at);
        texts.hasText = false;
        texts.textWidth = texts.width = -1;
        seen.text = text;
        seen.row.reset(new MPresetRow(text, &item, icon, &m_rowHeight));
        seen.rowCurrent = true;
        seen.rowIn = m_view;
        if (m_listPreviews)
        {
            auto picture = std::make_unique<MBitmap>();
            if (m_listPreviews->MakePresetPreview(decode ? *decoded : item, presetList, *picture))
            {
                seen.row->preview = picture.release();
                seen.row->hasPreview = true;
            }
        }
    }
    presetList->GetRows().Add(&item, &seen);
    // The widths MWidestCaption reads, taken while the block is at hand.
    MPresetTexts& texts = TextsAt(at);
    if (texts.textWidth < 0)
        texts.textWidth = m_glyphs->TextWidth(seen.text);
    m_rowWidths.push_back({texts.widthIcon == icon ? texts.width : -1, texts.textWidth, icon >= 0});
}

void MPresetWindow::FinishPresetList()
{
    MPresetRows& rows = presetList->GetRows();
    auto& entries = rows.Entries();
    const int32_t widest =
        MWidestCaption(presetList, PresetCaptionRows(*this, rows, m_rowWidths, m_glyphs.get()));
    m_widestRow = widest;
    m_rowHeight = 0;
    int32_t height = 0;
    // One row of each kind, told by the widths the filling kept (a heart or none), in the rows'
    // order before sorting.
    for (bool heart : {false, true})
        for (size_t row = 0; row < entries.size(); ++row)
            if (m_rowWidths[row].image == heart)
            {
                auto& [preset, entry] = entries[row];
                height =
                    std::max(height, MMeasureCaptionHeight(presetList, RowOf(*preset, *entry).Caption(), 0));
                break;
            }
    m_rowHeight = height;
    presetList->columnWidth = widest + 10;
    if (sortByName)
        std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return CompareNoCase(a.second->text, b.second->text) < 0;
        });
}

int32_t MPresetWindow::FillPresetList(const std::pair<const MXMLItem*, MPresetEntry*>* items, size_t count,
                                      const MTextQuery* query)
{
    BeginPresetList();
    const bool repairs = hasNamedPresets && !query && !autoOpen;
    // The folded names seen so far (MPresetFoldKey), held by the seen presets' texts; the
    // names repaired here hold their own.
    TextSet names(repairs ? count : 0);
    std::deque<std::u16string> repairedKeys;
    int32_t changed = 0;
    // Every block compared first: the names' set holds views into the blocks, which a block made
    // meanwhile would move.
    std::vector<size_t> texts(count);
    for (size_t n = 0; n < count; ++n)
        texts[n] = Refresh(*items[n].second, *items[n].first);
    std::vector<bool> listed(count, true);
    for (size_t n = 0; n < count; ++n)
    {
        MXMLItem* item = const_cast<MXMLItem*>(items[n].first);
        if (hasNamedPresets && query && !query->MatchesFolded(TextsAt(texts[n]).Folded()))
        {
            listed[n] = false;
            continue;
        }
        if (repairs)
        {
            const MPresetTexts& held = TextsAt(texts[n]);
            if (!names.Insert(held.Name()))
            {
                MString name = item->GetAttributeText(kName, MString());
                std::u16string key = MPresetFoldKey(name);
                for (int32_t k = 0; k < 100 && names.Contains(MTextRef(key.data(), int32_t(key.size()))); ++k)
                {
                    name = NextName(name);
                    key = MPresetFoldKey(name);
                }
                // Only the tree in memory: viewing writes nothing.
                item->SetAttributeText(kName, name);
                TextsAt(texts[n]).checkedIn = 0; // its stored name changed
                repairedKeys.push_back(std::move(key));
                names.Insert(MTextRef(repairedKeys.back().data(), int32_t(repairedKeys.back().size())));
                ++changed;
            }
        }
    }
    for (size_t n = 0; n < count; ++n)
        if (listed[n])
        {
            MXMLItem* item = const_cast<MXMLItem*>(items[n].first);
            const size_t at = Refresh(*items[n].second, *item);
            ListPreset(*item, *items[n].second, at);
        }
    FinishPresetList();
    return changed;
}

void MPresetWindow::Actualise()
{
    if (!folderTree || !presetList)
        return;
    // What a view changes invalidates itself: the list, the folder captions that changed, the
    // buttons enabled or disabled, the information field; the rest of the window stays.
    const int32_t remembered = presetList->GetSelectedIndex();
    presetList->GetRows().Clear();
    // Items deleted since leave their entries behind; they go once they outnumber the presets
    // (the list holds none of their rows now).
    if (m_seen.size() > 2 * size_t(m_presetCount) + 256)
    {
        m_seen.clear();
        m_walk.clear();
        m_texts.clear();
        m_textsReplaced = 0;
    }
    else if (m_textsReplaced > 65536 && m_textsReplaced > m_texts.size() * sizeof(uint64_t) / 2)
        CompactTexts();
    folderTree->treeFlags = uint8_t(autoOpen ? folderTree->treeFlags | MTreeControl::ClickOpens
                                             : folderTree->treeFlags & ~MTreeControl::ClickOpens);
    MItemTree::MItem* node = GetSelectedNode();
    currentFolder = node;
    if (!node)
    {
        SelectNode(rootItem);
        node = GetSelectedNode() ? GetSelectedNode() : rootItem;
    }

    std::unique_ptr<MTextQuery> query;
    if (searchEdit)
    {
        MString text = searchEdit->GetText();
        text.ReplaceChar(u' ', u'&');
        if (!text.IsEmpty())
        {
            query = std::make_unique<MTextQuery>();
            query->Parse(text);
        }
    }
    // The captions' walk tests every preset once and fills the list of a folder's subtree as
    // it passes; a folder's own presets are listed from its sub-items.
    ++m_view;
    const MXMLItem* folder = FolderOf(node);
    const bool subtree = query || (autoOpen && node != rootItem);
    if (subtree)
        BeginPresetList();
    UpdateFolderCaptions(rootItem, query.get(), subtree ? folder : nullptr);
    multiFolderList = false;
    if (subtree)
    {
        FinishPresetList();
        for (const MXMLItem* sub = folder->GetFirstSubItem(); sub && !multiFolderList; sub = sub->GetNext())
            multiFolderList = IsFolderItem(*sub);
    }
    else
    {
        std::vector<std::pair<const MXMLItem*, SeenPreset*>> own;
        size_t walkAt = 0;
        for (const MXMLItem* sub = folder->GetFirstSubItem(); sub; sub = sub->GetNext())
            if (IsPresetItem(*sub))
                own.push_back({sub, &Find(sub, walkAt)});
        FillPresetList(own.data(), own.size(), query.get());
    }

    // The column count as the list computes it from its widest row, from the width measured
    // above: the list's own pass would lay out every row's caption once more.
    presetList->listBoxFlags &= uint8_t(~MListBox::ComputeColumnCount);
    const int32_t count = presetList->GetCount();
    const int32_t clientWidth = presetList->clientRect.right - presetList->clientRect.left + 1;
    presetList->columnCount = count <= 1 ? 1 : std::clamp(clientWidth / (m_widestRow + 20), 1, count);
    presetList->SelectItem(remembered, false);
    presetList->listBoxFlags = uint8_t(multiFolderList ? presetList->listBoxFlags & ~MListBox::ItemsMovable
                                                       : presetList->listBoxFlags | MListBox::ItemsMovable);
    presetList->Actualise();

    const bool exchange = node != rootItem && CompareNoCase(node->id, MString::Literal(kOnlineExchange)) == 0;
    folderAddButton->Enable(!exchange);
    importButton->Enable(!exchange);
    folderRenameButton->Enable(node != rootItem);
    folderDeleteButton->Enable(node != rootItem);
    const bool rows = presetList->GetCount() > 0;
    for (MButton* button : {loadButton, renameButton, replaceButton, deleteButton, submitButton})
        if (button)
            button->Enable(rows);
    UpdateInformation();
}

void MPresetWindow::UpdateInformation()
{
    if (!informationEdit)
        return;
    if (MXMLItem* preset = GetSelectedPreset())
        informationEdit->SetText(preset->GetAttributeText(kInfo, MString()));
}

MItemTree::MItem* MPresetWindow::FindFolderNode(MItemTree::MItem* start, const MXMLItem* folder) const
{
    std::vector<MItemTree::MItem*> pending{start};
    while (!pending.empty())
    {
        MItemTree::MItem* node = pending.back();
        pending.pop_back();
        if (!node)
            continue;
        if (FolderOf(node) == folder)
            return node;
        const auto& children = node->GetChildren();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(static_cast<MItemTree::MItem*>(child->get()));
    }
    return nullptr;
}

void MPresetWindow::SelectPreset(MXMLItem* preset)
{
    MXMLItem* folder = preset;
    while (folder->GetParent() && !IsFolderItem(*folder))
        folder = folder->GetParent();
    MItemTree::MItem* node = FindFolderNode(rootItem, folder);
    SelectNode(node ? node : rootItem);
    Actualise();
    int32_t index = 0;
    while (index < presetList->GetCount() && presetList->GetPresetItem(index) != preset)
        ++index;
    presetList->SelectItem(index, false);
}

void MPresetWindow::SetCurrentPreset(MXMLItem* preset)
{
    std::vector<MXMLItem*> list;
    MPresetManager::CollectPresets(manager->GetPresets(), list, true);
    manager->currentPreset.path = MPresetManager::GetPresetPath(*preset, list);
    manager->currentPreset.name = preset->GetAttributeText(kName, MString());
    manager->UpdatePresetCaption();
}

void MPresetWindow::RebuildFolderTree()
{
    SelectNode(rootItem);
    folderTree->SetRoot(nullptr);
    currentFolder = nullptr;
    rootItem = NewNode(nullptr, MString(), &manager->GetPresets());
    folderTree->SetRoot(rootItem);
    BuildFolderNodes(rootItem);
    if (autoOpen)
        for (const auto& child : rootItem->GetChildren())
            child->SetOpen(false);
    folderTree->Actualise();
    Actualise();
}

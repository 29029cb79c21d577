// The views of the preset window: folder captions with their counts, the preset list (favourites,
// search, repaired duplicate names, captions, sorting), button states, selecting a preset, the
// current preset, rebuilding the folder tree and the save step.
#include "gui/browsers/presets/MPresetFolderMerge.h"
#include "gui/browsers/presets/MPresetWindow.h"

#include "core/text/MFormatter.h"
#include "core/text/MTextQuery.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/lists/MListItemStores.h"
#include "gui/framework/names/MKeywords.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"
#include "plugin/presets/MPresetManagerKeys.h"

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

using namespace MPresetKeys;

namespace
{
// One row of the list: its caption and the preset it shows.
class PresetRow : public MListItemInterface
{
public:
    PresetRow(const MCaptionRef& rowCaption, const MString& rowText, MXMLItem* item)
        : caption(rowCaption), text(rowText), preset(item)
    {}
    int32_t GetHeight(MControl* control, int32_t width, int32_t) override
    {
        return MMeasureCaptionHeight(control, caption, width);
    }
    MCaptionRef GetCaption(MControl*, int32_t) override { return caption; }
    bool HasText() const override { return true; }
    MString GetText() const override { return text; }

    MCaptionRef caption;
    MString text;
    // Borrowed from the presets tree, not owned: a row must not be used once its item has gone.
    MXMLItem* preset;
};

// The preset client's base behaviour for a manager without an owner.
MPresetClient& BaseClient()
{
    static MPresetClient client;
    return client;
}

// The text a search runs on. The space keeps the last word of the name from running into the
// information.
MString PresetText(const MXMLItem& preset)
{
    MString text = preset.GetAttributeText(kName, MString());
    text.Append(" ");
    text.Append(preset.GetAttributeText(kInfo, MString()));
    return text;
}

// The next name in the repair sequence: "" -> "X", a last capital A to Y steps on, anything
// else gets " A".
MString NextName(const MString& name)
{
    if (name.IsEmpty())
        return MString("X");
    const char16_t last = name[name.Length() - 1];
    // "Pad" becomes "Pad A", then "Pad B" and so on to "Pad Z", which becomes "Pad Z A". The rule
    // looks at the last letter alone, so "BASS" becomes "BAST".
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

// Each tree node carries its presets folder in userData; no node gives no folder.
MXMLItem* MPresetWindow::FolderOf(const MTreeItem* node)
{
    return node ? static_cast<MXMLItem*>(static_cast<const MItemTree::MItem*>(node)->userData) : nullptr;
}

MItemTree::MItem* MPresetWindow::GetSelectedNode() const
{
    return static_cast<MItemTree::MItem*>(folderTree->GetSelected());
}

// Null when no row is selected, since GetPresetItem turns down an index outside the list.
MXMLItem* MPresetWindow::GetSelectedPreset() const
{
    return presetList->GetPresetItem(presetList->GetSelectedIndex());
}

MXMLItem* MPresetList::GetPresetItem(int32_t index) const
{
    if (!GetItemSource() || index < 0 || index >= GetCount())
        return nullptr;
    // The cast holds because FillPresetList puts nothing but PresetRow objects into this list.
    return static_cast<PresetRow*>(GetItem(index))->preset;
}

void MPresetWindow::SelectNode(MItemTree::MItem* node)
{
    if (!node)
        return;
    if (node != folderTree->GetSelected())
    {
        // The ancestors are opened and the tree actualised before RowOf is asked, so that the node
        // has a row to select. A node that is already selected is only scrolled into view.
        for (MTreeItem* p = node->parent; p; p = p->parent)
            p->SetOpen(true);
        folderTree->Actualise();
        folderTree->SelectRow(folderTree->RowOf(node), false);
    }
    folderTree->EnsureItemVisible(node);
    folderTree->Invalidate();
}

// Counts the whole subtree of the folder. Without a query every preset counts as matching.
void MPresetWindow::CountPresets(const MXMLItem& folder, const MTextQuery* query, int32_t& total, int32_t& matching)
{
    total = folder.CountSubItemsRecursive(MString::Literal(kPreset));
    matching = query ? folder.CountMatchingSubItems(MString::Literal(kPreset), MString("name"), MString("info"), *query)
                     : total;
}

// Rewrites the captions of start and all nodes below it. Counting first in a single walk avoids
// walking the subtree again for each folder.
void MPresetWindow::UpdateFolderCaptions(MItemTree::MItem* start, const MTextQuery* query)
{
    if (!start)
        return;
    // One walk counts every folder's own presets; the captions add them up along the tree.
    struct Counts
    {
        int32_t total = 0, matching = 0;
    };
    std::unordered_map<const MXMLItem*, Counts> own;
    MXMLItem* top = FolderOf(start);
    MXMLTreeIterator walk;
    walk.Start(*top);
    while (walk.Next())
    {
        const MXMLItem* item = walk.GetCurrent();
        // The walk also delivers the top folder itself and the sub-folders; only presets are
        // counted.
        if (item == top || !IsItem(*item, kPreset))
            continue;
        const bool match = !query || query->Matches(PresetText(*item));
        // A preset is credited to each folder above it, up to top: one in A/B adds one to B, to A
        // and to the root. Each entry therefore already covers its whole subtree.
        for (const MXMLItem* folder = item->GetParent(); folder; folder = folder->GetParent())
        {
            Counts& c = own[folder];
            ++c.total;
            c.matching += match ? 1 : 0;
            if (folder == top)
                break;
        }
    }
    std::vector<MItemTree::MItem*> pending{start};
    while (!pending.empty())
    {
        MItemTree::MItem* node = pending.back();
        pending.pop_back();
        const MXMLItem* folder = FolderOf(node);
        // A copy, so the subtraction below changes only this caption. A folder without presets has
        // no entry yet and gets zeros here.
        Counts counts = own[folder];
        // Only the root of the presets tree leaves the randomizer folders out of its numbers: with
        // 10 presets in all, 3 of them in a randomizer folder, it shows 7. A randomizer folder's
        // own caption keeps its full count.
        if (!folder->GetParent())
            for (const char* name : {kRandomizer, kRandomizerMulti})
                if (const MXMLItem* randomizer = FindFolder(*folder, name))
                {
                    const Counts r = own[randomizer];
                    counts.total -= r.total;
                    counts.matching -= r.matching;
                }
        // The root node has no parent and an empty id, so it gets a fixed name. With a search a
        // folder reads like "Bass (3 of 12)", without one "Bass (12)".
        const MString shown = node->parent ? node->id : MString("Root");
        MFormatter format(query ? MString("<p singleline=1>{0} <alpha value=120><i>({1} of {2})")
                                : MString("<p singleline=1>{0} <alpha value=120><i>({1})"));
        format.Arg(shown);
        if (query)
            format.Arg(counts.matching);
        format.Arg(counts.total);
        MCaptionRef caption;
        caption.MakePrivate().SetRichText(format.GetResult());
        node->caption = caption;
        static_cast<MPresetFolderItem*>(node)->captionMarkup = format.GetResult();
        const auto& children = node->GetChildren();
        for (auto child = children.rbegin(); child != children.rend(); ++child)
            pending.push_back(static_cast<MItemTree::MItem*>(child->get()));
    }
}

// Turns the given items into rows: filters them, repairs clashing names, asks the client for each
// caption, then sorts. Items that are not presets are skipped, so callers may pass a raw walk of a
// subtree. Returns how many presets were renamed in the tree. The rows are appended, so the caller
// clears the list first.
int32_t MPresetWindow::FillPresetList(const std::vector<MXMLItem*>& items, const MTextQuery* query)
{
    MPresetClient& client = manager->owner ? *manager->owner : BaseClient();
    std::unordered_set<std::u16string> names;
    std::vector<std::unique_ptr<PresetRow>> rows;
    int32_t changed = 0;
    int32_t widest = 0;
    const int32_t heart = MKeywords::IconIndex("heartfull");
    for (MXMLItem* item : items)
    {
        if (!IsItem(*item, kPreset))
            continue;
        // The attribute's presence is the mark; its value is not looked at.
        if (showFavourites && !item->FindAttribute(kFavourite))
            continue;
        // Presets without names are neither searched nor repaired: a query does not shorten their
        // list.
        if (hasNamedPresets)
        {
            MString name = item->GetAttributeText(kName, MString());
            if (query)
            {
                if (!query->Matches(PresetText(*item)))
                    continue;
            }
            else if (!autoOpen)
            {
                // Names are repaired only when the list shows a single folder. A search or
                // autoOpen can mix several folders, where equal names are no clash. The keys are
                // folded, so names that differ only in case or accents clash too.
                std::u16string key = MPresetFoldKey(name);
                if (!names.insert(key).second)
                {
                    // The first preset of a name keeps it. With three called "Pad", the second
                    // becomes "Pad A"; the third finds both taken and becomes "Pad B". The search
                    // for a free name ends after 100 steps.
                    for (int32_t n = 0; n < 100 && names.count(key); ++n)
                    {
                        name = NextName(name);
                        key = MPresetFoldKey(name);
                    }
                    // Only the tree in memory: viewing writes nothing.
                    item->SetAttributeText(kName, name);
                    names.insert(key);
                    ++changed;
                }
            }
        }
        MString text;
        bool shown = false;
        // A client that reads names from the settings needs them unpacked. They go into a
        // temporary item, so the preset in the tree stays compressed.
        if (client.NamesPresetsFromContent() && item->FindAttribute(kCompressed))
        {
            MXMLItem decoded;
            MPresetManager::DecompressPreset(*item, decoded);
            shown = client.GetPresetName(decoded, text, manager->control);
        }
        else
            shown = client.GetPresetName(*item, text, manager->control);
        // The client decides whether a preset is listed at all; a refused one gets no row.
        if (!shown)
            continue;
        MCaptionRef caption(text, 24);
        if (hasNamedPresets && item->FindAttribute(kFavourite))
            caption.MakePrivate().SetIcon(heart);
        widest = std::max(widest, MMeasureCaptionSize(presetList, caption).width);
        rows.push_back(std::make_unique<PresetRow>(caption, text, item));
    }
    presetList->columnWidth = widest + 10;
    // Stable, so presets whose captions differ only in case keep their order in the tree.
    if (sortByName)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return CompareNoCase(a->text, b->text) < 0; });
    MListItemStore& store = presetList->GetRows();
    // The store takes over the rows; they are released only after sorting, while the vector still
    // owned them.
    for (auto& row : rows)
        store.Add(row.release());
    return changed;
}

// Refreshes the whole window from the presets tree and the current selection: folder captions,
// preset list, button states and information. It does nothing until both the tree and the list
// exist.
void MPresetWindow::Actualise()
{
    if (!folderTree || !presetList)
        return;
    Invalidate();
    // Read before the rows are cleared. The selection comes back by position, so after a change of
    // folder or filter it may be another preset.
    const int32_t remembered = presetList->GetSelectedIndex();
    presetList->GetRows().Clear();
    folderTree->treeFlags = uint8_t(autoOpen ? folderTree->treeFlags | MTreeControl::ClickOpens
                                             : folderTree->treeFlags & ~MTreeControl::ClickOpens);
    MItemTree::MItem* node = GetSelectedNode();
    currentFolder = node;
    // Something must be selected for the list to have a folder: the root is chosen, and used
    // directly if the tree still reports no selection.
    if (!node)
    {
        SelectNode(rootItem);
        node = GetSelectedNode() ? GetSelectedNode() : rootItem;
    }

    std::unique_ptr<MTextQuery> query;
    if (searchEdit)
    {
        MString text = searchEdit->GetText();
        // "warm pad" is parsed as "warm&pad". An empty field leaves the query null, which means no
        // search in everything below.
        text.ReplaceChar(u' ', u'&');
        if (!text.IsEmpty())
        {
            query = std::make_unique<MTextQuery>();
            query->Parse(text);
        }
    }
    UpdateFolderCaptions(rootItem, query.get());

    MXMLItem* folder = FolderOf(node);
    std::vector<MXMLItem*> items;
    multiFolderList = false;
    // A search covers the selected folder and all below it, and so does autoOpen, except at the
    // root, which then lists only its direct presets.
    if (query || (autoOpen && node != rootItem))
    {
        MXMLTreeIterator walk;
        walk.Start(*folder);
        // The first step yields the folder itself, which is skipped.
        walk.Next();
        while (walk.Next())
            items.push_back(walk.GetCurrent());
        // One direct sub-folder is enough to treat the list as mixed. Its rows then follow no
        // single folder's order, so moving them is switched off below.
        for (MXMLItem* sub = folder->GetFirstSubItem(); sub && !multiFolderList; sub = sub->GetNext())
            multiFolderList = IsItem(*sub, kDirectory);
    }
    else
        for (MXMLItem* sub = folder->GetFirstSubItem(); sub; sub = sub->GetNext())
            if (IsItem(*sub, kPreset))
                items.push_back(sub);
    FillPresetList(items, query.get());

    presetList->listBoxFlags |= MListBox::ComputeColumnCount;
    presetList->SelectItem(remembered, false);
    presetList->listBoxFlags = uint8_t(multiFolderList ? presetList->listBoxFlags & ~MListBox::ItemsMovable
                                                       : presetList->listBoxFlags | MListBox::ItemsMovable);
    presetList->Actualise();

    // The online exchange folder takes no new folders and no imports, but can be renamed and
    // deleted like others. The root can be neither renamed nor deleted.
    const bool exchange = node != rootItem && CompareNoCase(node->id, MString::Literal(kOnlineExchange)) == 0;
    folderAddButton->Enable(!exchange);
    importButton->Enable(!exchange);
    folderRenameButton->Enable(node != rootItem);
    folderDeleteButton->Enable(node != rootItem);
    const bool rows = presetList->GetCount() > 0;
    // Not every window has all of these buttons, hence the null check.
    for (MButton* button : {loadButton, renameButton, replaceButton, deleteButton, submitButton})
        if (button)
            button->Enable(rows);
    UpdateInformation();
}

void MPresetWindow::UpdateInformation()
{
    if (!informationEdit)
        return;
    // With no preset selected the field keeps its text.
    if (MXMLItem* preset = GetSelectedPreset())
        informationEdit->SetText(preset->GetAttributeText(kInfo, MString()));
}

// Compares item pointers, not names, so folders of equal name are told apart. Null when no node
// shows the folder; a null start is allowed.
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

// Shows the preset's folder and selects its row. The preset must not be null and must belong to
// the manager's current tree.
void MPresetWindow::SelectPreset(MXMLItem* preset)
{
    MXMLItem* folder = preset;
    // Climbs to the nearest folder, or to the top item for a preset that lies directly in the
    // root.
    while (folder->GetParent() && !IsItem(*folder, kDirectory))
        folder = folder->GetParent();
    MItemTree::MItem* node = FindFolderNode(rootItem, folder);
    SelectNode(node ? node : rootItem);
    // The list must be refilled for the new folder before its rows can be searched. If a filter
    // hides the preset, the index ends one past the last row.
    Actualise();
    int32_t index = 0;
    while (index < presetList->GetCount() && presetList->GetPresetItem(index) != preset)
        ++index;
    presetList->SelectItem(index, false);
}

// The path is worked out against the presets collected from the manager's whole tree, not against
// the rows shown, which may be filtered or sorted.
void MPresetWindow::SetCurrentPreset(MXMLItem* preset)
{
    std::vector<MXMLItem*> list;
    MPresetManager::CollectPresets(manager->GetPresets(), list, true);
    manager->currentPreset.path = MPresetManager::GetPresetPath(*preset, list);
    manager->currentPreset.name = preset->GetAttributeText(kName, MString());
    manager->UpdatePresetCaption();
}

// Builds all nodes anew from the manager's tree, after which the root folder is shown. Node
// pointers kept from before are no longer valid.
void MPresetWindow::RebuildFolderTree()
{
    SelectNode(rootItem);
    folderTree->SetRoot(nullptr);
    // It pointed to a node of the old tree; Actualise sets it again.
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

// Saves the presets. True means that the views were rebuilt, so callers must drop the nodes and
// preset items they hold; false means that their pointers still stand. Exceptions from the save
// pass through before any view is touched.
bool MPresetWindow::SaveStep()
{
    if (!libraryFile.Save(*manager))
        return false;
    // Another instance's changes came in: folders and presets may have gone.
    RebuildFolderTree();
    return true;
}

/*
 * Turns a tree of items into a flat list of rows, so that painting positions, scrolling and hit
 * tests can work with plain row indexes. RebuildRows walks the open items into m_rows, repairs the
 * selection and sets the scroll range; changes to the items show up only after it has run. The
 * selection, the pending item and the rows are raw pointers into the tree, so they are cleared of
 * a subtree before that subtree is freed. Items whose children are still being fetched get a
 * placeholder row, which can be neither selected nor kept past a rebuild.
 */
#include "gui/controls/tree/MTreeControl.h"

#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/styles/MStyle.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>

namespace
{
// Descriptions come from files: deeper "item" levels are not read.
constexpr int32_t kMaxDepth = 64;

const MVariant* Key(const MXMLItem& node, const char* name)
{
    return node.FindValue(MXMLKey(MString::FromCString(name)));
}

MCaptionRef SingleLineCaption()
{
    // "left,center": one line, left, centred vertically.
    return MCaptionRef(MString(), 24);
}

// Reads an item node into item; returns the last item in document order marked "selected".
MTreeItem* ReadItem(MTreeItem* item, MXMLItem& node, int32_t depth)
{
    item->caption.ReadDescription(node);
    // Only the two low bits count as the check state: a value of 5 is stored as 1.
    if (const MVariant* v = Key(node, "check"))
        item->SetCheck(uint8_t(v->ToInt() & 3));
    // An absent key leaves the flag as the item was created with it, so "false" and "not given"
    // can differ.
    auto bit = [&](const char* key, uint8_t mask) {
        if (const MVariant* v = Key(node, key))
            item->flags = v->ToBool() ? item->flags | mask : item->flags & ~mask;
    };
    bit("hascheckbox", MTreeItem::HasCheckBox);
    bit("enabled", MTreeItem::Enabled);
    bit("open", MTreeItem::Open);
    const MVariant* selected = Key(node, "selected");
    MTreeItem* candidate = selected && selected->ToInt() != 0 ? item : nullptr;
    // The root has depth 0, so items down to depth 63 are read and the sub items of that last
    // level are skipped. This bounds the recursion for any input.
    if (depth + 1 >= kMaxDepth)
        return candidate;
    for (MXMLItem* sub = node.GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        if (!(sub->GetName() == "item"))
            continue;
        auto child = std::make_unique<MTreeItem>();
        child->caption = SingleLineCaption();
        // The child joins its parent before it is read, so the recursion adds to a tree that
        // already owns it; the raw pointer stays valid because the parent holds the item.
        MTreeItem* added = item->AddChild(std::move(child));
        if (MTreeItem* found = ReadItem(added, *sub, depth + 1))
            candidate = found;
    }
    return candidate;
}

// Both ends count: from 5 with length 10 accepts 5 to 15.
bool Within(int32_t x, int32_t from, int32_t length)
{
    return x >= from && x <= from + length;
}
} // namespace

// --- the control ---

MTreeControl::MTreeControl(MControl* parent, const MString& id)
    : MListControl(parent, id), pendingCaption(MString("..."), 24)
{
    describedItemHeight = GetStyleMetric(MStyle::DefaultTreeItemHeight);
    controlType = TypeControl;
    SetFlag(TabStop, true);
    m_scrollBar->changeEvent.Connect(this, &MTreeControl::OnScrolled);
}

MTreeControl::~MTreeControl()
{
    if (treeFlags & OwnsItems)
        delete m_root;
}

// Rows do not depend on the scroll position, so a repaint is enough and no rebuild is needed.
void MTreeControl::OnScrolled(MEventPayload*)
{
    Invalidate();
}

// Setting the same root again must return early, or an owned tree would be deleted and then kept
// in use.
void MTreeControl::SetRoot(MTreeItem* root)
{
    if (root == m_root)
        return;
    if ((treeFlags & OwnsItems) && m_root)
        delete m_root;
    m_root = root;
    // A pending item belongs to the former tree; the next rebuild would follow its parent
    // pointers.
    m_pending = nullptr;
    if (GetWindowControl()->Is(LaidOut))
    {
        // Cleared before the rebuild, which looks the selection up by address and would otherwise
        // compare a pointer from the former tree.
        m_selected = nullptr;
        RebuildRows();
        Invalidate();
    }
    else
    {
        m_selected = nullptr;
        m_rows.clear();
    }
}

void MTreeControl::NewRoot()
{
    auto* root = new MTreeItem();
    root->caption = SingleLineCaption();
    SetRoot(root);
}

void MTreeControl::ReadDescription(MXMLItem& node)
{
    MListControl::ReadDescription(node);
    auto showRoot = [&] {
        if (const MVariant* v = Key(node, "showroot"))
            treeFlags = v->ToBool() ? treeFlags | ShowRoot : treeFlags & ~ShowRoot;
    };
    showRoot();
    NewRoot();
    // Set only after NewRoot: SetRoot deletes the former root according to this flag, and a root
    // supplied by a caller without ownership must survive the exchange.
    treeFlags |= OwnsItems;
    MXMLItem* first = nullptr;
    for (MXMLItem* sub = node.GetFirstSubItem(); sub && !first; sub = sub->GetNext())
        if (sub->GetName() == "item")
            first = sub;
    // Without an "item" node an empty one is added to the description itself, so the root is
    // always read from a real node.
    if (!first)
        first = node.AddSubItem(MString("item"));
    MTreeItem* candidate = ReadItem(m_root, *first, 0);
    Actualise();
    // Actualise has already chosen a selection, by default the first row. An item marked in the
    // description replaces it, without a change event.
    if (candidate && candidate != m_selected)
    {
        m_selected = candidate;
        EnsureItemVisible(candidate);
        Invalidate();
    }
    if (const MVariant* v = Key(node, "checkboxes"))
        SetItemChecks(v->ToBool());
    showRoot();
    if (const MVariant* v = Key(node, "open"))
    {
        SetSubtreeOpen(m_root, v->ToBool(), false);
        Actualise();
    }
}

// --- rows ---

void MTreeControl::Walk(MTreeItem* item)
{
    // An explicit stack: the depth of a tree is not bounded by this control.
    std::vector<MTreeItem*> stack{item};
    while (!stack.empty())
    {
        // Depth first, in display order. Children are pushed in reverse: for A and B the stack
        // gets B, then A, so A and everything open below it become rows before B.
        MTreeItem* at = stack.back();
        stack.pop_back();
        m_rows.push_back(at);
        if (!at->IsOpen() || at->IsPlaceholder())
            continue;
        // Children are requested only for open items. While they are not available, one
        // placeholder row stands in their place.
        if (!at->RequestChildren())
        {
            m_rows.push_back(PlaceholderFor(at));
            continue;
        }
        for (auto it = at->GetChildren().rbegin(); it != at->GetChildren().rend(); ++it)
            stack.push_back(it->get());
    }
}

MTreeItem* MTreeControl::PlaceholderFor(MTreeItem* item)
{
    // Placeholders are pooled: each rebuild starts again at index 0 and overwrites them, so the
    // same object may later stand below another item. Holding them by unique_ptr keeps the row
    // pointers valid when the pool grows.
    if (m_placeholdersUsed == m_placeholders.size())
        m_placeholders.push_back(std::make_unique<MTreeItem>());
    MTreeItem* row = m_placeholders[m_placeholdersUsed++].get();
    // Not a child: the item's children stay its own. Disabled, with no check box.
    row->parent = item;
    row->level = item->level + 1;
    row->flags = MTreeItem::Placeholder;
    row->caption = pendingCaption;
    return row;
}

// Looks for a real item from row in the direction of step, then the other way. With an item in row
// 0 and a placeholder in row 1, starting at 1 with step 1 runs off the end and then finds 0.
// Returns -1 if there are only placeholders; step must not be 0.
int32_t MTreeControl::SelectableRow(int32_t row, int32_t step) const
{
    const int32_t count = int32_t(m_rows.size());
    for (int32_t at = row; at >= 0 && at < count; at += step)
        if (!m_rows[size_t(at)]->IsPlaceholder())
            return at;
    for (int32_t at = row - step; at >= 0 && at < count; at -= step)
        if (!m_rows[size_t(at)]->IsPlaceholder())
            return at;
    return -1;
}

void MTreeControl::RebuildRows()
{
    UpdateItemHeight();
    m_rows.clear();
    m_placeholdersUsed = 0;
    bool kept = false;
    if (m_root)
    {
        // A hidden root has no row to be opened from, so its children are fetched whatever its
        // open state.
        if (!(treeFlags & ShowRoot))
            m_root->EnsureChildren();
        if (treeFlags & ShowRoot)
            Walk(m_root);
        else if (m_root->HasChildren())
            Walk(m_root->GetChildren().front().get());
        // The selection survives if it still has a row; otherwise the first real item takes over,
        // silently.
        kept = m_selected && RowOf(m_selected) >= 0;
        if (!kept)
        {
            const int32_t first = SelectableRow(0, 1);
            m_selected = first < 0 ? nullptr : m_rows[size_t(first)];
        }
    }
    if (MTreeItem* pending = m_pending)
    {
        // Cleared before the call because EnsureItemVisible may rebuild the rows again, and a
        // pending item still set would recurse without end.
        m_pending = nullptr;
        EnsureItemVisible(pending);
    }
    // Computed in 64 bits and capped: 200 million rows of 20 pixels make 4,000,000,000, beyond
    // int32_t. No rows give the empty range 0 to -1.
    const int64_t total = int64_t(m_rows.size()) * std::max(1, itemHeight);
    // The rectangle includes its bottom line: top 0 and bottom 99 make a page of 100.
    const int32_t page = std::max(1, contentRect.bottom - contentRect.top + 1);
    m_scrollBar->SetRange(0, int32_t(std::min<int64_t>(total, 0x7fffffff)) - 1, m_scrollBar->GetPosition(),
                          page, false);
    // While layout is pending, a kept selection must not move the scroll position; a newly chosen
    // one is still brought into view.
    if ((kept || m_rows.empty()) && Is(LayoutPending))
        return;
    if (m_selected)
        EnsureItemVisible(m_selected);
}

// A linear search by address; -1 means the item is in a closed branch or not in this tree.
int32_t MTreeControl::RowOf(const MTreeItem* item) const
{
    const auto it = std::find(m_rows.begin(), m_rows.end(), item);
    return it == m_rows.end() ? -1 : int32_t(it - m_rows.begin());
}

MSize MTreeControl::GetContentSize()
{
    UpdateItemHeight();
    return MSize{0, minVisibleRows * itemHeight};
}

void MTreeControl::UpdatePosition()
{
    // The base class goes first because the rebuild takes the page size from contentRect.
    MControl::UpdatePosition();
    RebuildRows();
}

void MTreeControl::Actualise()
{
    RebuildRows();
    Invalidate();
}

// --- selection and items ---

void MTreeControl::PostSelectionChanged()
{
    MEventPayload payload;
    payload.sender = this;
    onSelectionChanged.Post(nullptr, payload);
}

void MTreeControl::PostItemEvent(MTreeItemEvent& event, MTreeItem* item)
{
    MTreeItemEventPayload payload;
    payload.sender = this;
    payload.item = item;
    event.Post(nullptr, payload);
}

void MTreeControl::SelectRow(int32_t row, bool notify)
{
    // Selecting the current row again does nothing and posts no event.
    if (row < 0 || row >= int32_t(m_rows.size()) || m_rows[size_t(row)] == m_selected ||
        m_rows[size_t(row)]->IsPlaceholder())
        return;
    m_selected = m_rows[size_t(row)];
    EnsureItemVisible(m_selected);
    Invalidate();
    if (notify)
        PostSelectionChanged();
}

void MTreeControl::SelectItem(MTreeItem* item, bool notify)
{
    if (!item || item == m_selected || item->IsPlaceholder())
        return;
    // Assigned before EnsureItemVisible: if the item lies in a closed branch, that call opens the
    // ancestors and rebuilds, and the rebuild keeps and scrolls to whatever m_selected holds then.
    m_selected = item;
    EnsureItemVisible(item);
    Invalidate();
    if (notify)
        PostSelectionChanged();
}

// Clears every pointer this control holds to items below item, and to item itself if inclusive. It
// must run while those items still exist, since IsBelow reads them. A lost selection becomes
// select, which must lie outside the removed part; with null the next rebuild picks the first real
// row.
void MTreeControl::ForgetBelow(MTreeItem* item, bool inclusive, MTreeItem* select)
{
    auto inside = [&](const MTreeItem* at) { return at && ((inclusive && at == item) || at->IsBelow(item)); };
    if (inside(m_selected))
        m_selected = select;
    if (inside(m_pending))
        m_pending = nullptr;
    // The rows are rebuilt by the caller; none of the gone items may be met before that.
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), inside), m_rows.end());
}

void MTreeControl::DropChildrenOf(MTreeItem* item)
{
    if (!item)
        return;
    // A selection among the dropped children moves up to the item that held them.
    ForgetBelow(item, false, item);
    item->DropChildren();
}

void MTreeControl::RemoveItem(MTreeItem* item, MTreeItem* select)
{
    if (!item || !item->parent)
        return;
    ForgetBelow(item, true, select);
    item->parent->RemoveChild(item);
}

void MTreeControl::SetCurrentItemIndex(int32_t row, bool notify)
{
    SelectRow(row, notify);
}

void MTreeControl::ToggleCheck(MTreeItem* item)
{
    if (!item || !item->IsEnabled())
        return;
    // Any non-zero state is cleared, so 2 becomes 0 and not 1.
    item->SetCheck(item->GetCheck() == 0 ? 1 : 0);
    Invalidate();
    PostItemEvent(onItemCheckChanged, item);
}

void MTreeControl::ToggleOpen(MTreeItem* item)
{
    if (!item || item->IsLeaf())
        return;
    if (item->IsOpen())
    {
        item->SetOpen(false);
        DropChildrenOf(item);
    }
    else
    {
        item->SetOpen(true);
        // The result can be ignored: the rebuild asks again and adds a placeholder if the children
        // are not there yet.
        item->RequestChildren();
        RebuildRows();
        // The last child is scrolled to first and the item afterwards, so that the item has the
        // final say when both do not fit on the page.
        if (item->HasChildren())
            EnsureItemVisible(item->GetChildren().back().get());
        EnsureItemVisible(item);
    }
    Actualise();
    PostItemEvent(onItemOpenChanged, item);
    // Posted on each toggle, even if the selected item stayed the same.
    PostSelectionChanged();
}

void MTreeControl::SetSubtreeOpen(MTreeItem* item, bool open, bool actualise)
{
    if (!item)
        item = m_root;
    if (!item)
        return;
    item->EnsureChildren();
    if (open)
    {
        // Opening opens every descendant.
        std::vector<MTreeItem*> stack;
        for (const auto& child : item->GetChildren())
            stack.push_back(child.get());
        while (!stack.empty())
        {
            MTreeItem* at = stack.back();
            stack.pop_back();
            at->SetOpen(true);
            // Each level is fetched before it is pushed, so opening a lazily filled tree reads it
            // to its leaves.
            at->EnsureChildren();
            for (const auto& child : at->GetChildren())
                stack.push_back(child.get());
        }
    }
    else
    {
        // Closing closes the direct children only: what they hold keeps its state for when
        // they open again (lazy items drop what they read).
        for (const auto& child : item->GetChildren())
        {
            child->SetOpen(false);
            // This frees grandchildren only; the list being iterated stays untouched.
            DropChildrenOf(child.get());
        }
    }
    // Ancestors keep their children: the item itself is one of them.
    for (MTreeItem* p = item->parent; p; p = p->parent)
        p->SetOpen(open);
    // A caller passing false must rebuild the rows itself, as ReadDescription does.
    if (actualise)
        Actualise();
}

void MTreeControl::EnsureItemVisible(MTreeItem* item)
{
    if (!item)
        return;
    auto openAncestors = [&] {
        for (MTreeItem* p = item->parent; p; p = p->parent)
            p->SetOpen(true);
        Actualise();
    };
    if (m_rows.empty())
    {
        openAncestors();
        return;
    }
    if (itemHeight < 1)
    {
        // Without a row height there is no pixel position yet; the next rebuild retries.
        m_pending = item;
        return;
    }
    const int32_t row = RowOf(item);
    // No row means a closed ancestor. After opening them, scrolling is left to RebuildRows, which
    // brings the selected item into view.
    if (row < 0)
    {
        openAncestors();
        return;
    }
    const int32_t r = std::min(row, int32_t(m_rows.size()) - 1);
    // Row 3 at height 20 covers 60 to 80 in scroll units.
    m_scrollBar->EnsureVisible(r * itemHeight, (r + 1) * itemHeight, true);
    Invalidate();
}

void MTreeControl::EnsureRowVisible(int32_t row)
{
    if (m_rows.empty())
        return;
    row = std::clamp(row, 0, int32_t(m_rows.size()) - 1);
    if (itemHeight < 1)
    {
        MTreeItem* at = m_rows[size_t(row)];
        m_pending = at->IsPlaceholder() ? at->parent : at; // placeholders are rebuilt
        return;
    }
    m_scrollBar->EnsureVisible(row * itemHeight, (row + 1) * itemHeight, true);
    Invalidate();
}

MString MTreeControl::GetItemKey(const MTreeItem* item) const
{
    MCaptionRef caption = item->caption;
    return caption.GetText();
}

// Returns an index among the children, not a row. Case is ignored and the first match wins, so
// later siblings with the same caption cannot be found this way.
int32_t MTreeControl::FindChildByKey(MTreeItem* item, const MString& key) const
{
    if (!item || key.IsEmpty())
        return -1;
    item->EnsureChildren();
    const auto& children = item->GetChildren();
    for (size_t i = 0; i < children.size(); ++i)
        if (CompareNoCase(GetItemKey(children[i].get()), key) == 0)
            return int32_t(i);
    return -1;
}

// --- geometry of a row ---

int32_t MTreeControl::Depth(const MTreeItem* item) const
{
    return (treeFlags & ShowRoot) ? item->level + 1 : item->level;
}

// The box starts where the expander column ends. With the root hidden, margin 2 and indent 16, an
// item of level 1 has its expander at 2 to 18 and its box from 18 on.
bool MTreeControl::OnCheckBox(const MTreeItem* item, int32_t x) const
{
    return HasItemChecks() && (item->flags & MTreeItem::HasCheckBox) &&
           Within(x,
                  contentRect.left + leftMargin + (item->level + ((treeFlags & ShowRoot) ? 1 : 0)) * indent,
                  checkBoxSize);
}

bool MTreeControl::OnExpander(MTreeItem* item, int32_t x) const
{
    return !item->IsLeaf() &&
           Within(x,
                  contentRect.left + leftMargin + (item->level - ((treeFlags & ShowRoot) ? 0 : 1)) * indent,
                  indent);
}

int32_t MTreeControl::RowAt(int32_t y) const
{
    if (itemHeight < 1)
        return -1;
    // The scroll position is added before dividing: 15 pixels below the top, scrolled by 30 with
    // rows of 20, gives 45 / 20, row 2. 64 bits keep the sum from overflowing near the end of a
    // very long list.
    const int64_t row = (int64_t(y) - contentRect.top + m_scrollBar->GetPosition()) / itemHeight;
    return row >= 0 && row < int64_t(m_rows.size()) ? int32_t(row) : -1;
}

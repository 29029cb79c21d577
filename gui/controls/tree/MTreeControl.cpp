#include "gui/controls/tree/MTreeControl.h"

#include "graphics/drawing/MDrawer.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/styles/MStyle.h"
#include "gui/styles/MTexturedStyle.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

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
    if (const MVariant* v = Key(node, "check"))
        item->SetCheck(uint8_t(v->ToInt() & 3));
    auto bit = [&](const char* key, uint8_t mask) {
        if (const MVariant* v = Key(node, key))
            item->flags = v->ToBool() ? item->flags | mask : item->flags & ~mask;
    };
    bit("hascheckbox", MTreeItem::HasCheckBox);
    bit("enabled", MTreeItem::Enabled);
    bit("open", MTreeItem::Open);
    const MVariant* selected = Key(node, "selected");
    MTreeItem* candidate = selected && selected->ToInt() != 0 ? item : nullptr;
    if (depth + 1 >= kMaxDepth)
        return candidate;
    for (MXMLItem* sub = node.GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        if (!(sub->GetName() == "item"))
            continue;
        auto child = std::make_unique<MTreeItem>();
        child->caption = SingleLineCaption();
        MTreeItem* added = item->AddChild(std::move(child));
        if (MTreeItem* found = ReadItem(added, *sub, depth + 1))
            candidate = found;
    }
    return candidate;
}

bool Within(int32_t x, int32_t from, int32_t length)
{
    return x >= from && x <= from + length;
}
} // namespace

// --- items ---

MTreeItem::MTreeItem() = default;

MTreeItem::~MTreeItem()
{
    ClearChildren();
    if (attached && deleteAttached)
        deleteAttached(attached);
}

MTreeItem* MTreeItem::AddChild(std::unique_ptr<MTreeItem> child)
{
    child->parent = this;
    child->level = level + 1;
    child->next = nullptr;
    child->previous = m_children.empty() ? nullptr : m_children.back().get();
    if (child->previous)
        child->previous->next = child.get();
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

void MTreeItem::ClearChildren(bool freeStorage)
{
    m_children.clear();
    if (freeStorage)
        m_children.shrink_to_fit();
}

void MTreeItem::RemoveChild(MTreeItem* child)
{
    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [child](const std::unique_ptr<MTreeItem>& c) { return c.get() == child; });
    if (it == m_children.end())
        return;
    if (child->previous)
        child->previous->next = child->next;
    if (child->next)
        child->next->previous = child->previous;
    m_children.erase(it);
    m_children.shrink_to_fit();
}

bool MTreeItem::IsBelow(const MTreeItem* other) const
{
    for (const MTreeItem* p = parent; p; p = p->parent)
        if (p == other)
            return true;
    return false;
}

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

void MTreeControl::OnScrolled(MEventPayload*)
{
    Invalidate();
}

void MTreeControl::SetRoot(MTreeItem* root)
{
    if (root == m_root)
        return;
    if ((treeFlags & OwnsItems) && m_root)
        delete m_root;
    m_root = root;
    m_pending = nullptr;
    if (GetWindowControl()->Is(LaidOut))
    {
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
    treeFlags |= OwnsItems;
    MXMLItem* first = nullptr;
    for (MXMLItem* sub = node.GetFirstSubItem(); sub && !first; sub = sub->GetNext())
        if (sub->GetName() == "item")
            first = sub;
    if (!first)
        first = node.AddSubItem(MString("item"));
    MTreeItem* candidate = ReadItem(m_root, *first, 0);
    Actualise();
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
        MTreeItem* at = stack.back();
        stack.pop_back();
        m_rows.push_back(at);
        if (!at->IsOpen() || at->IsPlaceholder())
            continue;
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
        if (!(treeFlags & ShowRoot))
            m_root->EnsureChildren();
        if (treeFlags & ShowRoot)
            Walk(m_root);
        else if (m_root->HasChildren())
            Walk(m_root->GetChildren().front().get());
        kept = m_selected && RowOf(m_selected) >= 0;
        if (!kept)
        {
            const int32_t first = SelectableRow(0, 1);
            m_selected = first < 0 ? nullptr : m_rows[size_t(first)];
        }
    }
    if (MTreeItem* pending = m_pending)
    {
        m_pending = nullptr;
        EnsureItemVisible(pending);
    }
    const int64_t total = int64_t(m_rows.size()) * std::max(1, itemHeight);
    const int32_t page = std::max(1, contentRect.bottom - contentRect.top + 1);
    m_scrollBar->SetRange(0, int32_t(std::min<int64_t>(total, 0x7fffffff)) - 1, m_scrollBar->GetPosition(),
                          page, false);
    if ((kept || m_rows.empty()) && Is(LayoutPending))
        return;
    if (m_selected)
        EnsureItemVisible(m_selected);
}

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
    m_selected = item;
    EnsureItemVisible(item);
    Invalidate();
    if (notify)
        PostSelectionChanged();
}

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
        item->RequestChildren();
        RebuildRows();
        if (item->HasChildren())
            EnsureItemVisible(item->GetChildren().back().get());
        EnsureItemVisible(item);
    }
    Actualise();
    PostItemEvent(onItemOpenChanged, item);
    PostSelectionChanged();
}

void MTreeControl::SetSubtreeOpen(MTreeItem* item, bool open, bool actualise)
{
    if (!item)
        item = m_root;
    if (!item)
        return;
    // Closing drops what lazy items read, so only the items at hand are walked.
    std::vector<MTreeItem*> stack;
    item->EnsureChildren();
    for (const auto& child : item->GetChildren())
        stack.push_back(child.get());
    while (!stack.empty())
    {
        MTreeItem* at = stack.back();
        stack.pop_back();
        at->SetOpen(open);
        if (open)
            at->EnsureChildren();
        else
            DropChildrenOf(at);
        for (const auto& child : at->GetChildren())
            stack.push_back(child.get());
    }
    // Ancestors keep their children: the item itself is one of them.
    for (MTreeItem* p = item->parent; p; p = p->parent)
        p->SetOpen(open);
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
        m_pending = item;
        return;
    }
    const int32_t row = RowOf(item);
    if (row < 0)
    {
        openAncestors();
        return;
    }
    const int32_t r = std::min(row, int32_t(m_rows.size()) - 1);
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
    const int64_t row = (int64_t(y) - contentRect.top + m_scrollBar->GetPosition()) / itemHeight;
    return row >= 0 && row < int64_t(m_rows.size()) ? int32_t(row) : -1;
}

// --- painting ---

void MTreeControl::PaintContent(MDrawer& drawer)
{
    if (!m_root || itemHeight < 1)
        return;
    const MRect saved = drawer.GetClipRect();
    const MRect clip = MIntersectRect(saved, contentRect);
    if (clip.IsEmpty())
        return;
    const int32_t p = m_scrollBar->GetPosition();
    for (int32_t i = p / itemHeight; i < int32_t(m_rows.size()); ++i)
    {
        const int32_t top = contentRect.top + i * itemHeight - p;
        if (top > clip.bottom)
            break;
        const MRect row{contentRect.left, top, contentRect.right, top + itemHeight - 1};
        const MRect part = MIntersectRect(row, clip);
        if (part.IsEmpty())
            continue;
        drawer.SetClipRect(part);
        PaintItem(drawer, MRect{row.left + 2, row.top, row.right - 2, row.bottom}, part, i);
    }
    drawer.SetClipRect(saved);
}

void MTreeControl::PaintItem(MDrawer& drawer, const MRect& row, const MRect&, int32_t index)
{
    MTreeItem* item = m_rows[size_t(index)];
    auto* style = dynamic_cast<MTexturedStyle*>(GetStyleInstance());
    const uint8_t saved = drawer.GetState();
    uint8_t visual = GetVisualState();
    if (!item->IsEnabled())
        visual &= uint8_t(~StateEnabled);
    drawer.SetState(visual);
    const bool selected = item == m_selected;
    const uint8_t flags =
        uint8_t(item->flags | (selected && item->IsEnabled() ? MTreeItem::PaintedSelected : 0));
    if (style)
        style->PaintListRow(this, drawer, row, flags, selected);
    const int32_t x0 = row.left + leftMargin, d = Depth(item);
    const int32_t contentX = x0 + d * indent;
    int32_t captionX = contentX;
    MRect box{0, 0, -1, -1};
    if (HasItemChecks() && (item->flags & MTreeItem::HasCheckBox))
    {
        const int32_t top = row.top + itemHeight / 2 - checkBoxSize / 2;
        box = MRect{contentX, top, contentX + checkBoxSize - 1, top + checkBoxSize - 1};
        captionX = contentX + checkBoxSize - 1 + checkBoxMargin;
    }
    if (showLines && style)
    {
        int32_t lineX = x0 + (d - 1) * indent + lineOffset;
        const int32_t mid = (row.top + row.bottom) / 2;
        style->PaintTreeLine(this, drawer, lineX, row.top, lineX, item->next ? row.bottom : mid);
        style->PaintTreeLine(this, drawer, lineX, mid, contentX - lineGap, mid);
        if (!item->IsLeaf())
        {
            // The expander grows with the row, so it stays a clear target at every scale.
            const int32_t half = std::max(4, std::min(itemHeight * 3 / 10, indent / 2));
            style->PaintTreeCross(this, drawer,
                                  MRect{lineX - half + 1, mid - half + 1, lineX + half, mid + half}, lineX,
                                  mid, item->IsOpen());
        }
        for (MTreeItem* a = item->parent; a && ((treeFlags & ShowRoot) || a != m_root); a = a->parent)
        {
            lineX -= indent;
            if (a->next)
                style->PaintTreeLine(this, drawer, lineX, row.top, lineX, row.bottom);
        }
    }
    MCaptionRef caption = GetItemCaption(item);
    if (MCaption* c = caption.Get())
    {
        const uint8_t placement = MCaption::PlaceLeft;
        c->Paint(caption, drawer, MRect{captionX, row.top, row.right, row.bottom}, &placement, 255);
    }
    if (!box.IsEmpty() && style)
        style->PaintCheckIcon(this, drawer, item->GetCheck(), box);
    drawer.SetState(saved);
}

// --- input ---

int32_t MTreeControl::OnEvent(MInputEvent& event)
{
    const MPoint p{event.x - windowPosition.x, event.y - windowPosition.y};
    switch (event.type)
    {
    case MInputEvent::LeftDown:
    case MInputEvent::LeftDoubleClick: {
        if (p.x < contentRect.left || p.x > contentRect.right || p.y < contentRect.top ||
            p.y > contentRect.bottom)
            return MListControl::OnEvent(event);
        if (m_rows.empty())
            return 1;
        const int32_t row = RowAt(p.y);
        if (row < 0)
            return 1;
        MTreeItem* item = m_rows[size_t(row)];
        if (item->IsPlaceholder())
            return 1;
        if (OnCheckBox(item, p.x))
        {
            ToggleCheck(item);
            return 1;
        }
        if (OnExpander(item, p.x))
        {
            ToggleOpen(item);
            return 1;
        }
        if (treeFlags & ClickOpens)
        {
            if ((treeFlags & CloseOthers) && m_root)
                SetSubtreeOpen(m_root, false, false);
            item->SetOpen(true);
            for (MTreeItem* a = item->parent; a; a = a->parent)
                a->SetOpen(true);
            m_selected = item;
            PostSelectionChanged();
            Actualise();
            EnsureRowVisible(row);
        }
        else
        {
            SelectRow(row, true);
            if (event.type == MInputEvent::LeftDoubleClick)
                ToggleOpen(item);
        }
        return 1;
    }
    case MInputEvent::Wheel:
        if (event.state & (MInputEvent::Ctrl | MInputEvent::Alt | MInputEvent::Shift))
            return MListControl::OnEvent(event);
        m_scrollBar->Wheel(event.delta);
        return 1;
    case MInputEvent::KeyDown: {
        if (!m_selected)
            return MListControl::OnEvent(event);
        const int32_t row = RowOf(m_selected), last = int32_t(m_rows.size()) - 1;
        const int32_t pageRows = itemHeight > 0 ? m_scrollBar->GetPage() / itemHeight : 1;
        switch (event.key)
        {
        case MVirtualKey::Return:
            ToggleOpen(m_selected);
            return 1;
        case MVirtualKey::Space:
            if (HasItemChecks() && (m_selected->flags & MTreeItem::HasCheckBox))
                ToggleCheck(m_selected);
            else
                ToggleOpen(m_selected);
            return 1;
        // Placeholder rows are passed over in the direction of the move.
        case MVirtualKey::Prior:
            SelectRow(SelectableRow(row < 0 ? 0 : std::clamp(row - pageRows, 0, last), -1), true);
            return 1;
        case MVirtualKey::Next:
            SelectRow(SelectableRow(row < 0 ? pageRows - 1 : std::clamp(row + pageRows, 0, last), 1), true);
            return 1;
        case MVirtualKey::End:
            SelectRow(SelectableRow(last, -1), true);
            return 1;
        case MVirtualKey::Home:
            SelectRow(SelectableRow(0, 1), true);
            return 1;
        case MVirtualKey::Up:
            if (row > 0)
                SelectRow(SelectableRow(row - 1, -1), true);
            return 1;
        case MVirtualKey::Down:
            SelectRow(row < 0 ? 0 : SelectableRow(std::min(row + 1, last), 1), true);
            return 1;
        default:
            return MListControl::OnEvent(event);
        }
    }
    case MInputEvent::KeyUp:
        switch (event.key)
        {
        case MVirtualKey::Return:
        case MVirtualKey::Space:
        case MVirtualKey::Prior:
        case MVirtualKey::Next:
        case MVirtualKey::End:
        case MVirtualKey::Home:
        case MVirtualKey::Up:
        case MVirtualKey::Down:
            return 1;
        default:
            return MListControl::OnEvent(event);
        }
    default:
        return MListControl::OnEvent(event);
    }
}

int32_t MTreeControl::GetCursor(MPoint point, MCursorImage** image)
{
    const MPoint p{point.x - windowPosition.x, point.y - windowPosition.y};
    const int32_t row = RowAt(p.y);
    if (row >= 0 && (OnCheckBox(m_rows[size_t(row)], p.x) || OnExpander(m_rows[size_t(row)], p.x)))
        return CursorLink;
    return MListControl::GetCursor(point, image);
}

// --- window state ---

bool MTreeControl::SaveItemState(MTreeItem* item, MXMLItem& node)
{
    bool wrote = false;
    if (HasItemChecks() && item->GetCheck() != 0)
    {
        node.SetAttributeInt(MXMLKey(MString("check")), 1);
        wrote = true;
    }
    if (item->IsOpen())
    {
        node.SetAttributeInt(MXMLKey(MString("open")), 1);
        wrote = true;
    }
    if ((!item->IsOpen() && !HasItemChecks()) || item->ChildrenPending())
        return wrote; // pending children hold no states yet
    item->EnsureChildren();
    for (const auto& child : item->GetChildren())
    {
        const MString text = GetItemKey(child.get());
        if (text.IsEmpty())
            continue;
        MXMLItem* sub = node.AddSubItem(MString("item"));
        bool saved = false;
        if (child->ChildrenKnown() || child->ChildrenPending())
            saved = SaveItemState(child.get(), *sub);
        else if (HasItemChecks() && child->GetCheck() != 0)
        {
            // Children not read yet hold no states: only the child's own check is written.
            sub->SetAttributeInt(MXMLKey(MString("check")), 1);
            saved = true;
        }
        if (saved)
        {
            sub->SetAttributeText(MXMLKey(MString("id")), text);
            wrote = true;
        }
        else
            node.UnlinkSubItem(sub, false);
    }
    return wrote;
}

bool MTreeControl::SaveState(MXMLItem& node)
{
    node.Clear();
    bool wrote = MListControl::SaveState(node);
    if (m_selected)
    {
        MXMLItem* path = node.AddSubItem(MString("selected"));
        std::vector<MTreeItem*> chain;
        for (MTreeItem* at = m_selected; at && at != m_root; at = at->parent)
            chain.push_back(at);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        {
            const MString text = GetItemKey(*it);
            if (!text.IsEmpty())
                path->AddSubItem(MString("item"))->SetAttributeText(MXMLKey(MString("id")), text);
        }
        wrote = true;
    }
    if (m_root)
    {
        if (!(treeFlags & ShowRoot))
            m_root->SetOpen(true);
        wrote = SaveItemState(m_root, node) || wrote;
    }
    return wrote;
}

void MTreeControl::ClearStates(MTreeItem* item)
{
    std::vector<MTreeItem*> stack{item};
    while (!stack.empty())
    {
        MTreeItem* at = stack.back();
        stack.pop_back();
        at->SetCheck(0);
        at->SetOpen(false);
        DropChildrenOf(at);
        for (const auto& child : at->GetChildren())
            stack.push_back(child.get());
    }
}

void MTreeControl::LoadItemState(MTreeItem* item, MXMLItem& node)
{
    if (HasItemChecks())
    {
        const MVariant* v = Key(node, "check");
        item->SetCheck(uint8_t(v ? v->ToInt() & 3 : 0));
    }
    const MVariant* open = Key(node, "open");
    item->SetOpen(open && open->ToInt() != 0);
    if (!item->IsOpen())
        DropChildrenOf(item);
    for (MXMLItem* sub = node.GetFirstSubItem(); sub; sub = sub->GetNext())
    {
        if (!(sub->GetName() == "item"))
            continue;
        const int32_t found = FindChildByKey(item, sub->GetAttributeText(MXMLKey(MString("id")), MString()));
        if (found >= 0)
            LoadItemState(item->GetChildren()[size_t(found)].get(), *sub);
    }
    if (treeFlags & ClickOpens)
    {
        for (const auto& child : m_root->GetChildren())
        {
            child->SetOpen(false);
            DropChildrenOf(child.get());
        }
        Actualise();
    }
}

void MTreeControl::LoadState(MXMLItem& node)
{
    MListControl::LoadState(node);
    if (!m_root)
        return;
    m_selected = nullptr;
    ClearStates(m_root);
    LoadItemState(m_root, node);
    MTreeItem* at = m_root;
    for (MXMLItem* path = node.GetFirstSubItem(); path; path = path->GetNext())
    {
        if (!(path->GetName() == "selected"))
            continue;
        for (MXMLItem* step = path->GetFirstSubItem(); step; step = step->GetNext())
        {
            const int32_t found =
                FindChildByKey(at, step->GetAttributeText(MXMLKey(MString("id")), MString()));
            if (found < 0)
                break;
            at = at->GetChildren()[size_t(found)].get();
        }
        break;
    }
    Actualise();
    if (at != m_selected)
    {
        m_selected = at;
        EnsureItemVisible(at);
    }
    Invalidate();
    PostSelectionChanged();
}

// --- help ---

bool MTreeControl::GetHelp(MXMLItem& node)
{
    MListControl::GetHelp(node);
    MControl::SetHelpKind(node, "Tree-control");
    static const char* const kLines[] = {
        "<control>Left mouse button</control> selects an item. If you click on a check-box, the item will be "
        "checked/unchecked.",
        "<control>Mouse-wheel</control>, <control>Up</control> and <control>Down</control> arrow keys, "
        "<control>Page Up</control> and <control> Page Down</control> move the selection.",
        "<control>Enter</control> opens/closes the selected item.",
        "<control>Space</control> checks or unchecks the selected item.",
        "<control>Home</control> key selects the topmost item, <control>End</control> selects the last one.",
    };
    for (const char* line : kLines)
        MControl::AddHelpItem(node, line);
    return true;
}

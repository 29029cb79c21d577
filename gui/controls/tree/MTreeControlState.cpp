#include "gui/controls/tree/MTreeControl.h"

#include "storage/settings/MXMLItem.h"

#include <vector>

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
        const MVariant* v = node.FindValue(MXMLKey(MString("check")));
        item->SetCheck(uint8_t(v ? v->ToInt() & 3 : 0));
    }
    const MVariant* open = node.FindValue(MXMLKey(MString("open")));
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

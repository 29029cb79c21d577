#include "gui/controls/tree/MTreeItem.h"

#include <algorithm>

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

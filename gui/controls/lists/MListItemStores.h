#pragma once

// Where a list reads its rows from. MListItemStore keeps list-item interfaces (the "listbox"
// element's text items); MMenuItemStore keeps MListItem objects (menus and code-built lists).
// A store that owns its items deletes them with itself.

#include "gui/controls/lists/MListItem.h"

#include <cstdint>
#include <vector>

class MListItemSource
{
public:
    explicit MListItemSource(bool owns) : owns(owns) {}
    virtual ~MListItemSource() = default;
    MListItemSource(const MListItemSource&) = delete;
    MListItemSource& operator=(const MListItemSource&) = delete;

    virtual void Prepare() {}
    virtual int32_t GetCount() const = 0;
    // The index is not checked: compare it with GetCount first.
    virtual MListItemInterface* GetItem(int32_t index) const = 0;
    virtual int32_t IndexOf(const MListItemInterface* item) const;
    // Both indices are clamped to the list; the items between shift by one.
    virtual bool MoveItem(int32_t from, int32_t to) = 0;
    // The height every row has, when the source knows it (rows of one line in one font); 0:
    // the list asks each row. A source that makes its rows when they are shown says it, so
    // that the list's height pass makes none.
    virtual int32_t GetUniformHeight() const { return 0; }

    bool owns;
};

class MListItemStore : public MListItemSource
{
public:
    explicit MListItemStore(bool owns) : MListItemSource(owns) {}
    ~MListItemStore() override;
    int32_t GetCount() const override { return int32_t(m_items.size()); }
    MListItemInterface* GetItem(int32_t index) const override { return m_items[size_t(index)]; }
    bool MoveItem(int32_t from, int32_t to) override;
    void Add(MListItemInterface* item) { m_items.push_back(item); }
    // Removes (and, when owned, deletes) every item.
    void Clear();

private:
    std::vector<MListItemInterface*> m_items;
};

class MMenuItemStore : public MListItemSource
{
public:
    explicit MMenuItemStore(bool owns) : MListItemSource(owns) {}
    ~MMenuItemStore() override;
    int32_t GetCount() const override { return int32_t(m_items.size()); }
    MListItemInterface* GetItem(int32_t index) const override { return m_items[size_t(index)]; }
    bool MoveItem(int32_t from, int32_t to) override;
    // Null outside the list.
    MListItem* GetMenuItem(int32_t index) const
    {
        return index >= 0 && index < GetCount() ? m_items[size_t(index)] : nullptr;
    }
    MListItem* Add(MListItem* item)
    {
        m_items.push_back(item);
        return item;
    }
    void Clear();

private:
    std::vector<MListItem*> m_items;
};

#pragma once

// Items of menu lists and the containers the list reads them from. A described item's caption
// is rich-text mark-up: an icon cell, the bold title and the description at half opacity.
// Titles and descriptions are names of files and presets as often as not, so both are escaped
// before they go into the mark-up; a caller that writes mark-up on purpose says so.

#include "core/events/MEvent.h"
#include "core/text/MString.h"

#include <cstdint>
#include <memory>
#include <vector>

class MPopupMenuList;

class MListItem : public MEventTarget
{
public:
    // A described item (icon index -1: an empty icon cell).
    MListItem(const MString& title, const MString& description, int32_t iconIndex, intptr_t value,
              bool bold = false, bool descriptionIsMarkup = false);
    ~MListItem() override;
    MListItem(const MListItem&) = delete;
    MListItem& operator=(const MListItem&) = delete;

    static MString BuildCaption(const MString& title, const MString& description, int32_t iconIndex,
                                bool bold, bool descriptionIsMarkup);

    // The item state the list reads: flag bits 0x01/0x02, 0x04 active, 0x08 and 0x10 the two
    // further flags, 0x20 the last flag.
    uint8_t GetState() const;
    int8_t GetFlags() const { return m_flags; }
    void SetFlags(int8_t flags) { m_flags = flags; }
    bool IsActive() const { return m_active; }
    void SetActive(bool active) { m_active = active; }
    bool GetFurtherFlag() const { return m_further1; }
    void SetFurtherFlag(bool on) { m_further1 = on; }
    bool IsLast() const { return m_last; }
    void SetLast(bool last) { m_last = last; }

    intptr_t GetValue() const { return m_value; }
    const MString& GetCaption() const { return m_caption; }
    // The submenu opened when the item is highlighted; owned: deleted with the item.
    void SetSubmenu(MPopupMenuList* submenu, bool owned);
    MPopupMenuList* GetSubmenu() const { return m_submenu; }

    MBareEvent event;

private:
    int8_t m_flags = 0;
    bool m_active = true;
    bool m_further1 = false;
    bool m_further2 = false;
    bool m_last = true;
    intptr_t m_value = 0;
    MPopupMenuList* m_submenu = nullptr;
    bool m_ownsSubmenu = false;
    MString m_caption;
};

// The items of a list, in order; deletes them when it owns them.
class MListItemSource
{
public:
    explicit MListItemSource(bool owns) : m_owns(owns) {}
    ~MListItemSource();
    MListItemSource(const MListItemSource&) = delete;
    MListItemSource& operator=(const MListItemSource&) = delete;

    int32_t GetCount() const { return int32_t(m_items.size()); }
    // Null outside the list.
    MListItem* GetItem(int32_t index) const;
    int32_t IndexOf(const MListItem* item) const;
    void Add(MListItem* item) { m_items.push_back(item); }
    // Both indices are clamped to the list; the items between shift by one.
    void Move(int32_t from, int32_t to);

private:
    std::vector<MListItem*> m_items;
    bool m_owns;
};

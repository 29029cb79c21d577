#pragma once

// Where the first node of each distinct key sits in an item's attribute list, so that setting
// and finding attributes do not scan a long list. An open-addressing table (linear probing)
// of node pointers beside their key hashes; it never owns the nodes and never changes the
// list, whose order stays the order of the attributes.
//
// It is a cache: the item keeps it in step with every link and unlink (Added after a node is
// appended, Removing before one is unlinked), and when it cannot grow it says so and the item
// drops it and scans again. Lookups only read it, so readers may share a tree as before.

#include "storage/settings/MXMLItem.h"

#include <cstdint>

class MXMLAttributeIndex
{
public:
    // Lists up to this long are scanned: an index would not be quicker.
    static constexpr int32_t kMinCount = 16;

    // An index of the list, or nullptr when memory is short.
    static MXMLAttributeIndex* Build(const MXMLAttributeList& list) noexcept;
    ~MXMLAttributeIndex();
    MXMLAttributeIndex(const MXMLAttributeIndex&) = delete;
    MXMLAttributeIndex& operator=(const MXMLAttributeIndex&) = delete;

    // The first node with an equal key, or nullptr.
    MXMLAttribute* Find(const MXMLKey& key) const;
    // node was just appended to the list. False when the table could not grow: the index is
    // then out of step and must be dropped.
    [[nodiscard]] bool Added(MXMLAttribute* node) noexcept;
    // Whether some node's key an earlier node already holds.
    bool HasShadowed() const { return m_shadowed > 0; }
    // node is about to be unlinked (it is still in the list).
    void Removing(MXMLAttribute* node) noexcept;

private:
    struct Slot
    {
        MXMLAttribute* node;
        uint32_t hash;
    };

    MXMLAttributeIndex() = default;
    uint32_t Home(uint32_t hash) const { return (hash * 0x9E3779B1u) >> m_shift; }
    // The slot holding the key, or the empty slot where it would go.
    template <typename Key> uint32_t Locate(const Key& key) const;
    bool Resize(uint32_t capacity) noexcept;
    void Erase(uint32_t slot) noexcept;

    Slot* m_slots = nullptr;
    uint32_t m_mask = 0;
    uint32_t m_shift = 32;
    uint32_t m_used = 0;
    // Nodes whose key an earlier node of the list already holds: only while there are any
    // does removing an indexed node look for the next node of its key.
    int32_t m_shadowed = 0;
};

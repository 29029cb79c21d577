#include "storage/settings/MXMLAttributeIndex.h"

#include <bit>
#include <new>

namespace
{
// Tables stay at most half full, so probe runs stay short.
uint32_t CapacityFor(uint32_t count)
{
    return std::bit_ceil(count < 32 ? 64u : count * 2);
}
} // namespace

MXMLAttributeIndex* MXMLAttributeIndex::Build(const MXMLAttributeList& list) noexcept
{
    MXMLAttributeIndex* index = new (std::nothrow) MXMLAttributeIndex;
    if (!index)
        return nullptr;
    if (!index->Resize(CapacityFor(uint32_t(list.count))))
    {
        delete index;
        return nullptr;
    }
    // Sized for the whole list: no growth check. Names are compared only on equal hashes.
    Slot* const slots = index->m_slots;
    uint32_t used = 0;
    int32_t shadowed = 0;
    for (MXMLAttribute* node = list.first; node; node = node->next)
    {
        const uint32_t hash = node->key.GetHash();
        uint32_t i = index->Home(hash);
        while (slots[i].node && (slots[i].hash != hash || slots[i].node->key.Compare(node->key) != 0))
            i = (i + 1) & index->m_mask;
        if (slots[i].node)
            ++shadowed; // an earlier node of the key stays the one found
        else
        {
            slots[i] = Slot{node, hash};
            ++used;
        }
    }
    index->m_used = used;
    index->m_shadowed = shadowed;
    return index;
}

MXMLAttributeIndex::~MXMLAttributeIndex()
{
    delete[] m_slots;
}

template <typename Key> uint32_t MXMLAttributeIndex::Locate(const Key& key) const
{
    const uint32_t hash = key.GetHash();
    uint32_t i = Home(hash);
    while (m_slots[i].node && (m_slots[i].hash != hash || m_slots[i].node->key.Compare(key) != 0))
        i = (i + 1) & m_mask;
    return i;
}

MXMLAttribute* MXMLAttributeIndex::Find(const MXMLKey& key) const
{
    return m_slots[Locate(key)].node;
}

bool MXMLAttributeIndex::Added(MXMLAttribute* node) noexcept
{
    if ((m_used + 1) * 2 > m_mask + 1 && !Resize((m_mask + 1) * 2))
        return false;
    Slot& slot = m_slots[Locate(node->key)];
    if (slot.node)
        ++m_shadowed; // an earlier node of the key stays the one found
    else
    {
        slot = Slot{node, node->key.GetHash()};
        ++m_used;
    }
    return true;
}

void MXMLAttributeIndex::Removing(MXMLAttribute* node) noexcept
{
    const uint32_t i = Locate(node->key);
    if (!m_slots[i].node)
        return;
    if (m_slots[i].node != node)
    {
        --m_shadowed;
        return;
    }
    if (m_shadowed > 0)
        for (MXMLAttribute* later = node->next; later; later = later->next)
            if (later->key.Compare(node->key) == 0)
            {
                m_slots[i].node = later;
                --m_shadowed;
                return;
            }
    Erase(i);
}

bool MXMLAttributeIndex::Resize(uint32_t capacity) noexcept
{
    Slot* slots = new (std::nothrow) Slot[capacity]();
    if (!slots)
        return false;
    Slot* old = m_slots;
    const uint32_t oldCapacity = old ? m_mask + 1 : 0;
    m_slots = slots;
    m_mask = capacity - 1;
    m_shift = 32 - uint32_t(std::countr_zero(capacity));
    for (uint32_t i = 0; i < oldCapacity; ++i)
        if (old[i].node)
        {
            uint32_t j = Home(old[i].hash);
            while (m_slots[j].node)
                j = (j + 1) & m_mask;
            m_slots[j] = old[i];
        }
    delete[] old;
    return true;
}

// Backward-shift deletion: later entries of the probe run move up into the gap, so lookups
// never need markers for removed entries.
void MXMLAttributeIndex::Erase(uint32_t hole) noexcept
{
    --m_used;
    for (uint32_t j = (hole + 1) & m_mask; m_slots[j].node; j = (j + 1) & m_mask)
    {
        const uint32_t home = Home(m_slots[j].hash);
        // The entry may fill the hole unless its home lies cyclically in (hole, j].
        if (((j - home) & m_mask) >= ((j - hole) & m_mask))
        {
            m_slots[hole] = m_slots[j];
            hole = j;
        }
    }
    m_slots[hole] = Slot{nullptr, 0};
}

#pragma once

// The name of a settings-tree attribute with its hash computed once, so that lookups compare
// hashes first and names only on a hash match.

#include "core/text/MString.h"

#include <cstdint>

class MXMLKey
{
public:
    MXMLKey() = default;
    // A key from a literal name and its hash written as a constant (see HashNoCaseConst).
    template <std::size_t K> MXMLKey(const char (&name)[K], uint32_t hash) : m_hash(hash), m_name(name) {}
    explicit MXMLKey(const MString& name) { SetText(name); }
    // A name whose hash is known already (as SetText computes it).
    MXMLKey(const MString24& name, uint32_t hash) : m_hash(hash), m_name(name) {}

    void SetText(const MString& text);
    void SetText(const MString24& text);

    uint32_t GetHash() const { return m_hash; }
    const MString24& GetName() const { return m_name; }

    // 0 when the keys are equal: the hashes first, then the names ignoring case and accents.
    int32_t Compare(const MXMLKey& other) const;

private:
    uint32_t m_hash = 0;
    MString24 m_name;
};

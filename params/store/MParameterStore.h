#pragma once

// The parts of a parameter's store and load that the walks over a whole list call for every
// parameter, inline: the store gate and the key record. Only the code that stores parameters
// includes this (it brings in the settings tree).
//
// The key record holds the forms of the reference name as keys, those asked for so far (a
// load or save asks for one): a form not yet held makes a record with it and those the held
// one had. It is kept while the
// identifier and the naming flags stay as they were when it was made; the test compares the
// identifier's bytes (length, mode and the literal, block or inline characters) with a copy
// taken then: the same bytes are the same text, since the record shares a block the
// identifier had (shared blocks are never changed in place, and the record keeps it alive).

#include "core/containers/MXMLKey.h"
#include "params/MParameter.h"
#include "storage/settings/MXMLItem.h"

#include <cstddef>
#include <cstring>
#include <memory>

// Small: the test and the "#" form's node, which every save and load walk reads, with the
// other forms in a block of their own, so the records of a list lie close together.
struct MParameterBase::ReferenceKeys
{
    struct Forms
    {
        MXMLNodeKey nodes[4]; // the node form of [hashPrefix * 2 + generic] at nodes[form ^ 2]
        MXMLKey keys[4];      // [hashPrefix * 2 + generic]
        MString4 id;          // a copy of the identifier (sharing its block, if long)
        ReferenceKeys* replaced = nullptr;
    };
    // What the record was made from (the test), and beside it the node a load compares.
    uint64_t idBytes[2];
    uint8_t naming = 0;
    uint8_t built = 0;    // bit [hashPrefix * 2 + generic]: the forms this record holds
    MXMLNodeKey hashNode; // nodes[0]
    std::unique_ptr<Forms> forms;

    static_assert(sizeof(MString4) == sizeof(idBytes), "the test compares the whole identifier");
    static void Stamp(const MString4& shortId, uint64_t (&bytes)[2])
    {
        std::memcpy(bytes, static_cast<const void*>(&shortId), sizeof bytes);
    }
    bool Fits(const MParameter& p) const
    {
        static_assert(sizeof(ReferenceKeys) <= 64, "the test and the node fit one line");
        uint64_t bytes[2];
        Stamp(p.shortId, bytes);
        return ((bytes[0] ^ idBytes[0]) | (bytes[1] ^ idBytes[1])) == 0 && naming == NamingBits(p);
    }
    // The flag bits the generic form of a reference name depends on (apart in the three bytes).
    static uint8_t NamingBits(const MParameter& p)
    {
        static_assert(((F4GenericReference | F2KeepLastCharacter | F3KeepSecondLastCharacter) & 0xFF) ==
                          (F4GenericReference ^ F2KeepLastCharacter ^ F3KeepSecondLastCharacter),
                      "the naming bits are apart");
        return uint8_t((p.flags4 & F4GenericReference) | (p.flags2 & F2KeepLastCharacter) |
                       (p.flags3 & F3KeepSecondLastCharacter));
    }
};

inline MParameter::ReferenceKeyForms MParameter::GetReferenceKeyForms(bool hashPrefix, bool generic) const
{
    const ReferenceKeys* keys = referenceKeys.load(std::memory_order_acquire);
    const int32_t form = (hashPrefix ? 2 : 0) + (generic ? 1 : 0);
    if (!keys || !keys->Fits(*this) || !(keys->built & (1u << form))) [[unlikely]]
        keys = &RenewedKeyRecord(form);
    return {keys->forms->keys[form], form == 2 ? keys->hashNode : keys->forms->nodes[form ^ 2]};
}

// MParameter::UsesShortNames and PassesStoreGate in place, for the walks.
inline bool MUsesShortNames(const MStoreContext& context)
{
    return (context.Flags & MStoreContext::ShortNames) != 0;
}

inline bool MPassesStoreGate(const MParameter& p, const MStoreContext& context)
{
    if (!p.IsStored() || !context.Item)
        return false;
    return (p.flags2 & MParameter::F2InPresets) || !MParameter::IsInPresetTree(context);
}

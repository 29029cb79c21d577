#pragma once

// The parts of a parameter's store and load that the walks over a whole list call for every
// parameter, inline: the store gate and the key record. Only the code that stores parameters
// includes this (it brings in the settings tree).
//
// A parameter's key record is small: a copy of the identifier (the test) and the forms it
// stands for. The forms of the reference name as keys are made whole, once per identifier and
// naming in the process, and shared read-only by every parameter that has them (the same
// module in every instance): they go with the last record that uses them. A parameter whose
// identifier has the forms' very bytes (a borrowed literal) uses the forms' own record and
// makes none. A record is kept while the identifier and the naming flags stay as they were
// when it was made; the test compares the identifier's bytes (length, mode and the literal,
// block or inline characters) with the copy: the same bytes are the same text, since the copy
// shares a block the identifier had (shared blocks are never changed in place, and the copy
// keeps it alive).

#include "core/containers/MXMLKey.h"
#include "params/MParameter.h"
#include "storage/settings/MXMLItem.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>

struct MParameterBase::ReferenceKeys
{
    struct Forms
    {
        MXMLNodeKey nodes[4]; // the node form of [hashPrefix * 2 + generic] at nodes[form ^ 2]
        MXMLKey keys[4];      // [hashPrefix * 2 + generic]
        MString4 id;
        uint8_t naming = 0;
        uint32_t hash = 0;                     // of id and naming, the table's
        mutable std::atomic<int32_t> users{0}; // records that use the forms
        Forms* next = nullptr;                 // in the table's chain
        // The forms' own record, made with them: it serves, without a record of their own,
        // every parameter whose identifier has the very bytes of id (a borrowed literal, a
        // short inline text), the same in every instance.
        ReferenceKeys* shared = nullptr;
    };
    // The process-wide table of forms (MParameter.cpp): Use finds or makes those of the
    // parameter's identifier and naming, Release drops a record's use.
    struct Table;
    static const Forms& Use(const MParameter& p);
    static void Release(const Forms& forms);

    MString4 id; // a copy of the identifier (sharing its block, if long): the test
    uint8_t naming = 0;
    const Forms* forms = nullptr;
    ReferenceKeys* replaced = nullptr;

    static_assert(sizeof(MString4) == 2 * sizeof(uint64_t), "the test compares the whole identifier");
    bool Fits(const MParameter& p) const
    {
        static_assert(sizeof(ReferenceKeys) <= 40, "a record takes the smallest block but one");
        uint64_t mine[2], theirs[2];
        std::memcpy(mine, static_cast<const void*>(&id), sizeof mine);
        std::memcpy(theirs, static_cast<const void*>(&p.shortId), sizeof theirs);
        return ((mine[0] ^ theirs[0]) | (mine[1] ^ theirs[1])) == 0 && naming == NamingBits(p);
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
    if (!keys || !keys->Fits(*this)) [[unlikely]]
        keys = &RenewedKeyRecord();
    return {keys->forms->keys[form], keys->forms->nodes[form ^ 2]};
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

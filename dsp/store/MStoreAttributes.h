#pragma once
// Attribute helpers shared by the store-and-load routines of the DSP objects: one call per key
// serves both directions. Numbers are written only when they differ from their default by
// 1e-10 or more, switches only when they differ from theirs; a missing key loads the default.
// A stored number that is not finite loads as the default, so nothing non-finite reaches the
// audio.

#include "core/containers/MNameTable.h"
#include "core/containers/MXMLKey.h"
#include "core/text/MString.h"

#include <cstdint>

struct MStoreContext;

// The name of a stored attribute, hashed when the program is compiled: a load looks it up
// without building or hashing a text. Made only from an ASCII literal, so the hash is the one
// a stored key of the same name has.
class MStoreKey
{
public:
    consteval MStoreKey(const char* text) : name(text), hash(HashNoCaseConst(text))
    {
        for (const char* c = text; *c; ++c)
            if (static_cast<unsigned char>(*c) >= 0x80)
                throw "a stored name is ASCII";
    }
    // A name made at run time (a numbered key): hashed now; it must outlive the key.
    static MStoreKey Built(const char* text);
    // Borrows the name: for a lookup, or a key that copies it (Copy) into a tree.
    MXMLKey Lookup() const { return MXMLKey(MString24::Literal(name), hash); }
    MXMLKey Copy() const;
    const char* Name() const { return name; }

private:
    MStoreKey(const char* text, uint32_t textHash) : name(text), hash(textHash) {}
    const char* name;
    uint32_t hash;
};

void StoreLoadReal(const MStoreContext& context, MStoreKey key, double& value, double defaultValue);
void StoreLoadSwitch(const MStoreContext& context, MStoreKey key, bool& value, bool defaultValue);
void StoreLoadInteger(const MStoreContext& context, MStoreKey key, int32_t& value, int32_t defaultValue);

// Always written; read only when present (otherwise the value stays).
void StoreLoadRealAlways(const MStoreContext& context, MStoreKey key, double& value);
void StoreLoadSwitchAlways(const MStoreContext& context, MStoreKey key, bool& value);
void StoreLoadIntegerAlways(const MStoreContext& context, MStoreKey key, int32_t& value);

// An enumeration stored as the text of its name: written unless it is the default; on load an
// unknown text, or a missing key, gives the default. Values outside the table store the default.
template <int N>
void StoreLoadChoice(const MStoreContext& context, MStoreKey key, int32_t& value, int32_t defaultValue,
                     const MNameTable<N>& names);

// The text attribute behind the choice helper: null when absent.
bool StoreLoadChoiceText(const MStoreContext& context, MStoreKey key, const char* saveText, MString& loaded);

template <int N>
void StoreLoadChoice(const MStoreContext& context, MStoreKey key, int32_t& value, int32_t defaultValue,
                     const MNameTable<N>& names)
{
    const bool inRange = value >= 0 && value < N;
    const char* text = inRange && value != defaultValue ? names.GetName(value) : nullptr;
    MString loaded;
    if (!StoreLoadChoiceText(context, key, text, loaded))
        return;
    const int32_t found = names.Find(loaded);
    value = found >= 0 ? found : defaultValue;
}

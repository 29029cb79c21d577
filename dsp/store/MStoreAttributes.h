#pragma once
// Attribute helpers shared by the store-and-load routines of the DSP objects: one call per key
// serves both directions. Numbers are written only when they differ from their default by
// 1e-10 or more, switches only when they differ from theirs; a missing key loads the default.
// A stored number that is not finite loads as the default, so nothing non-finite reaches the
// audio.

#include "core/containers/MNameTable.h"

#include <cstdint>

struct MStoreContext;

void StoreLoadReal(const MStoreContext& context, const char* key, double& value, double defaultValue);
void StoreLoadSwitch(const MStoreContext& context, const char* key, bool& value, bool defaultValue);
void StoreLoadInteger(const MStoreContext& context, const char* key, int32_t& value, int32_t defaultValue);

// Always written; read only when present (otherwise the value stays).
void StoreLoadRealAlways(const MStoreContext& context, const char* key, double& value);
void StoreLoadSwitchAlways(const MStoreContext& context, const char* key, bool& value);
void StoreLoadIntegerAlways(const MStoreContext& context, const char* key, int32_t& value);

// An enumeration stored as the text of its name: written unless it is the default; on load an
// unknown text, or a missing key, gives the default. Values outside the table store the default.
template <int N>
void StoreLoadChoice(const MStoreContext& context, const char* key, int32_t& value, int32_t defaultValue,
                     const MNameTable<N>& names);

// The text attribute behind the choice helper: null when absent.
bool StoreLoadChoiceText(const MStoreContext& context, const char* key, const char* saveText,
                         MString& loaded);

template <int N>
void StoreLoadChoice(const MStoreContext& context, const char* key, int32_t& value, int32_t defaultValue,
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

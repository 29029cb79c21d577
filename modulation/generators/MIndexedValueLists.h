#pragma once
// Runs of numbers kept as one attribute per entry of a settings item: the key of entry i is
// the prefix followed by the decimal (first + i) ("Item0", "Item1", ...). One call serves
// both directions (the context's Save bit). A load also reads the older form, a sub-item of
// the key's name whose attribute "value" holds the entry as text; it wins over an attribute
// of the same key, and one without "value" throws "Could not find required attribute ({0})."
// (the entries before it are loaded, the rest keep their values). Every loaded entry passes
// through its text form, so a stored real comes back with 12 significant digits. A count of
// 0 or less does nothing; the arrays hold at least count entries.

#include <cstdint>

struct MStoreContext;

// Saves the entries that differ from defaultValue by 1e-10 or more; a load gives defaultValue
// for an entry stored in neither form (and for one whose text names no finite number).
void StoreRealList(const MStoreContext& context, double* values, int32_t count, const char* prefix,
                   int32_t first, double defaultValue);
// Saves every entry as a double; a load gives 0 for an entry stored in neither form (and for one
// whose text names no finite number).
void StoreDoubleList(const MStoreContext& context, double* values, int32_t count, const char* prefix,
                     int32_t first);
// Saves every entry as a 32-bit float; a load gives 0 for an entry stored in neither form.
void StoreFloatList(const MStoreContext& context, float* values, int32_t count, const char* prefix,
                    int32_t first);
// Saves the entries that differ from defaultValue; a load reads a decimal integer with an
// optional "-" up to its first other character, defaultValue when stored in neither form.
void StoreIntList(const MStoreContext& context, int32_t* values, int32_t count, const char* prefix,
                  int32_t first, int32_t defaultValue);

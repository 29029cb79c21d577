#pragma once
// The stored form of EQ bands: one "point" item per band, and the two ways a list of them is
// loaded. The variable-length list (MEqBandList) replaces its bands with one per item; it is
// for band lists no audio thread reads. A shape's bands are loaded the fixed-count way
// (MEqShape::StoreLoadBands): the items go into the existing band objects, in order.
//
// Loads are all or nothing: the items are read into fresh bands first and only taken over when
// every one of them was read.

#include "core/text/MString.h"

#include <cstdint>
#include <memory>
#include <vector>

class MEqBandSet;
struct MStoreContext;

// 16 flags under the keys prefix + (first + i): written when they differ from the default; read
// from a sub-item of that name (its required "value") or an attribute, else the default. A text
// that is empty or starts with '0' is false.
void StoreLoadFlagArray(const MStoreContext& context, bool* flags, const char* prefix, int32_t first,
                        bool defaultValue);

class MEqBandList
{
public:
    // More "point" items than this are ignored: nothing shows or edits more bands.
    static constexpr int32_t kMaxBands = 256;

    MEqBandList();
    ~MEqBandList();

    // "point" items, replacing the bands on load; positions are clamped after a load.
    void StoreLoad(const MStoreContext& context);
    void StoreLoadItems(const MStoreContext& context, const MString& name, bool replace);
    void ClampToRange();

    std::vector<std::unique_ptr<MEqBandSet>> bands;
    double minX = 0, maxX = 1, minY = 0, maxY = 1;
};

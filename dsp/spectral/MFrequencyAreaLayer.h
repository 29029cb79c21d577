#pragma once
// MFrequencyAreaLayer: the labelled frequency areas an EQ shape shows over its graph, with the
// settings of their row layout, and their storage under the shape's "Areas" item. This is the
// data part only: painting (and the graph-layer and state-item bases it will derive from) lives
// with the GUI code. The layer's lock guards the list and settings while they are stored or
// loaded, against the graph code that reads them while painting.

#include "core/text/MString.h"
#include "core/threads/MLock.h"

#include <cstdint>
#include <memory>
#include <vector>

struct MStoreContext;

// Four bytes blue, green, red, alpha, as the graphics foundation keeps colours.
struct MAreaColor
{
    uint8_t blue = 0, green = 0, red = 0, alpha = 255;

    // Eight hex digits red, green, blue, alpha (lower case unless asked).
    MString ToHex(bool upperCase = false) const;
    // Eight digits as red, green, blue, alpha; fewer as red, green, blue with alpha 255; parsing
    // stops at the first character that is not a hex digit (an empty text is opaque black).
    static MAreaColor FromHex(const MString& text);
};

class MFrequencyArea
{
public:
    static constexpr double kMinimum = 1.3010299956639813; // log10 20
    static constexpr double kMaximum = 4.301029995663981;  // log10 20000
    static constexpr double kInitial = 2.6434526764861874; // log10 440

    void StoreLoad(const MStoreContext& context);
    const MString24& GetName() const { return name; }

    int8_t enabled = 1;
    uint8_t states[4] = {1, 0, 0, 1}; // the item base's other states
    MString24 name = MString24::FromCString("Undefined");
    double minimum = kInitial; // lower edge, log10 Hz
    double maximum = kInitial; // upper edge, log10 Hz
    MAreaColor color{0, 0, 255, 100};
    int32_t row = 0;
    int32_t height = 1;
};

class MFrequencyAreaLayer
{
public:
    // Stores or loads the list ("Item" sub-items) and "RowHeight", "FromTop", "InvertRows",
    // "MaximizeRows", "Alpha", "BorderAlpha" under the context's item, with the lock held.
    void StoreLoad(const MStoreContext& context);
    // Saving appends one sub-item per area; loading with rebuild replaces the whole list.
    void StoreLoadAreas(const MStoreContext& context, const char* itemName, bool rebuild);

    std::vector<std::unique_ptr<MFrequencyArea>> areas;
    MCriticalSection lock;
    int32_t RowHeight = 20;
    bool FromTop = false;
    bool InvertRows = false;
    bool MaximizeRows = true; // its stored default is false
    double Alpha = 0.5;
    double BorderAlpha = 1.0;
};

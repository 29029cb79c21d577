#pragma once

// Enumerated values of GUI descriptions and editor panels: an index into a fixed keyword
// table, stored and shown as the keyword. An unknown or empty keyword never fails: it gives
// the enumeration's fallback item. Keywords are looked up in the table's hashed name table
// (built once, safe when first lookups race) ignoring the case of A-Z; numbers are not
// keywords.

#include "core/containers/MNameTable.h"
#include "params/values/MIntegerValues.h"

// One keyword table with its item count and fallback item.
struct MEnumKind
{
    const char* name;          // the value type of GUI descriptions ("stdicon"), or the table's name
    const char* const* names;  // the keywords; index i names item i
    int32_t count;             // items of the enumeration
    int32_t fallback;          // the item of an unknown or empty keyword
    int32_t (*find)(MTextRef); // the table's lookup: index or -1

    // The item a keyword names, else the fallback.
    int32_t Lookup(MTextRef text) const;
};

namespace MEnumKinds
{
extern const MEnumKind StdIcon, StdBitmap, StdCursor, StdFont, StdColor, HorizontalObjectLayout,
    VerticalObjectLayout, Language, Country, ThreadPriority, ControlType, CaptionType, ModalValue, CheckBoxState,
    PitchDetectionMode, DetectionMode;
// The 14 enumerations of GUI descriptions in the order of their value type names.
extern const MEnumKind* const DescriptionKinds[14];
} // namespace MEnumKinds

class MEnumValue : public MListValue
{
public:
    // Index 0 in its own storage, default index the fallback.
    explicit MEnumValue(const MEnumKind& kind);
    // Bound to an integer of an editor's settings (clamped into the items here) with the given
    // default index.
    MEnumValue(const MEnumKind& kind, int32_t* field, int32_t defaultIndex);

    const MEnumKind& GetKind() const { return m_kind; }

    // "id", then "default" (default and index) and "value" (index; also the default when
    // "default" is absent), both as keywords; then clamped.
    void ReadDefinition(const MXMLItem& item) override;
    // The keyword's item (the fallback when it names none); returns whether the index changed.
    bool SetText(const MString& text) override;
    // Item round(x N - 0.5), ties to even, within the items.
    bool SetNormalized(double x) override;
    MString NormalizedToText(double x) const override;
    double TextToNormalized(const MString& text) const override;

    // The item of a position x (0 for a non-finite x).
    int32_t ItemOfPosition(double x) const;

private:
    const MEnumKind& m_kind;
};

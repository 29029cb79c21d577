/*
 * Turns keywords into item indexes and back for values that pick one entry of a fixed table. An
 * MEnumKind ties a table's names, count and fallback to its lookup function, and MEnumValue sends
 * every text it reads through MEnumKind::Lookup, so an unknown word ends as the fallback item
 * instead of an error. Positions from 0 to 1 go through ItemOfPosition, which SetNormalized and
 * NormalizedToText share, so the text shown for a position names the item that setting it would
 * choose.
 */
#include "gui/elements/values/MEnumValue.h"

#include "core/containers/MNameLists.h"
#include "storage/settings/MXMLItem.h"

#include <cmath>

// An index outside 0 to count - 1 is treated like a word that was not found, so callers can use
// the result as an index without a check.
int32_t MEnumKind::Lookup(MTextRef text) const
{
    if (text.Length() == 0)
        return fallback;
    const int32_t i = find(text);
    return i < 0 || i >= count ? fallback : i;
}

namespace MEnumKinds
{
namespace
{
// The table is a template argument, not a parameter, so each table gets its own plain function
// whose address fits in MEnumKind::find.
template <int N, MNameTable<N>& Table> int32_t FindIn(MTextRef text)
{
    return Table.Find(text);
}

template <int N, MNameTable<N>& Table> constexpr MEnumKind Kind(const char* name, int32_t fallback)
{
    return MEnumKind{name, Table.GetNames(), N, fallback, &FindIn<N, Table>};
}
} // namespace

const MEnumKind StdIcon = Kind<138, MNamesStdIcon>("stdicon", 0);
const MEnumKind StdBitmap = Kind<5, MNamesMessageBitmap>("stdbitmap", 0);
const MEnumKind StdCursor = Kind<16, MNamesStdCursor>("stdcursor", 0);
const MEnumKind StdFont = Kind<8, MNamesFontKind>("stdfont", 0);
const MEnumKind StdColor = Kind<5, MNamesMarkupColor>("stdcolor", 1);
const MEnumKind HorizontalObjectLayout = Kind<3, MNamesTextHAlign>("horizontalobjectlayout", 1);
const MEnumKind VerticalObjectLayout = Kind<3, MNamesTextVAlign>("verticalobjectlayout", 1);
const MEnumKind Language = Kind<142, MNamesLanguage>("language", 31);
const MEnumKind Country = Kind<241, MNamesCountry>("country", 0);
const MEnumKind ThreadPriority = Kind<7, MNamesThreadPriority>("threadpriority", 3);
const MEnumKind ControlType = Kind<25, MNamesControlType>("controltype", 2);
const MEnumKind CaptionType = Kind<4, MNamesCaptionType>("captiontype", 0);
const MEnumKind ModalValue = Kind<5, MNamesModalValue>("modalvalue", 0);
const MEnumKind CheckBoxState = Kind<3, MNamesCheckState>("checkboxstate", 0);
const MEnumKind PitchDetectionMode = Kind<3, MNamesPitchDetectionMode>("pitchdetectionmode", 0);
const MEnumKind DetectionMode = Kind<3, MNamesSampleDetectionMode>("detectionmode", 2);

const MEnumKind* const DescriptionKinds[14] = {
    &StdIcon,  &StdBitmap,      &StdCursor,   &StdFont,    &StdColor,   &HorizontalObjectLayout, &VerticalObjectLayout,
    &Language, &Country, &ThreadPriority, &ControlType, &CaptionType, &ModalValue, &CheckBoxState};
} // namespace MEnumKinds

MEnumValue::MEnumValue(const MEnumKind& kind) : MListValue(kind.names, kind.count, 0), m_kind(kind)
{
    defaultIndex = kind.fallback;
}

// The field is bound before Clamp runs, so an out-of-range number in the caller's settings is
// corrected in place.
MEnumValue::MEnumValue(const MEnumKind& kind, int32_t* field, int32_t defaultIndex_)
    : MListValue(kind.names, kind.count, 0), m_kind(kind)
{
    Bind(field);
    defaultIndex = defaultIndex_;
    SetChanged(true);
    Clamp();
}

// "value" is read after "default" and wins for the index. With both given, each sets its own; with
// "value" alone, its item also becomes the default; with neither, index and default stay as they
// were.
void MEnumValue::ReadDefinition(const MXMLItem& item)
{
    MTypedValue::ReadDefinition(item);
    const MXMLAttribute* d = item.FindAttribute(MXMLKey(MString("default")));
    if (d)
    {
        defaultIndex = m_kind.Lookup(d->value.ToString());
        Index() = defaultIndex;
        SetChanged(true);
    }
    if (const MXMLAttribute* v = item.FindAttribute(MXMLKey(MString("value"))))
    {
        Index() = m_kind.Lookup(v->value.ToString());
        SetChanged(true);
        if (!d)
            defaultIndex = GetIndex();
    }
    Clamp();
}

bool MEnumValue::SetText(const MString& text)
{
    const int32_t before = GetIndex();
    Index() = m_kind.Lookup(text);
    SetChanged(true);
    return GetIndex() != before;
}

// The items share 0 to 1 equally. With 3 items, 0.3 gives 0.4 and item 0, 0.5 gives item 1, and 1
// gives 2.5, which rounds to item 2. With 4 items, 1 gives 3.5, rounds to 4 and is held at item 3.
// The limits are compared as doubles because converting a huge position to int32_t first would be
// undefined.
int32_t MEnumValue::ItemOfPosition(double x) const
{
    if (!std::isfinite(x))
        return 0;
    // Each item owns the positions nearest to its own i / (N - 1); nearbyint rounds ties to even.
    const double r = std::nearbyint(x * double(m_kind.count) - 0.5);
    if (!(r > 0))
        return 0;
    return r >= double(m_kind.count - 1) ? m_kind.count - 1 : int32_t(r);
}

bool MEnumValue::SetNormalized(double x)
{
    if (!std::isfinite(x))
        return false;
    const int32_t before = GetIndex();
    Index() = ItemOfPosition(x);
    SetChanged(true);
    Clamp();
    return GetIndex() != before;
}

MString MEnumValue::NormalizedToText(double x) const
{
    return MString::FromCString(GetItemName(ItemOfPosition(x)));
}

double MEnumValue::TextToNormalized(const MString& text) const
{
    return PositionOfIndex(m_kind.Lookup(text));
}

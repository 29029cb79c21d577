#pragma once

// Reading the keys of a style definition: attributes of settings-tree items, matched ignoring
// case. An absent key gives the default; keywords outside their list give the list's fallback.

#include "graphics/raster/MColor.h"
#include "storage/settings/MXMLItem.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <variant>

// One key of a look: its name, the field it sets and the value an absent key gives.
template <class L> struct MLookKey
{
    const char* name;
    std::variant<int32_t L::*, uint8_t L::*, double L::*> field;
    double fallback = 0.0;
};

namespace MStyleKeys
{
const MVariant* Find(const MXMLItem& item, const char* name);
const MVariant* Find(const MXMLItem& item, const MString& name);
int32_t Int(const MXMLItem& item, const char* name, int32_t fallback);
int32_t Int(const MXMLItem& item, const MString& name, int32_t fallback);
double Double(const MXMLItem& item, const char* name, double fallback);
MString Text(const MXMLItem& item, const char* name);
// An absent or empty text keeps the fallback; otherwise the hexadecimal colour reader.
MColor Color(const MXMLItem& item, const char* name, MColor fallback);
// Index of the text in names (ignoring case): absent -> absent, empty or unknown -> invalid.
int32_t Keyword(const MXMLItem& item, const MString& name, const char* const* names, int32_t count, int32_t absent,
                int32_t invalid);
int32_t Keyword(const MXMLItem& item, const char* name, const char* const* names, int32_t count, int32_t absent,
                int32_t invalid);
// The sub-item of that name, added empty when missing.
MXMLItem& SubItem(MXMLItem& item, const char* name);

// Reads every key of the table into the look; an absent key gives the table's fallback, or with
// inherited that look's value of the field.
template <class L, std::size_t N>
void Read(L& look, const MXMLItem& item, const MLookKey<L> (&keys)[N], const L* inherited = nullptr)
{
    for (const MLookKey<L>& key : keys)
        std::visit(
            [&](auto field) {
                using F = std::remove_reference_t<decltype(look.*field)>;
                const double fallback = inherited ? double(inherited->*field) : key.fallback;
                if constexpr (std::is_same_v<F, double>)
                    look.*field = Double(item, key.name, fallback);
                else
                    look.*field = F(Int(item, key.name, int32_t(fallback)));
            },
            key.field);
}
} // namespace MStyleKeys

// Joins two texts (the definition names its resources and keys by composition).
MString MStyleConcat(const MString& first, const MString& second);
// A key with a decimal number after it ("MainColor" 2 -> "MainColor2").
MString MStyleNumbered(const char* prefix, int32_t number);

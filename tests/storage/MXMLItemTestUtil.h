/*
 * Builds variants and a sample tree for the storage tests, and flattens trees to UTF-8 strings so
 * that two of them can be compared with one equality check. Values are flattened through their
 * text form, so a number and the same digits stored as text look alike; attribute order, however,
 * does show.
 */
#pragma once

#include "core/encoding/MTextCodec.h"
#include "core/streams/MMemoryStream.h"
#include "core/text/MString.h"
#include "storage/settings/MVariant.h"
#include "storage/settings/MXMLItem.h"

#include <string>

namespace thrumwell::test
{

inline std::string Utf8(MTextRef text)
{
    MBuffer bytes = MTextToUTF8(text, false);
    // The size comes from the buffer, so a character 0 inside the text does not cut the result
    // short.
    return std::string(reinterpret_cast<const char*>(bytes.GetData()), size_t(bytes.GetSize()));
}

// One line per item: depth, name, value text and the attributes in order, all as text.
inline std::string Dump(MXMLItem& root)
{
    std::string out;
    MXMLTreeIterator walk;
    walk.Start(root);
    // Next() has to run before the first GetCurrent(): its first call yields the root itself, at
    // depth 0.
    while (walk.Next())
    {
        const MXMLItem& item = *walk.GetCurrent();
        out += std::to_string(walk.GetDepth()) + " <" + Utf8(item.GetName()) + "> [" +
               Utf8(item.value.ToString()) + "]";
        for (const MXMLAttribute* node = item.attributes.first; node; node = node->next)
            out += " " + Utf8(node->key.GetName()) + "=[" + Utf8(node->value.ToString()) + "]";
        out += "\n";
    }
    return out;
}

inline MVariant Int(int64_t v)
{
    MVariant value;
    value.SetInt64(v);
    return value;
}

inline MVariant Text(const MString& text)
{
    MVariant value;
    value.SetText(text);
    return value;
}

// A tree with every kind of value, nested sub-items, repeated names and text that needs escaping.
inline void BuildSample(MXMLItem& root)
{
    // Clear() leaves the item's name in place, so the name is set separately.
    root.Clear();
    root.SetName("Pluginsettings");
    MVariant v;
    v.SetInt8(-5);
    root.SetAttribute(MXMLKey(MString("i8")), v);
    v.SetInt16(300);
    root.SetAttribute(MXMLKey(MString("i16")), v);
    v.SetInt(70000);
    root.SetAttribute(MXMLKey(MString("i32")), v);
    // 2^40 does not fit in 32 bits, so a narrowed value would show.
    v.SetInt64(int64_t(1) << 40);
    root.SetAttribute(MXMLKey(MString("i64")), v);
    v.SetFloat(1.5f);
    root.SetAttribute(MXMLKey(MString("f")), v);
    // Both 1.5 and -0.125 are exact in binary, so no rounding blurs comparisons.
    v.SetDouble(-0.125);
    root.SetAttribute(MXMLKey(MString("d")), v);
    root.SetAttribute(MXMLKey(MString("s")), Text("a & b < c > \"q\" 'x'\nline"));
    const char16_t euro[] = u"price \u20AC and \u00E9";
    // 13 counts the characters without the terminator; the euro sign does not fit in 8 bits.
    root.SetAttribute(MXMLKey(MString("u")), Text(MString::FromUTF16(euro, 13)));
    const uint8_t bytes[] = {0, 1, 2, 250, 255, 0, 7};
    MXMLItem* block = root.AddSubItem("block");
    block->value.SetBuffer(bytes, sizeof bytes, false);
    MXMLItem* packed = root.AddSubItem("packed");
    packed->value.SetBuffer(bytes, sizeof bytes, true);
    // Same-named siblings differ only in their attribute, p0 to p2, so a lost or reordered one is
    // noticed.
    for (int i = 0; i < 3; ++i)
    {
        MXMLItem* preset = root.AddSubItem("preset");
        preset->SetAttribute(MXMLKey(MString("name")),
                             Text(MString::FromCString(("p" + std::to_string(i)).c_str())));
        MXMLItem* inner = preset->AddSubItem("Point");
        inner->value.SetText("two words");
    }
    root.value.SetText("root text");
}
} // namespace thrumwell::test

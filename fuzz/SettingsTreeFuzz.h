#pragma once

// Bodies of the settings-tree fuzz targets, shared with the test that replays their corpus.
// Any outcome but a clean load or an MException is a fault; a load that succeeds must give
// a tree that writes and reads back holding the same stored content.

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace thrumwell::fuzz
{

// Whether two values hold what the binary form keeps: integers by value (the writer takes
// the narrowest width), reals by their bits, texts by their UTF-8, blocks by their bytes and
// compressed mark; an empty value is not written at all.
inline bool SameStoredValue(const MVariant& a, const MVariant& b)
{
    auto isInteger = [](const MVariant& v) { return v.GetKind() <= MVariant::Int8; };
    if (a.IsEmpty() || b.IsEmpty())
        return a.IsEmpty() == b.IsEmpty();
    if (isInteger(a) || isInteger(b))
        return isInteger(a) && isInteger(b) && a.ToInt64() == b.ToInt64();
    if (a.GetKind() != b.GetKind())
        return false;
    switch (a.GetKind())
    {
    case MVariant::Float: {
        const float x = a.ToFloat(), y = b.ToFloat();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case MVariant::Double: {
        const double x = a.ToDouble(), y = b.ToDouble();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case MVariant::Text: {
        const MBuffer x = MTextToUTF8(a.GetText(), false), y = MTextToUTF8(b.GetText(), false);
        return x.GetSize() == y.GetSize() && std::memcmp(x.GetData(), y.GetData(), size_t(x.GetSize())) == 0;
    }
    default: {
        const MBuffer* x = a.GetBlock();
        const MBuffer* y = b.GetBlock();
        return a.IsCompressed() == b.IsCompressed() && x->GetSize() == y->GetSize() &&
               std::memcmp(x->GetData(), y->GetData(), size_t(x->GetSize())) == 0;
    }
    }
}

// Names, values, attributes in their order (keys may repeat) and sub-items, item by item.
inline bool SameStoredItem(const MXMLItem& a, const MXMLItem& b)
{
    if (!a.GetName().Equals(b.GetNameRef()) || a.subItems.count != b.subItems.count ||
        a.attributes.count != b.attributes.count || !SameStoredValue(a.value, b.value))
        return false;
    for (const MXMLAttribute *x = a.attributes.first, *y = b.attributes.first; x; x = x->next, y = y->next)
        if (!MString::FromText(x->key.GetName()).Equals(y->key.GetName()) ||
            !SameStoredValue(x->value, y->value))
            return false;
    return true;
}

// Walks both trees in pre-order side by side; equal sub-item counts keep the walks in step.
inline bool SameStoredTree(const MXMLItem& a, const MXMLItem& b)
{
    const MXMLItem* x = &a;
    const MXMLItem* y = &b;
    for (;;)
    {
        if (!SameStoredItem(*x, *y))
            return false;
        if (x->subItems.first)
        {
            x = x->subItems.first;
            y = y->subItems.first;
            continue;
        }
        while (x != &a && !x->next)
        {
            x = x->parent;
            y = y->parent;
        }
        if (x == &a)
            return true;
        x = x->next;
        y = y->next;
    }
}

inline void CheckRoundTrip(const MXMLItem& item, bool text)
{
    MMemoryStream stream;
    if (text)
        item.WriteText(stream, false, true);
    else
        item.Save(stream, false);
    stream.Seek(0, 0);
    MXMLItem back;
    if (text)
        back.ParseText(stream);
    else
        back.LoadMBX(stream);
    if (!text && !SameStoredTree(item, back))
        std::abort();
}

// The binary reader and the loader of every form.
inline void FuzzMBX(const uint8_t* data, size_t size)
{
    MMemoryStream stream;
    stream.Attach(data, int64_t(size));
    MXMLItem item("before");
    try
    {
        item.LoadMBX(stream);
        CheckRoundTrip(item, false);
    }
    catch (const MException&)
    {}
    // The ordinary load, and the load that keeps the root's attributes flat: the same outcome,
    // the same answers to lookups and the same tree once read as nodes.
    MXMLItem loaded("before"), flat("before");
    bool ok[2] = {true, true};
    for (int form = 0; form < 2; ++form)
    {
        MXMLItem& target = form ? flat : loaded;
        stream.Seek(0, 0);
        try
        {
            target.Load(stream, form == 1);
        }
        catch (const MException&)
        {
            ok[form] = false;
            if (!target.GetName().Equals("before") || target.subItems.count != 0)
                std::abort(); // a failed load must leave the target alone
        }
    }
    if (ok[0] != ok[1])
        std::abort();
    if (!ok[0])
        return;
    for (const MXMLAttribute* node = loaded.GetFirstAttribute(); node; node = node->next)
    {
        const MXMLKey key = node->key.ToKey();
        const MVariant* value = flat.FindValue(key);
        if (!value || !SameStoredValue(*value, loaded.FindAttribute(key)->value))
            std::abort();
    }
    flat.GetAttributeCount();
    if (!SameStoredTree(loaded, flat))
        std::abort();
}

inline void FuzzXML(const uint8_t* data, size_t size)
{
    MMemoryStream stream;
    stream.Attach(data, int64_t(size));
    MXMLItem item;
    try
    {
        item.ParseText(stream);
        CheckRoundTrip(item, true);
    }
    catch (const MException&)
    {}
}
} // namespace thrumwell::fuzz

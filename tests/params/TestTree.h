#pragma once

// A small settings tree for the parameter tests: a root item, store contexts on any of its
// items, and attributes read and written by plain names.

#include "core/containers/MXMLKey.h"
#include "storage/settings/MVariant.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <string>

using thrumwell::test::Str;

struct TestTree
{
    MXMLItem root{MString("settings")};

    static MXMLKey Key(const char* name) { return MXMLKey(MString::FromCString(name)); }
    void SetAttribute(const char* name, const MVariant& value) { root.SetAttribute(Key(name), value); }
    // The attribute's text, or "(absent)".
    std::string Text(const char* name) const
    {
        const MXMLAttribute* a = root.FindAttribute(Key(name));
        return a ? Str(a->value.ToString()) : "(absent)";
    }
    // The attribute's variant kind, or -1 when absent.
    int32_t KindOf(const char* name) const
    {
        const MXMLAttribute* a = root.FindAttribute(Key(name));
        return a ? a->value.GetKind() : -1;
    }
    bool IsEmpty() const { return root.GetAttributeCount() == 0 && root.GetSubItemCount() == 0; }
    void MarkAsPresetTree() { root.flags |= MXMLItem::FlagPresetTree; }
};

inline MVariant TextValue(const char* text)
{
    MVariant v;
    v.SetText(MString::FromCString(text));
    return v;
}
inline MVariant DoubleValue(double number)
{
    MVariant v;
    v.SetDouble(number);
    return v;
}
inline MVariant Int32Value(int32_t number)
{
    MVariant v;
    v.SetInt(number);
    return v;
}

inline MStoreContext SaveTo(MXMLItem& item)
{
    return {uint8_t(MStoreContext::Save | MStoreContext::ShortNames), &item};
}
inline MStoreContext SaveTo(TestTree& tree)
{
    return SaveTo(tree.root);
}
inline MStoreContext LoadFrom(MXMLItem& item, bool shortNames = true)
{
    return {uint8_t(shortNames ? MStoreContext::ShortNames : 0), &item};
}
inline MStoreContext LoadFrom(TestTree& tree, bool shortNames = true)
{
    return LoadFrom(tree.root, shortNames);
}

#pragma once
// Presets trees written as XML text, and their texts back, for the preset browser tests.

#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"
#include "support/TextAndStreams.h"

#include <memory>
#include <string>

namespace thrumwell::test
{
inline std::unique_ptr<MXMLItem> Tree(const std::string& xml)
{
    MMemoryStream stream;
    stream.Write(xml.data(), int64_t(xml.size()));
    stream.Seek(0, MStream::FromStart);
    auto tree = std::make_unique<MXMLItem>();
    tree->Load(stream);
    return tree;
}

inline std::string Attr(const MXMLItem& item, const char* key)
{
    return Str(item.GetAttributeText(MXMLKey(MString::FromCString(key)), MString("<none>")));
}

// "name" of every direct sub-item, folders as "[Name]", joined by ",".
inline std::string Names(const MXMLItem& folder)
{
    std::string out;
    for (MXMLItem* item = folder.GetFirstSubItem(); item; item = item->GetNext())
    {
        if (!out.empty())
            out += ",";
        const bool dir = CompareNoCase(item->GetNameRef(), MString("Directory")) == 0;
        out += dir ? "[" + Attr(*item, "Name") + "]" : Attr(*item, "name");
    }
    return out;
}
} // namespace thrumwell::test

#include "storage/MResourceLibraryTree.h"

#include "core/MBuffer.h"
#include "core/MException.h"
#include "core/MFormatter.h"
#include "core/MTextCodec.h"
#include "core/MVariant.h"
#include "storage/MBXData.h"
#include "storage/MCompressionStreams.h"
#include "storage/MMemoryStream.h"
#include "storage/MXMLItem.h"

#include <vector>

namespace MResourceLibraryTree
{
MXMLItem* FindSubItem(const MXMLItem& item, MTextRef name)
{
    for (MXMLItem* sub = item.subItems.first; sub; sub = sub->next)
        if (CompareNoCase(sub->name, name) == 0)
            return sub;
    return nullptr;
}

MXMLItem* GetOrAddSubItem(MXMLItem& item, const MString& name)
{
    if (MXMLItem* found = FindSubItem(item, name))
        return found;
    return item.AddSubItem(name);
}

bool NameHasPrefix(const MXMLItem& item, MTextRef prefix)
{
    return item.name.Length() >= prefix.Length() && CompareNoCase(item.name, prefix, prefix.Length()) == 0;
}

MXMLAttribute* FindAttribute(const MXMLItem& item, MTextRef name)
{
    const uint32_t hash = HashNoCase(name);
    for (MXMLAttribute* attribute = item.attributes.first; attribute; attribute = attribute->next)
        if (attribute->key.GetHash() == hash && CompareNoCase(attribute->key.GetName(), name) == 0)
            return attribute;
    return nullptr;
}

const MVariant& GetRequiredAttribute(const MXMLItem& item, const MString& name)
{
    if (MXMLAttribute* attribute = FindAttribute(item, name))
        return attribute->value;
    throw MException(MString(), MFormatter("Could not find required attribute ({0}).").Arg(name));
}

void SetAttribute(MXMLItem& item, const MString& name, const MVariant& value)
{
    if (MXMLAttribute* attribute = FindAttribute(item, name))
        attribute->value = value;
    else
        item.AddAttribute(name, value);
}

MXMLItem* NextInTree(MXMLItem* item, const MXMLItem* root)
{
    if (item->subItems.first)
        return item->subItems.first;
    while (item && item != root)
    {
        if (item->next)
            return item->next;
        item = item->parent;
    }
    return nullptr;
}

void ClearItem(MXMLItem& item)
{
    item.DeleteSubItems();
    MXMLItem::FreeAttributes(item.attributes);
    item.attributeCache = nullptr;
    item.subItemCache = nullptr;
    item.value.Clear();
}

namespace
{
constexpr uint8_t kMagic[4] = {'T', 'W', 'R', 'T'};
constexpr int32_t kMaxDepth = 256;

void PutText(MBXWriter& writer, const MString& text)
{
    MBuffer bytes = MTextToUTF8(text, false);
    const uint32_t size = uint32_t(bytes.GetSize());
    writer.Put(&size, 4);
    writer.PutPayload(bytes.GetData(), bytes.GetSize());
}

MString GetText(const MBXData& data, int64_t& offset)
{
    const int64_t size = uint32_t(data.ReadInt32(offset));
    offset += 4;
    data.CheckRange(offset, size);
    MString text = MTextFromUTF8(data.GetData() + offset, size);
    offset += size;
    return text;
}

int32_t Depth(const MXMLItem* item, const MXMLItem* root)
{
    int32_t depth = 0;
    for (; item != root; item = item->parent)
        ++depth;
    return depth;
}
} // namespace

void SaveTree(const MXMLItem& root, MStream& out)
{
    MZlibStream zlib;
    zlib.Attach(&out, true, 100);
    {
        MBXWriter writer(&zlib);
        writer.Put(kMagic, 4);
        MXMLItem* top = const_cast<MXMLItem*>(&root);
        for (MXMLItem* item = top; item; item = NextInTree(item, top))
        {
            const int32_t depth = Depth(item, top);
            writer.Put(&depth, 4);
            PutText(writer, item->name);
            item->value.WriteMBX(writer);
            writer.Put(&item->attributes.count, 4);
            for (MXMLAttribute* attribute = item->attributes.first; attribute; attribute = attribute->next)
            {
                PutText(writer, attribute->key.GetName());
                attribute->value.WriteMBX(writer);
            }
        }
        writer.FlushOut();
    }
    zlib.Finish();
    zlib.Detach();
}

void LoadTree(MXMLItem& root, MStream& in)
{
    MMemoryStream plain;
    {
        MZlibStream zlib;
        zlib.SetOutputLimit(int64_t(256) << 20);
        zlib.Attach(&in, false, 100);
        uint8_t piece[65536];
        for (;;)
        {
            const int64_t got = zlib.Read(piece, sizeof(piece));
            if (got > 0)
                plain.Write(piece, got);
            if (got < int64_t(sizeof(piece)))
                break;
        }
        zlib.Detach();
    }
    const MBXData data(plain.GetData(), plain.GetSize());
    data.CheckRange(0, 4);
    for (int i = 0; i < 4; ++i)
        if (data.GetData()[i] != kMagic[i])
            throw MException(MString(), "Invalid file contents. Unknown settings form.", MException::StreamData);

    ClearItem(root);
    std::vector<MXMLItem*> path; // path[d] is the last item read at depth d
    int64_t offset = 4;
    try
    {
        while (offset < data.GetSize())
        {
            const int32_t depth = data.ReadInt32(offset);
            offset += 4;
            if (depth < 0 || depth > int32_t(path.size()) || depth > kMaxDepth || (depth == 0) != path.empty())
                throw MException(MString(), "Invalid file contents. Broken settings tree.", MException::StreamData);
            MString name = GetText(data, offset);
            MXMLItem* item;
            if (depth == 0)
            {
                item = &root;
                item->name = name;
            }
            else
                item = path[size_t(depth) - 1]->AddSubItem(name);
            path.resize(size_t(depth));
            path.push_back(item);
            offset = item->value.ReadMBX(data, offset);
            const int32_t count = data.ReadInt32(offset);
            offset += 4;
            if (count < 0)
                throw MException(MString(), "Invalid file contents. Broken settings tree.", MException::StreamData);
            for (int32_t i = 0; i < count; ++i)
            {
                MString attributeName = GetText(data, offset);
                MVariant value;
                offset = value.ReadMBX(data, offset);
                item->AddAttribute(attributeName, value);
            }
        }
    }
    catch (...)
    {
        ClearItem(root);
        throw;
    }
}
} // namespace MResourceLibraryTree

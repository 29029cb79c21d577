// The binary form of settings trees: a flat command stream in document order.

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "core/streams/MStream.h"
#include "storage/settings/MBXData.h"
#include "storage/settings/MXMLItem.h"

#include <cstring>

namespace
{
const uint8_t kMagic[4] = {0x00, 'M', 'B', 'X'};

[[noreturn]] void Fail(const char* message)
{
    throw MException(MString(), MString::FromCString(message), MException::General);
}

template <int N> void PutName(MBXWriter& writer, const MStringN<N>& name)
{
    // Literal names go out byte for byte; 16-bit ones one byte per character, characters
    // from 256 up replaced by their base letters. Short names go through the stack.
    const MTextRef text(name);
    const int32_t length = text.Length();
    uint8_t bytes[128];
    if (length >= int32_t(sizeof bytes))
    {
        MBuffer block = name.ToBytes(true);
        writer.PutPayload(block.GetData(), block.GetSize());
        return;
    }
    for (int32_t i = 0; i < length; ++i)
    {
        const char16_t c = text[i];
        bytes[i] = uint8_t(c < 256 ? c : FoldAccentChar(c));
    }
    bytes[length] = 0;
    writer.PutPayload(bytes, length + 1);
}

void WriteOne(const MXMLItem& item, MBXWriter& writer)
{
    writer.PutByte('X');
    PutName(writer, item.GetName());
    for (const MXMLAttribute* node = item.GetFirstAttribute(); node; node = node->next)
    {
        writer.PutByte('A');
        PutName(writer, node->key.GetName());
        node->value.WriteMBX(writer);
    }
    if (!item.GetValue().IsEmpty())
    {
        writer.PutByte('V');
        item.GetValue().WriteMBX(writer);
    }
}

// Names seen in one block, kept by a view of their bytes: a name is widened (and a key
// hashed) once per distinct name, and its repeats copy the result. Direct-mapped: a slot
// holds the name last seen with its index.
template <typename Name> class NameCache
{
public:
    template <typename Make> const Name& Get(const char* text, int64_t length, Make make)
    {
        uint32_t index = uint32_t(length) * 31u;
        if (length > 0)
            index += uint8_t(text[0]) * 7u + uint8_t(text[length - 1]) + uint8_t(text[length / 2]) * 3u;
        Slot& slot = m_slots[index % kSlots];
        if (!slot.text || slot.length != length || std::memcmp(slot.text, text, size_t(length)) != 0)
        {
            slot.name = make(text, length);
            slot.text = text;
            slot.length = length;
        }
        return slot.name;
    }

private:
    static constexpr uint32_t kSlots = 64;
    struct Slot
    {
        const char* text = nullptr;
        int64_t length = 0;
        Name name;
    };
    Slot m_slots[kSlots];
};

// A name read from the block: each byte becomes the character of the same code.
template <typename Name, typename Make>
const Name& ReadName(const MBXData& data, int64_t& position, NameCache<Name>& cache, Make make)
{
    const int64_t length = data.GetStringLength(position);
    const char* text = reinterpret_cast<const char*>(data.GetData() + position);
    position += length + 1;
    return cache.Get(text, length, make);
}

MString ItemName(const char* text, int64_t)
{
    return MString::FromCString(text);
}

// Straight into the key's own text type; blanks in stored keys are dropped.
MXMLKey AttributeKey(const char* text, int64_t length)
{
    MXMLKey key;
    if (length > 0x7FFFFFFE || std::memchr(text, ' ', size_t(length)))
    {
        MString name = MString::FromCString(text);
        name.RemoveWhitespace();
        key.SetText(name);
    }
    else
        key.SetText(MString24::FromText(MTextRef::Narrow(text, int32_t(length))));
    return key;
}
} // namespace

void MXMLItem::WriteMBX(MBXWriter& writer, int32_t depth) const
{
    CheckSavable();
    // Pre-order walk: 'X' on the way down, '/' on the way up.
    WriteOne(*this, writer);
    const MXMLItem* item = subItems.first;
    while (item)
    {
        WriteOne(*item, writer);
        if (item->subItems.first)
        {
            item = item->subItems.first;
            continue;
        }
        writer.PutByte('/');
        while (!item->next && item->parent != this)
        {
            item = item->parent;
            writer.PutByte('/');
        }
        item = item->next;
    }
    writer.PutByte(depth >= 1 ? '/' : '~');
}

void MXMLItem::LoadMBX(MStream& stream)
{
    Clear();
    uint8_t magic[4];
    if (stream.Read(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0)
        Fail("Not an MBX file.");
    MMemoryStream block;
    uint8_t piece[65536];
    for (;;)
    {
        int64_t n = stream.Read(piece, int64_t(sizeof piece));
        if (n > 0)
            block.Write(piece, n);
        if (n < int64_t(sizeof piece))
            break;
    }
    ReadMBX(MBXData(block.GetData(), block.GetSize()), 0);
}

void MXMLItem::ReadMBX(const MBXData& data, int64_t start)
{
    MXMLNodeSupply supply;
    NameCache<MString> itemNames;
    NameCache<MXMLKey> keys;
    MXMLItem* current = nullptr;
    int32_t depth = 0;
    int64_t position = start;
    for (;;)
    {
        if (position < 0 || position >= data.GetSize())
            Fail("Unexpected end of MBX data.");
        const uint8_t command = data.GetData()[position++];
        switch (command)
        {
        case 'X': {
            const MString& itemName = ReadName(data, position, itemNames, ItemName);
            if (!current)
            {
                name = itemName;
                current = this;
                break;
            }
            CheckLoadDepth(++depth);
            current = current->AddSubItem(itemName, supply);
            break;
        }
        case 'A': {
            if (!current)
                Fail("MBX attribute before the first element.");
            const MXMLKey& key = ReadName(data, position, keys, AttributeKey);
            // Read straight into the new node: a failure fails the whole tree being built. A
            // long list gets its index when the item is complete (an unindexed list is only
            // scanned, and indexed on its next change), not grown with every attribute.
            MXMLAttribute* node = supply.NewAttribute(key);
            if (current->attributeIndex)
                current->LinkAttribute(node);
            else
                current->attributes.PushBack(node);
            position = node->value.ReadMBX(data, position);
            break;
        }
        case 'V':
            if (!current)
                Fail("MBX value before the first element.");
            current->value.Clear();
            position = current->value.ReadMBX(data, position);
            break;
        case '/':
            if (!current || !current->parent || current == this)
                Fail("Incorrect MBX ending.");
            current->IndexAttributes(nullptr);
            current = current->parent;
            --depth;
            break;
        case '~':
            if (current != this)
                Fail("Unexpected MBX end.");
            IndexAttributes(nullptr);
            return;
        default:
            Fail("Incorrect MBX command identifier.");
        }
    }
}

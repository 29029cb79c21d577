// The binary form of settings trees: a flat command stream in document order.

#include "core/MBuffer.h"
#include "core/MException.h"
#include "core/MMemoryStream.h"
#include "core/MStream.h"
#include "storage/MBXData.h"
#include "storage/MXMLItem.h"

#include <cstring>

namespace
{
// Writes a settings tree as one-letter commands in document order and rebuilds it from them. Each
// element gives its name, then its attributes, then its value if it has one, and its sub-items
// follow before its closing mark. LoadMBX checks the four leading bytes, gathers the rest of the
// stream in memory and hands it to ReadMBX, which tracks the open element as it goes.
const uint8_t kMagic[4] = {0x00, 'M', 'B', 'X'};

[[noreturn]] void Fail(const char* message)
{
    throw MException(MString(), MString::FromCString(message), MException::General);
}

template <int N> void PutName(MBXWriter& writer, const MStringN<N>& name)
{
    // Literal names go out byte for byte; 16-bit ones one byte per character, characters
    // from 256 up replaced by their base letters.
    MBuffer bytes = name.ToBytes(true);
    writer.PutPayload(bytes.GetData(), bytes.GetSize());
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
    // An empty value writes no 'V' at all.
    if (!item.GetValue().IsEmpty())
    {
        writer.PutByte('V');
        item.GetValue().WriteMBX(writer);
    }
}

// A name read from the block: each byte becomes the character of the same code.
MString ReadName(const MBXData& data, int64_t& position)
{
    int64_t length = data.GetStringLength(position);
    const char* text = reinterpret_cast<const char*>(data.GetData() + position);
    position += length + 1;
    return MString::FromCString(text);
}
} // namespace

// Follows the parent and next links instead of recursing. For a root with sub-items a (holding b)
// and c, the commands are X root, X a, X b, '/', '/', X c, '/', '~'.
void MXMLItem::WriteMBX(MBXWriter& writer, int32_t depth) const
{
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
        // Closes each ancestor that has no further sibling. It stops below this, whose own closing
        // mark is written after the loop.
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
    // Must come before ReadMBX, which appends to the lists it finds.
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
        // A short read ends the input; a length that is an exact multiple of the buffer takes one
        // more read.
        if (n < int64_t(sizeof piece))
            break;
    }
    ReadMBX(MBXData(block.GetData(), block.GetSize()), 0);
}

void MXMLItem::ReadMBX(const MBXData& data, int64_t start)
{
    MXMLItem* current = nullptr;
    int32_t depth = 0;
    int64_t position = start;
    for (;;)
    {
        // Checked before each command, so it also covers a bad start and positions returned by
        // value reads.
        if (position < 0 || position >= data.GetSize())
            Fail("Unexpected end of MBX data.");
        const uint8_t command = data.GetData()[position++];
        switch (command)
        {
        case 'X': {
            MString itemName = ReadName(data, position);
            // The first 'X' names this item itself and leaves depth at 0; later ones add
            // sub-items.
            if (!current)
            {
                name = itemName;
                current = this;
                break;
            }
            if (++depth > kMaxLoadDepth)
                throw MException(MString(), "Settings tree is nested too deeply.", MException::StreamData);
            current = current->AddSubItem(itemName);
            break;
        }
        case 'A': {
            if (!current)
                Fail("MBX attribute before the first element.");
            MString attributeName = ReadName(data, position);
            MVariant attributeValue;
            // Read before the attribute is appended, so a throw here adds no attribute.
            position = attributeValue.ReadMBX(data, position);
            bool hasSpace = false;
            for (int32_t i = 0; i < attributeName.Length(); ++i)
                hasSpace = hasSpace || attributeName[i] == 0x20;
            if (hasSpace)
                attributeName.RemoveWhitespace();
            MXMLKey key(attributeName);
            current->AppendAttribute(key)->value.Swap(attributeValue);
            break;
        }
        case 'V':
            if (!current)
                Fail("MBX value before the first element.");
            current->value.Clear();
            position = current->value.ReadMBX(data, position);
            break;
        case '/':
            // The root can't be closed with '/', so a block written with depth 1 or more is
            // rejected here.
            if (!current || !current->parent || current == this)
                Fail("Incorrect MBX ending.");
            current = current->parent;
            --depth;
            break;
        case '~':
            // Also catches '~' before the first 'X', when current is still null. Bytes after a
            // valid '~' are not looked at.
            if (current != this)
                Fail("Unexpected MBX end.");
            return;
        default:
            Fail("Incorrect MBX command identifier.");
        }
    }
}

// The binary form of settings trees: a flat command stream in document order.

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "core/streams/MStream.h"
#include "storage/settings/MBXData.h"
#include "storage/settings/MXMLFlatAttributes.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
const uint8_t kMagic[4] = {0x00, 'M', 'B', 'X'};

[[noreturn]] void Fail(const char* message)
{
    throw MException(MString(), MString::FromCString(message), MException::General);
}

void PutName(MBXWriter& writer, MTextRef text)
{
    // 8-bit names go out byte for byte; 16-bit ones one byte per character, characters from
    // 256 up replaced by their base letters. Short names go through the stack.
    const int32_t length = text.Length();
    if (!text.IsWide())
    {
        writer.PutPayload(text.NarrowData(), length + 1);
        return;
    }
    uint8_t bytes[128];
    if (length >= int32_t(sizeof bytes))
    {
        MBuffer block = MString::FromText(text).ToBytes(true);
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

// Names seen in one block, kept by a view of their bytes: a name is widened (and a key
// hashed) once per distinct name, and its repeats copy the result. Direct-mapped: a slot
// holds the name last seen with its index.
template <typename Name> class NameCache
{
public:
    // make(name, text, length) fills the slot's name when the slot holds another one.
    template <typename Make> const Name& Get(const char* text, int64_t length, Make make)
    {
        uint32_t index = uint32_t(length) * 31u;
        if (length > 0)
            index += uint8_t(text[0]) * 7u + uint8_t(text[length - 1]) + uint8_t(text[length / 2]) * 3u;
        Slot& slot = m_slots[index % kSlots];
        if (!slot.text || slot.length != length || !SameTerminatedBytes(slot.text, text, length))
        {
            make(slot.name, text, length);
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

// Straight into the node's own text type: the bytes are the characters.
void ItemName(MXMLItem::NameText& name, const char* text, int64_t length)
{
    if (length > 0x7FFFFFFE)
        name.Set(MString::FromCString(text));
    else
        name.SetBytes(text, int32_t(length));
}

// Blanks in stored keys are dropped. The hash is taken in the pass that looks for them.
void AttributeKey(MXMLNodeKey& key, const char* text, int64_t length)
{
    uint32_t hash = 0;
    bool blank = length > 0x7FFFFFFE;
    for (int64_t i = 0; i < length && !blank; ++i)
    {
        const uint8_t c = uint8_t(text[i]);
        blank = c == ' ';
        hash = HashNoCaseStep(hash, c);
    }
    if (blank)
    {
        MString name = MString::FromCString(text);
        name.RemoveWhitespace();
        key.SetText(name);
    }
    else
        key.SetBytes(text, int32_t(length), HashNoCaseFinish(hash));
}
} // namespace

void MXMLItem::WriteOwnMBX(MBXWriter& writer) const
{
    writer.PutByte('X');
    PutName(writer, GetNameRef());
    // The numbers of an appending save are already in this form, around the listed nodes.
    int64_t runAt = 0;
    int32_t index = 0;
    for (const MXMLAttribute* node = attributes.first; node; node = node->next)
    {
        WriteRun(writer, runAt, index++);
        writer.PutByte('A');
        PutName(writer, node->key.GetName());
        node->value.WriteMBX(writer);
    }
    WriteRun(writer, runAt, -1);
    if (!value.IsEmpty())
    {
        writer.PutByte('V');
        value.WriteMBX(writer);
    }
}

void MXMLItem::WriteMBX(MBXWriter& writer, int32_t depth) const
{
    CheckSavable(true);
    // Pre-order walk: 'X' on the way down, '/' on the way up.
    WriteOwnMBX(writer);
    const MXMLItem* item = subItems.first;
    while (item)
    {
        item->WriteOwnMBX(writer);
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

void MXMLItem::LoadMBX(MStream& stream, bool flatRoot)
{
    Clear();
    uint8_t magic[4];
    if (stream.Read(magic, 4) != 4 || std::memcmp(magic, kMagic, 4) != 0)
        Fail("Not an MBX file.");
    // Read straight into a growing block (no piece copied through the stack). Plug-in states
    // are loaded again and again at about the same size: a block the size of the last form
    // read is seldom grown (and copied) on the way.
    static std::atomic<int64_t> lastSize{0};
    MBuffer block = MBuffer::Allocate(
        std::clamp<int64_t>(lastSize.load(std::memory_order_relaxed) + 16, 65536, int64_t(4) << 20));
    int64_t size = 0;
    for (;;)
    {
        if (size == block.GetSize())
            block.SetSize(size * 2);
        const int64_t want = block.GetSize() - size;
        const int64_t n = stream.Read(block.GetData() + size, want);
        if (n > 0)
            size += n;
        if (n < want)
            break;
    }
    lastSize.store(size, std::memory_order_relaxed);
    // Room to read a flat list's last names as words.
    if (block.GetSize() - size < 8)
        block.SetSize(size + 8);
    try
    {
        ReadMBX(MBXData(block.GetData(), size), 0, flatRoot);
    }
    catch (...)
    {
        Clear(); // flat attributes view the block
        throw;
    }
    if (MXMLFlatAttributes* flat = Flat())
        flat->Keep(std::move(block));
}

void MXMLItem::ReadMBX(const MBXData& data, int64_t start)
{
    ReadMBX(data, start, false);
}

void MXMLItem::ReadMBX(const MBXData& data, int64_t start, bool flatRoot)
{
    MXMLNodeSupply supply;
    NameCache<MXMLItem::NameText> itemNames;
    NameCache<MXMLNodeKey> keys;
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
            const MXMLItem::NameText& itemName = ReadName(data, position, itemNames, ItemName);
            if (!current)
            {
                m_name = itemName;
                current = this;
                break;
            }
            CheckLoadDepth(++depth);
            MXMLItem* item = supply.NewItem();
            item->m_name = itemName;
            item->parent = current;
            current->subItems.PushBack(item);
            current = item;
            break;
        }
        case 'A': {
            if (!current)
                Fail("MBX attribute before the first element.");
            if (current == this && flatRoot)
            {
                // The root's first attributes may stay flat; any later one follows them as
                // a node.
                flatRoot = false;
                int64_t at = position - 1;
                if (auto flat = MXMLFlatAttributes::Read(data, at))
                {
                    modeData = flat.release();
                    flags |= FlagFlat;
                    position = at;
                    break;
                }
            }
            if (current->flags & FlagFlat)
                current->SettleFlat();
            const MXMLNodeKey& key = ReadName(data, position, keys, AttributeKey);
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

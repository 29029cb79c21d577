/*
 * Keeps a resource library as one data block plus a definition tree, and serves named resources as
 * windows into that block. Load copies the block out of a stream while LoadFromMemory borrows it
 * in place; both finish with ParseDefinition, which turns the tree's entries into MResource
 * objects. These objects point at tree items and into m_data, so they are deleted before the tree
 * or the bytes go. Save writes only the tree and the block, so an edit reaches the file only when
 * it is made there, not in the resource list.
 */
#include "storage/resources/MResourceLibrary.h"

#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/text/MFormatter.h"
#include "storage/settings/MVariant.h"
#include "storage/streams/MFileStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Attribute keys with their hashes computed once.
const MXMLKey kKey_compressed("compressed", HashNoCaseConst("compressed"));
const MXMLKey kKey_id("id", HashNoCaseConst("id"));
const MXMLKey kKey_offset("offset", HashNoCaseConst("offset"));
const MXMLKey kKey_size("size", HashNoCaseConst("size"));

[[noreturn]] void FailContents(const MFormatter& detail)
{
    MString message = "Invalid file contents. ";
    message.Append(detail.GetResult());
    throw MException(MString(), message, MException::StreamData);
}

// Builds the value from the lowest byte up, so the machine's own byte order plays no part: the
// bytes 0C 01 00 00 give 268. A header cut short ends in the stream's read error here.
uint32_t ReadU32(MStream& source)
{
    uint8_t bytes[4];
    if (source.Read(bytes, 4) < 4)
        MStream::ThrowReadError();
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void WriteU32(MStream& target, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                              uint8_t(value >> 24)};
    target.Write(bytes, 4);
}

// Reads exactly count bytes into the stream, growing it only as data arrives, so a header
// that claims more than the source holds cannot make us allocate it.
void ReadInto(MStream& source, MMemoryStream& target, int64_t count)
{
    uint8_t piece[65536];
    while (count > 0)
    {
        // Takes at most 64 KB a round: 150000 bytes arrive as 65536, 65536 and 18928. A short read
        // counts as the end of the source, and its partial piece is not written.
        const int64_t want = std::min<int64_t>(count, sizeof(piece));
        const int64_t got = source.Read(piece, want);
        if (got < want)
            MStream::ThrowReadError();
        target.Write(piece, got);
        count -= got;
    }
}

[[noreturn]] void ThrowCompressedAsMemory()
{
    throw MException(MString(), "Attempt to attach compressed resource using memory-stream.");
}

} // namespace

MResource::~MResource()
{
    // The decompressor and the borrowing data stream end themselves; nothing is owned here.
}

MStream& MResource::GetStream()
{
    if (compressed)
    {
        // The decompressor reads from data, so it is detached, data is rewound, and only then is
        // it attached again; without the rewind it would start in the middle of the compressed
        // bytes. A reference returned by an earlier call is this same object and restarts too.
        decompressor.Detach();
        data.Seek(0, MStream::FromStart);
        decompressor.Attach(&data, false, 100);
        return decompressor;
    }
    data.Seek(0, MStream::FromStart);
    return data;
}

MMemoryStream& MResource::GetMemoryStream()
{
    if (compressed)
        ThrowCompressedAsMemory();
    data.Seek(0, MStream::FromStart);
    return data;
}

MResourceReader::MResourceReader(MResource& resource) : m_compressed(resource.compressed)
{
    // Attaches to the bytes rather than to resource.data, so the resource's own reading position
    // does not move. The library must stay loaded for as long as the reader is used.
    m_data.Attach(resource.data.GetData(), resource.data.GetSize());
    if (m_compressed)
        m_decompressor.Attach(&m_data, false, 100);
}

MResourceReader::~MResourceReader() = default;

// Does not rewind, unlike MResource::GetStream: a second call returns the same stream at the place
// reading has reached.
MStream& MResourceReader::GetStream()
{
    if (m_compressed)
        return m_decompressor;
    return m_data;
}

MMemoryStream& MResourceReader::GetMemoryStream()
{
    if (m_compressed)
        ThrowCompressedAsMemory();
    return m_data;
}

MResourceLibrary::~MResourceLibrary()
{
    ClearResources(false, true);
    ReleaseData();
}

// Borrowed bytes are only forgotten, as free may be given nothing but a malloc block. Resetting
// all three fields lets the destructor run this again after Clear.
void MResourceLibrary::ReleaseData() noexcept
{
    if (m_data && !m_borrowed)
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_borrowed = 0;
}

void MResourceLibrary::ClearResources(bool forget, bool releaseStorage)
{
    resources.DeleteAll(forget, releaseStorage);
}

void MResourceLibrary::Clear()
{
    ClearResources(false, true);
    MXMLItem::Clear();
    ReleaseData();
}

// ParseDefinition adds a missing "resources" item, so a loaded library without any resources still
// does not count as empty.
bool MResourceLibrary::IsEmpty() const
{
    return attributes.count == 0 && subItems.count == 0;
}

// Leaves the definition tree as it is; ParseDefinition has to run again to get resources over the
// new bytes. The source must not lie in the library's own block, which is freed before the copy.
void MResourceLibrary::SetData(const void* data, int64_t size)
{
    ClearResources(false, true);
    ReleaseData();
    if (size > 0)
    {
        m_data = static_cast<uint8_t*>(std::malloc(size_t(size)));
        if (!m_data)
            throw MException(MString(), "Out of memory.");
        std::memcpy(m_data, data, size_t(size));
        m_size = size;
    }
}

void MResourceLibrary::Load(MStream& source)
{
    Clear();
    // The first word is read past without a check; Save writes 0 there.
    ReadU32(source);
    const uint32_t definitionSize = ReadU32(source);
    const uint32_t dataSize = ReadU32(source);

    {
        MMemoryStream definition;
        ReadInto(source, definition, definitionSize);
        // ReadInto leaves the position behind the last byte written, so the tree can be loaded
        // only after going back to the start.
        definition.Seek(0, MStream::FromStart);
        MXMLItem::Load(definition);
    }

    MMemoryStream block;
    try
    {
        ReadInto(source, block, dataSize);
    }
    catch (...)
    {
        // The tree is already filled at this point; clearing it avoids a definition whose data
        // never arrived.
        Clear();
        throw;
    }
    MBuffer taken;
    block.TakeBlock(taken);
    if (dataSize > 0)
    {
        // The block becomes the library's own (freed with free(), as the buffer would).
        m_data = static_cast<uint8_t*>(std::malloc(size_t(dataSize)));
        if (!m_data)
            throw MException(MString(), "Out of memory.");
        std::memcpy(m_data, taken.GetData(), dataSize);
        m_size = dataSize;
    }
    ParseDefinition();
}

void MResourceLibrary::LoadFromMemory(const uint8_t* data, int32_t size)
{
    Clear();
    MMemoryStream source;
    source.Attach(data, size);
    ReadU32(source);
    const uint32_t definitionSize = ReadU32(source);
    const uint32_t dataSize = ReadU32(source);
    const int64_t left = size - 12;
    // The first test keeps the subtraction in the second from going negative, and no sum of the
    // two sizes is formed that could wrap in 32 bits. With a size of 100, 88 bytes are left; a
    // definition of 30 then allows at most 58 bytes of data.
    if (definitionSize > left || dataSize > left - definitionSize)
        FailContents(MFormatter("The library block is shorter than its header says."));
    MMemoryStream definition;
    definition.Attach(data + 12, definitionSize);
    MXMLItem::Load(definition);
    // The block lies in the program's image and outlives the library: borrowed in place.
    m_data = const_cast<uint8_t*>(data + 12 + definitionSize);
    m_size = dataSize;
    m_borrowed = 1;
    ParseDefinition();
}

void MResourceLibrary::LoadFile(const MString& path)
{
    MFileStream file;
    file.Open(path, MFileStream::OpenRead);
    Load(file);
    file.Close();
}

void MResourceLibrary::Save(MStream& target)
{
    // The definition goes to memory first because its size precedes it in the output. Both sizes
    // are tested before the first write, so a library that is too large leaves the target
    // untouched.
    MMemoryStream definition;
    MXMLItem::Save(definition, true);
    if (definition.GetSize() > 0xFFFFFFFFll || m_size > 0xFFFFFFFFll)
        throw MException(MString(), "Resource library is too large.");
    WriteU32(target, 0);
    WriteU32(target, uint32_t(definition.GetSize()));
    WriteU32(target, uint32_t(m_size));
    target.Write(definition.GetData(), definition.GetSize());
    if (m_size > 0)
        target.Write(m_data, m_size);
}

void MResourceLibrary::ParseDefinition()
{
    MXMLItem* list = GetOrAddSubItem("resources");
    MXMLSubItemIterator walk;
    walk.Start(*list, "resource");
    while (walk.NextByPrefix())
    {
        MXMLItem* item = walk.GetCurrent();
        MResource* resource = new MResource();
        try
        {
            resource->definition = item;
            resource->name = item->GetRequiredAttribute(kKey_id).ToString();
            if (MXMLAttribute* compressed = item->FindAttribute(kKey_compressed))
                resource->compressed = uint8_t(compressed->value.ToInt() & 0xFF);
            const int32_t size = item->GetRequiredAttribute(kKey_size).ToInt();
            const int32_t offset = item->GetRequiredAttribute(kKey_offset).ToInt();
            // A window outside the data block would read foreign memory.
            if (offset < 0 || size < 0 || offset > m_size || size > m_size - offset)
                FailContents(
                    MFormatter("Resource \"{0}\" lies outside the library data (offset {1}, size {2}).")
                        .Arg(resource->name)
                        .Arg(offset)
                        .Arg(size));
            resource->data.Attach(size > 0 ? m_data + offset : nullptr, size);
        }
        catch (...)
        {
            delete resource;
            throw;
        }
        // Until this point the handler above has to delete the resource; from here the list owns
        // it.
        resources.Add(resource);
    }
}

MResource* MResourceLibrary::GetResource(const MString& name)
{
    // Where names repeat, the later resources can be reached only by index.
    for (MResource* resource : resources)
        if (CompareNoCase(resource->name, name) == 0)
            return resource;
    throw MException(MString(), MFormatter("Cannot find requested resource ({0}).").Arg(name));
}

bool MResourceLibrary::HasResource(const MString& name)
{
    for (MResource* resource : resources)
        if (CompareNoCase(resource->name, name) == 0)
            return true;
    return false;
}

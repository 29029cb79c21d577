#pragma once

// A resource library: one block of bytes carrying named resources (styles, images, fonts,
// nested libraries) and a definition tree that says where each lies. The library object is
// the root item of that tree. Resources are read in place: each one lends a window of the
// data block, decompressed on the fly when it is stored compressed.
//
// Layout (little-endian): u32 0, u32 definition size D, u32 data size N, the definition
// (a settings tree), then the data block. Every resource window is checked against the data
// block when the definition is parsed.

#include "core/containers/MArray.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MCompressionStreams.h"

class MResource
{
public:
    MResource() = default;
    ~MResource();
    MResource(const MResource&) = delete;
    MResource& operator=(const MResource&) = delete;

    // The resource from its first byte; a compressed one through the decompressor. Every
    // call restarts reading. These streams are the resource's own: a library that several
    // threads share (the registry's) is read through MResourceReader instead.
    MStream& GetStream();
    // The stored bytes in place; throws for a compressed resource.
    MMemoryStream& GetMemoryStream();

    MString name;
    MMemoryStream data;
    MZlibStream decompressor;
    uint8_t compressed = 0;
    MXMLItem* definition = nullptr;
};

// Reads one resource with a position and decompressor of its own, over the library's bytes
// in place, so readers on several threads never move each other's reading.
class MResourceReader
{
public:
    explicit MResourceReader(MResource& resource);
    ~MResourceReader();
    MResourceReader(const MResourceReader&) = delete;
    MResourceReader& operator=(const MResourceReader&) = delete;

    // The resource from its first byte; a compressed one through the decompressor.
    MStream& GetStream();
    // The stored bytes in place; throws for a compressed resource.
    MMemoryStream& GetMemoryStream();

private:
    MMemoryStream m_data;
    MZlibStream m_decompressor;
    uint8_t m_compressed = 0;
};

class MResourceLibrary : public MXMLItem
{
public:
    MResourceLibrary() = default;
    ~MResourceLibrary();

    // Replaces the whole library by one read from the stream's position.
    void Load(MStream& source);
    void Save(MStream& target);
    // Appends one resource per "resource..." item of the definition's "resources" item.
    void ParseDefinition();

    // First resource of that name (ignoring case and accents); throws "Cannot find requested
    // resource ({0})." when there is none. A lookup only: it moves no stream, so threads
    // sharing the library may call it (and read through MResourceReader).
    MResource* GetResource(const MString& name);
    bool HasResource(const MString& name);
    void ClearResources(bool forget, bool releaseStorage);
    int32_t GetResourceCount() const { return resources.GetCount(); }
    MResource* GetResourceAt(int32_t index) const { return resources[index]; }

    // Copies the bytes as the library's own data block (for building a library to save);
    // resources are cleared first.
    void SetData(const void* data, int64_t size);
    const uint8_t* GetData() const { return m_data; }
    int64_t GetDataSize() const { return m_size; }

    // Loads a library lying in memory that outlives it (the embedded block): borrowed in
    // place, not copied.
    void LoadFromMemory(const uint8_t* data, int32_t size);
    void LoadFile(const MString& path);
    // True when the definition tree has neither attributes nor sub-items.
    bool IsEmpty() const;
    // Frees the resources, empties the definition and releases the data; loadable again.
    void Clear();

private:
    void ReleaseData() noexcept;

    MPointerArray<MResource> resources;
    uint8_t* m_data = nullptr;
    int64_t m_size = 0;
    uint8_t m_borrowed = 0;
};

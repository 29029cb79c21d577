#pragma once

// Bodies of the resource-library fuzz targets, shared with the storage test that replays
// their corpus. Any input must end in a loaded library or an MException; every resource a
// loaded library names is then read to its end.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "storage/resources/MLargeResourceLibrary.h"
#include "storage/resources/MResourceLibrary.h"
#include "storage/streams/MHashStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace thrumwell::fuzz
{

// A library block: read both from a stream (copied) and in place (borrowed).
inline void ReadResourceLibrary(const uint8_t* data, size_t size)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        MResourceLibrary library;
        try
        {
            if (pass == 0)
            {
                MMemoryStream source;
                source.Attach(data, int64_t(size));
                library.Load(source);
            }
            else
            {
                library.LoadFromMemory(data, int32_t(size));
            }
            for (int32_t i = 0; i < library.GetResourceCount(); ++i)
            {
                MResource* resource = library.GetResourceAt(i);
                try
                {
                    ReadToEnd(resource->GetStream());
                }
                catch (const MException&)
                {}
                (void)library.GetResource(resource->name);
            }
        }
        catch (const MException&)
        {}
    }
}

namespace detail
{
// The trailer's digest covers the definition, so a mutated file would stop at the digest
// check: give a stored (uncompressed) definition the digest it needs.
inline void FixDefinitionDigest(std::vector<uint8_t>& file)
{
    const size_t trailer = size_t(MLargeResourceLibrary::kTrailerSize);
    if (file.size() < trailer)
        return;
    const uint8_t* tail = file.data() + file.size() - trailer;
    uint64_t definitionSize = 0;
    for (int i = 7; i >= 0; --i)
        definitionSize = definitionSize << 8 | tail[16 + i];
    if ((tail[24] & MLargeResourceLibrary::CompressDefinition) || definitionSize > file.size() - trailer)
        return;
    MMD5Stream md5;
    md5.Write(file.data() + file.size() - trailer - definitionSize, int64_t(definitionSize));
    md5.Finish();
    md5.GetDigest(file.data() + file.size() - trailer);
}

inline void ReadEveryFile(MLargeResourceLibrary& library)
{
    MXMLTreeIterator walk;
    walk.Start(library);
    while (walk.Next())
    {
        MXMLItem* item = walk.GetCurrent();
        static const MXMLKey fileStart("filestart", HashNoCaseConst("filestart"));
        if (!item->FindAttribute(fileStart))
            continue;
        try
        {
            std::unique_ptr<MLargeResourceLibrary::ResourceStream> file(library.OpenResource(item));
            ReadToEnd(file->GetStream());
        }
        catch (const MException&)
        {}
    }
}

// One file per process for the mapped reading.
inline const std::string& ScratchFile()
{
    static const struct Scratch
    {
        std::string path;
        Scratch()
        {
            char name[] = "/tmp/thrumwell-fuzz-XXXXXX";
            const int fd = mkstemp(name);
            Check(fd >= 0);
            close(fd);
            path = name;
        }
        ~Scratch() { std::remove(path.c_str()); }
    } scratch;
    return scratch.path;
}
} // namespace detail

// A large library file, read from memory and memory-mapped.
inline void ReadLargeResourceLibrary(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    detail::FixDefinitionDigest(file);
    {
        MMemoryStream source;
        source.Attach(file.data(), int64_t(file.size()));
        MLargeResourceLibrary library;
        try
        {
            library.ReadDefinition(source);
            detail::ReadEveryFile(library);
        }
        catch (const MException&)
        {}
    }
    const std::string& path = detail::ScratchFile();
    FILE* out = std::fopen(path.c_str(), "wb");
    Check(out != nullptr);
    const bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    Check(std::fclose(out) == 0 && written);
    MLargeResourceLibrary library;
    try
    {
        library.Open(MString::FromCString(path.c_str()));
        detail::ReadEveryFile(library);
    }
    catch (const MException&)
    {}
}

} // namespace thrumwell::fuzz

#pragma once

// A large resource library packs many files into one file that is read without loading it
// whole: the stored files first (plain, zlib or bzip2), then the definition tree, then a
// 28-byte trailer: the MD5 of the definition, its stored size (u64) and the flags (u32).
// The file is read through a file stream; each packed file opens as a stream over its window.
// It is also the format of the all-presets backup, so reading checks every window against
// the file and restoring never writes outside the folder restored into.

#include "core/streams/MMemoryStream.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MCompressionStreams.h"
#include "storage/streams/MFileStream.h"
#include "storage/streams/MSizeStream.h"

#include <cstdint>

class MStringArray;

class MLargeResourceLibrary : public MXMLItem
{
public:
    enum Flags : uint32_t
    {
        CompressFiles = 0x01,
        CompressDefinition = 0x02,
        UseBzip2 = 0x04,
        Sequential = 0x08, // writer only: compress on the calling thread
        Scramble = 0x10,   // zlib bytes pass through the byte scrambler
    };
    static constexpr int64_t kMaxDefinitionSize = 0x200000;
    static constexpr int64_t kTrailerSize = 28;

    // Hands the writer the bytes of an item, or null when the item is no file.
    class SourceProvider
    {
    public:
        virtual ~SourceProvider() = default;
        virtual MStream* OpenSource(void* context, MXMLItem* item) = 0;
    };
    // Files named by "file" items ("srcpath", else "path") below a base folder (the context,
    // an MString*).
    class FileSourceProvider : public SourceProvider
    {
    public:
        MStream* OpenSource(void* context, MXMLItem* item) override;
    };

    // One opened packed file; read it through GetStream.
    class ResourceStream
    {
    public:
        ResourceStream() = default;
        ~ResourceStream();
        ResourceStream(const ResourceStream&) = delete;
        ResourceStream& operator=(const ResourceStream&) = delete;

        // view/viewSize: the mapped bytes the window may use (none: read from library).
        void Open(const uint8_t* view, MStream* library, int64_t start, int64_t size, int64_t viewSize,
                  int32_t mode, bool scrambled);
        MStream& GetStream() { return m_limited; }
        int64_t GetSize() const { return m_size; }

    private:
        // The stored bytes from a start on, read through the library's stream: each read seeks
        // first, so open resources keep their own places, and a file cut short by another
        // process reads short (a corrupt resource) instead of faulting like a mapped view.
        class FileWindow : public MStream
        {
        public:
            void Open(MStream* library, int64_t start, int64_t size);
            int64_t Read(void* buffer, int64_t count) override;
            int64_t GetPosition() override { return m_position; }
            int64_t GetSize() override { return m_size; }

        private:
            MStream* m_library = nullptr;
            int64_t m_start = 0;
            int64_t m_position = 0;
            int64_t m_size = 0;
        };

        void Reset() noexcept;

        FileWindow m_file;
        MMemoryStream m_window;
        MBzip2Stream m_bzip2;
        MZlibStream m_zlib;
        MSizeStream m_limited;
        MStream* m_library = nullptr;
        int64_t m_start = 0;
        int64_t m_size = 0;
    };

    MLargeResourceLibrary() = default;
    ~MLargeResourceLibrary();

    // Maps the file and reads its definition.
    void Open(const MString& path);
    void Close();
    void ReadDefinition(MStream& stream);
    // A new stream over the item's packed file (the caller deletes it). The window must lie
    // inside the stored files: "Invalid file contents. " otherwise.
    ResourceStream* OpenResource(MXMLItem* item);
    uint32_t GetFlags() const { return m_flags; }

    // Writes a whole library at the start of output: every item the provider gives a source
    // for is packed and gets "filestart" and "filesize". Any failure (a source, a compression
    // task, the output) fails the write; no definition or trailer is written then.
    static void Write(void* context, MXMLItem* root, MStream& output, SourceProvider& provider,
                      uint32_t flags);
    static void WriteDefinition(MXMLItem* root, MStream& output, uint32_t flags);

    // Appends a "dir" (for a folder) or "file" item with the path as its "path".
    static void AddPaths(const MStringArray& paths, MXMLItem* parent);
    static MXMLItem* AddPath(const MString& path, MXMLItem* parent);

    // The full path below folder that a stored relative path names; throws "Invalid file
    // contents. " for an absolute path, a ".." step, or a link on the way.
    static MString ConfinePath(const MString& folder, const MString& path);
    // Writes the item's packed file to its "path" below folder (atomically replaced) and
    // returns the full path; a file that comes out shorter or longer than its "filesize"
    // is reported as corrupt and not written.
    MString ExtractFile(MXMLItem* item, const MString& folder);
    // Every "file" item of the tree; returns how many were written.
    int32_t ExtractAll(const MString& folder);

private:
    // Read through the stream, never mapped: the file may change under us.
    MFileStream m_file;
    MStream* m_stream = nullptr;
    uint32_t m_flags = 0;
    int64_t m_dataEnd = 0; // where the stored files end (the definition begins)
};

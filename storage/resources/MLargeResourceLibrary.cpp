/*
 * Packs the files named by an XML item tree into one library file and unpacks them again. The file
 * holds the stored files first, then the tree (the definition), then a trailer with digest,
 * definition size and flags, so reading starts at the end. Write stores each file and notes its
 * place in the item's attributes, which is why the definition can only follow the files.
 * ReadDefinition checks and loads the tree and sets the stream, flags and data end that
 * OpenResource relies on. OpenResource builds a chain of streams over one stored file, and
 * ExtractFile copies that chain to a path ConfinePath has accepted.
 */
#include "storage/resources/MLargeResourceLibrary.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "core/text/MStringArray.h"
#include "core/threads/MLock.h"
#include "core/threads/MWorkerPool.h"
#include "platform/MPlatformText.h"
#include "storage/files/MFile.h"
#include "storage/resources/MResourceRegistry.h"
#include "storage/settings/MVariant.h"
#include "storage/streams/MFileStream.h"
#include "storage/streams/MHashStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Attribute keys with their hashes computed once.
const MXMLKey kKey_filesize("filesize", HashNoCaseConst("filesize"));
const MXMLKey kKey_filestart("filestart", HashNoCaseConst("filestart"));
const MXMLKey kKey_path("path", HashNoCaseConst("path"));
const MXMLKey kKey_srcpath("srcpath", HashNoCaseConst("srcpath"));

constexpr int64_t kPiece = 65536;
// A definition names files and places; one that inflates past this is a crafted bomb.
constexpr int64_t kMaxExpandedDefinition = int64_t(64) << 20;
// Write runs a batch as soon as it holds this many tasks. Each task holds an open source, so this
// also bounds how many files the parallel path keeps open at once.
constexpr int32_t kBatch = 65;

[[noreturn]] void FailContents(const MFormatter& detail)
{
    MString message = "Invalid file contents. ";
    message.Append(detail.GetResult());
    throw MException(MString(), message, MException::StreamData);
}

[[noreturn]] void FailCorrupt()
{
    throw MException(MString(), "Resource library file is corrupt.");
}

[[noreturn]] void FailDefinitionSize(uint64_t size)
{
    throw MException(
        MString(),
        MFormatter("Invalid large resource library format (incorrect definition size {0}).").Arg(size));
}

// Copies the source to the target in 65536-byte reads until a short read; returns the count.
int64_t CopyAll(MStream& source, MStream& target)
{
    std::unique_ptr<uint8_t[]> piece(new uint8_t[kPiece]);
    int64_t total = 0;
    for (;;)
    {
        // A source of exactly 131072 bytes takes three reads: two full ones and a last one that
        // brings nothing and ends the loop. A negative result ends it too and is not counted.
        const int64_t got = source.Read(piece.get(), kPiece);
        if (got > 0)
        {
            target.Write(piece.get(), got);
            total += got;
        }
        if (got < kPiece)
            return total;
    }
}

// The source, stored as the flags say, into target; returns the source's byte count.
int64_t StoreFile(MStream& source, MStream& target, uint32_t flags)
{
    if (!(flags & MLargeResourceLibrary::CompressFiles))
        return CopyAll(source, target);
    if (flags & MLargeResourceLibrary::UseBzip2)
    {
        MBzip2Stream bzip2;
        bzip2.Attach(&target, true, 100);
        const int64_t total = CopyAll(source, bzip2);
        // Finish has to run while the target is still attached, since the end of the packed data
        // goes there.
        bzip2.Finish();
        bzip2.Detach();
        return total;
    }
    MZlibStream zlib;
    zlib.SetScramble((flags & MLargeResourceLibrary::Scramble) != 0);
    zlib.Attach(&target, true, 100);
    const int64_t total = CopyAll(source, zlib);
    zlib.Finish();
    zlib.Detach();
    return total;
}

// The size is the file's unpacked length, as StoreFile returns it. The packed length is not
// recorded anywhere, so a reader has to let the decompressor find the end of the data.
void SetPlacement(MXMLItem* item, int64_t start, int64_t size)
{
    MVariant value;
    value.SetInt64(start);
    item->SetAttribute(kKey_filestart, value);
    value.SetInt64(size);
    item->SetAttribute(kKey_filesize, value);
}

// Leaves the lock on every way out of the scope. If a write to the output throws, the other
// workers can still enter and the batch can end.
struct CriticalSectionHold
{
    explicit CriticalSectionHold(MCriticalSection& lock) : lock(lock) { lock.Enter(); }
    ~CriticalSectionHold() { lock.Leave(); }
    MCriticalSection& lock;
};

// Compresses one file on a worker into its own buffer; only the copy into the output and the
// attributes happen under the write's lock.
class CompressTask : public MWorkerTask
{
public:
    // Takes ownership of the source only. The item, the output and the lock must outlive the task.
    CompressTask(MXMLItem* item, MStream* source, uint32_t flags, MStream* output, MCriticalSection* lock)
        : m_item(item), m_source(source), m_flags(flags), m_output(output), m_lock(lock)
    {}
    ~CompressTask() override { delete m_source; }

    void Run(MWorkerPool*, MWorkerThread*) override
    {
        try
        {
            MMemoryStream buffer;
            const int64_t size = StoreFile(*m_source, buffer, m_flags);
            {
                CriticalSectionHold hold(*m_lock);
                // Position and write must form one step under the lock, or two workers could note
                // the same start. Files therefore lie in the order their tasks get here, which
                // need not be the order of the tree.
                const int64_t start = m_output->GetPosition();
                m_output->Write(buffer.GetData(), buffer.GetSize());
                SetPlacement(m_item, start, size);
            }
            // Lets go of the source when the work is done instead of when the batch is cleared.
            // The null keeps the destructor from deleting it twice; after an exception the
            // destructor does the deleting.
            delete m_source;
            m_source = nullptr;
        }
        catch (const MException&)
        {
            throw;
        }
        catch (const std::exception& e)
        {
            throw MException(MString(), MString::FromCString(e.what()));
        }
    }

private:
    MXMLItem* m_item;
    MStream* m_source;
    uint32_t m_flags;
    MStream* m_output;
    MCriticalSection* m_lock;
};

// Submits the batch, waits for every task and fails the write when any task failed.
void RunBatch(std::vector<std::unique_ptr<CompressTask>>& batch, MWorkerPool& pool)
{
    for (auto& task : batch)
        pool.Submit(task.get(), 2, true);
    // All tasks must have ended before the first error is looked at: the throw below unwinds
    // Write, which destroys the tasks and the lock they use.
    for (auto& task : batch)
        task->Wait();
    for (auto& task : batch)
        if (!task->GetErrorText().IsEmpty())
        {
            // A library missing a file would look complete and fail only when restored.
            MString message = "Could not pack a file into the resource library: ";
            message.Append(task->GetErrorText());
            throw MException(MString(), message);
        }
    batch.clear();
}
} // namespace

// ---------------------------------------------------------------------------------------

MLargeResourceLibrary::ResourceStream::~ResourceStream()
{
    Reset();
}

void MLargeResourceLibrary::ResourceStream::Reset() noexcept
{
    // The limited stream sits on top of a decompressor or window, so it lets go first, then the
    // decompressors let go of the window they read from.
    m_limited.ReleaseInner();
    try
    {
        m_bzip2.Detach();
        m_zlib.Detach();
    }
    catch (...)
    {
        // Decompressors end without a report; nothing else can be attached here.
    }
    m_window.FreeStorage();
}

// Builds the chain from window to optional decompressor to limited stream. The window runs from
// start up to viewSize rather than for size bytes, because size is the unpacked length. Without a
// view the bytes come from the library stream through m_file. A start at or past the end of a view
// leaves the window empty.
void MLargeResourceLibrary::ResourceStream::Open(const uint8_t* view, MStream* library, int64_t start,
                                                 int64_t size, int64_t viewSize, int32_t mode, bool scrambled)
{
    Reset();
    m_library = library;
    m_start = start;
    m_size = size;
    if (view && start < viewSize)
        m_window.Attach(view + start, viewSize - start);
    else if (!view)
        m_file.Open(library, start, viewSize - start);
    MStream* source = view ? static_cast<MStream*>(&m_window) : static_cast<MStream*>(&m_file);
    // The limited stream never asks for more than size bytes, so decompression stops there.
    const int64_t limit = size > INT64_MAX - kPiece ? INT64_MAX : size + kPiece;
    if (mode == 2)
    {
        m_bzip2.SetOutputLimit(limit);
        m_bzip2.Attach(source, false, 100);
        source = &m_bzip2;
    }
    else if (mode == 1)
    {
        m_zlib.SetScramble(scrambled);
        m_zlib.SetOutputLimit(limit);
        m_zlib.Attach(source, false, 100);
        source = &m_zlib;
    }
    m_limited.Init(source, size, false, false);
}

void MLargeResourceLibrary::ResourceStream::FileWindow::Open(MStream* library, int64_t start, int64_t size)
{
    m_library = library;
    m_start = start;
    m_position = 0;
    m_size = std::max<int64_t>(size, 0);
}

// Keeps its own position and seeks before each read, because the resources of one library share
// its stream and each may move it. Seek and Read are two steps, so such resources must not be read
// by two threads at the same time.
int64_t MLargeResourceLibrary::ResourceStream::FileWindow::Read(void* buffer, int64_t count)
{
    const int64_t n = std::min(count, m_size - m_position);
    if (n <= 0 || !m_library)
        return 0;
    m_library->Seek(m_start + m_position, MStream::FromStart);
    // A result of -1 from the library stream becomes 0, the same answer as at the end of the
    // window, and m_position never moves backwards.
    const int64_t got = std::clamp<int64_t>(m_library->Read(buffer, n), 0, n);
    m_position += got;
    return got;
}

// ---------------------------------------------------------------------------------------

MLargeResourceLibrary::~MLargeResourceLibrary()
{
    Close();
}

void MLargeResourceLibrary::Open(const MString& path)
{
    Close();
    m_file.Open(path, MFileStream::OpenRead);
    ReadDefinition(m_file);
}

// The loaded items stay, but OpenResource refuses until a definition is read again. Resource
// streams already handed out read through the library stream and must not be used after this.
void MLargeResourceLibrary::Close()
{
    m_file.Close();
    m_stream = nullptr;
    m_dataEnd = 0;
}

// Reads backwards from the end of the file. With a 28-byte trailer (16 + 8 + 4), a file of 1000
// bytes and a definition of 200, the trailer starts at 972 and the definition at 772, which is
// also where the stored files end. The stream is kept by pointer and must stay alive while
// resources are opened from it.
void MLargeResourceLibrary::ReadDefinition(MStream& stream)
{
    const int64_t fileSize = stream.GetSize();
    if (fileSize < kTrailerSize)
        MStream::ThrowReadError();
    stream.Seek(fileSize - kTrailerSize, MStream::FromStart);
    uint8_t digest[16];
    uint8_t sizeBytes[8];
    uint8_t flagBytes[4];
    stream.ReadExactly(digest, 16);
    stream.ReadExactly(sizeBytes, 8);
    stream.ReadExactly(flagBytes, 4);
    uint64_t definitionSize = 0;
    // The size is stored lowest byte first, so the loop starts at the highest: 2C 01 followed by
    // six zeros gives 1, then 1 * 256 + 44 = 300.
    for (int i = 7; i >= 0; --i)
        definitionSize = definitionSize << 8 | sizeBytes[i];
    const uint32_t flags = uint32_t(flagBytes[0]) | uint32_t(flagBytes[1]) << 8 |
                           uint32_t(flagBytes[2]) << 16 | uint32_t(flagBytes[3]) << 24;
    // The test against kTrailerSize above keeps the difference from being negative, so the cast
    // cannot turn it into a huge number. The definition size is compared unsigned before it is
    // cast to int64_t or used to allocate.
    if (definitionSize > uint64_t(kMaxDefinitionSize) || definitionSize > uint64_t(fileSize - kTrailerSize))
        FailDefinitionSize(definitionSize);

    const int64_t dataEnd = fileSize - kTrailerSize - int64_t(definitionSize);
    stream.Seek(dataEnd, MStream::FromStart);
    MMemoryStream stored;
    if (definitionSize > 0)
    {
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[definitionSize]);
        stream.ReadExactly(bytes.get(), int64_t(definitionSize));
        stored.Write(bytes.get(), int64_t(definitionSize));
    }
    // Writing left the position at the end; the decompressor or Load reads from the current
    // position.
    stored.Seek(0, MStream::FromStart);

    MMemoryStream expanded;
    MMemoryStream* definition = &stored;
    if (flags & CompressDefinition)
    {
        if (flags & UseBzip2)
        {
            MBzip2Stream bzip2;
            bzip2.SetOutputLimit(kMaxExpandedDefinition);
            bzip2.Attach(&stored, false, 100);
            CopyAll(bzip2, expanded);
            bzip2.Detach();
        }
        else
        {
            MZlibStream zlib;
            zlib.SetScramble((flags & Scramble) != 0);
            zlib.SetOutputLimit(kMaxExpandedDefinition);
            zlib.Attach(&stored, false, 100);
            CopyAll(zlib, expanded);
            zlib.Detach();
        }
        expanded.Seek(0, MStream::FromStart);
        definition = &expanded;
    }

    MMD5Stream md5;
    // The digest covers the expanded XML, not the stored bytes, to match WriteDefinition. It is
    // checked before Load, so a damaged definition never reaches the item tree.
    md5.Write(definition->GetData(), definition->GetSize());
    md5.Finish();
    uint8_t actual[16];
    md5.GetDigest(actual);
    if (std::memcmp(actual, digest, 16) != 0)
        FailCorrupt();

    MXMLItem::Load(*definition);
    // Set last, so that when Open fails anywhere above, m_stream is still null from Close and
    // OpenResource reports the library as not open.
    m_flags = flags;
    m_stream = &stream;
    m_dataEnd = dataEnd;
}

MLargeResourceLibrary::ResourceStream* MLargeResourceLibrary::OpenResource(MXMLItem* item)
{
    const int64_t start = item->GetRequiredAttribute(kKey_filestart).ToInt64();
    const int64_t size = item->GetRequiredAttribute(kKey_filesize).ToInt64();
    if (!m_stream)
        throw MException(MString(), "The resource library is not open.");
    // Gives 0 for plain, 1 for zlib and 2 for bzip2. UseBzip2 alone does not count: without
    // CompressFiles the files are plain.
    const int32_t mode = !(m_flags & CompressFiles) ? 0 : (m_flags & UseBzip2) ? 2 : 1;
    // The stored files lie before the definition; a window elsewhere is a crafted file.
    if (start < 0 || size < 0 || start > m_dataEnd || (mode == 0 && size > m_dataEnd - start))
        FailContents(
            MFormatter("A packed file lies outside the library (start {0}, size {1}).").Arg(start).Arg(size));

    std::unique_ptr<ResourceStream> resource(new ResourceStream());
    // Passing m_dataEnd as the end of the view keeps a decompressor from reading on into the
    // definition. The caller owns the stream returned.
    resource->Open(nullptr, m_stream, start, size, m_dataEnd, mode, (m_flags & Scramble) != 0);
    return resource.release();
}

// ---------------------------------------------------------------------------------------

void MLargeResourceLibrary::Write(void* context, MXMLItem* root, MStream& output, SourceProvider& provider,
                                  uint32_t flags)
{
    // Readers take "filestart" as a file offset.
    if (output.GetPosition() != 0)
        throw MException(MString(), "A resource library must be written at the start of its file.",
                         MException::InvalidArgument);

    // True when CompressFiles is set and Sequential is not. Plain files go the other way, since
    // workers would have nothing to compress and only copy through an extra buffer.
    if ((flags & (CompressFiles | Sequential)) == CompressFiles)
    {
        MWorkerPool& pool = MResourceRegistry::Get().generalPool;
        pool.SetWorkerCount(-1);
        // Declared before the batch, so on unwinding the tasks are destroyed before the lock they
        // point to.
        MCriticalSection lock;
        std::vector<std::unique_ptr<CompressTask>> batch;
        MXMLTreeIterator walk;
        walk.Start(*root);
        while (walk.Next())
        {
            MXMLItem* item = walk.GetCurrent();
            // A null source marks an item that is not a file: it gets no placement, and the walk
            // goes on.
            MStream* source = provider.OpenSource(context, item);
            if (!source)
                continue;
            batch.emplace_back(new CompressTask(item, source, flags, &output, &lock));
            if (int32_t(batch.size()) >= kBatch)
                RunBatch(batch, pool);
        }
        // Runs the tasks left over from the last full batch; an empty batch passes straight
        // through.
        RunBatch(batch, pool);
    }
    else
    {
        MXMLTreeIterator walk;
        walk.Start(*root);
        while (walk.Next())
        {
            MXMLItem* item = walk.GetCurrent();
            std::unique_ptr<MStream> source(provider.OpenSource(context, item));
            if (!source)
                continue;
            const int64_t start = output.GetPosition();
            // Packs straight into the output, so here the files lie in the order of the tree.
            const int64_t size = StoreFile(*source, output, flags);
            SetPlacement(item, start, size);
        }
    }
    // Must come after the last placement is set, because it saves the tree with those attributes.
    WriteDefinition(root, output, flags);
}

// Writes the definition and then the trailer in the layout ReadDefinition expects, so the two must
// be changed together. The stored size is the distance between the output positions before and
// after, since packing makes it differ from the XML's length.
void MLargeResourceLibrary::WriteDefinition(MXMLItem* root, MStream& output, uint32_t flags)
{
    MMemoryStream definition;
    root->Save(definition, true);
    definition.Seek(0, MStream::FromStart);

    const int64_t a = output.GetPosition();
    if (flags & CompressDefinition)
    {
        if (flags & UseBzip2)
        {
            MBzip2Stream bzip2;
            bzip2.Attach(&output, true, 100);
            bzip2.Write(definition.GetData(), definition.GetSize());
            bzip2.Finish();
            bzip2.Detach();
        }
        else
        {
            MZlibStream zlib;
            zlib.SetScramble((flags & Scramble) != 0);
            zlib.Attach(&output, true, 100);
            zlib.Write(definition.GetData(), definition.GetSize());
            zlib.Finish();
            zlib.Detach();
        }
    }
    else
        output.Write(definition.GetData(), definition.GetSize());
    const int64_t b = output.GetPosition();
    // A definition the reader would refuse must not make a library that looks complete.
    if (b - a > kMaxDefinitionSize)
        FailDefinitionSize(uint64_t(b - a));

    MMD5Stream md5;
    md5.Write(definition.GetData(), definition.GetSize());
    md5.Finish();
    md5.WriteDigest(output);
    uint8_t trailer[12];
    const uint64_t size = uint64_t(b - a);
    // Lowest byte first, whatever the machine's byte order: 300 is stored as 2C 01 and six zeros.
    for (int i = 0; i < 8; ++i)
        trailer[i] = uint8_t(size >> (8 * i));
    for (int i = 0; i < 4; ++i)
        trailer[8 + i] = uint8_t(flags >> (8 * i));
    output.Write(trailer, 12);
}

// ---------------------------------------------------------------------------------------

MStream* MLargeResourceLibrary::FileSourceProvider::OpenSource(void* context, MXMLItem* item)
{
    // The root has no parent and is passed over, as is an item not named "file", whatever its
    // case.
    if (!item->parent || CompareNoCase(item->GetNameRef(), "file") != 0)
        return nullptr;
    MString path;
    // "srcpath" says where to read the file when that differs from "path", the place ExtractFile
    // unpacks it to.
    if (MXMLAttribute* source = item->FindAttribute(kKey_srcpath))
        path = source->value.ToString();
    else
        path = item->GetRequiredAttribute(kKey_path).ToString();
    // The context given to Write must point to an MString with the base folder when this provider
    // is used.
    const MString& base = *static_cast<const MString*>(context);
    std::unique_ptr<MFileStream> file(new MFileStream());
    file->Open(MFile::CombinePath(base, path), MFileStream::OpenRead);
    return file.release();
}

void MLargeResourceLibrary::AddPaths(const MStringArray& paths, MXMLItem* parent)
{
    for (int32_t i = 0; i < paths.GetCount(); ++i)
        AddPath(paths[i], parent);
}

// The names matter later: OpenSource and ExtractAll look for "file" and pass over "dir". A folder
// gets a single item; its contents are not added.
MXMLItem* MLargeResourceLibrary::AddPath(const MString& path, MXMLItem* parent)
{
    MXMLItem* item = parent->AddSubItem(MFile::IsDirectory(path) ? MString("dir") : MString("file"));
    MVariant value;
    value.SetText(path);
    item->SetAttribute(kKey_path, value);
    return item;
}

// ---------------------------------------------------------------------------------------

MString MLargeResourceLibrary::ConfinePath(const MString& folder, const MString& path)
{
    MString relative = path;
    relative.ReplaceChar('\\', '/');
    auto refuse = [&]() {
        FailContents(MFormatter("The path \"{0}\" leaves the folder it belongs to.").Arg(path));
    };
    // Refuses an empty path, an absolute one such as "/etc" and one with a drive such as "C:x".
    if (relative.IsEmpty() || relative[0] == '/' || (relative.Length() >= 2 && relative[1] == ':'))
        refuse();
    MString full = folder;
    int32_t at = 0;
    bool any = false;
    // The <= gives a path ending in a slash one last empty segment, which is skipped below. For
    // "a/b" the segments start at 0 and 2, and at = 4 ends the loop.
    while (at <= relative.Length())
    {
        int32_t end = at;
        while (end < relative.Length() && relative[end] != '/')
            ++end;
        const MString segment = relative.Mid(at, end - at);
        at = end + 1;
        // Judged as the bytes the file is opened by, so no conversion can turn it into "..".
        const std::string native = MPlatformFilePath(segment);
        if (segment.IsEmpty() || native == ".")
            continue;
        // The segment had characters here, so an empty native form means the conversion lost them.
        if (native.empty() || native == "..")
            refuse();
        full = MFile::CombinePath(full, segment);
        any = true;
        // A link on the way (or at the end) could point anywhere.
        if (MFile::IsLink(full))
            refuse();
    }
    // A path such as "." or "./" names the folder itself, which cannot be a file to write.
    if (!any)
        refuse();
    return full;
}

MString MLargeResourceLibrary::ExtractFile(MXMLItem* item, const MString& folder)
{
    const MString path = item->GetRequiredAttribute(kKey_path).ToString();
    const MString full = ConfinePath(folder, path);
    // The path and the placement are both checked before any folder or file is created, so a
    // refused item leaves nothing on disk.
    std::unique_ptr<ResourceStream> resource(OpenResource(item));
    const MString parent = MFile::GetParentPath(full);
    if (!parent.IsEmpty())
        MFile::CreatePath(parent);
    MFileStream file;
    file.Open(full, MFileStream::OpenWrite | MFileStream::OpenCreate);
    const int64_t copied = CopyAll(resource->GetStream(), file);
    // Data that ends early gives fewer bytes than the definition promised. The limited stream
    // prevents the opposite case.
    if (copied != resource->GetSize())
        FailCorrupt(); // the unfinished file is discarded with the stream
    file.Close();
    return full;
}

// The first file that fails ends the whole run with its exception, and files already unpacked
// stay. Items named "dir" create nothing by themselves; folders come from the paths of the files.
int32_t MLargeResourceLibrary::ExtractAll(const MString& folder)
{
    int32_t count = 0;
    MXMLTreeIterator walk;
    walk.Start(*this);
    while (walk.Next())
    {
        MXMLItem* item = walk.GetCurrent();
        // The library is itself the root item of its tree, so it is left out even if its own name
        // is "file".
        if (item != this && CompareNoCase(item->GetNameRef(), "file") == 0)
        {
            ExtractFile(item, folder);
            ++count;
        }
    }
    return count;
}

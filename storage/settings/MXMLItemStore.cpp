// Saving and loading settings trees in every stored form: binary or XML text, each plain or
// zlib-compressed, and the one-line "$" Base64 form.
//
// A load reads into a fresh tree and only replaces the caller's tree when one form was read
// completely: a corrupt or truncated chunk fails with "Invalid file contents. " and the
// caller keeps the settings it had.

#include "core/encoding/MBase64.h"
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/streams/MStream.h"
#include "storage/settings/MBXData.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MCompressionStreams.h"
#include "storage/streams/MFileStream.h"

#include <atomic>

namespace
{
std::atomic<bool> g_disableMBX{false};

const uint8_t kMagic[4] = {0x00, 'M', 'B', 'X'};
constexpr int32_t kMaxTextNesting = 8;

int64_t PositionOf(MStream& stream)
{
    try
    {
        return stream.GetPosition();
    }
    catch (const MException&)
    {
        return 0;
    }
}

void SeekBack(MStream& stream, int64_t position)
{
    stream.Seek(position, MStream::FromStart);
}

[[noreturn]] void InvalidContents()
{
    throw MException(MString(), "Invalid file contents. ", MException::StreamData);
}

// The same attempt through zlib first, then on the plain stream.
template <typename Attempt> void ThroughZlibOrPlain(MStream& stream, int64_t maxInflated, Attempt attempt)
{
    const int64_t start = PositionOf(stream);
    try
    {
        MZlibStream zlib;
        zlib.SetOutputLimit(maxInflated);
        zlib.Attach(&stream, false, 100);
        attempt(static_cast<MStream&>(zlib));
        return;
    }
    catch (const MException&)
    {}
    SeekBack(stream, start);
    attempt(stream);
}

void WriteToFile(const MMemoryStream& image, const MString& path, bool synced = true)
{
    MFileStream file(path, MFileStream::OpenWrite | MFileStream::OpenCreate |
                               (synced ? 0 : MFileStream::OpenUnsynced));
    const uint8_t* data = image.GetData();
    for (int64_t done = 0, size = const_cast<MMemoryStream&>(image).GetSize(); done < size;)
    {
        const int64_t piece = size - done < 65536 ? size - done : 65536;
        file.Write(data + done, piece);
        done += piece;
    }
    file.Close(); // renames the complete file over the old one
}

void LoadAnyForm(MXMLItem& target, MStream& stream, int32_t nesting, bool flatRoot, int64_t maxInflated)
{
    const int64_t start = PositionOf(stream);
    try
    {
        target.LoadMBXAuto(stream, flatRoot, maxInflated);
        return;
    }
    catch (const MException&)
    {}
    try
    {
        SeekBack(stream, start);
        target.ParseTextAuto(stream, maxInflated);
        return;
    }
    catch (const MException&)
    {}
    target.Clear();
    SeekBack(stream, start);
    uint8_t mark = 0;
    if (stream.Read(&mark, 1) != 1)
        MStream::ThrowReadError();
    if (mark != '$' || nesting >= kMaxTextNesting)
        InvalidContents();
    MString line;
    if (!stream.ReadTextLine(line))
        throw MException(MString(), "Could not load a line from stream.", MException::StreamData);
    MMemoryStream decoded;
    MBase64::DecodeToStream(decoded, line, false);
    decoded.Seek(0, MStream::FromStart);
    try
    {
        LoadAnyForm(target, decoded, nesting + 1, false, maxInflated);
    }
    catch (const MException&)
    {
        InvalidContents();
    }
}
} // namespace

bool MXMLItem::GetDisableMBX()
{
    return g_disableMBX.load(std::memory_order_relaxed);
}

void MXMLItem::SetDisableMBX(bool disable)
{
    g_disableMBX.store(disable, std::memory_order_relaxed);
}

void MXMLItem::Save(MStream& stream, bool compress) const
{
    if (GetDisableMBX())
    {
        WriteText(stream, compress, false);
        return;
    }
    if (compress)
    {
        // Straight into the compressor in large pieces: the small parts gather in the writer's
        // buffer, a binary run goes in as it lies (no copy of the whole form first). Deflate
        // gives the same bytes however its input is cut.
        MZlibStream zlib;
        zlib.Attach(&stream, true, 100);
        WriteMBXTo(zlib, 16384);
        zlib.Finish();
        zlib.Detach();
        return;
    }
    WriteMBXTo(stream, 1024);
}

void MXMLItem::WriteMBXTo(MStream& stream, int32_t buffer) const
{
    MBXWriter writer(&stream, buffer);
    writer.Put(kMagic, 4);
    WriteMBX(writer, 0);
    writer.FlushOut();
}

void MXMLItem::SaveFile(const MString& path, Compression compression, Durability durability) const
{
    // The whole image first (the text form when the binary one is off): a failure while
    // serialising leaves the old file alone.
    MMemoryStream image;
    Save(image, compression == Compressed);
    WriteToFile(image, path, durability == Synced);
}

void MXMLItem::SaveTextFile(const MString& path, bool compress) const
{
    MMemoryStream image;
    WriteText(image, compress, false);
    WriteToFile(image, path);
}

void MXMLItem::SaveToText(MString& out) const
{
    MMemoryStream image;
    Save(image, true);
    out = MBase64::EncodeStream(image, true, true);
}

void MXMLItem::LoadMBXAuto(MStream& stream, bool flatRoot, int64_t maxInflated)
{
    ThroughZlibOrPlain(stream, maxInflated, [this, flatRoot](MStream& source) { LoadMBX(source, flatRoot); });
}

void MXMLItem::ParseTextAuto(MStream& stream, int64_t maxInflated)
{
    ThroughZlibOrPlain(stream, maxInflated, [this](MStream& source) { ParseText(source); });
}

void MXMLItem::Load(MStream& stream, bool flatRoot, int64_t maxInflated)
{
    MXMLItem loaded;
    LoadAnyForm(loaded, stream, 0, flatRoot, maxInflated);
    SwapContent(loaded);
    flags &= uint8_t(FlagFlat); // came with the content
}

void MXMLItem::LoadFile(const MString& path)
{
    // A FIFO or a device named as a settings file would never end.
    MFileStream file(path, MFileStream::OpenRead | MFileStream::OpenRegularOnly);
    if (file.GetSize() > kMaxInflatedSize)
        throw MException(MString(), "Invalid file contents. The file is larger than 64 MiB.",
                         MException::StreamData);
    Load(file);
    file.Close();
}

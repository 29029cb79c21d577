// The byte-block operations of MVariant that go through streams and compression.

#include "core/encoding/MBase64.h"
#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "storage/settings/MVariant.h"
#include "storage/streams/MCompressionStreams.h"

#include <algorithm>

namespace
{

constexpr int64_t kPiece = 65536;

// Copies up to limit bytes from source to target in pieces; stops at a short piece.
int64_t CopyLimited(MStream& source, MStream& target, int64_t limit)
{
    MBuffer piece = MBuffer::Allocate(kPiece);
    int64_t total = 0;
    while (total < limit)
    {
        const int64_t want = std::min(kPiece, limit - total);
        const int64_t got = source.Read(piece.GetData(), want);
        if (got > 0)
        {
            target.Write(piece.GetData(), got);
            total += got;
        }
        if (got < want)
            break;
    }
    return total;
}

} // namespace

void MVariant::SetBuffer(const void* data, int64_t size, bool compress)
{
    if (size < 1)
    {
        Clear();
        return;
    }
    if (!compress)
    {
        SetBlock(data, size, false);
        return;
    }
    MMemoryStream packed;
    MZlibStream zlib;
    zlib.Attach(&packed, true, 100);
    zlib.Write(data, size);
    zlib.Finish();
    zlib.Detach();
    MBuffer bytes;
    packed.TakeBlock(bytes);
    MBuffer* block = NewBlockObject();
    *block = std::move(bytes);
    Clear();
    TakeBlock(block, true);
}

int64_t MVariant::GetBuffer(MStream& stream, bool decompress, bool marked, int64_t limit,
                            int64_t maxInflated) const
{
    if (m_kind != Bytes && m_kind != Text)
        throw MException(MString(), "Not a buffer variant.", MException::General);
    if (limit <= 0)
        return 0;
    if (m_kind == Bytes)
    {
        const MBuffer* block = m_value.block;
        const int64_t size = block ? block->GetSize() : 0;
        if (size == 0)
            return 0;
        MMemoryStream source;
        source.Attach(block->GetData(), size);
        if (!IsCompressed())
        {
            const int64_t n = std::min(size, limit);
            stream.Write(block->GetData(), n);
            return n;
        }
        MZlibStream zlib;
        zlib.SetOutputLimit(maxInflated);
        zlib.Attach(&source, false, 100);
        return CopyLimited(zlib, stream, limit);
    }

    MMemoryStream decoded;
    MBase64::DecodeToStream(decoded, m_text.Ref(), marked);
    decoded.Seek(0, MStream::FromStart);
    if (decoded.GetSize() == 0)
        return 0;
    if (!decompress)
        return CopyLimited(decoded, stream, limit);
    // Inflate completely before anything reaches the target, so a damaged stream leaves
    // the target untouched; damaged data is an error, never handed on as if it were valid.
    MMemoryStream inflated;
    {
        MZlibStream zlib;
        zlib.SetOutputLimit(maxInflated);
        zlib.Attach(&decoded, false, 100);
        CopyLimited(zlib, inflated, limit);
    }
    inflated.Seek(0, MStream::FromStart);
    return CopyLimited(inflated, stream, limit);
}

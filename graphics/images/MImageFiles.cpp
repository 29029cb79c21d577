/*
 * Turns an image path into pixels and holds the size checks that stream readers share.
 * LoadImageFile uses the extension only to choose which reader goes first; each attempt opens the
 * file anew and reports failure as false, and TGA comes last whatever the name. LoadPNG and
 * SavePNG go straight to the PNG code, so its errors reach their caller.
 */
#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/images/MImageReaders.h"
#include "storage/streams/MFileStream.h"

namespace MImageReaders
{
void Fail(const char* message, int32_t code)
{
    throw MException(MString(), MString::FromCString(message), code);
}

// Both limits are needed: 20000 x 20000 is well inside the PNG side limit of 1000000, yet its
// 400000000 pixels exceed the cap of 268435456.
void CheckSize(int64_t width, int64_t height, int64_t maxSide, const char* corruptMessage)
{
    bool fits = false;
    MImage::PixelCount(width, height, &fits);
    if (width < 0 || height < 0 || width > maxSide || height > maxSide || !fits)
        Fail(corruptMessage);
}

// A position past the end counts as unknown, the same as a stream that throws; 0 means the stream
// is at its end.
int64_t RemainingBytes(MStream& stream)
{
    int64_t size = -1, position = 0;
    try
    {
        size = stream.GetSize();
        position = stream.GetPosition();
    }
    catch (const MException&)
    {
        return -1; // a stream that cannot tell its size
    }
    if (size < 0 || position < 0 || position > size)
        return -1;
    return size - position;
}

void CheckRemaining(MStream& stream, uint64_t needed, const char* corruptMessage, int32_t code)
{
    const int64_t left = RemainingBytes(stream);
    if (left >= 0 && uint64_t(left) < needed)
        Fail(corruptMessage, code);
}
} // namespace MImageReaders

namespace
{
// The extension of the file name: after the last dot of the part after the last backslash
// (or slash); dots in folder names never count.
MString FileExtension(const MString& path)
{
    const int32_t n = path.Length();
    int32_t nameStart = 0;
    for (int32_t i = n - 1; i >= 0 && nameStart == 0; --i)
        if (path[i] == u'\\')
            nameStart = i + 1;
    if (nameStart == 0)
        for (int32_t i = n - 1; i >= 0 && nameStart == 0; --i)
            if (path[i] == u'/')
                nameStart = i + 1;
    // In "skins.v2\knob" the name starts at index 9, so the search stops before the folder's dot
    // and the extension is empty.
    for (int32_t i = n - 1; i >= nameStart; --i)
        if (path[i] == u'.')
            return path.Mid(i + 1, n - i - 1);
    return MString();
}

bool IsExtension(const MString& extension, MTextRef wanted)
{
    return CompareNoCase(extension, wanted) == 0;
}

// Each call starts at the first byte through a stream of its own. Only MException means failure
// here; another exception type passes to the caller.
template <typename Read> bool Attempt(const MString& path, Read read)
{
    try
    {
        MFileStream stream(path, MFileStream::OpenRead);
        read(stream);
        return true;
    }
    catch (const MException&)
    {
        return false;
    }
}
} // namespace

void LoadImageFile(MBitmap& bitmap, const MString& path)
{
    bitmap.MarkChanged();
    const MString extension = FileExtension(path);
    if (IsExtension(extension, "png") && Attempt(path, [&](MStream& s) { PNGRead(bitmap, s); }))
        return;
    if (IsExtension(extension, "mimg") && Attempt(path, [&](MStream& s) { MIMGRead(bitmap, s); }))
        return;
    if ((IsExtension(extension, "jpg") || IsExtension(extension, "jpeg")) &&
        Attempt(path, [&](MStream& s) { JPEGRead(bitmap, s); }))
        return;
    // Also reached after a failed PNG, MIMG or JPEG attempt, whose own message is dropped.
    if (Attempt(path, [&](MStream& s) { TGARead(bitmap, s, false); }))
        return;
    MFormatter message("Could not load image \"{0}\".");
    message.Arg(path);
    throw MException(MString(), message);
}

void MBitmap::LoadPNG(const MString& path)
{
    MFileStream stream(path, MFileStream::OpenRead);
    PNGRead(*this, stream);
}

void MBitmap::SavePNG(const MString& path) const
{
    MFileStream stream(path, MFileStream::OpenWrite | MFileStream::OpenCreate);
    PNGWrite(*this, stream);
    stream.Close();
}

#pragma once

// Bodies of the image reader fuzz targets, shared with the graphics test that replays their
// corpus. Any input must end in a decoded bitmap whose every pixel can be read, or in an
// MException that leaves the target bitmap as it was.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "fuzz/FuzzSupport.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/images/MImageReaders.h"

#include <cstddef>
#include <cstdint>

namespace thrumwell::fuzz
{

template <typename Read> void ReadImage(const uint8_t* data, size_t size, Read read)
{
    MBitmap bitmap(MSize{2, 2});
    MMemoryStream stream;
    stream.Attach(data, int64_t(size));
    try
    {
        read(bitmap, stream);
    }
    catch (const MException&)
    {
        Check(bitmap.GetWidth() == 2 && bitmap.GetHeight() == 2);
        return;
    }
    const size_t count = MImage::PixelCount(bitmap.GetWidth(), bitmap.GetHeight());
    Check((count == 0) == (bitmap.GetPixels() == nullptr && bitmap.GetIndices() == nullptr));
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += bitmap.IsPaletted() ? bitmap.GetIndices()[i] : bitmap.GetPixels()[i].Word();
    (void)sum;
}

inline void ReadPNGImage(const uint8_t* data, size_t size)
{
    ReadImage(data, size, [](MBitmap& b, MStream& s) { PNGRead(b, s); });
}
inline void ReadJPEGImage(const uint8_t* data, size_t size)
{
    ReadImage(data, size, [](MBitmap& b, MStream& s) { JPEGRead(b, s); });
}
inline void ReadTGAImage(const uint8_t* data, size_t size)
{
    ReadImage(data, size, [](MBitmap& b, MStream& s) { TGARead(b, s, false); });
    ReadImage(data, size, [](MBitmap& b, MStream& s) { TGARead(b, s, true); });
}
inline void ReadMIMGImage(const uint8_t* data, size_t size)
{
    ReadImage(data, size, [](MBitmap& b, MStream& s) { MIMGRead(b, s); });
}

} // namespace thrumwell::fuzz

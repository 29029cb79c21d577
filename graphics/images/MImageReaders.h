#pragma once

// Image files to bitmaps: PNG (read and written through libpng), JPEG (read through
// libjpeg-turbo), TGA and the system's own MIMG form. Every reader decodes into a bitmap of
// its own and hands it over only when the whole image was read, so a failed read leaves the
// target as it was. Sizes from a file are checked against the format's limit and the pixel
// cap (MImage::kMaxImagePixels) before anything is allocated; a bad file throws MException
// with an empty context and the reader's own message.

#include "core/text/MString.h"
#include "graphics/raster/MRect.h"

#include <cstdint>

class MBitmap;
class MStream;

// Largest sides each format accepts.
constexpr int32_t kPNGMaxSide = 1000000;
constexpr int32_t kJPEGMaxSide = 65500;
constexpr int32_t kTGAMaxSide = 65535;
constexpr int32_t kMIMGMaxSide = 262144;

// Picks the reader by the file name's extension ("png", "mimg", "jpg"/"jpeg"), falling back
// to TGA when that fails or for any other extension; throws "Could not load image "<path>"."
// when no reader succeeds.
void LoadImageFile(MBitmap& bitmap, const MString& path);

void PNGRead(MBitmap& bitmap, MStream& stream);
// A plain bitmap becomes RGBA, a paletted one a 256-entry palette image (with tRNS only when
// some alpha is not 255); zlib level 9.
void PNGWrite(const MBitmap& bitmap, MStream& stream);

// Every alpha byte 255.
void JPEGRead(MBitmap& bitmap, MStream& stream);

// With expandColourMap off a colour-mapped image becomes a paletted bitmap.
void TGARead(MBitmap& bitmap, MStream& stream, bool expandColourMap);
// An uncompressed 32-bit true-colour image, top row first (the form style images are kept in).
void TGAWrite(const MBitmap& bitmap, MStream& stream);

// The 36-byte header only: returns the image's width and height, allocates nothing, leaves
// the stream after the header. (A bitmap never carries a size without pixels: deferred
// images keep the header size beside their empty bitmap.)
MSize MIMGReadHeader(MStream& stream);
void MIMGRead(MBitmap& bitmap, MStream& stream);
// An MIMG file that this program's own build wrote and embedded in the module: its zlib check
// values are not computed (every size and bound is still checked). Never for other files.
void MIMGReadEmbedded(MBitmap& bitmap, MStream& stream);

namespace MImageReaders
{
// Throws the reader's corrupt-file message unless width x height is within the side limit
// and the pixel cap.
void CheckSize(int64_t width, int64_t height, int64_t maxSide, const char* corruptMessage);
// The bytes left in the stream, or -1 when it cannot tell.
int64_t RemainingBytes(MStream& stream);
// When the stream knows its size, throws corruptMessage (with code) if fewer than `needed`
// bytes are left; streams that cannot tell are trusted (their reads fail later instead).
void CheckRemaining(MStream& stream, uint64_t needed, const char* corruptMessage, int32_t code = 0);
[[noreturn]] void Fail(const char* message, int32_t code = 0);
} // namespace MImageReaders

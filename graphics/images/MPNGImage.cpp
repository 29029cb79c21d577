// PNG through libpng. libpng reports errors by a long jump, so the decoding and encoding
// bodies below hold no object with a destructor between the jump point and any libpng call;
// everything they own lives in the caller's frame. Stream failures inside the I/O callbacks
// are caught there and turned into libpng errors (no C++ exception crosses libpng).

#include "core/errors/MException.h"
#include "core/streams/MStream.h"
#include "graphics/images/MPNGEntries.h"
#include "graphics/images/MImageReaders.h"
#include "graphics/raster/MBitmap.h"

#include <csetjmp>

namespace
{
const char kLoadError[] = "Error loading a PNG file.";
// The most that deflate can expand: 258 bytes from a match coded in 2 bits.
constexpr uint64_t kDeflateMaximumRatio = 1032;

// libpng expects all `length` bytes and cannot be told of fewer, so a short read has to end in
// png_error. That does not return: it goes through SilentError to the setjmp in Decode.
void ReadCallback(png_structp png, png_bytep data, size_t length)
{
    auto* stream = static_cast<MStream*>(png_get_io_ptr(png));
    // The flag carries the failure out of the catch block, so that the long jump starts only after
    // the caught exception has been disposed of.
    bool complete = false;
    try
    {
        stream->ReadExactly(data, int64_t(length));
        complete = true;
    }
    catch (...)
    {}
    if (!complete)
        png_error(png, "read error");
}

void WriteCallback(png_structp png, png_bytep data, size_t length)
{
    auto* stream = static_cast<MStream*>(png_get_io_ptr(png));
    bool written = false;
    try
    {
        stream->Write(data, int64_t(length));
        written = true;
    }
    catch (...)
    {}
    if (!written)
        png_error(png, "write error");
}

void FlushCallback(png_structp png)
{
    bool flushed = false;
    try
    {
        static_cast<MStream*>(png_get_io_ptr(png))->Flush();
        flushed = true;
    }
    catch (...)
    {}
    if (!flushed)
        png_error(png, "flush error");
}

// libpng's messages are of no use to the user: the failure is reported as our own text.
void SilentError(png_structp png, png_const_charp)
{
    // The handler must not return, or libpng falls back on its default one, which prints the
    // message. The 1 is what setjmp then returns in Decode or Encode.
    png_longjmp(png, 1);
}
void SilentWarning(png_structp, png_const_charp)
{}

// Decode reports by value so that PNGRead can free the libpng structures before it fails.
// LibraryError and TooLarge end in the same message; only BadPalette has its own.
enum class Outcome
{
    Done,
    LibraryError,
    BadPalette,
    TooLarge
};

// Fills `out`; any libpng error jumps back here. `out` is owned by the caller, so an error
// loses nothing but what the caller discards.
Outcome Decode(png_structp png, png_infop info, MBitmap& out)
{
    // setjmp returns 0 at first and 1 after an error. Locals changed in between are indeterminate
    // after the jump, so this branch reads none of them.
    if (setjmp(png_jmpbuf(png)))
        return Outcome::LibraryError;
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, type = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    bool fits = false;
    MImage::PixelCount(width, height, &fits);
    if (width > png_uint_32(kPNGMaxSide) || height > png_uint_32(kPNGMaxSide) || !fits)
        return Outcome::TooLarge;
    // Deflate expands at most 1032 times, so the rest of the file bounds the scanline bytes it
    // can hold: a header declaring more than that is refused before the pixels are allocated.
    const int channels = png_get_channels(png, info);
    // Bits are rounded up to whole bytes: 10 one-channel pixels of depth 1 take (10 + 7) / 8 = 2
    // bytes.
    const uint64_t rowBytes = (uint64_t(width) * uint64_t(depth) * uint64_t(channels) + 7) / 8;
    const int64_t left = MImageReaders::RemainingBytes(*static_cast<MStream*>(png_get_io_ptr(png)));
    // The added 1 is the filter byte in front of each scanline. With 100 bytes left the limit is
    // 103200: 34 rows of 1000 8-bit RGB pixels need 34 * 3001 = 102034 and pass, 35 rows need
    // 105035 and are refused. A negative remainder skips the test.
    if (left >= 0 && uint64_t(left) * kDeflateMaximumRatio < uint64_t(height) * (rowBytes + 1))
        return Outcome::TooLarge;
    if (depth == 16)
        png_set_scale_16(png);
    // Grey samples are scaled, so a 1-bit 1 becomes 255 and fits the grey ramp built below.
    // Palette samples are indices and are only unpacked, so 1 stays 1.
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (type == PNG_COLOR_TYPE_PALETTE && depth < 8)
        png_set_packing(png);
    const bool indexed = type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_PALETTE;
    if (type == PNG_COLOR_TYPE_RGB)
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    if (type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!indexed)
        png_set_bgr(png); // rows arrive in the bitmap's own byte order
    // 7 for an interlaced image, otherwise 1. This and the transformations above must precede
    // png_read_update_info, which works out the final row layout from them.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // png_read_row stores this many bytes straight into the bitmap, so the size must match its
    // rows: 5 pixels give 5 bytes when indexed and 20 otherwise.
    if (png_get_rowbytes(png, info) != size_t(width) * (indexed ? 1 : 4))
        return Outcome::LibraryError;

    const MSize size{int32_t(width), int32_t(height)};
    if (indexed)
    {
        // White stands in for entries the file does not define: with 3 colours in the palette,
        // index 7 shows white.
        MColor palette[256];
        for (MColor& entry : palette)
            entry = MColor{255, 255, 255, 255};
        if (type == PNG_COLOR_TYPE_PALETTE)
        {
            png_colorp entries = nullptr;
            int count = 0;
            if (png_get_PLTE(png, info, &entries, &count) && count > 256)
                return Outcome::BadPalette;
            for (int i = 0; i < count; ++i)
                palette[i] = MColor::FromRGBA(entries[i].red, entries[i].green, entries[i].blue);
            png_bytep alphas = nullptr;
            int alphaCount = 0;
            // The alpha list may be shorter than the palette; entries past its end keep the alpha
            // set above.
            if (png_get_tRNS(png, info, &alphas, &alphaCount, nullptr) && alphas)
                for (int i = 0; i < alphaCount && i < 256; ++i)
                    palette[i].a = alphas[i];
        }
        else
            for (int i = 0; i < 256; ++i)
                palette[i] = MColor::FromRGBA(uint8_t(i), uint8_t(i), uint8_t(i));
        out.CreateDirectAccessPaletted(size, palette);
    }
    else
        out.SetSize(size);
    // Each pass gets the same rows again, because libpng stores only the pixels of that pass and
    // leaves those of earlier passes in place.
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
        {
            png_bytep row = indexed ? out.GetIndices() + size_t(y) * width
                                    : reinterpret_cast<png_bytep>(&out.Pixel(0, int32_t(y)));
            png_read_row(png, row, nullptr);
        }
    return Outcome::Done;
}

bool Encode(png_structp png, png_infop info, const MBitmap& bitmap)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_compression_level(png, 9);
    const bool paletted = bitmap.IsPaletted();
    png_set_IHDR(png, info, png_uint_32(bitmap.GetWidth()), png_uint_32(bitmap.GetHeight()), 8,
                 paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (paletted)
    {
        png_color entries[256];
        png_byte alphas[256];
        bool translucent = false;
        const MColor* palette = const_cast<MBitmap&>(bitmap).GetPalette();
        for (int i = 0; i < 256; ++i)
        {
            entries[i] = png_color{palette[i].r, palette[i].g, palette[i].b};
            alphas[i] = palette[i].a;
            translucent |= alphas[i] != 255;
        }
        // libpng copies both arrays, which matters because they are out of scope by the time
        // png_write_info writes them.
        png_set_PLTE(png, info, entries, 256);
        if (translucent)
            png_set_tRNS(png, info, alphas, 256, nullptr);
    }
    else
        png_set_bgr(png);
    png_write_info(png, info);
    const size_t width = size_t(bitmap.GetWidth());
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
    {
        const void* row = paletted ? static_cast<const void*>(bitmap.GetIndices() + size_t(y) * width)
                                   : static_cast<const void*>(&bitmap.Pixel(0, y));
        png_write_row(png, static_cast<png_const_bytep>(row));
    }
    png_write_end(png, info);
    return true;
}
} // namespace

void PNGRead(MBitmap& bitmap, MStream& stream)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (!png)
        MImageReaders::Fail("Could not initialize libpng.");
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        MImageReaders::Fail("Could not initialize libpng info structure.");
    }
    png_set_read_fn(png, &stream, ReadCallback);
    // Decoding into a separate bitmap leaves the caller's untouched on failure; only the final
    // Swap replaces it.
    MBitmap decoded;
    Outcome outcome = Outcome::LibraryError;
    try
    {
        outcome = Decode(png, info, decoded);
    }
    catch (...)
    {
        // Exceptions from the bitmap and stream calls made directly in Decode arrive here, and the
        // libpng structures have no destructor to free them.
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (outcome == Outcome::BadPalette)
        MImageReaders::Fail("Error loading PNG palette.");
    if (outcome != Outcome::Done)
        MImageReaders::Fail(kLoadError);
    bitmap.Swap(decoded);
}

void PNGWrite(const MBitmap& bitmap, MStream& stream)
{
    if (bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1)
        MImageReaders::Fail("Empty image cannot be saved to PNG.");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, SilentError, SilentWarning);
    if (!png)
        MImageReaders::Fail("Could not initialize libpng.");
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        MImageReaders::Fail("Could not initialize libpng info structure.");
    }
    png_set_write_fn(png, &stream, WriteCallback, FlushCallback);
    const bool written = Encode(png, info, bitmap);
    // Runs for both outcomes, ahead of Fail. Output goes to the stream during encoding, so a
    // failure can leave part of a PNG there.
    png_destroy_write_struct(&png, &info);
    if (!written)
        MImageReaders::Fail(kLoadError);
}

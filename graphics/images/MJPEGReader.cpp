// JPEG through libjpeg-turbo. Library errors leave by a long jump to the decoding body, which
// holds nothing with a destructor; the message is kept and thrown as our own exception once
// the decompressor is destroyed. The source manager reads the stream through one 4096-byte
// buffer and ends a cut stream with a made-up end-of-image marker.

#include "core/errors/MException.h"
#include "core/streams/MStream.h"
#include "core/text/MFormatter.h"
#include "graphics/images/MJPEGEntries.h"
#include "graphics/images/MImageReaders.h"
#include "graphics/raster/MBitmap.h"

#include <cstddef>
#include <cstdio>

#include <algorithm>
#include <csetjmp>
#include <cstring>

namespace
{
constexpr size_t kBufferSize = 4096;

struct ErrorManager
{
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

struct SourceManager
{
    jpeg_source_mgr manager;
    MStream* stream;
    JOCTET* buffer;
    bool startOfFile;
};

void ErrorExit(j_common_ptr info)
{
    auto* errors = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->message);
    longjmp(errors->jump, 1);
}

void SilentOutput(j_common_ptr)
{}

void InitSource(j_decompress_ptr info)
{
    reinterpret_cast<SourceManager*>(info->src)->startOfFile = true;
}

boolean FillInputBuffer(j_decompress_ptr info)
{
    auto* source = reinterpret_cast<SourceManager*>(info->src);
    int64_t got = 0;
    try
    {
        got = source->stream->Read(source->buffer, int64_t(kBufferSize));
    }
    catch (...)
    {
        got = 0; // a failing stream ends the data like a cut file
    }
    if (got <= 0)
    {
        if (source->startOfFile)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        source->buffer[0] = JOCTET(0xFF);
        source->buffer[1] = JOCTET(JPEG_EOI);
        got = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = size_t(got);
    source->startOfFile = false;
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* source = info->src;
    while (count > long(source->bytes_in_buffer))
    {
        count -= long(source->bytes_in_buffer);
        FillInputBuffer(info);
    }
    source->next_input_byte += size_t(count);
    source->bytes_in_buffer -= size_t(count);
}

void TermSource(j_decompress_ptr)
{}

// libjpeg's own limit on sides; the decoder also needs about six bytes per pixel for a
// progressive image's coefficients, which the pixel cap keeps bounded.
constexpr long kMemoryLimit = long(1) << 31;

// Returns true when decoded; false with errors.message set after a library error.
bool Decode(jpeg_decompress_struct& info, ErrorManager& errors, MStream& stream, MBitmap& out, bool& tooLarge)
{
    if (setjmp(errors.jump))
        return false;
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMemoryLimit;
    auto* source = static_cast<SourceManager*>((*info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(SourceManager)));
    source->buffer = static_cast<JOCTET*>(
        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, kBufferSize));
    source->stream = &stream;
    source->startOfFile = true;
    source->manager.init_source = InitSource;
    source->manager.fill_input_buffer = FillInputBuffer;
    source->manager.skip_input_data = SkipInputData;
    source->manager.resync_to_restart = jpeg_resync_to_restart;
    source->manager.term_source = TermSource;
    source->manager.next_input_byte = nullptr;
    source->manager.bytes_in_buffer = 0;
    info.src = &source->manager;

    jpeg_read_header(&info, TRUE);
    // Pixels arrive in the bitmap's own byte order with alpha 255, straight into its rows.
    info.out_color_space = JCS_EXT_BGRA;
    bool fits = false;
    MImage::PixelCount(info.image_width, info.image_height, &fits);
    if (info.image_width > JDIMENSION(kJPEGMaxSide) || info.image_height > JDIMENSION(kJPEGMaxSide) || !fits)
    {
        tooLarge = true;
        return false;
    }
    // Every 8 x 8 block of the full-resolution component costs at least one bit of Huffman-coded
    // data, so the rest of the file bounds the size it can hold: a small file declaring a huge
    // image is refused before anything is allocated (cut short, it would decode as mostly gray).
    // Arithmetic coding can go below a bit per block; one bit per 64 blocks still refuses such
    // a file and passes any real picture.
    const int64_t left = MImageReaders::RemainingBytes(stream);
    if (left >= 0)
    {
        const uint64_t blocks =
            (uint64_t(info.image_width) + 7) / 8 * ((uint64_t(info.image_height) + 7) / 8);
        const uint64_t blocksPerBit = info.arith_code ? 64 : 1;
        if ((uint64_t(left) + source->manager.bytes_in_buffer) * 8 * blocksPerBit < blocks)
            ERREXIT(&info, JERR_INPUT_EOF);
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 4)
        ERREXIT(&info, JERR_BAD_J_COLORSPACE);
    out.SetSizeForOverwrite(MSize{int32_t(info.output_width), int32_t(info.output_height)});
    constexpr JDIMENSION kRowsPerCall = 16;
    JSAMPROW rows[kRowsPerCall];
    while (info.output_scanline < info.output_height)
    {
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION wanted = std::min(kRowsPerCall, info.output_height - first);
        for (JDIMENSION k = 0; k < wanted; ++k)
            rows[k] = reinterpret_cast<JSAMPROW>(&out.Pixel(0, int32_t(first + k)));
        if (jpeg_read_scanlines(&info, rows, wanted) == 0)
            ERREXIT(&info, JERR_INPUT_EOF);
    }
    jpeg_finish_decompress(&info);
    return true;
}
} // namespace

void JPEGRead(MBitmap& bitmap, MStream& stream)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = ErrorExit;
    errors.manager.output_message = SilentOutput;
    errors.message[0] = 0;
    MBitmap decoded;
    bool tooLarge = false;
    bool done = false;
    try
    {
        done = Decode(info, errors, stream, decoded, tooLarge);
    }
    catch (...)
    {
        jpeg_destroy_decompress(&info);
        throw;
    }
    jpeg_destroy_decompress(&info);
    if (!done)
    {
        MFormatter message("Error loading JPEG file - {0}");
        message.Arg(tooLarge ? MString("Image too large") : MString::FromCString(errors.message));
        throw MException(MString(), message);
    }
    bitmap.Swap(decoded);
}

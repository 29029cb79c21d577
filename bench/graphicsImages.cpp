// Loading images from memory beside the bare decoders on the same data, in the same run;
// ratio = ours / anchor:
//   "background"   a 1600 x 1280 JPEG through JPEGRead, against libjpeg-turbo decoding it
//                  to RGB rows as djpeg does;
//   "strip"        a 128 x 7808 knob strip (61 frames of 128 x 128) as MIMG with JPEG
//                  colours and a zlib alpha plane of frame differences, against the same
//                  JPEG decode plus a bare zlib inflate of the alpha plane;
//   "strip zlib"   the same strip as MIMG of zlib-compressed pixels, against a bare inflate.
#include "AnchorRatio.h"

#include "core/streams/MMemoryStream.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/images/MImageReaders.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

// A picture with the smooth shading and hard edges of a plug-in's artwork, RGBA bytes.
Bytes Artwork(int32_t width, int32_t height, int32_t frameRows)
{
    Bytes rgba(size_t(width) * height * 4);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            const int32_t fy = frameRows > 0 ? y % frameRows : y;
            const int32_t frame = frameRows > 0 ? y / frameRows : 0;
            const double dx = x - width / 2.0, dy = fy - (frameRows > 0 ? frameRows : height) / 2.0;
            const double r = std::sqrt(dx * dx + dy * dy), angle = std::atan2(dy, dx) + frame * 0.1;
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            p[0] = uint8_t(60 + 40 * std::sin(angle * 3) + (x / 64 % 2) * 30);
            p[1] = uint8_t(90 + fy * 100 / (frameRows > 0 ? frameRows : height));
            p[2] = uint8_t(120 + 60 * std::cos(r / 9));
            p[3] = frameRows > 0 ? uint8_t(std::clamp(255.0 - (r - 50) * 40, 0.0, 255.0)) : 255;
        }
    return rgba;
}

Bytes EncodeJPEG(const Bytes& rgba, int32_t width, int32_t height)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* data = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(&rgba[size_t(info.next_scanline) * width * 4]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(data, data + size);
    free(data);
    return out;
}

Bytes Deflate(const Bytes& plain)
{
    uLongf size = compressBound(uLong(plain.size()));
    Bytes out(size);
    compress2(out.data(), &size, plain.data(), uLong(plain.size()), 9);
    out.resize(size);
    return out;
}

void AppendInt32(Bytes& out, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

Bytes MIMG(int32_t width, int32_t height, int32_t frameRows, int32_t type, const Bytes& colour,
           const Bytes& alpha)
{
    Bytes out{'M', 'I', 'M', 'G'};
    for (int32_t v : {width, height, frameRows, type, int32_t(colour.size()), int32_t(alpha.size())})
        AppendInt32(out, v);
    out.insert(out.end(), 8, 0xFF);
    out.insert(out.end(), colour.begin(), colour.end());
    out.insert(out.end(), alpha.begin(), alpha.end());
    return out;
}

// What djpeg does with the file: RGB rows out of libjpeg-turbo, read from memory.
void DecodeLikeDjpeg(const Bytes& jpeg, Bytes& rgb)
{
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    rgb.resize(size_t(info.output_width) * info.output_height * 3);
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = &rgb[size_t(info.output_scanline) * info.output_width * 3];
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

void Inflate(const Bytes& packed, Bytes& plain)
{
    uLongf size = uLongf(plain.size());
    uncompress(plain.data(), &size, packed.data(), uLong(packed.size()));
}

enum Case : int64_t
{
    Background,
    Strip,
    StripZlib
};

void BM_ImageLoad(benchmark::State& state)
{
    const auto kind = Case(state.range(0));
    const int32_t width = kind == Background ? 1600 : 128, height = kind == Background ? 1280 : 7808;
    const int32_t frameRows = kind == Background ? 0 : 128;
    const Bytes rgba = Artwork(width, height, frameRows);
    const size_t count = size_t(width) * height;

    Bytes file, jpeg, alphaPacked, pixelsPacked;
    if (kind != StripZlib)
        jpeg = EncodeJPEG(rgba, width, height);
    if (kind == Strip)
    {
        Bytes alpha(count);
        const size_t n = size_t(frameRows) * width;
        for (size_t i = 0; i < count; ++i)
            alpha[i] = uint8_t(rgba[i * 4 + 3] - (i >= n ? rgba[(i % n) * 4 + 3] : 0) + (i >= n ? 128 : 0));
        alphaPacked = Deflate(alpha);
        file = MIMG(width, height, frameRows, 2, jpeg, alphaPacked);
    }
    else if (kind == StripZlib)
    {
        Bytes bgra(rgba);
        for (size_t i = 0; i < count; ++i)
            std::swap(bgra[i * 4], bgra[i * 4 + 2]);
        pixelsPacked = Deflate(bgra);
        file = MIMG(width, height, 0, 0, pixelsPacked, {});
    }
    else
        file = jpeg;

    MBitmap bitmap;
    const auto ours = [&] {
        MMemoryStream stream;
        stream.Attach(file.data(), int64_t(file.size()));
        if (kind == Background)
            JPEGRead(bitmap, stream);
        else
            MIMGRead(bitmap, stream);
        benchmark::DoNotOptimize(bitmap.GetPixels());
    };
    Bytes rgb, plain(kind == StripZlib ? count * 4 : count);
    const auto anchor = [&] {
        if (kind != StripZlib)
            DecodeLikeDjpeg(jpeg, rgb);
        if (kind != Background)
            Inflate(kind == Strip ? alphaPacked : pixelsPacked, plain);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::DoNotOptimize(plain.data());
    };
    for (auto _ : state)
        ours();
    ReportAnchorRatio(state, ours, anchor);
    state.SetLabel(kind == Background ? "background" : kind == Strip ? "strip" : "strip zlib");
}
} // namespace

BENCHMARK(BM_ImageLoad)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

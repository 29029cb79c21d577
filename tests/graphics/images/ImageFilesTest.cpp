// Image readers against fixtures from independent tools (tests/data/images/make_images.py:
// cjpeg/djpeg, ImageMagick, zlib), PNG written here checked by pngcheck and ImageMagick,
// hostile sizes and cut files in every format.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/images/MImageReaders.h"
#include "storage/streams/MCompressionStreams.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

namespace
{
using Bytes = std::vector<uint8_t>;
const std::string kData = std::string(THRUMWELL_TEST_DATA) + "/images/";

// A file that cannot be opened gives an empty vector and no exception.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The bitmap's pixels (palette colours for a paletted one) as R, G, B, A bytes.
Bytes ToRGBA(const MBitmap& bitmap)
{
    // ConvertToRGB works in place, so it runs on a copy and the caller's bitmap stays paletted.
    MBitmap plain(bitmap);
    plain.ConvertToRGB();
    Bytes out;
    for (int32_t y = 0; y < plain.GetHeight(); ++y)
        for (int32_t x = 0; x < plain.GetWidth(); ++x)
        {
            const MColor p = plain.Pixel(x, y);
            out.insert(out.end(), {p.r, p.g, p.b, p.a});
        }
    return out;
}

using Reader = void (*)(MBitmap&, MStream&);
// Fixes the third argument of TGARead so that the TGA reader has the same signature as the others
// and fits the function pointer.
void ReadTGA(MBitmap& b, MStream& s)
{
    TGARead(b, s, false);
}

// Exceptions from the reader pass through to the caller, which the tests of damaged files rely on.
void ReadBytes(Reader reader, const Bytes& bytes, MBitmap& bitmap)
{
    MMemoryStream stream;
    stream.Attach(bytes.data(), int64_t(bytes.size()));
    reader(bitmap, stream);
}

bool HaveTool(const char* tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns what the command wrote to its standard output, zero bytes included, since each piece is
// appended by length. An exit status other than 0 replaces the output by a marker, and a pipe that
// cannot be opened gives an empty string.
std::string RunTool(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char piece[4096];
    for (size_t n; (n = fread(piece, 1, sizeof piece, pipe)) > 0;)
        out.append(piece, n);
    if (pclose(pipe) != 0)
        out = "<failed>";
    return out;
}

// A fixture is compared with a file of the same name plus .rgba, and paletted tells whether the
// decoded bitmap should keep its palette.
struct Fixture
{
    const char* name;
    Reader reader;
    bool paletted;
};
} // namespace

TEST(ImageFiles, FixturesDecodeToTheReferencePixels)
{
    const Fixture cases[] = {
        {"type0.mimg", MIMGRead, false},  {"type1.mimg", MIMGRead, false},  {"strip.mimg", MIMGRead, false},
        {"photo.jpg", JPEGRead, false},   {"gray.jpg", JPEGRead, false},    {"rgb16.png", PNGRead, false},
        {"gray4.png", PNGRead, true},     {"palette2.png", PNGRead, true},  {"im_rle32.tga", ReadTGA, false},
        {"im_raw24.tga", ReadTGA, false}, {"im_mapped.tga", ReadTGA, true},
    };
    for (const Fixture& c : cases)
    {
        SCOPED_TRACE(c.name);
        MBitmap bitmap;
        ReadBytes(c.reader, ReadFile(kData + c.name), bitmap);
        EXPECT_EQ(bitmap.IsPaletted(), c.paletted);
        EXPECT_EQ(ToRGBA(bitmap), ReadFile(kData + c.name + ".rgba"));
    }
}

TEST(ImageFiles, LoadImageFileFallsBackToTGAAndNamesThePath)
{
    const auto dir = std::filesystem::temp_directory_path() / "thrumwell-images-test";
    std::filesystem::create_directories(dir);
    // A PNG named .jpg fails as JPEG and as TGA.
    const std::string wrong = (dir / "logo.jpg").string();
    std::filesystem::copy_file(kData + "rgb16.png", wrong, std::filesystem::copy_options::overwrite_existing);
    // A TGA under any other name loads through the fallback; a dot in a folder name is no extension.
    std::filesystem::create_directories(dir / "images.old");
    const std::string tga = (dir / "images.old" / "logo").string();
    std::filesystem::copy_file(kData + "im_rle32.tga", tga,
                               std::filesystem::copy_options::overwrite_existing);
    MBitmap bitmap;
    LoadImageFile(bitmap, MString::FromCString(tga.c_str()));
    EXPECT_EQ(ToRGBA(bitmap), ReadFile(kData + "im_rle32.tga.rgba"));
    // The two bad paths cover content that does not fit its extension and a file that does not
    // exist. Both must end in the same message with the path in quotes, whichever reader failed.
    for (const std::string& bad : {wrong, (dir / "missing.png").string()})
    {
        try
        {
            LoadImageFile(bitmap, MString::FromCString(bad.c_str()));
            ADD_FAILURE() << bad;
        }
        catch (const MException& e)
        {
            EXPECT_EQ(e.GetMessage(),
                      MString::FromCString(("Could not load image \"" + bad + "\".").c_str()));
        }
    }
    // The bitmap still holds the TGA loaded before the loop, so both failed loads must have left
    // it alone.
    EXPECT_EQ(ToRGBA(bitmap), ReadFile(kData + "im_rle32.tga.rgba")) << "a failed load keeps the bitmap";
    std::filesystem::remove_all(dir);
}

TEST(ImageFiles, WrittenPNGPassesPngcheckAndDecodesElsewhere)
{
    if (!HaveTool("pngcheck") || !HaveTool("convert"))
        GTEST_SKIP() << "pngcheck or ImageMagick missing (scripts/setup-deps)";
    const auto dir = std::filesystem::temp_directory_path() / "thrumwell-png-test";
    std::filesystem::create_directories(dir);
    // An odd width and channels that vary at different rates make swapped channels or shifted rows
    // visible. The alpha x * y reaches 360 and wraps at 256.
    MBitmap plain(MSize{37, 11});
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 37; ++x)
            plain.Pixel(x, y) = MColor{uint8_t(x * 7), uint8_t(y * 23), uint8_t(x ^ y), uint8_t(x * y)};
    MBitmap paletted;
    MColor palette[256];
    // The first four entries have the alphas 0, 60, 120 and 180 and the rest are opaque, so the
    // palette has to carry transparency through the file.
    for (int i = 0; i < 256; ++i)
        palette[i] =
            MColor::FromRGBA(uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), uint8_t(i < 4 ? 60 * i : 255));
    paletted.CreateDirectAccessPaletted(MSize{9, 5}, palette);
    // The 45 indices fill the 9 x 5 bitmap and run from 0 to 220 in steps of 5.
    for (int i = 0; i < 45; ++i)
        paletted.GetIndices()[i] = uint8_t(i * 5);
    for (const MBitmap* bitmap : {&plain, &paletted})
    {
        const std::string file = (dir / "out.png").string();
        bitmap->SavePNG(MString::FromCString(file.c_str()));
        EXPECT_NE(RunTool("pngcheck -q " + file + " 2>&1"), "<failed>");
        // The raw RGBA output has no header, so it can be compared byte for byte with the source
        // pixels.
        const std::string decoded = RunTool("convert " + file + " -depth 8 rgba:-");
        const Bytes expected = ToRGBA(*bitmap);
        EXPECT_EQ(Bytes(decoded.begin(), decoded.end()), expected);
        MBitmap back;
        back.LoadPNG(MString::FromCString(file.c_str()));
        EXPECT_EQ(ToRGBA(back), expected);
        // A paletted bitmap must come back paletted and a true colour one must not, which the
        // pixel comparison alone would not show.
        EXPECT_EQ(back.IsPaletted(), bitmap->IsPaletted());
    }
    std::filesystem::remove_all(dir);
}

TEST(ImageFiles, HostileSizesAndCutFilesThrowAndKeepTheBitmap)
{
    Bytes hugeMimg = ReadFile(kData + "type0.mimg");
    // The MIMG sides are little-endian from offset 4 on: the bytes 01 00 04 00 read as 0x00040001,
    // which is 262145.
    hugeMimg[4] = 0x01, hugeMimg[5] = 0x00, hugeMimg[6] = 0x04, hugeMimg[7] = 0x00; // 262145 wide
    Bytes bigMimg = ReadFile(kData + "type0.mimg");
    bigMimg[4] = 0x00, bigMimg[5] = 0x00, bigMimg[6] = 0x04, bigMimg[7] = 0x00; // 262144 x 262144
    bigMimg[8] = 0x00, bigMimg[9] = 0x00, bigMimg[10] = 0x04, bigMimg[11] = 0x00;
    Bytes tallMimg = ReadFile(kData + "type0.mimg"); // fits the cap, but the data cannot fill it
    tallMimg[8] = 0x00, tallMimg[9] = 0x40;
    Bytes hugeTga = ReadFile(kData + "im_raw24.tga");
    // A TGA header holds width and height as 16-bit values at offsets 12 and 14, so both become
    // 65535, over four billion pixels together.
    hugeTga[12] = hugeTga[13] = hugeTga[14] = hugeTga[15] = 0xFF;
    Bytes hugePng = ReadFile(kData + "gray4.png");
    // PNG numbers are big-endian, and the width starts at offset 16 behind the signature and the
    // chunk's length and type: 0x000F4241 is 1000001.
    hugePng[16] = 0x00, hugePng[17] = 0x0F, hugePng[18] = 0x42, hugePng[19] = 0x41; // 1000001 wide
    // A bare header of depth 7: no pixel form, whatever size it declares (here 831 MiB).
    const Bytes oddDepthTga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x40, 0xF4, 0x33, 7, 0};
    // Cutting 3 bytes removes exactly the last 24-bit pixel.
    Bytes cutRaw24 = ReadFile(kData + "im_raw24.tga"), cutRaw32 = ReadFile(kData + "im_raw24.tga");
    cutRaw24.resize(cutRaw24.size() - 3);
    cutRaw32[16] = 32; // the 24-bit pixels now fall a quarter short of 32-bit ones
    struct Case
    {
        const char* what;
        Reader reader;
        Bytes bytes;
        const char* message;
        int32_t code = 0;
    };
    // A null message accepts an MException with any text and code, and code 0 is expected where a
    // row gives none.
    std::vector<Case> cases = {
        {"mimg side", MIMGRead, hugeMimg, "MIMG file is corrupt."},
        {"mimg pixel cap", MIMGRead, bigMimg, "MIMG file is corrupt."},
        {"mimg too little data", MIMGRead, tallMimg, "MIMG file is corrupt."},
        {"tga pixel cap", ReadTGA, hugeTga, "TGA image file is corrupt."},
        {"png side", PNGRead, hugePng, "Error loading a PNG file."},
        {"empty jpeg", JPEGRead, Bytes{}, "Error loading JPEG file - Empty input file"},
        {"short tga", ReadTGA, Bytes(17, 0), "Invalid file contents. No TGA header present.",
         MException::StreamData},
        {"tga unknown depth", ReadTGA, oddDepthTga, "Invalid file contents. Invalid TGA header.",
         MException::StreamData},
        // Pixels read one by one end as a short read; the raw 32-bit block in one request.
        {"cut raw 24-bit tga", ReadTGA, cutRaw24, "Could not read the required data from stream.",
         MException::StreamData},
        {"cut raw 32-bit tga", ReadTGA, cutRaw32, "TGA image file is corrupt."},
    };
    // Every fixture cut short fails too: the colour-mapped TGA included.
    // (A cut JPEG, type 1 MIMG included, ends in a made-up end marker and decodes.)
    for (const char* name : {"type0.mimg", "strip.mimg", "rgb16.png", "palette2.png", "im_rle32.tga",
                             "im_raw24.tga", "im_mapped.tga"})
    {
        const std::string n = name;
        const Reader reader = n.ends_with(".mimg") ? MIMGRead : n.ends_with(".png") ? PNGRead : ReadTGA;
        Bytes bytes = ReadFile(kData + n);
        bytes.resize(bytes.size() - (n.ends_with(".tga") ? 3 : 20)); // past type0.mimg's trailing bytes
        cases.push_back({name, reader, bytes, nullptr});
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A small bitmap with a known colour stands ready before each read. A reader that resized
        // or wrote to it before failing would change the width or the last pixel checked below.
        MBitmap bitmap(MSize{3, 2});
        bitmap.Fill(MColor{1, 2, 3, 4});
        try
        {
            ReadBytes(c.reader, c.bytes, bitmap);
            ADD_FAILURE() << "no error";
        }
        catch (const MException& e)
        {
            if (c.message)
            {
                EXPECT_EQ(e.GetMessage(), MString::FromCString(c.message));
                EXPECT_EQ(e.GetCode(), c.code);
            }
        }
        EXPECT_EQ(bitmap.GetWidth(), 3);
        EXPECT_EQ(bitmap.Pixel(2, 1), (MColor{1, 2, 3, 4}));
    }
}

TEST(ImageFiles, DeclaredSizesTheDataCannotHoldAreRefusedBeforeAllocating)
{
    // gray4.png declaring 16384 x 16384 (the pixel cap exactly), its header checksum made right.
    Bytes png = ReadFile(kData + "gray4.png");
    // Width and height lie at offsets 16 and 20, and the bytes 00 00 40 00 are 16384 in big-endian
    // order.
    for (int at : {16, 20})
        png[size_t(at)] = 0, png[size_t(at + 1)] = 0, png[size_t(at + 2)] = 0x40, png[size_t(at + 3)] = 0;
    // The checksum covers the 4 bytes of the chunk type and the 13 bytes of header data, 17 from
    // offset 12, and is stored big-endian at offset 29. With the old one the file could be refused
    // for its checksum before its size mattered.
    const uLong crc = crc32(0, png.data() + 12, 17);
    for (int k = 0; k < 4; ++k)
        png[size_t(29 + k)] = uint8_t(crc >> (24 - 8 * k));
    // photo.jpg declaring 65500 x 4000 in its frame header.
    Bytes jpeg = ReadFile(kData + "photo.jpg");
    size_t frame = 0;
    // Looks for a frame header marker, 0xFF followed by 0xC0 to 0xC3, which the mask 0xFC reduces
    // to one comparison. The bound keeps the size bytes up to frame + 8 inside the file.
    while (frame + 9 < jpeg.size() && !(jpeg[frame] == 0xFF && (jpeg[frame + 1] & 0xFC) == 0xC0))
        ++frame;
    ASSERT_LT(frame + 9, jpeg.size());
    // After the marker come two bytes of length and one of precision, then the height at offset 5
    // and the width at offset 7, high byte first.
    jpeg[frame + 5] = 4000 >> 8, jpeg[frame + 6] = 4000 & 0xFF;
    jpeg[frame + 7] = 65500 >> 8, jpeg[frame + 8] = 65500 & 0xFF;
    const struct
    {
        const char* what;
        Reader reader;
        const Bytes& bytes;
        const char* message;
    } cases[] = {
        {"png", PNGRead, png, "Error loading a PNG file."},
        {"jpeg", JPEGRead, jpeg, "Error loading JPEG file - Premature end of input file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        MBitmap bitmap;
        // The counter starts after the bitmap and the file bytes exist, so the blocks it sees
        // belong to the read and to the handling of its error.
        thrumwell::test::AllocationCounter counter;
        try
        {
            ReadBytes(c.reader, c.bytes, bitmap);
            ADD_FAILURE() << "no error";
        }
        catch (const MException& e)
        {
            EXPECT_EQ(e.GetMessage(), MString::FromCString(c.message));
        }
        if (thrumwell::test::AllocationCountingAvailable())
        {
            // The limit is 1 MiB. The sizes declared above come to more than 260 million pixels
            // each, so a buffer made for either of them would go far beyond it.
            EXPECT_LT(counter.LargestBlock(), 1u << 20);
        }
    }
}

TEST(ImageFiles, TGAPacketsAndPixelForms)
{
    // 4 x 1 true colour, 16 bits, run-length: a run of 3 of 0xFFFF, then a raw 0x7FFF.
    const Bytes rle16 = {0, 0, 10, 0, 0,  0,    0,    0,    0,    0,    0,    0,
                         4, 0, 1,  0, 16, 0x20, 0x82, 0xFF, 0xFF, 0x00, 0xFF, 0x7F};
    MBitmap bitmap;
    // The packet byte 0x82 has its top bit set and means a run of 2 + 1 = 3 pixels, while 0x00
    // announces one raw pixel. In each 16-bit value a 5-bit channel of 31 becomes 31 << 3 = 0xF8,
    // and the top bit chooses alpha 128 or 0.
    ReadBytes(ReadTGA, rle16, bitmap);
    ASSERT_EQ(bitmap.GetWidth(), 4);
    EXPECT_EQ(bitmap.Pixel(2, 0), (MColor{0xF8, 0xF8, 0xF8, 128}));
    EXPECT_EQ(bitmap.Pixel(3, 0), (MColor{0xF8, 0xF8, 0xF8, 0}));
    // A run that claims more pixels than are left stops at the last pixel.
    const Bytes overlong = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 8, 0x20, 0xFF, 77};
    // The packet byte 0xFF asks for 128 pixels where the image has 2. The single 8-bit value 77
    // becomes an opaque grey.
    ReadBytes(ReadTGA, overlong, bitmap);
    EXPECT_EQ(bitmap.Pixel(1, 0), (MColor{77, 77, 77, 255}));
    // Width 0: an empty bitmap and no error.
    const Bytes empty = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 32, 0};
    ReadBytes(ReadTGA, empty, bitmap);
    // The bitmap still held the two pixels of the image before, so the read must also have
    // released those.
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.GetPixels(), nullptr);
}

TEST(ImageFiles, FrameDeltas)
{
    // One channel of a 1 x 4 strip, frames of 2 rows, each against the decoded frame above.
    MBitmap strip(MSize{1, 4});
    const uint8_t stored[] = {10, 20, 128, 128};
    for (int y = 0; y < 4; ++y)
        strip.Pixel(0, y) = MColor{stored[y], 128, 128, 128};
    // A stored 128 means no difference, so row 2 repeats the 10 of row 0 and row 3 repeats the 20
    // of row 1.
    strip.DecodeFrameDeltas(2);
    EXPECT_EQ(strip.Pixel(0, 2).b, 10);
    EXPECT_EQ(strip.Pixel(0, 3).b, 20);
    // The alpha plane against the first frame: 0x00 against 0x10 gives 0x90; partial frame.
    MBitmap alpha(MSize{2, 5});
    const Bytes plane = {0x10, 1, 2, 3, 0x00, 128, 200, 128, 128, 0};
    MMemoryStream source;
    source.Attach(plane.data(), int64_t(plane.size()));
    // Each alpha is the stored byte plus the first frame's byte plus 128, modulo 256: 128 + 1 +
    // 128 = 257 gives 1. Row 4 is the first row of an unfinished third frame and is measured
    // against row 0, which gives 0x10; the second frame would have given 0x90.
    alpha.ReadFrameAlpha(2, source);
    EXPECT_EQ(alpha.Pixel(0, 2).a, 0x90);
    EXPECT_EQ(alpha.Pixel(1, 2).a, 1);
    EXPECT_EQ(alpha.Pixel(0, 4).a, 0x10);
    EXPECT_EQ(alpha.Pixel(1, 4).a, uint8_t(0 + 1 + 128));
}

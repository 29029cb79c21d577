/*
 * Checks coverage masks from loading to colouring, disc drawing and resizing. The helpers build
 * the stream bytes by hand, optionally deflate them, and turn a failed load into its message, so a
 * test can corrupt one field and see which error it raises. Every test makes its own masks, but
 * the steps within a test share them, so a Fill(0) between discs or a ClearChanged before a resize
 * decides what the next expectation sees.
 */
#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace
{
// Twenty header bytes precede the coverage: four of magic, then width, height and two zero words,
// low byte first on any host. The coverage length is not checked against the sizes, which lets
// callers build truncated streams.
std::string MaskStream(uint32_t width, uint32_t height, const std::string& coverage,
                       const char* magic = "MASK")
{
    std::string s(magic, 4);
    for (uint32_t v : {width, height, 0u, 0u})
        for (int i = 0; i < 4; ++i)
            s.push_back(char((v >> (8 * i)) & 255));
    return s + coverage;
}

std::string Compress(const std::string& data)
{
    // compressBound gives the worst-case size; compress then stores the real length in size, and
    // the resize drops the unused tail.
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
             uLong(data.size()));
    out.resize(size);
    return out;
}

// An empty result means the load succeeded, and "?" an exception without a literal text, so
// neither can pass for an expected message.
std::string MessageOf(const std::string& bytes)
{
    MAlphaMask mask;
    try
    {
        mask.Load(bytes.data(), int64_t(bytes.size()), false);
    }
    catch (const MException& e)
    {
        return std::string(e.GetMessage().GetLiteral() ? e.GetMessage().GetLiteral() : "?");
    }
    return "";
}

void Load(MAlphaMask& mask, const std::string& bytes)
{
    mask.Load(bytes.data(), int64_t(bytes.size()), false);
}
} // namespace

TEST(AlphaMaskTest, ReadsAMaskStream)
{
    MAlphaMask mask;
    const std::string s = MaskStream(2, 3, "\x01\x02\x03\x04\x05\x06");
    mask.Load(s.data(), int64_t(s.size()), false);
    EXPECT_EQ(mask.GetWidth(), 2);
    EXPECT_EQ(mask.GetHeight(), 3);
    EXPECT_EQ(mask.GetClip(), (MRect{0, 0, 1, 2}));
    EXPECT_EQ(mask.Row(2)[1], 6);

    MAlphaMask packed;
    const std::string z = Compress(s);
    packed.Load(z.data(), int64_t(z.size()), true);
    EXPECT_EQ(packed.Row(1)[0], 3);
    MAlphaMask plainAsCompressed; // the inflating attempt fails, the plain read follows
    plainAsCompressed.Load(s.data(), int64_t(s.size()), true);
    EXPECT_EQ(plainAsCompressed.Row(2)[1], 6);
}

TEST(AlphaMaskTest, BadStreamsThrowAndKeepTheMask)
{
    const std::string readError = "Could not read the required data from stream.";
    const std::string invalid = "Alphamask stream content is invalid.";
    EXPECT_EQ(MessageOf(MaskStream(1, 1, "x", "MASX")), invalid);
    EXPECT_EQ(MessageOf(MaskStream(1, 1, "x", "NASK")), invalid);
    // Ten bytes end halfway through the height, so the header itself cannot be read.
    EXPECT_EQ(MessageOf(MaskStream(1, 1, "x").substr(0, 10)), readError);
    // A truncated coverage block fails instead of loading uninitialised bytes.
    EXPECT_EQ(MessageOf(MaskStream(4, 4, "12345")), readError);
    // Sizes whose product wraps 32 bits, or beyond the pixel cap, are corrupt data.
    EXPECT_EQ(MessageOf(MaskStream(0x10000, 0x10001, "x")), invalid);
    // As a signed 32-bit number this width is -1. The message also shows that sizes are checked
    // before the coverage, which is far too short here, is read.
    EXPECT_EQ(MessageOf(MaskStream(0xFFFFFFFFu, 1, "x")), invalid);

    MAlphaMask mask;
    Load(mask, MaskStream(1, 1, "\x07"));
    const std::string truncated = MaskStream(3, 3, "12");
    EXPECT_THROW(mask.Load(truncated.data(), int64_t(truncated.size()), true), MException);
    EXPECT_EQ(mask.GetWidth(), 1);
    EXPECT_EQ(mask.Row(0)[0], 7);
}

TEST(AlphaMaskTest, ColoredBitmapIsCachedUntilTheCoverageChanges)
{
    MAlphaMask mask;
    mask.SetSize(MSize{3, 1});
    mask.At(0, 0) = 255;
    mask.At(1, 0) = 128;
    mask.At(2, 0) = 255;
    const MColor red = MColor::FromRGBA(255, 0, 0, 255);
    MBitmap* first = mask.GetColoredBitmap(red);
    EXPECT_EQ(first->Pixel(0, 0), red);
    EXPECT_EQ(first->Pixel(1, 0).a, 128);
    EXPECT_EQ(mask.GetColoredBitmap(red), first);
    // The colour's own alpha counts too: with 0, even a fully covered pixel comes out transparent.
    EXPECT_EQ(mask.GetColoredBitmap(MColor::FromRGBA(255, 0, 0, 0))->Pixel(2, 0).a, 0);
    MBitmap* again = mask.GetColoredBitmap(red);
    // Pixel 1 had alpha 128 before the fill, so 255 below proves the colours were rebuilt;
    // comparing pointers would not show that.
    mask.Fill(255);
    MBitmap* fresh = mask.GetColoredBitmap(red);
    EXPECT_EQ(fresh->Pixel(1, 0).a, 255);
    (void)again;
}

TEST(AlphaMaskTest, FillDisc)
{
    MAlphaMask mask;
    mask.SetSize(MSize{9, 9});
    mask.Fill(0);
    mask.FillDisc(MPoint{4, 4}, 0, 255);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(mask.At(x, y), 0);
    mask.FillDisc(MPoint{4, 4}, 1, 255);
    EXPECT_GT(mask.At(3, 4), 0); // the centre row spans dx = -1..1
    EXPECT_GT(mask.At(5, 4), 0);
    EXPECT_EQ(mask.At(6, 4), 0);
    EXPECT_EQ(mask.At(2, 4), 0);
    mask.Fill(0);
    mask.FillDisc(MPoint{4, 4}, 3, 255);
    EXPECT_EQ(mask.At(4, 4), 255); // inner value ((255 + 1) * 255) >> 8
    EXPECT_EQ(mask.At(4, 1), 255); // top row: edge value min(1, 3 - 3 + 1) = 1
    EXPECT_EQ(mask.At(0, 0), 0);
    mask.Fill(0);
    mask.FillDisc(MPoint{100, 100}, 5, 255); // wholly outside
    // Centre minus radius is -4,000,000,000, below the 32-bit range, so edges worked out in plain
    // int would overflow.
    mask.FillDisc(MPoint{-2000000000, 4}, 2000000000, 255);
    EXPECT_EQ(mask.At(8, 8), 0);
}

TEST(AlphaMaskTest, Resizing)
{
    MAlphaMask mask;
    // The explicit length is needed: taken as a C string, the coverage would end at its first zero
    // byte.
    Load(mask, MaskStream(2, 2, std::string("\x00\xFF\x00\xFF", 4)));
    mask.ClearChanged();
    mask.Resize(MSize{2, 2}, 1);
    EXPECT_FALSE(mask.IsChanged());
    // The middle of three columns falls halfway between the two source columns: (0 + 255) / 2 =
    // 127.5, stored as 127.
    mask.Resize(MSize{3, 2}, 0); // an enlargement runs bilinear
    EXPECT_TRUE(mask.IsChanged());
    EXPECT_EQ(mask.At(0, 0), 0);
    EXPECT_EQ(mask.At(1, 0), 127);
    EXPECT_EQ(mask.At(2, 0), 255);
}

// Named images and image sets, and colour adjustment of bitmaps.

#include "core/errors/MException.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MColorizeSettings.h"
#include "graphics/images/MImageRegistry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// An MIMG header of type 0 with a payload that need not be valid (registration reads 36 bytes).
std::vector<uint8_t> Header(int32_t width, int32_t height)
{
    std::vector<uint8_t> bytes(36, 0xFF);
    std::memcpy(bytes.data(), "MIMG", 4);
    const int32_t fields[6] = {width, height, 0, 0, 0, 0};
    std::memcpy(bytes.data() + 4, fields, sizeof fields);
    return bytes;
}

struct Registered
{
    MImageMap map;
    std::vector<std::vector<uint8_t>> data;
    void Add(const char* name, int32_t width)
    {
        data.push_back(Header(width, width));
        RegisterEmbeddedImages(map, name, data.back().data(), int32_t(data.back().size()));
    }
};
} // namespace

TEST(ImageRegistry, SetsCollectNumberedVariantsInReverse)
{
    Registered plugin;
    plugin.Add("Knob", 32);
    plugin.Add("Knob2", 64);
    plugin.Add("Knob3", 128);
    MImageSet set;
    set.Load("Knob", &plugin.map, MColorizeSettings(), MString());
    ASSERT_EQ(set.GetCount(), 3);
    EXPECT_EQ(set.GetVariant(0)->GetWidth(), 128);
    EXPECT_EQ(set.GetVariant(2)->GetWidth(), 32);
    MImageSet again;
    again.Load("Knob2", &plugin.map, MColorizeSettings(), MString());
    ASSERT_EQ(again.GetCount(), 3); // Knob3, Knob2, Knob2
    EXPECT_EQ(again.GetVariant(1), again.GetVariant(2));
    MImageSet none;
    none.Load("Missing", &plugin.map, MColorizeSettings(), MString());
    EXPECT_EQ(none.GetCount(), 0);
}

TEST(ImageRegistry, SharedColourVariantsAndFailedDecodesStayFailed)
{
    Registered plugin;
    plugin.Add("plate", 16);
    MColorizeSettings red;
    red.enable = true;
    MImageSet a, b;
    a.Load("plate", &plugin.map, red, MString());
    b.Load("plate", &plugin.map, red, MString());
    ASSERT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a.GetVariant(0), b.GetVariant(0));
    EXPECT_EQ(a.GetVariant(0)->source, FindImage(plugin.map, "plate"));
    MString variantName = "plate#";
    variantName.Append(red.GetKey());
    EXPECT_NE(FindImage(plugin.map, variantName), nullptr);
    // The payload is no zlib stream: the variant fails through its source, every time.
    for (int i = 0; i < 2; ++i)
    {
        try
        {
            a.GetForSize(16, false);
            ADD_FAILURE();
        }
        catch (const MException& e)
        {
            EXPECT_EQ(e.GetMessage(), MString("Error loading image from a copy."));
        }
    }
}

TEST(ImageRegistry, GetForSizePicksAndHalves)
{
    MImageSet set;
    MImageEntry wide, narrow;
    wide.TakeLoaded().SetSize(MSize{128, 128});
    narrow.TakeLoaded().SetSize(MSize{64, 64});
    set.Insert(0, &wide, false);
    set.Insert(0, &narrow, false);
    EXPECT_EQ(set.GetForSize(40, false).GetWidth(), 64);
    EXPECT_EQ(set.GetForSize(66, false).GetWidth(), 64);
    EXPECT_EQ(set.GetForSize(67, false).GetWidth(), 128);
    EXPECT_EQ(set.GetForSize(500, false).GetWidth(), 128);
    EXPECT_EQ(set.GetForSize(30, true).GetWidth(), 32);
    EXPECT_EQ(set.GetForSize(15, true).GetWidth(), 16);
    EXPECT_EQ(set.GetCount(), 4);
}

TEST(ColourAdjustment, BitmapOperations)
{
    MBitmap b(MSize{3, 1});
    b.Pixel(0, 0) = MColor::FromRGBA(0, 0, 0);
    b.Pixel(1, 0) = MColor::FromRGBA(255, 255, 255);
    b.Pixel(2, 0) = MColor::FromRGBA(128, 128, 128);
    b.InvertValue();
    EXPECT_EQ(b.Pixel(0, 0), MColor::FromRGBA(255, 255, 255));
    EXPECT_EQ(b.Pixel(1, 0), MColor::FromRGBA(0, 0, 0));
    EXPECT_EQ(b.Pixel(2, 0), MColor::FromRGBA(127, 127, 127));
    b.AdjustBrightnessContrast(0, 0);
    EXPECT_EQ(b.Pixel(0, 0), MColor::FromRGBA(127, 127, 127));
    b.AdjustBrightnessContrast(1, 1);
    EXPECT_EQ(b.Pixel(1, 0), MColor::FromRGBA(255, 255, 255));
    MBitmap untouched(MSize{1, 1});
    untouched.ClearChanged();
    MColorizeSettings off;
    off.contrast = 3;
    untouched.Colorize(off);
    EXPECT_FALSE(untouched.IsChanged());
}

TEST(ColourAdjustment, KeysAndStoring)
{
    MColorizeSettings k;
    EXPECT_EQ(k.GetKey(), MString("800000FF"));
    k.enable = true;
    k.colourizeBrightness = true;
    EXPECT_EQ(k.GetKey(), MString("800000FF01"));
    k.algorithm = 2;
    EXPECT_EQ(k.GetKey(), MString("800000FF012"));
}

// Named images and image sets, and colour adjustment of bitmaps.

#include "core/errors/MException.h"
#include "core/streams/MMemoryStream.h"
#include "core/threads/MWorkerPool.h"
#include "graphics/images/MImageReaders.h"
#include "graphics/images/MImageRegistry.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MColorizeSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include <zlib.h>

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

// A whole MIMG file of type 0 (zlib-compressed RGBA, packed with zlib itself) and the pixels
// it holds: every pixel differs from its neighbours, so a row or frame out of place shows.
struct Packed
{
    std::vector<uint8_t> file;
    std::vector<uint8_t> rgba;
};

Packed PackMIMG(int32_t width, int32_t height)
{
    Packed p;
    p.rgba.resize(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < p.rgba.size(); ++i)
        p.rgba[i] = uint8_t(i * 7 + i / 4093);
    p.file = Header(width, height);
    std::memset(p.file.data() + 12, 0, 24);
    uLongf size = compressBound(uLong(p.rgba.size()));
    std::vector<uint8_t> packed(size);
    compress2(packed.data(), &size, p.rgba.data(), uLong(p.rgba.size()), 6);
    p.file.insert(p.file.end(), packed.begin(), packed.begin() + long(size));
    return p;
}

bool SamePixels(MBitmap& bitmap, const std::vector<uint8_t>& rgba)
{
    return bitmap.GetPixels() && std::memcmp(bitmap.GetPixels(), rgba.data(), rgba.size()) == 0;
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
    // A name ending in several digits goes on from its number: Icon12, then Icon13 (not Icon3).
    plugin.Add("Icon12", 16);
    plugin.Add("Icon13", 24);
    plugin.Add("Icon3", 40);
    MImageSet icons;
    icons.Load("Icon12", &plugin.map, MColorizeSettings(), MString());
    ASSERT_EQ(icons.GetCount(), 2);
    EXPECT_EQ(icons.GetVariant(0)->GetWidth(), 24);
    EXPECT_EQ(icons.GetVariant(1)->GetWidth(), 16);
}

TEST(ImageRegistry, SharedColourVariantsAndFailedDecodesFailOnce)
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
    // The payload is no zlib stream: the variant fails through its source, once; later calls
    // get the bitmap the failed attempt left, 0 x 0, and no error.
    try
    {
        a.GetForSize(16, false);
        ADD_FAILURE();
    }
    catch (const MException& e)
    {
        EXPECT_EQ(e.GetMessage(), MString("Error loading image from a copy."));
    }
    for (MImageSet* set : {&a, &b})
    {
        MBitmap& left = set->GetForSize(16, false);
        EXPECT_EQ(left.GetWidth(), 0);
        EXPECT_EQ(left.GetHeight(), 0);
    }
    EXPECT_EQ(a.GetVariant(0)->GetWidth(), 0);
    EXPECT_EQ(FindImage(plugin.map, "plate")->GetBitmap().GetWidth(), 0) << "the source failed once too";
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

TEST(ImageRegistry, DecodedAheadTheFirstUseGetsExactlyTheDecodedImage)
{
    // However the worker and the first use meet (the worker still queued, running or done),
    // the first use gets the file's pixels, or the error of a bad file and later uses its
    // empty bitmap.
    const Packed big = PackMIMG(512, 2048);
    std::vector<uint8_t> damaged = big.file;
    damaged.resize(damaged.size() / 2);
    enum Meeting
    {
        Queued,  // no worker yet: the first use decodes it itself
        Running, // taken by a worker when the first use comes
        Done,    // the worker has long finished
    };
    for (const Meeting meeting : {Queued, Running, Done})
        for (const bool bad : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "meeting " << meeting << (bad ? ", damaged" : ""));
            MWorkerPool pool;
            if (meeting != Queued)
                pool.SetWorkerCount(2);
            MImageMap map;
            const std::vector<uint8_t>& file = bad ? damaged : big.file;
            RegisterEmbeddedImages(map, "strip", file.data(), int32_t(file.size()));
            MImageEntry* entry = FindImage(map, "strip");
            entry->DecodeAhead(&pool);
            entry->DecodeAhead(&pool); // once only
            if (meeting != Queued)
                while (pool.GetQueuedCount(2) > 0)
                    std::this_thread::yield();
            // A stopped pool's workers have left their loops: the taken task ran to its end.
            if (meeting == Done)
                pool.Stop();
            EXPECT_FALSE(entry->IsLoaded());
            EXPECT_EQ(entry->GetWidth(), 512);
            for (int32_t use = 0; use < 2; ++use)
            {
                if (bad && use == 0)
                {
                    try
                    {
                        entry->GetBitmap();
                        ADD_FAILURE() << "a damaged file decoded";
                    }
                    catch (const MException& e)
                    {
                        EXPECT_EQ(e.GetMessage(), MString("Error loading image from a data storage."));
                    }
                    continue;
                }
                if (bad)
                {
                    EXPECT_EQ(entry->GetBitmap().GetWidth(), 0) << "the failure is reported once";
                    continue;
                }
                MBitmap& bitmap = entry->GetBitmap();
                EXPECT_EQ(bitmap.GetWidth(), 512);
                EXPECT_EQ(bitmap.GetHeight(), 2048);
                EXPECT_TRUE(SamePixels(bitmap, big.rgba));
            }
            EXPECT_EQ(pool.GetQueuedCount(2), 0) << "a decoding done here is not left queued";
        }
}

TEST(ImageRegistry, AnEntryGoneBeforeItsWorkerTakesNothingWithIt)
{
    // Entries freed with their decoding queued or running: the pool keeps no task of theirs,
    // and a pool that starts afterwards runs none of them.
    const Packed small = PackMIMG(64, 256);
    MWorkerPool pool;
    {
        MImageMap map;
        RegisterEmbeddedImages(map, "queued", small.file.data(), int32_t(small.file.size()));
        FindImage(map, "queued")->DecodeAhead(&pool);
        EXPECT_EQ(pool.GetQueuedCount(2), 1);
    }
    EXPECT_EQ(pool.GetQueuedCount(2), 0);
    pool.SetWorkerCount(2);
    {
        MImageMap map;
        RegisterEmbeddedImages(map, "running", small.file.data(), int32_t(small.file.size()));
        FindImage(map, "running")->DecodeAhead(&pool);
    }
    // A pool that goes first lets go of the queued task: the first use decodes, and the entry
    // leaves without touching the pool.
    {
        MImageMap map;
        RegisterEmbeddedImages(map, "orphan", small.file.data(), int32_t(small.file.size()));
        MImageEntry* orphan = FindImage(map, "orphan");
        auto gone = std::make_unique<MWorkerPool>();
        orphan->DecodeAhead(gone.get());
        RegisterEmbeddedImages(map, "never used", small.file.data(), int32_t(small.file.size()));
        FindImage(map, "never used")->DecodeAhead(gone.get());
        gone.reset();
        EXPECT_TRUE(SamePixels(orphan->GetBitmap(), small.rgba));
    }
    // Entries that are copies or already decoded hand nothing to a worker.
    MImageMap map;
    RegisterEmbeddedImages(map, "plate", small.file.data(), int32_t(small.file.size()));
    MImageEntry copy;
    copy.source = FindImage(map, "plate");
    copy.DecodeAhead(&pool);
    MImageEntry* plate = FindImage(map, "plate");
    EXPECT_TRUE(SamePixels(plate->GetBitmap(), small.rgba));
    plate->DecodeAhead(&pool);
    EXPECT_EQ(pool.GetQueuedCount(2), 0);
    EXPECT_TRUE(SamePixels(copy.GetBitmap(), small.rgba));
}

TEST(ImageRegistry, OnlyEmbeddedImagesSkipTheZlibCheckValue)
{
    // The same file with a wrong check value: an image from outside is refused, one that our
    // build embedded decodes; a cut file is refused either way.
    const Packed p = PackMIMG(32, 96);
    std::vector<uint8_t> badCheck = p.file, cut = p.file;
    badCheck.back() ^= 0x40;
    cut.resize(cut.size() - 40);
    const auto read = [](const std::vector<uint8_t>& file, bool embedded, MBitmap& bitmap) {
        MMemoryStream stream;
        stream.Attach(file.data(), int64_t(file.size()));
        embedded ? MIMGReadEmbedded(bitmap, stream) : MIMGRead(bitmap, stream);
    };
    MBitmap bitmap;
    read(p.file, false, bitmap);
    EXPECT_TRUE(SamePixels(bitmap, p.rgba));
    MBitmap embedded;
    read(badCheck, true, embedded);
    EXPECT_TRUE(SamePixels(embedded, p.rgba));
    for (const auto& [file, asEmbedded] :
         {std::pair{&badCheck, false}, std::pair{&cut, false}, std::pair{&cut, true}})
    {
        SCOPED_TRACE(testing::Message()
                     << (file == &cut ? "cut" : "bad check") << (asEmbedded ? ", embedded" : ""));
        MBitmap kept(MSize{3, 2});
        EXPECT_THROW(read(*file, asEmbedded, kept), MException);
        EXPECT_EQ(kept.GetWidth(), 3);
    }
    MImageMap map;
    RegisterEmbeddedImages(map, "badcheck", badCheck.data(), int32_t(badCheck.size()));
    EXPECT_TRUE(SamePixels(FindImage(map, "badcheck")->GetBitmap(), p.rgba));
}

// An entry that can decode again lets go of its decoded bitmap and what it keeps (a scaled
// copy in a cache slot), also with a decoding ahead still queued, and decodes again on the
// next use; an entry made by its creator stays.
TEST(ImageRegistry, UnloadedEntriesLetGoAndDecodeAgain)
{
    struct Counted : MImageAttachment
    {
        explicit Counted(int& gone) : gone(gone) {}
        ~Counted() override { ++gone; }
        int& gone;
    };
    const Packed strip = PackMIMG(64, 256);
    MImageMap map;
    RegisterEmbeddedImages(map, "strip", strip.file.data(), int32_t(strip.file.size()));
    MImageEntry* entry = FindImage(map, "strip");
    int gone = 0;
    MImage::CacheSlot& slot = entry->GetBitmap().GetCacheSlot(0);
    slot = MImage::CacheSlot{1, 2, new Counted(gone)};
    entry->Unload();
    EXPECT_FALSE(entry->IsLoaded());
    EXPECT_EQ(gone, 1) << "the copy went with the bitmap";
    EXPECT_EQ(entry->GetWidth(), 64) << "the header's size stays";
    EXPECT_TRUE(SamePixels(entry->GetBitmap(), strip.rgba)) << "decoded again";

    MWorkerPool pool; // no workers: the decoding stays queued
    entry->Unload();
    entry->DecodeAhead(&pool);
    entry->Unload();
    EXPECT_EQ(pool.GetQueuedCount(2), 0) << "the queued decoding was taken back";
    EXPECT_TRUE(SamePixels(entry->GetBitmap(), strip.rgba));

    MImageEntry made;
    made.TakeLoaded().SetSize(MSize{4, 4});
    made.Unload();
    EXPECT_TRUE(made.IsLoaded());
    EXPECT_EQ(made.GetBitmap().GetWidth(), 4);
}

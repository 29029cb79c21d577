#pragma once

// Named GUI images. An image map (the global one in MResourceRegistry::images, or one per
// plug-in) owns MImageEntry objects by name; each entry decodes its image on first use and
// keeps it. An MImageSet groups the size variants of one image (Knob3, Knob2, Knob) and
// hands out the one that suits the size it is drawn at, halving it when that is closer.
// No locks: registration, loading and painting run on the GUI thread. The one exception is
// the decoding an entry may hand to a worker ahead of its first use (DecodeAhead); the
// worker reads only the entry's source fields, which do not change once it is registered,
// and writes only into the task's own bitmap, which GetBitmap takes once the worker is done.

#include "core/containers/MArray.h"
#include "core/containers/MHashMap.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MColorizeSettings.h"
#include "storage/resources/MResourceRegistry.h"

#include <cstdint>
#include <memory>

class MWorkerPool;

class MImageEntry : public MRegistryObject
{
public:
    MImageEntry();
    // Takes back a decoding still queued, or waits for the worker that runs it.
    ~MImageEntry() override;

    // Fills a new entry from a file: a non-MIMG file is decoded (and adjusted) at once; an
    // MIMG file (or a path without extension, read as path + ".mimg") only has its header
    // read, and decodes on first use. A path without extension whose ".mimg" file is missing
    // loads path + ".png" at once. Errors of the loaders pass to the caller.
    void Load(const MString& path, const MColorizeSettings& adjustment, bool bleed);

    // The decoded bitmap. The one decoding attempt is made on the first call; when it fails,
    // that call throws its error ("Error loading image from a copy.", "... from a data
    // storage." or "Error loading image <path>.") and every later call returns the bitmap as
    // the attempt left it, 0 x 0, without an error: callers draw nothing for it and paint on.
    MBitmap& GetBitmap();
    // Starts the decoding on a worker of the pool (the registry's general pool when none is
    // given, started when it has no workers), so that the first GetBitmap finds it done or
    // waits only for the rest. GetBitmap decodes on its own thread when no worker has begun
    // yet. Nothing for an entry that is decoded, failed, already ahead or a copy of another
    // entry (its source decodes on the GUI thread).
    void DecodeAhead(MWorkerPool* pool = nullptr);

    // Forgets the decoded bitmap and what it keeps (scaled copies) when the entry can decode it
    // again (embedded data or an MIMG file), taking back or waiting for a decoding ahead; the
    // next GetBitmap decodes again. Other entries (a copy of another entry, an image decoded
    // when loaded, one made by its creator) stay.
    void Unload();

    // The image's size: the decoded bitmap's, or the header's before decoding.
    int32_t GetWidth() const { return m_loaded ? m_bitmap.GetWidth() : m_size.width; }
    int32_t GetHeight() const { return m_loaded ? m_bitmap.GetHeight() : m_size.height; }
    bool IsLoaded() const { return m_loaded; }

    // The fields, public for the registry functions below.
    MImageEntry* source = nullptr; // not owned: the entry a colour variant copies
    MString path;
    const uint8_t* data = nullptr; // not owned: an embedded MIMG file
    int32_t dataSize = 0;
    MColorizeSettings adjustment;
    bool bleed = false;

    void SetHeaderSize(MSize size) { m_size = size; }
    // A decoded entry made by its creator (half-size copies).
    MBitmap& TakeLoaded()
    {
        m_loaded = true;
        return m_bitmap;
    }

private:
    class AheadTask;
    // Decodes into `decoded` from the source fields; false with the error text on failure.
    bool Decode(MBitmap& decoded, MString& error) const;
    // The worker's result (waiting while it runs): true; false when no worker ran it, the task
    // taken back, so that the caller decodes.
    bool TakeAhead(MBitmap& decoded, MString& error, bool& ok);

    std::unique_ptr<AheadTask> m_ahead;
    bool m_loaded = false;
    MSize m_size;
    MBitmap m_bitmap;
};

using MImageMap = MStringHashMap<MRegistryObject>;

// Registers one embedded MIMG file under a name, reading only its header. A bad header
// throws and registers nothing. The data must outlive the map.
void RegisterEmbeddedImages(MImageMap& map, const char* name, const void* data, int32_t size);
// The entry registered under a name, or null.
MImageEntry* FindImage(MImageMap& map, MTextRef name);

class MImageSet
{
public:
    MImageSet() = default;
    MImageSet(const MImageSet&) = delete;
    MImageSet& operator=(const MImageSet&) = delete;
    // Deletes the half-size copies the set made; other entries belong to their maps.
    ~MImageSet();

    // The image and its numbered variants (name2, name3, ... up to 63) found in the plug-in
    // map, the global map or the folder; each found variant goes to the front. A name that
    // ends in two or more digits goes on from the number it carries (Icon12: Icon13, Icon14...).
    void Load(const MString& name, MImageMap* pluginMap, const MColorizeSettings& adjustment,
              const MString& folder);
    // Finds or loads one image (with its colour variant when the adjustment is active) and
    // puts it first; false when it is found nowhere.
    bool Add(const MString& name, MImageMap* pluginMap, const MColorizeSettings& adjustment,
             const MString& folder);
    void Insert(int32_t index, MImageEntry* entry, bool owned);
    // The first variant at least size - 2 wide (variants narrower than 8 skipped), else the
    // last; with halving allowed the first variant may be replaced by a half-size copy.
    MBitmap& GetForSize(int32_t size, bool halvingAllowed);
    // Every variant's decoding to a worker (MImageEntry::DecodeAhead).
    void DecodeAhead();

    int32_t GetCount() const { return m_variants.GetCount(); }
    MImageEntry* GetVariant(int32_t index) const { return m_variants[index]; }

private:
    MArray<MImageEntry*, 4> m_variants;
    MArray<MImageEntry*, 4> m_owned;
};

#pragma once

// The common base of the two raster types, MBitmap (32-bit colour) and MAlphaMask (8-bit
// coverage): size, the inclusive clip rectangle that limits every write, flags, the
// oversampling factor, eight cache slots and the texture record a GPU drawer attaches.
//
// Sizes: a pixel count is formed in size_t and may not exceed kMaxImagePixels; readers of
// image data check it before allocating and fail with their own corrupt-data message.

#include "graphics/raster/MRect.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// Something an image owns through a cache slot or as its texture record.
class MImageAttachment
{
public:
    virtual ~MImageAttachment();
};

class MImage
{
public:
    enum Flags : uint8_t
    {
        FlagChanged = 1,      // pixels or size changed since the texture was built
        FlagTexture = 2,      // kept by the texture cache
        FlagFollowsScale = 4, // drawn at the GUI scale
        FlagSharp = 8         // enlarged with nearest filtering by a GPU drawer
    };
    static constexpr int32_t kCacheSlots = 8;
    // 2^28 pixels: 1 GiB of 32-bit pixels, far beyond any GUI image.
    static constexpr size_t kMaxImagePixels = size_t(1) << 28;

    struct CacheSlot
    {
        int32_t key = -1;
        int32_t kind = 0; // 2 when the slot owns its object
        MImageAttachment* object = nullptr;
    };

    MImage() = default;
    MImage(const MImage&) = delete;
    MImage& operator=(const MImage&) = delete;
    virtual ~MImage();
    // Deletes what the cache slots own (scaled copies) and empties them, with the texture.
    void DropCaches();

    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    const MRect& GetClip() const { return m_clip; }
    uint8_t GetFlags() const { return m_flags; }
    void SetFlags(uint8_t flags) { m_flags = flags; }
    bool IsChanged() const { return (m_flags & FlagChanged) != 0; }
    // Every change of pixels or size also counts up the content version, which a texture
    // compares with the version it was built from (a mask refilled in place is new content).
    void MarkChanged()
    {
        m_flags |= FlagChanged;
        ++m_version;
    }
    uint32_t GetVersion() const { return m_version; }
    void ClearChanged() { m_flags &= uint8_t(~FlagChanged); }
    uint8_t GetOversampling() const { return m_oversampling; }
    void SetOversampling(uint8_t factor) { m_oversampling = factor; }
    CacheSlot& GetCacheSlot(int32_t index) { return m_slots[index]; }
    MImageAttachment* GetTexture() const { return m_texture.load(std::memory_order_acquire); }
    // Takes ownership; the previous record is deleted.
    void SetTexture(MImageAttachment* texture);
    // Hands the texture record over to the caller (null when there is none). Atomic, so the
    // GPU layer releasing every texture and a worker destroying the image never both delete it.
    MImageAttachment* TakeTexture() { return m_texture.exchange(nullptr, std::memory_order_acq_rel); }

    // width * height as size_t; 0 for a non-positive side. True in `fits` when within the cap.
    static size_t PixelCount(int64_t width, int64_t height, bool* fits = nullptr);

protected:
    void SetDimensions(int32_t width, int32_t height);
    void DropTexture();

    int32_t m_width = 0;
    int32_t m_height = 0;
    MRect m_clip;
    int32_t m_extra1 = 0;
    int32_t m_extra2 = 0;
    uint8_t m_flags = FlagFollowsScale;
    uint8_t m_oversampling = 1;
    CacheSlot m_slots[kCacheSlots];
    uint32_t m_version = 0;
    std::atomic<MImageAttachment*> m_texture{nullptr};
};

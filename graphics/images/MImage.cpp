#include "graphics/images/MImage.h"

MImageAttachment::~MImageAttachment() = default;

MImage::~MImage()
{
    DropCaches();
}

void MImage::DropCaches()
{
    for (CacheSlot& slot : m_slots)
    {
        if (slot.kind == 2)
            delete slot.object;
        slot = CacheSlot{};
    }
    DropTexture();
}

void MImage::SetTexture(MImageAttachment* texture)
{
    MImageAttachment* old = m_texture.exchange(texture, std::memory_order_acq_rel);
    if (old != texture)
        delete old;
}

void MImage::DropTexture()
{
    delete TakeTexture();
}

size_t MImage::PixelCount(int64_t width, int64_t height, bool* fits)
{
    const size_t count = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    if (fits)
        *fits = width <= int64_t(kMaxImagePixels) && height <= int64_t(kMaxImagePixels) &&
                count <= kMaxImagePixels;
    return count;
}

void MImage::SetDimensions(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    m_clip = width > 0 && height > 0 ? MRect{0, 0, width - 1, height - 1} : MRect{};
}

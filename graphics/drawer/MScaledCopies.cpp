#include "graphics/drawer/MScaledCopies.h"

#include "graphics/drawer/MBlitKernels.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MStretchGeometry.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <vector>

namespace
{
constexpr int32_t kSlotKey = 0x53434F50; // the cache slot's owner tag
constexpr size_t kMaxCopies = 8;          // per image
constexpr size_t kKeptScales = 3;         // per image: the window's zoom and the two before it
constexpr size_t kMaxCopyPixels = size_t(1) << 22;

struct ScaledCopy
{
    MRect sourceRect;
    int32_t width = 0, height = 0;
    uint32_t version = 0;
    uint32_t requests = 0;
    uint64_t lastUse = 0;
    MRect drawn; // the part of the copy the stretched walk writes
    std::unique_ptr<MBitmap> bitmap;
    // The block of the copy this one replaced, for its build: a resize drag replaces copies
    // of the last sizes one by one, and fresh pages would be faulted in at every step.
    std::unique_ptr<MBitmap> spare;
};

struct ScaledCopies : MImageAttachment
{
    std::vector<ScaledCopy> copies;
};

std::mutex& CopiesLock()
{
    static std::mutex lock;
    return lock;
}

uint64_t NextUse()
{
    static uint64_t clock = 0; // under the lock
    return ++clock;
}

ScaledCopies* FindOrAttach(MBitmap& source)
{
    MImage::CacheSlot* free = nullptr;
    for (int32_t i = 0; i < MImage::kCacheSlots; ++i)
    {
        MImage::CacheSlot& slot = source.GetCacheSlot(i);
        if (slot.key == kSlotKey)
            return static_cast<ScaledCopies*>(slot.object);
        if (!free && slot.key == -1 && !slot.object)
            free = &slot;
    }
    if (!free)
        return nullptr;
    auto* copies = new ScaledCopies();
    free->key = kSlotKey;
    free->kind = 2; // owned: the image deletes it
    free->object = copies;
    return copies;
}

bool SameRect(const MRect& a, const MRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The same scale on both axes: the copies of one zoom of the window. Source spans reach 2^32,
// so the products are taken in 128 bits, whatever the sizes.
bool SameScale(const ScaledCopy& c, int64_t width, int64_t height, const MRect& sourceRect)
{
    const __int128 sw = int64_t(sourceRect.right) - sourceRect.left + 1,
                   sh = int64_t(sourceRect.bottom) - sourceRect.top + 1;
    const __int128 cw = int64_t(c.sourceRect.right) - c.sourceRect.left + 1,
                   ch = int64_t(c.sourceRect.bottom) - c.sourceRect.top + 1;
    return c.width * sw == width * cw && c.height * sh == height * ch;
}

// The least recently used copy of the scale least recently used, when the image keeps copies
// of kKeptScales scales besides the new one's: a zoom or resize leaves the old sizes' copies
// unused, and the new size's are made in their blocks instead of in fresh pages. Null while
// fewer scales are kept.
ScaledCopy* StalestScale(std::vector<ScaledCopy>& copies, int64_t width, int64_t height,
                         const MRect& sourceRect)
{
    // Each copy of another scale stands for its scale with the scale's latest use.
    std::vector<std::pair<ScaledCopy*, uint64_t>> scales; // a copy of the scale, its latest use
    for (ScaledCopy& c : copies)
    {
        if (SameScale(c, width, height, sourceRect))
            continue;
        auto same = std::find_if(scales.begin(), scales.end(), [&](const auto& s) {
            const ScaledCopy& o = *s.first;
            return SameScale(o, c.width, c.height, c.sourceRect);
        });
        if (same == scales.end())
            scales.push_back({&c, c.lastUse});
        else
            same->second = std::max(same->second, c.lastUse);
    }
    if (scales.size() < kKeptScales)
        return nullptr;
    const auto stalest = std::min_element(scales.begin(), scales.end(),
                                          [](const auto& a, const auto& b) { return a.second < b.second; });
    const ScaledCopy& group = *stalest->first;
    ScaledCopy* oldest = nullptr;
    for (ScaledCopy& c : copies)
        if (SameScale(c, group.width, group.height, group.sourceRect) &&
            (!oldest || c.lastUse < oldest->lastUse))
            oldest = &c;
    return oldest;
}

// The samples of the stretched walk over the whole destination, unblended (only `drawn` is
// ever read back, so the rest is not cleared). The geometry says first whether the walk
// writes anything: a kernel that draws nothing may hand its rectangle back as it was given,
// over a reused block that still holds an earlier copy's pixels.
bool Build(ScaledCopy& copy, const MBitmap& source)
{
    const MRect whole{0, 0, copy.width - 1, copy.height - 1};
    MRect drawn = whole;
    const float sl = float(copy.sourceRect.left), st = float(copy.sourceRect.top),
                sr = float(copy.sourceRect.right), sb = float(copy.sourceRect.bottom);
    if (MStretchGeometry geometry;
        !geometry.Clip(drawn, whole, source.GetWidth(), source.GetHeight(), sl, st, sr, sb))
        return false;
    std::unique_ptr<MBitmap> bitmap = copy.spare ? std::move(copy.spare) : std::make_unique<MBitmap>();
    bitmap->SetSizeReusingBlock(MSize{copy.width, copy.height});
    drawn = whole;
    const MColor opaque = MColor::FromRGBA(0, 0, 0, 255);
    kStretchBltKernels[size_t(MBlendMode::Copy)](*bitmap, drawn, source, sl, st, sr, sb, &opaque, 1);
    if (drawn.IsEmpty())
        return false;
    copy.drawn = drawn;
    copy.bitmap = std::move(bitmap);
    return true;
}
} // namespace

bool MBlitFromScaledCopy(MBitmap& target, const MRect& dest, const MBitmap& source, const MRect& sourceRect,
                         const MColor& colour, int32_t mode)
{
    // The plain blit's Copy keeps the source alpha whatever the global alpha; the stretched
    // one scales it. Mirrored or empty destinations take the stretched walk as they are.
    if (mode == int32_t(MBlendMode::Copy) && colour.a != 255)
        return false;
    if (dest.right < dest.left || dest.bottom < dest.top)
        return false;
    const int64_t width = int64_t(dest.right) - dest.left + 1, height = int64_t(dest.bottom) - dest.top + 1;
    // 1:1 inside the source: the bilinear samples fall on whole pixels, so the plain blit is
    // the same picture without a copy.
    if (width == int64_t(sourceRect.right) - sourceRect.left + 1 &&
        height == int64_t(sourceRect.bottom) - sourceRect.top + 1 && sourceRect.left >= 0 && sourceRect.top >= 0 &&
        sourceRect.right < source.GetWidth() && sourceRect.bottom < source.GetHeight())
    {
        MRect to = dest;
        kBitBltKernels[size_t(mode)](target, to, source, MPoint{sourceRect.left, sourceRect.top}, &colour);
        return true;
    }
    // Divided, not multiplied: a destination of 2^32 by 2^32 pixels would wrap to 0.
    if (width > int64_t(kMaxCopyPixels) || height > int64_t(kMaxCopyPixels / size_t(width)))
        return false;
    // A clip that cuts the left or top edge (a partial repaint) takes the copy's
    // sub-rectangle: the pixels of the whole blit, which the clipped walk, starting its
    // positions at the clip, rounds a little differently.
    try
    {
        std::lock_guard<std::mutex> guard(CopiesLock());
        ScaledCopies* copies = FindOrAttach(const_cast<MBitmap&>(source));
        if (!copies)
            return false;
        ScaledCopy* found = nullptr;
        for (ScaledCopy& c : copies->copies)
            if (c.width == width && c.height == height && SameRect(c.sourceRect, sourceRect))
            {
                found = &c;
                break;
            }
        if (!found)
        {
            ScaledCopy* stale = StalestScale(copies->copies, width, height, sourceRect);
            if (stale || copies->copies.size() >= kMaxCopies)
            {
                // A copy of the stalest of too many scales makes room; with the copies full,
                // the least recently used copy of another scale (an earlier window size), else
                // the least recently used one (the image has more parts in use at one scale
                // than copies).
                ScaledCopy* oldest = stale;
                for (ScaledCopy& c : copies->copies)
                    if (!stale && !SameScale(c, width, height, sourceRect) &&
                        (!oldest || c.lastUse < oldest->lastUse))
                        oldest = &c;
                if (!oldest)
                {
                    oldest = &copies->copies.front();
                    for (ScaledCopy& c : copies->copies)
                        if (c.lastUse < oldest->lastUse)
                            oldest = &c;
                }
                std::unique_ptr<MBitmap> block = std::move(oldest->bitmap ? oldest->bitmap : oldest->spare);
                *oldest = ScaledCopy{};
                oldest->spare = std::move(block);
                found = oldest;
            }
            else
                found = &copies->copies.emplace_back();
            found->sourceRect = sourceRect;
            found->width = int32_t(width);
            found->height = int32_t(height);
            found->version = source.GetVersion();
        }
        found->lastUse = NextUse();
        if (found->version != source.GetVersion())
        {
            // The picture changed since: start counting again, draw directly; a picture that
            // changes is copied only once asked twice at one version.
            found->version = source.GetVersion();
            found->requests = 0;
            found->bitmap.reset();
        }
        if (!found->bitmap)
        {
            // The first request at a size draws directly: a size asked once (each step of a
            // resize drag) costs one walk, not a walk into a copy and a blit out of it, and
            // no block whose pages are faulted in on first write.
            if (++found->requests < 2 || !Build(*found, source))
                return false;
        }
        MRect to{dest.left + found->drawn.left, dest.top + found->drawn.top, dest.left + found->drawn.right,
                 dest.top + found->drawn.bottom};
        kBitBltKernels[size_t(mode)](target, to, *found->bitmap, MPoint{found->drawn.left, found->drawn.top},
                                     &colour);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    catch (const std::system_error&)
    {
        return false;
    }
}

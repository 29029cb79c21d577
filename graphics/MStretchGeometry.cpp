/*
 * Cuts a stretched blit to the clip rectangle and to its source, and leaves the start position and
 * steps that U and V read, so Clip has to run before them.
 */
#include "graphics/MStretchGeometry.h"

bool MStretchGeometry::Clip(MRect& destination, const MRect& clip, int32_t sourceWidth, int32_t sourceHeight,
                            float sourceLeft, float sourceTop, float sourceRight, float sourceBottom)
{
    if (destination.IsEmpty() || sourceLeft > sourceRight || sourceTop > sourceBottom)
        return false;
    int32_t l = destination.left, t = destination.top, r = destination.right, b = destination.bottom;
    float sr = sourceRight, sb = sourceBottom;
    sl = sourceLeft;
    st = sourceTop;
    // Destination 0..9 with source 0..18 gives step 2; a clip.left of 3 then moves l to 3 and sl
    // to 6. A one-pixel destination has step 0.
    stepX = l == r ? 0.0f : (sr - sl) / float(int64_t(r) - l);
    stepY = t == b ? 0.0f : (sb - st) / float(int64_t(b) - t);
    const float invX = stepX == 0.0f ? 0.0f : 1.0f / stepX, invY = stepY == 0.0f ? 0.0f : 1.0f / stepY;
    if (l < clip.left)
    {
        sl += float(int64_t(clip.left) - l) * stepX;
        l = clip.left;
    }
    if (t < clip.top)
    {
        st += float(int64_t(clip.top) - t) * stepY;
        t = clip.top;
    }
    if (!(sl >= 0.0f))
    {
        // A source start of -4 at step 2 moves l right by 2.
        l -= int32_t(sl * invX);
        sl = 0.0f;
    }
    if (!(st >= 0.0f))
    {
        t -= int32_t(st * invY);
        st = 0.0f;
    }
    if (r > clip.right)
    {
        sr -= float(int64_t(r) - clip.right) * stepX;
        r = clip.right;
    }
    if (b > clip.bottom)
    {
        sb -= float(int64_t(b) - clip.bottom) * stepY;
        b = clip.bottom;
    }
    // Needs the l and sl settled above: width 10, sl 0 and step 2 end at l + 4, source position 8.
    if (sr >= float(sourceWidth))
        r = l + int32_t((float(sourceWidth - 1) - sl) * invX);
    if (sb >= float(sourceHeight))
        b = t + int32_t((float(sourceHeight - 1) - st) * invY);
    destination = MRect{l, t, r, b};
    dest = destination;
    return !destination.IsEmpty();
}

/*
 * Paints a range of samples over a bitmap, channel after channel, so a later channel blends with
 * the ones before it. DrawWaveformImage checks its input, fills one Axis that maps sample values
 * to pixels, and picks DrawSpans or DrawLines by how densely the samples lie. Both end in Blend,
 * DrawLines by way of DrawWaveformLine, and both keep to the bitmap's clip rectangle, whose right
 * and bottom edges count as inside.
 */
#include "audio/analysis/MWaveformImage.h"

#include "audio/sample/MAudioSample.h"
#include "core/errors/MException.h"
#include "graphics/raster/MBitmap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

double WaveformScaleAbsolute(double x)
{
    return std::fabs(x);
}

double WaveformScaleSquare(double x)
{
    return x * x;
}

double WaveformScaleDecibel80(double x)
{
    const double m = std::fabs(x);
    return m >= double(1e-4f) ? std::log(m) * 0.10857362047581297 + 1.0 : 0.0;
}

double WaveformScaleDecibel120(double x)
{
    const double m = std::fabs(x);
    return m >= double(1e-6f) ? std::log(m) * 0.07238241365054197 + 1.0 : 0.0;
}

namespace
{
using ScaleFunction = double (*)(double);
constexpr ScaleFunction kScales[4] = {&WaveformScaleAbsolute, &WaveformScaleSquare, &WaveformScaleDecibel80,
                                      &WaveformScaleDecibel120};

// An empty pixel takes the colour; a covered one moves halfway towards it, weighted by alpha.
void Blend(MColor& pixel, MColor colour, int32_t alpha, int32_t alphaTarget)
{
    if (pixel.a == 0)
    {
        pixel = MColor{colour.b, colour.g, colour.r, uint8_t(alpha)};
    }
    else if (alpha >= 255)
    {
        pixel.b = uint8_t((pixel.b + colour.b) / 2);
        pixel.g = uint8_t((pixel.g + colour.g) / 2);
        pixel.r = uint8_t((pixel.r + colour.r) / 2);
    }
    else if (alpha > 0)
    {
        auto mix = [alpha](uint8_t p, uint8_t c) { return uint8_t((p * (255 - alpha) + ((p + c) / 2) * alpha) / 256); };
        pixel.b = mix(pixel.b, colour.b);
        pixel.g = mix(pixel.g, colour.g);
        pixel.r = mix(pixel.r, colour.r);
    }
    // Alpha only rises, so a faint edge drawn over a solid pixel does not make it see-through.
    pixel.a = uint8_t(std::max<int32_t>(pixel.a, alphaTarget));
}

bool InClip(const MRect& clip, int32_t x, int32_t y)
{
    return x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom;
}

struct Axis
{
    bool vertical;
    int32_t P, Q; // pixels along time and along values
    double vLow, vHigh;
    ScaleFunction scale;

    double Scaled(double v) const { return scale ? scale(v) : v; }
    // vHigh lands on 0 and vLow on Q, one past the last pixel, which is left to the clipping. For
    // -1 to 1 on 100 pixels, 0 gives 50. The clamp precedes the cast because converting a double
    // too large for int32_t is undefined.
    int32_t Pos(double v) const
    {
        const double p = std::trunc((vHigh - Scaled(v)) * Q / (vHigh - vLow));
        return int32_t(std::clamp(p, -1e9, 1e9));
    }
};

void DrawSpans(const Axis& axis, MBitmap& bitmap, const float* data, int32_t first, int32_t n, MColor colour)
{
    const MRect& clip = bitmap.GetClip();
    const int32_t alpha = (colour.a * 255 + 255) / 256;
    const int64_t count = int64_t(n) + 1;
    float previousLow = 0.0f, previousHigh = 0.0f;
    for (int32_t j = 1; j <= axis.P; ++j)
    {
        // The s1 of one pixel is the s0 of the next, so no sample is skipped or read twice: 1000
        // samples on 100 pixels give 10 each.
        const int64_t s0 = first + (int64_t(j) - 1) * count / axis.P, s1 = first + int64_t(j) * count / axis.P;
        float minimum = 1.0f, maximum = -1.0f;
        for (int64_t s = s0; s < s1; ++s)
        {
            minimum = std::min(minimum, data[s]);
            maximum = std::max(maximum, data[s]);
        }
        if (s1 <= s0)
            minimum = maximum = 0.0f;
        minimum = std::max(minimum, -1.0f);
        maximum = std::min(maximum, 1.0f);
        // Each span reaches the previous one, so the picture has no gaps.
        const float lo = std::min(minimum, previousHigh), hi = std::max(maximum, previousLow);
        previousLow = lo;
        previousHigh = hi;
        int32_t a, b;
        // The scale folds negative values up, so a span across zero runs from its larger magnitude
        // to the far edge: with lo -0.5 and hi 0.3 it starts at 0.5.
        if (axis.scale && lo < 0.0f && hi > 0.0f)
        {
            a = axis.Pos(std::max(-lo, hi));
            b = axis.Q - 1;
        }
        else
        {
            a = axis.Pos(hi);
            b = axis.Pos(lo);
        }
        // Two negative values under a scale, or vHigh below vLow, put the ends in reverse order.
        if (a > b)
            std::swap(a, b);
        if (axis.vertical)
        {
            const int32_t y = axis.P - j;
            // Tested only after previousLow and previousHigh are stored, so a pixel outside the
            // clip still joins up with its neighbour inside.
            if (y < clip.top || y > clip.bottom)
                continue;
            a = std::max(a, clip.left);
            b = std::min(b, clip.right);
            for (int32_t x = a; x <= b; ++x)
                Blend(bitmap.Pixel(x, y), colour, alpha, 240);
        }
        else
        {
            const int32_t x = j - 1;
            if (x < clip.left || x > clip.right)
                continue;
            a = std::max(a, clip.top);
            b = std::min(b, clip.bottom);
            for (int32_t y = a; y <= b; ++y)
                Blend(bitmap.Pixel(x, y), colour, alpha, 240);
        }
    }
}

void DrawLines(const Axis& axis, MBitmap& bitmap, const float* data, int32_t first, int32_t n, MColor colour)
{
    const MWaveformLineColour line{colour, 240};
    MPoint current = axis.vertical ? MPoint{axis.Q / 2, axis.P - 1} : MPoint{0, axis.Q / 2};
    // One sample makes a flat line across the whole picture; the code below would divide by n.
    if (n == 0)
    {
        const int32_t p = axis.Pos(data[first]);
        if (axis.vertical)
            DrawWaveformLine(bitmap, MPoint{p, 0}, MPoint{p, axis.P}, line);
        else
            DrawWaveformLine(bitmap, MPoint{0, p}, MPoint{axis.P, p}, line);
        return;
    }
    for (int32_t k = 0; k <= n; ++k)
    {
        const int32_t p = axis.Pos(data[first + k]);
        const MPoint point = axis.vertical ? MPoint{p, int32_t(int64_t(n - k) * axis.P / n)}
                                           : MPoint{int32_t(int64_t(k) * axis.P / n), p};
        // A repeated point would blend its end pixel once more.
        if (point.x != current.x || point.y != current.y)
        {
            DrawWaveformLine(bitmap, current, point, line);
            current = point;
        }
    }
}
} // namespace

void DrawWaveformLine(MBitmap& bitmap, MPoint from, MPoint to, const MWaveformLineColour& line)
{
    const MRect& clip = bitmap.GetClip();
    if (!clip.ClipLine(from, to))
        return;
    const MColor colour = line.colour;
    auto plot = [&](int32_t x, int32_t y, int32_t coverage)
    {
        if (!InClip(clip, x, y))
            return;
        Blend(bitmap.Pixel(x, y), colour, ((colour.a + 1) * coverage) / 256, ((line.alphaLevel + 1) * coverage) / 256);
    };
    const int32_t dx = to.x - from.x, dy = to.y - from.y;
    const bool steep = std::abs(dy) > std::abs(dx);
    const int32_t d = steep ? std::abs(dy) : std::abs(dx);
    const int32_t minor = steep ? std::abs(dx) : std::abs(dy);
    const int32_t stepMajor = (steep ? dy : dx) >= 0 ? 1 : -1;
    const int32_t stepMinor = (steep ? dx : dy) >= 0 ? 1 : -1;
    int32_t x = from.x, y = from.y;
    int64_t e = -d;
    for (int32_t i = 0; i < d; ++i)
    {
        // c is the distance of the line from the pixel in 256ths, 0 to 128, and the two pixels
        // share a coverage of 255. With d 4 and minor 1, the second step has e = -2, so c = 2 *
        // 256 / 8 = 64: 191 here and 64 beside it.
        const int32_t c = d > 0 ? int32_t(std::llabs(((e + d) * 256) / (2 * int64_t(d)))) : 0;
        if (c <= 254)
            plot(x, y, 255 - c);
        if (c > 0)
        {
            // The neighbour on the side the line is heading to.
            if (steep)
                plot(x + stepMinor, y, std::min(c, 255));
            else
                plot(x, y + stepMinor, std::min(c, 255));
        }
        if (steep)
            y += stepMajor;
        else
            x += stepMajor;
        e += 2 * int64_t(minor);
        if (e >= 0)
        {
            if (steep)
                x += stepMinor;
            else
                y += stepMinor;
            e -= 2 * int64_t(d);
        }
    }
    // The loop stops one short of the end, so the last pixel is drawn here at full coverage; for a
    // line of a single point this is all that is drawn.
    if (InClip(clip, to.x, to.y))
        Blend(bitmap.Pixel(to.x, to.y), colour, (colour.a * 255 + 255) / 256, (line.alphaLevel * 255 + 255) / 256);
}

void DrawWaveformImage(const MAudioSample& sample, MBitmap& bitmap, bool vertical, int32_t first, int32_t last,
                       double vLow, double vHigh, MColor evenColour, MColor oddColour, int32_t scale)
{
    if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0 || !bitmap.GetPixels())
        throw MException(MString("DrawWaveformImage"), MString("Bitmap is not initialized."), MException::GraphicsDevice);
    const int32_t length = sample.GetLength();
    if (length <= 0 || sample.GetChannelCount() <= 0)
        return;
    // A range wholly past the end collapses onto the last sample: 200 to 300 of 100 samples
    // becomes 99 to 99 and draws a flat line.
    first = std::clamp(first, 0, length - 1);
    last = std::clamp(last, 0, length - 1);
    const int32_t n = last - first;
    // Equal limits would divide by zero in Axis::Pos; vHigh below vLow is accepted and turns the
    // picture over.
    if (n < 0 || !(std::isfinite(vLow) && std::isfinite(vHigh)) || vHigh == vLow)
        return;
    Axis axis;
    axis.vertical = vertical;
    axis.P = vertical ? bitmap.GetHeight() : bitmap.GetWidth();
    axis.Q = vertical ? bitmap.GetWidth() : bitmap.GetHeight();
    axis.vLow = vLow;
    axis.vHigh = vHigh;
    axis.scale = scale >= 1 && scale <= 4 ? kScales[scale - 1] : nullptr;
    for (int32_t c = 0; c < sample.GetChannelCount(); ++c)
    {
        const float* data = sample.GetChannel(c);
        if (!data)
            continue;
        const MColor colour = (c & 1) ? oddColour : evenColour;
        // n counts the gaps, one fewer than the samples: on 100 pixels, 101 samples give spans and
        // 100 give lines. DrawSpans thereby has at least one sample for each pixel.
        if (n >= axis.P)
            DrawSpans(axis, bitmap, data, first, n, colour);
        else
            DrawLines(axis, bitmap, data, first, n, colour);
    }
}

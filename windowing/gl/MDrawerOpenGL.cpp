// The OpenGL drawer's clip state, textured quads, blits and text.

#include "windowing/gl/MDrawerOpenGL.h"

#include "core/errors/MException.h"
#include "graphics/raster/MArcWedge.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MClipBlitRect.h"
#include "graphics/raster/MRotatedGeometry.h"
#include "graphics/raster/MStretchGeometry.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MTextLayout.h"
#include "windowing/gl/MDrawerOpenGLGuard.h"
#include "windowing/gl/MOpenGLCalls.h"
#include "windowing/gl/MOpenGLShared.h"
#include "windowing/gl/MOpenGLTexture.h"

#include <algorithm>
#include <cmath>

void MDrawerOpenGL::SetClipRect(MRect rect)
{
    if (rect == m_clip)
        return;
    m_clip = rect;
    m_scissorDirty = true;
}

void MDrawerOpenGL::ApplyScissor()
{
    if (!m_scissorDirty)
        return;
    m_scissorDirty = false;
    int64_t l = m_clip.left, t = m_clip.top, r = m_clip.right, b = m_clip.bottom;
    if (!m_framebuffer && m_scaled)
    {
        l = int64_t(std::rint(double(l) * m_scaleX));
        r = int64_t(std::rint(double(r) * m_scaleX));
        t = int64_t(std::rint(double(t) * m_scaleY));
        b = int64_t(std::rint(double(b) * m_scaleY));
    }
    const int64_t height = m_framebuffer ? m_logicalHeight : m_pixelHeight;
    // An empty clip is a scissor of no pixels: GL refuses a negative size, and the error it
    // leaves would be taken for the next texture upload's.
    const auto clampInt = [](int64_t v) {
        return GLint(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    glScissor(clampInt(l), clampInt(height - b - 1),
              GLsizei(std::clamp<int64_t>(r - l + 1, 0, INT32_MAX / 2)),
              GLsizei(std::clamp<int64_t>(b - t + 1, 0, INT32_MAX / 2)));
}

MRect MDrawerOpenGL::GetFrameClip() const
{
    return MRect{std::max(std::min(m_clip.left, m_clip.right), 0),
                 std::max(std::min(m_clip.top, m_clip.bottom), 0),
                 std::min(std::max(m_clip.left, m_clip.right), m_logicalWidth - 1),
                 std::min(std::max(m_clip.top, m_clip.bottom), m_logicalHeight - 1)};
}

namespace
{
MRectF ToRectF(const MRect& r)
{
    return MRectF{double(r.left), double(r.top), double(r.right), double(r.bottom)};
}
} // namespace

MOpenGLTexCoords MOpenGLTexCoords::Mapped(MOpenGLTexture* texture, const MRectF& dest, const MRectF& source,
                                          bool truncated)
{
    // The software drawer's stretched geometry: the outermost destination pixels sample the
    // outermost source pixels (centre onto centre), so the pixel centres in between never
    // reach past the source rectangle. The quad's edges lie half a destination pixel outside
    // those centres. GL's texel centres sit at k + 0.5; a truncating walk is GL's nearest
    // filter without that half.
    const auto axis = [truncated](double lo, double hi, double s0, double s1, double texel, float& a,
                                  float& b) {
        const double step = hi - lo < 1e-9 ? 0.0 : (s1 - s0) / (hi - lo);
        const double shift = truncated ? 0.0 : 0.5;
        a = float((s0 - 0.5 * step + shift) * texel);
        b = float((s1 + 0.5 * step + shift) * texel);
    };
    MOpenGLTexCoords t;
    axis(dest.left, dest.right, source.left, source.right, texture->uMax / texture->imageWidth, t.uL, t.uR);
    axis(dest.top, dest.bottom, source.top, source.bottom, texture->vMax / texture->imageHeight, t.vT, t.vB);
    return t;
}

namespace
{
// One quad of GL_QUADS over the pixels of dest (edges half a pixel outside their centres).
void TexturedQuad(const MRectF& dest, const MOpenGLTexCoords& t)
{
    const float left = float(dest.left - 0.5), top = float(dest.top - 0.5);
    const float right = float(dest.right + 0.5), bottom = float(dest.bottom + 0.5);
    glTexCoord2f(t.uL, t.vT);
    glVertex2f(left, top);
    glTexCoord2f(t.uR, t.vT);
    glVertex2f(right, top);
    glTexCoord2f(t.uR, t.vB);
    glVertex2f(right, bottom);
    glTexCoord2f(t.uL, t.vB);
    glVertex2f(left, bottom);
}
} // namespace

void MDrawerOpenGL::PaintGLTexture(const MRectF& dest, bool destIsRect, const MRectF& source,
                                   MOpenGLTexture* texture, int32_t mode, uint8_t repeat)
{
    if (!texture)
        return;
    ApplyScissor();
    SetOpenGLBlendMode(mode);
    const MOpenGLTexCoords t = MOpenGLTexCoords::Mapped(texture, dest, source, false);
    glBindTexture(GL_TEXTURE_2D, texture->name);
    const double destWidth = destIsRect ? dest.right - dest.left + 1.0 : dest.right - dest.left;
    const double destHeight = destIsRect ? dest.bottom - dest.top + 1.0 : dest.bottom - dest.top;
    const bool larger =
        destWidth > source.right - source.left + 1.0 && destHeight > source.bottom - source.top + 1.0;
    const GLint filter = (texture->flags & MOpenGLTexture::Sharp) && larger ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // The wrap mode belongs to the draw, not to the texture's first upload; a stretched
    // direction is clamped, so that filtering at the picture's edge pulls in nothing from the
    // opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (repeat & RepeatAcross) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (repeat & RepeatDown) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glBegin(GL_QUADS);
    TexturedQuad(dest, t);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}

namespace
{
bool HasPixels(const MImage* image)
{
    return image && image->GetWidth() > 0 && image->GetHeight() > 0;
}

// Images are drawn through textures cached on them: the cache is not part of the picture.
MBitmap& Cached(const MBitmap* bitmap)
{
    return *const_cast<MBitmap*>(bitmap);
}

// The texture of a bitmap blit with the blit's colour sent; null when nothing is drawn.
MOpenGLTexture* BlitTexture(MDrawerOpenGL& drawer, bool destEmpty, const MBitmap* source, MRect& sourceRect,
                            uint8_t alpha, int32_t mode, bool pattern)
{
    if (destEmpty || !HasPixels(source) || !IsDrawingBlendMode(mode) || sourceRect.IsEmpty())
        return nullptr;
    glColor4ub(255, 255, 255, alpha);
    return MOpenGLTexture::Get(Cached(source), sourceRect, &drawer, pattern);
}
} // namespace

void MDrawerOpenGL::PatBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerOpenGL::PatBlt", [&] {
        if (dest.IsEmpty() || !HasPixels(source))
            return;
        // The software drawer's tiles: the source rectangle cut to the bitmap, laid from the
        // unclipped corner. Only the clipped part reaches GL, its phase worked out in 64 bits.
        MRect tile{std::max(sourceRect.left, 0), std::max(sourceRect.top, 0),
                   std::min(sourceRect.right, source->GetWidth() - 1),
                   std::min(sourceRect.bottom, source->GetHeight() - 1)};
        const MRect clip = GetFrameClip();
        const MRect drawn{std::max(dest.left, clip.left), std::max(dest.top, clip.top),
                          std::min(dest.right, clip.right), std::min(dest.bottom, clip.bottom)};
        if (drawn.IsEmpty())
            return;
        const double x = double((int64_t(drawn.left) - dest.left) % std::max<int64_t>(tile.Width(), 1));
        const double y = double((int64_t(drawn.top) - dest.top) % std::max<int64_t>(tile.Height(), 1));
        MOpenGLTexture* texture = BlitTexture(*this, false, source, tile, alpha, mode, true);
        PaintGLTexture(ToRectF(drawn), true,
                       MRectF{x, y, x + (drawn.right - drawn.left), y + (drawn.bottom - drawn.top)}, texture, mode,
                       RepeatBoth);
    });
}

void MDrawerOpenGL::BitBlt(MRect dest, const MBitmap* source, MPoint sourcePosition, uint8_t alpha,
                           int32_t mode)
{
    Guarded("MDrawerOpenGL::BitBlt", [&] {
        if (!HasPixels(source) || !IsDrawingBlendMode(mode))
            return;
        MPoint origin = sourcePosition;
        if (MClipBlitRect(dest, origin, GetFrameClip(), source->GetWidth(), source->GetHeight()))
            return;
        MRect sourceRect{origin.x, origin.y, origin.x + (dest.right - dest.left),
                         origin.y + (dest.bottom - dest.top)};
        glColor4ub(255, 255, 255, alpha);
        MOpenGLTexture* texture = MOpenGLTexture::Get(Cached(source), sourceRect, this, false);
        PaintGLTexture(ToRectF(dest), true, ToRectF(sourceRect), texture, mode, RepeatNone);
    });
}

void MDrawerOpenGL::AlphaMask(MRect dest, const MAlphaMask* mask, MPoint maskPosition, MColor colour,
                              int32_t mode)
{
    Guarded("MDrawerOpenGL::AlphaMask", [&] {
        if (!HasPixels(mask) || !IsDrawingBlendMode(mode))
            return;
        MPoint origin = maskPosition;
        if (MClipBlitRect(dest, origin, GetFrameClip(), mask->GetWidth(), mask->GetHeight()))
            return;
        const MRect sourceRect{origin.x, origin.y, origin.x + (dest.right - dest.left),
                               origin.y + (dest.bottom - dest.top)};
        SendColour(colour);
        MOpenGLTexture* texture = MOpenGLTexture::Get(*const_cast<MAlphaMask*>(mask), this);
        PaintGLTexture(ToRectF(dest), true, ToRectF(sourceRect), texture, mode, RepeatNone);
    });
}

void MDrawerOpenGL::StretchBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                               int32_t mode)
{
    Guarded("MDrawerOpenGL::StretchBlt", [&] {
        MOpenGLTexture* texture = BlitTexture(*this, dest.IsEmpty(), source, sourceRect, alpha, mode, false);
        if (!texture)
            return;
        // The software drawer's geometry: a source rectangle reaching past the picture draws
        // only the pixels whose positions lie on it, and the clip cuts without moving them.
        MStretchGeometry g;
        if (!g.Clip(dest, GetFrameClip(), texture->imageWidth, texture->imageHeight, float(sourceRect.left),
                    float(sourceRect.top), float(sourceRect.right), float(sourceRect.bottom)))
            return;
        const MRectF positions{g.U(dest.left), g.V(dest.top), g.U(dest.right), g.V(dest.bottom)};
        PaintGLTexture(ToRectF(dest), true, positions, texture, mode, RepeatNone);
    });
}

void MDrawerOpenGL::StretchBlt(MRectF dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                               int32_t mode)
{
    Guarded("MDrawerOpenGL::StretchBlt", [&] {
        if (!(dest.right >= dest.left && dest.bottom >= dest.top) || !HasPixels(source))
            return;
        // The picture stays at its exact position: only the source pixels inside the bitmap
        // are drawn, each where the whole rectangle's mapping puts it.
        if (!MStretchGeometry::FitToSource(dest.left, dest.right, sourceRect.left, sourceRect.right,
                                           source->GetWidth()) ||
            !MStretchGeometry::FitToSource(dest.top, dest.bottom, sourceRect.top, sourceRect.bottom,
                                           source->GetHeight()))
            return;
        MOpenGLTexture* texture = BlitTexture(*this, false, source, sourceRect, alpha, mode, false);
        PaintGLTexture(dest, false, ToRectF(sourceRect), texture, mode, RepeatNone);
    });
}

namespace
{
// The software drawer's stretched pattern: the fitted direction (x for Horizontal) through
// the stretched geometry, the other repeated from the destination's unclipped start over the
// source's rows (columns) inside the bitmap, one source row (column) whole per destination
// row (column). Spans are worked out in 64 bits and only the clipped part reaches GL.
template <bool Horizontal>
void PaintStretchedPattern(MDrawerOpenGL& drawer, MRect dest, const MBitmap* source, const MRect& sourceRect,
                           uint8_t alpha, int32_t mode)
{
    constexpr auto kFitLo = Horizontal ? &MRect::left : &MRect::top;
    constexpr auto kFitHi = Horizontal ? &MRect::right : &MRect::bottom;
    constexpr auto kRepLo = Horizontal ? &MRect::top : &MRect::left;
    constexpr auto kRepHi = Horizontal ? &MRect::bottom : &MRect::right;
    constexpr auto kFitLoF = Horizontal ? &MRectF::left : &MRectF::top;
    constexpr auto kFitHiF = Horizontal ? &MRectF::right : &MRectF::bottom;
    constexpr auto kRepLoF = Horizontal ? &MRectF::top : &MRectF::left;
    constexpr auto kRepHiF = Horizontal ? &MRectF::bottom : &MRectF::right;
    if (dest.IsEmpty() || !HasPixels(source) || !IsDrawingBlendMode(mode))
        return;
    const MRect clip = drawer.GetFrameClip();
    const int32_t fitSize = Horizontal ? source->GetWidth() : source->GetHeight();
    const int32_t repeatSize = Horizontal ? source->GetHeight() : source->GetWidth();
    MStretchGeometry::Axis fit;
    if (!fit.Clip(dest.*kFitLo, dest.*kFitHi, clip.*kFitLo, clip.*kFitHi, fitSize, float(sourceRect.*kFitLo),
                  float(sourceRect.*kFitHi)))
        return;
    const int32_t first = std::max(sourceRect.*kRepLo, 0), last = std::min(sourceRect.*kRepHi, repeatSize - 1);
    const int32_t from = std::max(dest.*kRepLo, clip.*kRepLo), to = std::min(dest.*kRepHi, clip.*kRepHi);
    if (last < first || to < from)
        return;
    // The texture holds the pixels the positions reach: those of the source inside the bitmap.
    MRect cut;
    cut.*kFitLo = std::max(sourceRect.*kFitLo, 0);
    cut.*kFitHi = std::min(sourceRect.*kFitHi, fitSize - 1);
    cut.*kRepLo = first;
    cut.*kRepHi = last;
    glColor4ub(255, 255, 255, alpha);
    MOpenGLTexture* texture = MOpenGLTexture::Get(Cached(source), cut, &drawer, true);
    if (!texture)
        return;
    const int64_t count = int64_t(last) - first + 1;
    const double phase = double((int64_t(from) - dest.*kRepLo) % count);
    MRectF drawn, positions;
    drawn.*kFitLoF = fit.lo;
    drawn.*kFitHiF = fit.hi;
    drawn.*kRepLoF = from;
    drawn.*kRepHiF = to;
    positions.*kFitLoF = double(fit.At(fit.lo)) - cut.*kFitLo;
    positions.*kFitHiF = double(fit.At(fit.hi)) - cut.*kFitLo;
    positions.*kRepLoF = phase;
    positions.*kRepHiF = phase + (double(to) - from);
    drawer.PaintGLTexture(drawn, true, positions, texture, mode,
                          Horizontal ? MDrawerOpenGL::RepeatDown : MDrawerOpenGL::RepeatAcross);
}
} // namespace

void MDrawerOpenGL::StretchBltH(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                                int32_t mode)
{
    Guarded("MDrawerOpenGL::StretchBltH",
            [&] { PaintStretchedPattern<true>(*this, dest, source, sourceRect, alpha, mode); });
}

void MDrawerOpenGL::StretchBltV(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                                int32_t mode)
{
    Guarded("MDrawerOpenGL::StretchBltV",
            [&] { PaintStretchedPattern<false>(*this, dest, source, sourceRect, alpha, mode); });
}

namespace
{
// Binds the texture with a filter and clamped edges.
void BindClamped(MOpenGLTexture* texture, GLint filter)
{
    glBindTexture(GL_TEXTURE_2D, texture->name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}
} // namespace

void MDrawerOpenGL::RotatedBlt(MRect dest, const MBitmap* source, MRect sourceRect, float angle,
                               uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerOpenGL::RotatedBlt", [&] {
        // A destination one pixel wide or high has no scale: nothing, as in the software drawer.
        if (MRotatedGeometry::HasNoScale(dest))
            return;
        // Unturned, every pixel's position lies on the source rectangle: the stretched blit,
        // whose quad need not meet pixel centres exactly on its outline.
        if (MRotatedGeometry::Unturned(angle))
        {
            StretchBlt(dest, source, sourceRect, alpha, mode);
            return;
        }
        MOpenGLTexture* texture = BlitTexture(*this, dest.IsEmpty(), source, sourceRect, alpha, mode, false);
        if (!texture)
            return;
        // The software drawer's pixels: the runs of the turned geometry, row by row inside the
        // destination and the clip. Rasterised, the turned outline would decide the pixels
        // whose centres lie on it by GL's own snapping, one way or the other.
        const MRotatedGeometry g(dest, float(sourceRect.left), float(sourceRect.top), float(sourceRect.right),
                                 float(sourceRect.bottom), angle, texture->imageWidth, texture->imageHeight);
        const MRect clip = GetFrameClip();
        const MRect limit{std::max(clip.left, dest.left), std::max(clip.top, dest.top),
                          std::min(clip.right, dest.right), std::min(clip.bottom, dest.bottom)};
        if (g.IsEmpty() || limit.IsEmpty())
            return;
        ApplyScissor();
        SetOpenGLBlendMode(mode);
        const bool larger = dest.Width() > sourceRect.Width() && dest.Height() > sourceRect.Height();
        BindClamped(texture, (texture->flags & MOpenGLTexture::Sharp) && larger ? GL_NEAREST : GL_LINEAR);
        // Each corner of a run's quad shows the source position of that point: the map is
        // linear, so every pixel centre inside gets its own position (texel k's centre is at
        // k + 0.5 in GL).
        const double du = texture->uMax / texture->imageWidth, dv = texture->vMax / texture->imageHeight;
        const auto corner = [&](double x, double y) {
            double px = 0, py = 0;
            g.Position(x, y, px, py);
            glTexCoord2d((px + 0.5) * du, (py + 0.5) * dv);
            glVertex2d(x, y);
        };
        glBegin(GL_QUADS);
        for (int32_t y = limit.top; y <= limit.bottom; ++y)
        {
            int32_t first = 0, last = -1;
            if (!g.Run(y, limit.left, limit.right, first, last))
                continue;
            corner(first - 0.5, y - 0.5);
            corner(last + 0.5, y - 0.5);
            corner(last + 0.5, y + 0.5);
            corner(first - 0.5, y + 0.5);
        }
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
    });
}

void MDrawerOpenGL::StretchBltArc(MRect dest, const MBitmap* source, MRect sourceRect, double angle1,
                                  double angle2, uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerOpenGL::StretchBltArc", [&] {
        MOpenGLTexture* texture = BlitTexture(*this, dest.IsEmpty(), source, sourceRect, alpha, mode, false);
        if (!texture)
            return;
        // The software drawer's pixels: its wedge, row by row in runs of whole pixels, each
        // pixel showing the texel of its truncated position in the stretched geometry.
        const MArcWedge wedge(dest, angle1, angle2);
        MStretchGeometry g;
        if (!g.Clip(dest, GetFrameClip(), texture->imageWidth, texture->imageHeight, float(sourceRect.left),
                    float(sourceRect.top), float(sourceRect.right), float(sourceRect.bottom)))
            return;
        ApplyScissor();
        SetOpenGLBlendMode(mode);
        BindClamped(texture, GL_NEAREST);
        glBegin(GL_QUADS);
        for (int32_t y = dest.top; y <= dest.bottom; ++y)
        {
            int32_t runs[4];
            for (int32_t k = 0, n = wedge.Runs(y, dest.left, dest.right, runs); k < n; ++k)
            {
                const MRectF run{double(runs[2 * k]), double(y), double(runs[2 * k + 1]), double(y)};
                const MOpenGLTexCoords t = MOpenGLTexCoords::Mapped(
                    texture, run, MRectF{g.U(runs[2 * k]), g.V(y), g.U(runs[2 * k + 1]), g.V(y)}, true);
                TexturedQuad(run, t);
            }
        }
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
    });
}

void MDrawerOpenGL::DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags,
                                    MColor colour, int32_t mode)
{
    if (!font || !font->GetFace())
        return;
    Guarded("MDrawerOpenGL::AlignedTextOut", [&] {
        if (!IsDrawingBlendMode(mode))
            return;
        MDrawGlyphs(rect, text, *font, flags, [&](const MRect& place, const MAlphaMask& mask) {
            AlphaMask(place, &mask, MPoint{0, 0}, colour, mode);
        });
    });
}

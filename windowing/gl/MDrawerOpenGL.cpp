// The OpenGL drawer's clip state, textured quads, blits and text.

#include "windowing/gl/MDrawerOpenGL.h"

#include "core/errors/MException.h"
#include "graphics/raster/MBitmap.h"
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
    const auto clampInt = [](int64_t v) { return GLint(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    glScissor(clampInt(l), clampInt(height - b - 1), GLsizei(std::clamp<int64_t>(r - l + 1, 0, INT32_MAX / 2)),
              GLsizei(std::clamp<int64_t>(b - t + 1, 0, INT32_MAX / 2)));
}

void MDrawerOpenGL::PaintGLTexture(const MRectF& dest, bool destIsRect, MRect source, MOpenGLTexture* texture,
                                   int32_t mode, uint8_t repeat)
{
    if (!texture)
        return;
    ApplyScissor();
    SetOpenGLBlendMode(mode);
    const double du = texture->uMax / texture->imageWidth, dv = texture->vMax / texture->imageHeight;
    const double uL = source.left * du, uR = (double(source.right) + 1.0) * du;
    const double vT = source.top * dv, vB = (double(source.bottom) + 1.0) * dv;
    glBindTexture(GL_TEXTURE_2D, texture->name);
    const double destWidth = destIsRect ? dest.right - dest.left + 1.0 : dest.right - dest.left;
    const double destHeight = destIsRect ? dest.bottom - dest.top + 1.0 : dest.bottom - dest.top;
    const bool larger = destWidth > double(source.Width()) && destHeight > double(source.Height());
    const GLint filter = (texture->flags & MOpenGLTexture::Sharp) && larger ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    // The wrap mode belongs to the draw, not to the texture's first upload; a stretched
    // direction is clamped, so that filtering at the picture's edge pulls in nothing from the
    // opposite edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (repeat & RepeatAcross) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (repeat & RepeatDown) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    const float left = float(dest.left - 0.5), top = float(dest.top - 0.5);
    const float right = float(dest.right + 0.5), bottom = float(dest.bottom + 0.5);
    glBegin(GL_QUADS);
    glTexCoord2d(uL, vT);
    glVertex2f(left, top);
    glTexCoord2d(uR, vT);
    glVertex2f(right, top);
    glTexCoord2d(uR, vB);
    glVertex2f(right, bottom);
    glTexCoord2d(uL, vB);
    glVertex2f(left, bottom);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
}

namespace
{
MRectF ToRectF(const MRect& r)
{
    return MRectF{double(r.left), double(r.top), double(r.right), double(r.bottom)};
}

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
        MOpenGLTexture* texture = BlitTexture(*this, dest.IsEmpty(), source, sourceRect, alpha, mode, true);
        PaintGLTexture(ToRectF(dest), true, MRect{0, 0, dest.right - dest.left, dest.bottom - dest.top}, texture,
                       mode, RepeatBoth);
    });
}

void MDrawerOpenGL::BitBlt(MRect dest, const MBitmap* source, MPoint sourcePosition, uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerOpenGL::BitBlt", [&] {
        if (!HasPixels(source) || !IsDrawingBlendMode(mode))
            return;
        dest.right = int32_t(std::min<int64_t>(dest.right, int64_t(dest.left) + source->GetWidth() - sourcePosition.x - 1));
        dest.bottom =
            int32_t(std::min<int64_t>(dest.bottom, int64_t(dest.top) + source->GetHeight() - sourcePosition.y - 1));
        if (dest.IsEmpty())
            return;
        MRect sourceRect{sourcePosition.x, sourcePosition.y, sourcePosition.x + dest.right - dest.left,
                         sourcePosition.y + dest.bottom - dest.top};
        glColor4ub(255, 255, 255, alpha);
        MOpenGLTexture* texture = MOpenGLTexture::Get(Cached(source), sourceRect, this, false);
        PaintGLTexture(ToRectF(dest), true, sourceRect, texture, mode, RepeatNone);
    });
}

void MDrawerOpenGL::AlphaMask(MRect dest, const MAlphaMask* mask, MPoint maskPosition, MColor colour, int32_t mode)
{
    Guarded("MDrawerOpenGL::AlphaMask", [&] {
        if (!HasPixels(mask) || !IsDrawingBlendMode(mode))
            return;
        if (std::min(dest.right, m_clip.right) < std::max(dest.left, m_clip.left) ||
            std::min(dest.bottom, m_clip.bottom) < std::max(dest.top, m_clip.top))
            return;
        dest.right = int32_t(std::min<int64_t>(dest.right, int64_t(dest.left) + mask->GetWidth() - maskPosition.x - 1));
        dest.bottom =
            int32_t(std::min<int64_t>(dest.bottom, int64_t(dest.top) + mask->GetHeight() - maskPosition.y - 1));
        if (dest.IsEmpty())
            return;
        const MRect sourceRect{maskPosition.x, maskPosition.y, maskPosition.x + dest.right - dest.left,
                               maskPosition.y + dest.bottom - dest.top};
        SendColour(colour);
        MOpenGLTexture* texture = MOpenGLTexture::Get(*const_cast<MAlphaMask*>(mask), this);
        PaintGLTexture(ToRectF(dest), true, sourceRect, texture, mode, RepeatNone);
    });
}

void MDrawerOpenGL::StretchBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerOpenGL::StretchBlt", [&] {
        MOpenGLTexture* texture = BlitTexture(*this, dest.IsEmpty(), source, sourceRect, alpha, mode, false);
        PaintGLTexture(ToRectF(dest), true, sourceRect, texture, mode, RepeatNone);
    });
}

void MDrawerOpenGL::StretchBlt(MRectF dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerOpenGL::StretchBlt", [&] {
        MOpenGLTexture* texture = BlitTexture(*this, !(dest.right >= dest.left && dest.bottom >= dest.top), source, sourceRect, alpha, mode, false);
        PaintGLTexture(dest, false, sourceRect, texture, mode, RepeatNone);
    });
}

void MDrawerOpenGL::StretchBltH(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerOpenGL::StretchBltH", [&] {
        const int32_t sourceWidth = sourceRect.right - sourceRect.left;
        MOpenGLTexture* texture = BlitTexture(*this, dest.IsEmpty(), source, sourceRect, alpha, mode, true);
        PaintGLTexture(ToRectF(dest), true, MRect{0, 0, sourceWidth, dest.bottom - dest.top}, texture, mode,
                       RepeatDown);
    });
}

void MDrawerOpenGL::StretchBltV(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerOpenGL::StretchBltV", [&] {
        const int32_t sourceHeight = sourceRect.bottom - sourceRect.top;
        MOpenGLTexture* texture = BlitTexture(*this, dest.IsEmpty(), source, sourceRect, alpha, mode, true);
        PaintGLTexture(ToRectF(dest), true, MRect{0, 0, dest.right - dest.left, sourceHeight}, texture, mode,
                       RepeatAcross);
    });
}

namespace
{
struct TexCoords
{
    float uL, uR, vT, vB;
};

// Binds the texture and picks its filter as for an MRect destination.
TexCoords BindForRect(MOpenGLTexture* texture, const MRect& dest, const MRect& source)
{
    const double du = texture->uMax / texture->imageWidth, dv = texture->vMax / texture->imageHeight;
    glBindTexture(GL_TEXTURE_2D, texture->name);
    const bool larger = dest.Width() > source.Width() && dest.Height() > source.Height();
    const GLint filter = (texture->flags & MOpenGLTexture::Sharp) && larger ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return TexCoords{float(source.left * du), float((double(source.right) + 1.0) * du), float(source.top * dv),
                     float((double(source.bottom) + 1.0) * dv)};
}
} // namespace

void MDrawerOpenGL::RotatedBlt(MRect dest, const MBitmap* source, MRect sourceRect, float angle, uint8_t alpha,
                               int32_t mode)
{
    Guarded("MDrawerOpenGL::RotatedBlt", [&] {
        MOpenGLTexture* texture = BlitTexture(*this, dest.IsEmpty(), source, sourceRect, alpha, mode, false);
        if (!texture)
            return;
        // The turned picture stays inside its destination, as the software drawer keeps it.
        const MRect limit{std::max(m_clip.left, dest.left), std::max(m_clip.top, dest.top),
                          std::min(m_clip.right, dest.right), std::min(m_clip.bottom, dest.bottom)};
        if (limit.IsEmpty())
            return;
        const MRect clip = m_clip;
        m_clip = limit;
        m_scissorDirty = true;
        ApplyScissor();
        m_clip = clip;
        m_scissorDirty = true;
        SetOpenGLBlendMode(mode);
        const TexCoords t = BindForRect(texture, dest, sourceRect);
        const double s = std::sin(double(angle)), c = std::cos(double(angle));
        const double cx = (double(dest.left) + dest.right) / 2.0, cy = (double(dest.top) + dest.bottom) / 2.0;
        const double hw = double(dest.Width()) / 2.0, hh = double(dest.Height()) / 2.0;
        glBegin(GL_QUADS);
        glTexCoord2f(t.uL, t.vT);
        glVertex2f(float(cx - hh * s - hw * c), float(cy - hh * c + hw * s));
        glTexCoord2f(t.uR, t.vT);
        glVertex2f(float(cx - hh * s + hw * c), float(cy - hh * c - hw * s));
        glTexCoord2f(t.uR, t.vB);
        glVertex2f(float(cx + hh * s + hw * c), float(cy + hh * c - hw * s));
        glTexCoord2f(t.uL, t.vB);
        glVertex2f(float(cx + hh * s - hw * c), float(cy + hh * c + hw * s));
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
    });
}

void MDrawerOpenGL::StretchBltArc(MRect dest, const MBitmap* source, MRect sourceRect, double angle1, double angle2,
                                  uint8_t alpha, int32_t mode)
{
    Guarded("MDrawerOpenGL::StretchBltArc", [&] {
        MOpenGLTexture* texture = BlitTexture(*this, dest.IsEmpty(), source, sourceRect, alpha, mode, false);
        if (!texture)
            return;
        ApplyScissor();
        SetOpenGLBlendMode(mode);
        const double first = std::min(angle1, angle2), last = std::max(angle1, angle2);
        if (last - first < 1e-10 || !std::isfinite(first) || !std::isfinite(last))
            return;
        const TexCoords t = BindForRect(texture, dest, sourceRect);
        const float du = t.uR - t.uL, dv = t.vB - t.vT;
        const double l = dest.left, tp = dest.top, r = dest.right, b = dest.bottom;
        const auto octant = [](double angle) {
            return std::clamp(int32_t(std::floor(angle * 1.2732395447351628)), 0, 7);
        };
        // The point where the ray of the angle leaves the destination, on the edge of its octant.
        const auto border = [&](double angle, int32_t k) {
            double p = std::sin(angle), q = std::cos(angle);
            if (std::fabs(std::fabs(p) - std::fabs(q)) < 1e-8)
            {
                p = double((p > 0) - (p < 0));
                q = double((q > 0) - (q < 0));
            }
            else if (std::fabs(p) < std::fabs(q))
                p /= std::max(std::fabs(q), 1e-10);
            else
                q /= std::max(std::fabs(p), 1e-10);
            const double fx = 0.5 - p / 2.0, fy = 0.5 + q / 2.0;
            switch (k)
            {
            case 0:
            case 7:
                glTexCoord2f(float(t.uL + fx * du), t.vB);
                glVertex2f(float(l + (r - l) * fx + 0.5), float(b + 0.5));
                break;
            case 1:
            case 2:
                glTexCoord2f(t.uL, float(t.vT + fy * dv));
                glVertex2f(float(l - 0.5), float(tp + (b - tp) * fy + 0.5));
                break;
            case 3:
            case 4:
                glTexCoord2f(float(t.uL + fx * du), t.vT);
                glVertex2f(float(l + (r - l) * fx - 0.5), float(tp - 0.5));
                break;
            default:
                glTexCoord2f(t.uR, float(t.vT + fy * dv));
                glVertex2f(float(r + 0.5), float(tp + (b - tp) * fy - 0.5));
                break;
            }
        };
        static const double X[8] = {0, 0, 0, 0.5, 1, 1, 1, 0.5};
        static const double Y[8] = {1, 0.5, 0, 0, 0, 0.5, 1, 1};
        static const double DX[8] = {-0.5, -0.5, -0.5, 0, 0.5, 0.5, 0.5, 0};
        static const double DY[8] = {0.5, 0, -0.5, -0.5, -0.5, 0, 0.5, 0.5};
        const int32_t k0 = octant(first), k1 = octant(last);
        glBegin(GL_TRIANGLE_FAN);
        glTexCoord2f(t.uL + du / 2.0f, t.vT + dv / 2.0f);
        glVertex2f(float(l + (r - l) / 2.0), float(tp + (b - tp) / 2.0));
        border(first, k0);
        for (int32_t k = k0; k < k1; ++k)
        {
            glTexCoord2f(float(t.uL + X[k] * du), float(t.vT + Y[k] * dv));
            glVertex2f(float(l + (r - l) * X[k] + DX[k]), float(tp + (b - tp) * Y[k] + DY[k]));
        }
        border(last, k1);
        glEnd();
        glBindTexture(GL_TEXTURE_2D, 0);
    });
}

void MDrawerOpenGL::DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags, MColor colour,
                                    int32_t mode)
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

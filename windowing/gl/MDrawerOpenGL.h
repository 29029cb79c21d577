#pragma once

// The drawing interface over OpenGL (fixed-function GL 1.x through a compatibility context):
// one drawer per window with a GL context. Every bitmap and alpha mask it draws becomes a
// cached texture (MOpenGLTexture); lines and points are smoothed by GL, small rounded fills
// and discs come from cached coverage masks, large ones are tessellated.
//
// Coordinates are window pixels, origin top left; the frame's projection puts integer
// coordinates on pixel centres, so a filled inclusive MRect covers exactly its pixels.
// Blend modes map onto GL blend factors (SetOpenGLBlendMode): Modulate, Copy, Invert, Add and
// Subtract have their own, every other drawing mode is plain alpha blending; modes outside
// 1 to 26 draw nothing, as in the software drawer.
//
// Calling order: BeginFrame makes the window's context current until EndFrame; every drawing
// operation runs in between on the GUI thread. Frame, screenshot and release calls leave no
// context current. Every drawing operation catches everything at its edge.

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MAlphaMask.h"

#include <cstddef>
#include <cstdint>
#include <utility>

class MBitmap;
class MControlBase;
class MOpenGLTexture;

// A grow-only scratch array: 32-byte aligned, capacity a power of two, contents kept on growth.
template <typename T> class MGLScratch
{
public:
    MGLScratch() = default;
    ~MGLScratch() { Free(); }
    MGLScratch(const MGLScratch&) = delete;
    MGLScratch& operator=(const MGLScratch&) = delete;

    // At least n entries; the count becomes n when it was lower.
    T* Grow(int32_t n);
    void Free();
    T* Data() { return m_data; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }
    T& operator[](int32_t i) { return m_data[i]; }

private:
    T* m_data = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};

struct MGLVertex
{
    float x, y;
};

// Texture coordinates of a destination quad (its pixels' outer edges).
struct MOpenGLTexCoords
{
    float uL = 0, uR = 0, vT = 0, vB = 0;
    // The source rectangle sampled as the software drawer's stretched walks sample it: the
    // destination's outermost pixel centres onto the source's outermost pixel centres, for
    // GL's linear filter, or for its nearest filter where the walk truncates.
    // The source rectangle holds the source positions (pixel centres) of the destination's
    // outermost pixels.
    static MOpenGLTexCoords Mapped(MOpenGLTexture* texture, const MRectF& dest, const MRectF& source,
                                   bool truncated);
};

class MDrawerOpenGL : public MDrawer
{
public:
    static constexpr int32_t kMaskCacheSize = 64;

    MDrawerOpenGL();
    ~MDrawerOpenGL() override;

    // --- contexts and frames ---
    // Makes what is missing of the process-wide state and this window's context and surface;
    // false with the reason in lastError (never throws). What was made before a failing step
    // stays until ReleaseContext.
    bool CreateContext(void* nativeDisplay, uintptr_t nativeWindow);
    // Completes the window after CreateContext: decides the framebuffer; returns whether the
    // context could be made current.
    bool InitWindow(MControlBase* window);
    // 0 no framebuffer (none, or it just failed), 1 kept with its content, 2 (re)allocated.
    int32_t PrepareFramebuffer();
    void BeginFrame(int32_t width, int32_t height, double scaleX, double scaleY);
    void EndFrame();
    // The window's pixels, upright, alpha 255, at the frame's pixel size.
    // shown: the surface as last shown (over an off-screen surface) instead of the kept frame.
    bool GetScreenShot(MBitmap& target, bool shown = false);
    // Deletes this window's framebuffer objects and drops its context and surface.
    void ReleaseContext();
    bool HasContext() const { return m_context != nullptr; }

    // --- MDrawer ---
    int32_t GetWidth() override { return m_pixelWidth; }
    int32_t GetHeight() override { return m_pixelHeight; }
    MRect GetClipRect() override { return m_clip; }
    void SetClipRect(MRect rect) override;

    void PatBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha, int32_t mode) override;
    void BitBlt(MRect dest, const MBitmap* source, MPoint sourcePosition, uint8_t alpha,
                int32_t mode) override;
    void AlphaMask(MRect dest, const MAlphaMask* mask, MPoint maskPosition, MColor colour,
                   int32_t mode) override;
    void StretchBlt(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                    int32_t mode) override;
    void StretchBlt(MRectF dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                    int32_t mode) override;
    void StretchBltH(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                     int32_t mode) override;
    void StretchBltV(MRect dest, const MBitmap* source, MRect sourceRect, uint8_t alpha,
                     int32_t mode) override;
    void RotatedBlt(MRect dest, const MBitmap* source, MRect sourceRect, float angle, uint8_t alpha,
                    int32_t mode) override;
    void StretchBltArc(MRect dest, const MBitmap* source, MRect sourceRect, double angle1, double angle2,
                       uint8_t alpha, int32_t mode) override;
    void DrawAlignedText(MFont* font, MRect rect, const MString& text, uint8_t flags, MColor colour,
                         int32_t mode) override;
    void LineTo(const MPoint& point, const MPen& pen) override;
    void Line(const MPoint& from, const MPoint& to, const MPen& pen) override;
    void LineToF(const MPointF& point, const MPen& pen) override;
    void Line(const MPointF& from, const MPointF& to, const MPen& pen) override;
    void LineToF() override;
    void Rectangle(MRect rect, MColor colour, int32_t mode) override;
    void FillRectangle(MRect rect, MColor colour, int32_t mode) override;
    void FillRectangleGradient(MRect rect, MColor start, MColor end, int32_t direction,
                               int32_t mode) override;
    void RoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode) override;
    void FillRoundRectangle(MRect rect, int32_t radius, MColor colour, int32_t mode) override;
    void Circle(MPoint centre, int32_t radius, MColor colour, int32_t mode) override;
    void FillCircle(MPoint centre, int32_t radius, MColor colour, int32_t mode) override;
    void FillTriangle(MPoint p1, MPoint p2, MPoint p3, MColor colour, int32_t mode) override;
    void PolyLine(MPointArray& points, const MPen& pen, MPoint offset) override;
    void PolyLineF(MPointFArray& points, const MPen& pen, MPoint offset) override;
    void FillPolygon(MPointArray& points, MColor colour, int32_t mode, MPoint offset) override;
    void FillPolygon(MPointFArray& points, MColor colour, int32_t mode, MPoint offset) override;
    void PaintHorizontalPolyLine(MPointFArray& points, const MPen& pen, MPoint offset) override;
    void PaintHorizontalGraph(MPointFArray& points, int32_t baseY, const MGraphColors& colours, int32_t mode,
                              MPoint offset) override;
    void PaintHorizontalIntervalGraph(MPointFArray& upper, MPointFArray& lower, MColor colour, int32_t mode,
                                      MPoint offset) override;
    void SetPixel(const MPoint& point, MColor colour) override;

    // The common end of the plain blits: the source rectangle of the texture as one quad.
    // Wrapping for this draw: bit 0 repeats across, bit 1 downwards (clamped otherwise).
    enum Repeat : uint8_t
    {
        RepeatNone = 0,
        RepeatAcross = 1,
        RepeatDown = 2,
        RepeatBoth = 3
    };
    // source: the positions (pixel centres) the destination's outermost pixels sample.
    void PaintGLTexture(const MRectF& dest, bool destIsRect, const MRectF& source, MOpenGLTexture* texture,
                        int32_t mode, uint8_t repeat);
    // The clip rectangle within the frame, corners in order.
    MRect GetFrameClip() const;
    // Brings the GL scissor up to date with the clip rectangle.
    void ApplyScissor();
    // The steps every shape starts with: false for a mode that draws nothing; otherwise the
    // scissor is applied, the colour sent and the blend mode set.
    bool BeginShape(MColor colour, int32_t mode);
    // The first and second arc tables hold n interior points of a quarter arc of radius x:
    // (x sin t, x cos t), or with corner set (x (1 - cos t), x (1 - sin t)).
    void ComputeQuarterArc(double x, int32_t n, bool corner);
    // Fills the closed outline through count points (64-bit x, y) as the software drawer does:
    // non-zero winding, outline included, each pixel once at full colour.
    void FillOutline(const std::pair<int64_t, int64_t>* points, size_t count, MColor colour, int32_t mode);
    // One offset vector per point (length `length`) for wide poly-lines.
    void ComputeVertexNormals(const MPointFArray& points, double length);

    // --- state (public for the frame code and the tests) ---
    void* m_display = nullptr; // EGLDisplay, shared
    void* m_surface = nullptr; // EGLSurface: the window's, or a pbuffer for a window without one
    void* m_context = nullptr; // EGLContext
    uintptr_t m_nativeWindow = 0;
    bool m_pbufferSurface = false;
    int32_t m_surfaceWidth = 0, m_surfaceHeight = 0;
    int32_t m_pixelWidth = 0, m_pixelHeight = 0;
    int32_t m_logicalWidth = 0, m_logicalHeight = 0;
    double m_scaleX = 1.0, m_scaleY = 1.0;
    bool m_scaled = false;
    MControlBase* m_window = nullptr;
    MRect m_clip;
    bool m_scissorDirty = false;
    int32_t m_pathCount = 0;
    uint32_t m_framebuffer = 0;
    uint32_t m_framebufferTexture = 0;
    int32_t m_framebufferWidth = 0, m_framebufferHeight = 0;
    // Vertices handed to GL by the last array draw (for the tests of the tessellations).
    int32_t m_lastVertexCount = 0;

    MGLScratch<double> m_arc1, m_arc2;
    MGLScratch<MPointF> m_normals;
    MGLScratch<MGLVertex> m_vertices;
    MGLScratch<MGLVertex> m_featherVertices;
    MGLScratch<uint32_t> m_colours;
    MAlphaMask m_cornerMasks[kMaskCacheSize];
    MAlphaMask m_discMasks[kMaskCacheSize];
    MString m_lastError;

private:
    void MakeCurrent();
    void EnsureSurfaceSize(int32_t width, int32_t height);
    void DrawLineStrip(int32_t count, int32_t mode);
};

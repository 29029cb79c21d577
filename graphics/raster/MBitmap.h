#pragma once

// A 32-bit colour image: width * height MColor pixels, row-major, top row first, rows
// exactly the width long, pixel (x, y) at y * width + x. A paletted bitmap (made by image
// readers for palette images) holds 256 palette colours and one index byte per pixel
// instead; drawing kernels take plain bitmaps only.
//
// Every operation that changes pixels or the size sets the changed flag. A size whose pixel
// count exceeds MImage::kMaxImagePixels fails like an allocation (std::bad_alloc) and leaves
// the bitmap freed.
//
// Plain blocks of 256 KB or more (window-sized buffers, scaled copies, decoded skin strips)
// are whole pages of their own, given back to the system when freed: from the heap, a block
// freed between live ones stays resident, and each zoom or resize would leave its old size's
// blocks behind. A few freed blocks (12 MB at most) are kept with their pages for the next
// block of about their size, so that a resize's new copies do not fault in fresh pages.

#include "graphics/images/MImage.h"
#include "graphics/raster/MColor.h"

class MColorizeSettings;
class MStream;
class MSystemBitmap;

class MBitmap : public MImage
{
public:
    MBitmap();
    explicit MBitmap(MSize size);
    MBitmap(const MBitmap& other);
    MBitmap& operator=(const MBitmap&) = delete;
    ~MBitmap() override;

    // Gives the kept freed blocks back to the system (the last instance went).
    static void ReleaseSpareBlocks();
    // The bytes of freed blocks kept for reuse.
    static size_t SpareBlockBytes();

    // The same plain size keeps the pixels (only the changed flag is set); otherwise the
    // storage is replaced by opaque white pixels, or freed for a non-positive side.
    void SetSize(MSize size);
    // As SetSize, but new pixels are left unset: for a caller that writes every pixel and
    // discards the bitmap if it cannot (the image readers).
    void SetSizeForOverwrite(MSize size);
    // As SetSizeForOverwrite, for a bitmap whose size keeps changing (a window's back bitmap
    // in a resize drag, a scaled copy replaced by one of the next size): a plain block that
    // holds the new size is kept, and a new one holds a quarter more, so that a drag does not
    // take fresh pages (each faulted in on first touch) at every step; a block of more than
    // twice the new size is given back. Pixels are left unset.
    void SetSizeReusingBlock(MSize size);
    // Palette and indices with undefined contents; the same paletted size only sets the flag.
    void SetSizePaletted(MSize size);
    void Free();
    void Assign(const MBitmap& other);
    // Takes the other's size, form and pixels; clip whole, changed flag set.
    virtual void CopyFrom(const MBitmap& source);

    bool IsPaletted() const { return m_paletted; }
    MColor* GetPixels() { return m_pixels; }
    const MColor* GetPixels() const { return m_pixels; }
    MColor& Pixel(int32_t x, int32_t y) { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }
    const MColor& Pixel(int32_t x, int32_t y) const
    {
        return m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
    }
    MColor* GetPalette() { return m_palette; }
    uint8_t* GetIndices() { return m_indices; }
    const uint8_t* GetIndices() const { return m_indices; }

    // Clipping used by every kernel. ClipRect intersects r with the clip; ClipBlitRect trims a
    // blit of `source` whose pixel at `origin` lands on dest's top-left corner to the clip and
    // to what the source can supply, moving the origin with the left and top edges. Both
    // return true when nothing is left.
    bool ClipRect(MRect& r) const;
    bool ClipBlitRect(MRect& dest, const MImage& source, MPoint& origin) const;
    // The rectangle clamped to the bitmap replaces the clip (an inverted result is empty).
    void SetClipRect(MRect r);

    void Fill(MColor colour);
    void SetAlpha(uint8_t alpha);
    void Invert();
    void FlipVertical();
    // A quarter turn clockwise: new (x', y') = old (y', height - 1 - x').
    void RotateClockwise();
    void ConvertToRGB();
    // Gives the transparent pixels the colour of their visible neighbours so that filtering
    // pulls in no foreign colour. Does not set the changed flag.
    void BleedTransparentColors();
    // Unblended block copy (alpha included) after ClipBlitRect; dest is clipped in place.
    void CopyRect(MRect& dest, const MBitmap& source, MPoint origin);
    // Unblended block fill after ClipRect; r is clipped in place.
    void FillRect(MRect& r, MColor colour);
    // A one-pixel vertical span (ends in either order) with the Overlay operator.
    void VerticalSpanOverlay(int32_t x, int32_t y1, int32_t y2, MColor colour);

    // Sampling and scaling. SampleBilinear needs a bitmap of at least 2 x 2 and a position
    // inside it; SampleBicubic clamps indices and accepts any position.
    MColor SampleBilinear(float x, float y) const;
    MColor SampleBicubic(float x, float y) const;
    // A row of bilinear samples, out[i] = SampleBilinear(u_i, v) to the last bit, for walks
    // that sample many rows at the same columns: each column's source pixel and weights are
    // worked out once (BilinearColumn, from u_i) and shared by every row.
    void BilinearColumn(float u, int32_t& x0, uint32_t& weights) const;
    void SampleBilinearRow(MColor* out, const int32_t* x0, const uint32_t* weights, int32_t count,
                           float v) const;
    // The stretched blit's Copy member and the general scaler: the source rectangle onto dest
    // (clipped in place), the pixel replaced by the sample with alpha ((A + 1) * g) >> 8, g the
    // alpha byte of *globalAlpha. Quality 0 nearest, 1 bilinear, 2 bicubic.
    void StretchBltKernelCopy(MRect& dest, const MBitmap& source, float sl, float st, float sr, float sb,
                              const MColor* globalAlpha, int32_t quality);
    // This bitmap becomes the source at half size (2 x 2 box filter weighted by alpha).
    void Halve(const MBitmap& source);
    void ScaleFrom(const MBitmap& source, MSize size, int32_t quality);
    void Resize(MSize size, int32_t quality);

    // Hands this bitmap's storage to other and takes other's (a decoder fills a local
    // bitmap and swaps it in only when it succeeded).
    void Swap(MBitmap& other);

    // Colour adjustment (MBitmapAdjust.cpp); palette entries for a paletted bitmap.
    void Colorize(const MColorizeSettings& settings);
    void AdjustBrightnessContrast(double contrast, double brightness);
    void AdjustHSV(double hue, double saturation, double value);
    void AdjustSaturation(int32_t offset, float factor);
    void InvertValue();

    // Frame differences of image strips (graphics/images/MIMGReader.cpp): each frame of
    // frameRows rows is stored as the byte difference (+128) to the frame above it
    // (DecodeFrameDeltas, all four bytes) or, for the alpha plane read from a stream, to the
    // first frame (ReadFrameAlpha).
    void DecodeFrameDeltas(int32_t frameRows);
    void ReadFrameAlpha(int32_t frameRows, MStream& stream);

    // PNG files through MFileStream (graphics/images/MPNGImage.cpp).
    void LoadPNG(const MString& path);
    void SavePNG(const MString& path) const;

    // System bitmaps (MSystemBitmap.cpp): a 32-bit top-down block a window backend presents.
    // Direct access shares this bitmap's pixels; the other two hold copies.
    void CreateDirectAccess(MSize size);
    void CreateDirectAccessPaletted(MSize size, const MColor* palette);
    virtual void CreateSystemBitmap();
    virtual void CreateSystemBitmapWithAlpha();
    virtual void ReleaseSystemBitmapWithAlpha();
    MSystemBitmap* GetSystemBitmap() const { return m_system; }
    MSystemBitmap* GetSystemBitmapWithAlpha() const { return m_systemAlpha; }

    // Current points of the software drawer's line paths.
    MPoint m_pathPoint;
    MPointF m_pathPointF;

private:
    // Pixels or indices left unset: every caller writes them all, so no pass is wasted. A plain
    // block holds at least `capacity` pixels.
    void Allocate(int32_t width, int32_t height, bool paletted, size_t capacity = 0);
    // Gives the bitmap size in the form asked for (32-bit or paletted): one already so is kept
    // and marked changed (false); otherwise it is freed and, for a size that is not empty,
    // allocated anew (true; the caller fills and marks it).
    bool Reshape(MSize size, bool paletted);
    void TakeOver(MBitmap& other);
    void ReleaseSystemBitmaps();

    bool m_paletted = false;
    MColor* m_pixels = nullptr;  // plain form
    size_t m_capacity = 0;       // pixels the plain block holds
    MColor* m_palette = nullptr; // paletted form: 256 entries
    uint8_t* m_indices = nullptr;
    MSystemBitmap* m_system = nullptr;
    MSystemBitmap* m_systemAlpha = nullptr;
};

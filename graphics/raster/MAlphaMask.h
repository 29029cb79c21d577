#pragma once

// An 8-bit coverage image (0 transparent, 255 full), drawn in any colour by the drawer's
// AlphaMask operation. Icons, text runs and discs are kept as masks.
//
// "MASK" stream, integers unsigned 32-bit little-endian: "MASK", width, height, two
// reserved words, then width * height coverage bytes row by row. A load that fails leaves
// the mask as it was: a short read throws the stream's read error, a wrong magic or a size
// beyond MImage::kMaxImagePixels throws "Alphamask stream content is invalid.".
//
// The derived buffer and the coloured bitmap are caches of the coverage; every operation
// that replaces or fills the coverage (FillDisc excepted) drops them.

#include "core/text/MString.h"
#include "graphics/images/MImage.h"

#include <cstdint>

class MBitmap;
class MFont;
class MStream;
struct MColor;

class MAlphaMask : public MImage
{
public:
    MAlphaMask() = default;
    ~MAlphaMask() override;

    uint8_t* GetCoverage() { return m_coverage; }
    const uint8_t* GetCoverage() const { return m_coverage; }
    const uint8_t* Row(int32_t y) const { return m_coverage + size_t(y) * size_t(m_width); }
    uint8_t& At(int32_t x, int32_t y) { return m_coverage[size_t(y) * size_t(m_width) + size_t(x)]; }

    void Clear();
    // Contents undefined.
    void SetSize(MSize size);
    void Fill(uint8_t value);
    void Read(MStream& stream);
    // From a block in memory; with compressed set, a failed inflating read retries the block
    // as a plain stream, whose failure reaches the caller.
    void Load(const void* data, int64_t count, bool compressed);
    void ResizeFrom(const MAlphaMask& source, MSize size, int32_t quality);
    void Resize(MSize size, int32_t quality);
    // Scales a source rectangle onto dest (clipped in place) with the stretched-blit
    // geometry; coverage = (level * (c + 1)) >> 8.
    void StretchKernel(MRect& dest, const MAlphaMask& source, float sl, float st, float sr, float sb,
                       uint8_t level, int32_t quality);
    // Cached: a bitmap of the colour's R, G, B with alpha ((A + 1) * coverage) >> 8. Owned by
    // the mask and valid until its next change.
    MBitmap* GetColoredBitmap(MColor colour);
    // An anti-aliased disc written (not combined) into the coverage within the clip.
    void FillDisc(MPoint centre, int32_t radius, uint8_t level);
    // A rounded rectangle (radius clamped to half the shorter side) with anti-aliased corners
    // written (not combined) into the coverage within the clip: the corner masks of a GPU
    // drawer's small rounded fills.
    void FillRoundRectangle(MRect rect, int32_t radius, uint8_t level);

    // Text coverage (see MAlphaMaskText.cpp): lays the text out in rect and adds each
    // glyph's coverage at level; nothing for a font without a face.
    void DrawText(const MRect& rect, const MString& text, const MFont& font, uint8_t flags, uint8_t level);
    // Adds source coverage from (sourceX, sourceY) into dest, clipped in place to the clip
    // rectangle and the source: t = min(255, t + (((level + 1) * c) >> 8)).
    void AddCoverage(MRect& dest, const MAlphaMask& source, int32_t sourceX, int32_t sourceY, uint8_t level);
    // The mask turned a quarter into out (height and width swapped, clip the whole mask).
    void RotateCounterClockwise(MAlphaMask& out) const;
    void RotateClockwise(MAlphaMask& out) const;

private:
    void DropCaches();
    void Adopt(uint8_t* coverage, int32_t width, int32_t height);

    uint8_t* m_derived = nullptr;
    MBitmap* m_colored = nullptr;
    uint32_t m_colorKey = 0xFFFFFFFFu;
    uint8_t* m_coverage = nullptr;
};

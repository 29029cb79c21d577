#pragma once

// A font as styles, controls and captions hold it: a request (family, flags, size) resolved
// against the system font list to a shared MFontFace, plus drawing adjustments that act
// through the text layout: extra spacing (26.6, added to every advance before the division by
// 64), a vertical shift of the glyphs, extra line space and ASCII upper case.
//
// Measuring needs a face; drawing with a font without one draws nothing. Every advance is
// (glyph advance + spacing) / 64, truncated, character by character.

#include "core/text/MString.h"
#include "graphics/raster/MRect.h"

#include <cstdint>

class MAlphaMask;
class MFontFace;
class MStream;
struct MGlyph;
class MFontDescription;

struct MFontRequest
{
    MString family;
    uint8_t bold = 0;
    uint8_t italic = 0;
    // When the family lacks the exact flags, the missing style is synthesised onto one of its
    // faces (one without a style the request lacks when there is one).
    uint8_t allowOtherStyle = 0;
    double height = 0.0; // points at 72 dpi (pixels); negative: a pixel size
    double width = 0.0;  // 0: as the height
};

class MFont
{
public:
    MFont() = default;
    MFont(const MFont&) = delete;
    MFont& operator=(const MFont&) = delete;
    virtual ~MFont();

    // FreeType's start and stop, counted; the last stop also empties the system font list.
    // Faces that fonts still hold stay usable: FreeType ends with the last of them. The module
    // object calls them.
    static void InitializeLibrary();
    static void ShutdownLibrary();

    // Resolves the request. The same request again keeps the face. On failure the old face
    // stays when the family lookup failed, and the font has none when opening failed; the
    // request is stored either way.
    void Set(const MFontRequest& request);
    // A private (unshared) face from a font file in a stream.
    void SetFromStream(MStream& stream, bool bold, bool italic, double height, double width);
    void Clear();

    static void EnsureSystemFonts();
    // Throws "Font {0} was not found in the system." or "... with correct styles.".
    static void FindSystemFont(const MString& family, bool bold, bool italic, bool allowOtherStyle,
                               MFontDescription& description);
    // Fills the system font list from the font folders and the font cache file.
    static void ReScanSystemFonts();

    MFontFace* GetFace() const { return m_face; }
    const MFontRequest& GetRequest() const { return m_request; }
    // The glyph drawn for a character (upper case applied) and its advance in pixels.
    const MGlyph* GetGlyph(char16_t c) const;
    int32_t Advance(int32_t glyphAdvanceX) const { return (glyphAdvanceX + m_spacing) / 64; }

    int32_t GetTextWidth(const MString& text) const;
    MSize GetTextExtent(const MString& text) const;
    // Characters of the first line at most maxWidth wide, broken after the last blank.
    int32_t GetWrapLength(const MString& text, int32_t maxWidth, int32_t* width = nullptr) const;
    // Characters that fit in maxWidth up to the first line feed, control characters skipped.
    int32_t MapCharacters(const MString& text, int32_t maxWidth, int32_t* width = nullptr) const;
    // The text as one centred line turned a quarter: counter-clockwise reads bottom to top.
    void RenderToAlphaMask(const MString& text, MAlphaMask& out, bool counterClockwise) const;

    int32_t m_spacing = 0;       // 26.6
    int32_t m_verticalShift = 0; // pixels, upwards
    int32_t m_verticalSpace = 0; // pixels added to the line advance
    uint8_t m_upperCase = 0;

private:
    MFontFace* m_face = nullptr;
    MFontRequest m_request;
};

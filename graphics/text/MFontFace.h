#pragma once

// Font faces: one font file opened with FreeType at one size, with its glyph cache. Faces of
// equal family, style flags and size are shared process-wide by reference count (the face
// list and the counts of listed faces change under one process-wide lock); each face guards
// its own glyph cache with its own lock, so glyphs can be fetched from any thread. A glyph
// record and its mask never change once returned and live as long as the face.
//
// Glyph masks are 8-bit coverage whatever FreeType hands back: embedded 1-bit (or 2- and
// 4-bit) strikes are converted and every row is copied by the bitmap's pitch.

#include "core/text/MString.h"
#include "core/threads/MLock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class MAlphaMask;
class MStream;
struct MStoreContext;
struct FT_FaceRec_;
struct FT_Bitmap_;

// Which font file holds which face: the record of the system font list and the key of
// sharing. Face is the family name followed by the words of the style name that the flags do
// not say (all but Regular, Book, Roman, Normal, Bold, Italic and Oblique): "DejaVu Sans" for
// its Book, Bold and Oblique files, "Roboto Light" for Roboto's Light and Light Italic.
class MFontDescription
{
public:
    virtual ~MFontDescription();

    // Throws "Invalid font family name." for a face without a family name.
    void SetFromFace(FT_FaceRec_* face);
    // One "Font" item of the font cache: "Path", "Face", and "I" / "B" only when set.
    void StoreLoad(MStoreContext& context);

    MString Path;
    MString Face;
    uint8_t italic = 0;
    uint8_t bold = 0;
};

struct MGlyph
{
    uint8_t loaded = 0;
    uint32_t glyphIndex = 0;    // 0: the font has no glyph for the character
    int32_t advanceX = 0;       // 26.6
    int32_t advanceY = 0;       // pixels
    int32_t left = 0;           // mask's left column from the pen x
    int32_t top = 0;            // mask's top row above the baseline
    MAlphaMask* mask = nullptr; // null for empty bitmaps and failed glyphs
};

class MFontFace : public MFontDescription
{
public:
    MFontFace();
    ~MFontFace() override;
    MFontFace(const MFontFace&) = delete;
    MFontFace& operator=(const MFontFace&) = delete;

    // A listed face matching the description's Face, flags and size (within 1e-4), with one
    // more reference, or a new one opened from its Path, synthesising the asked-for style
    // the file lacks. A failure leaves no face behind.
    static MFontFace* Acquire(const MFontDescription& description, double height, double width);
    // Drops one reference; an unlisted face is deleted at once.
    void Release();

    // Reads the whole file into the face's font data and opens it.
    void OpenFile(const MString& path);
    // Copies the whole stream into the face's font data and opens it (a private face).
    void OpenStream(MStream& stream);
    // Opens font data that stays valid for the face's lifetime as face 0.
    void OpenMemory(const void* data, int64_t size);
    // Synthetic italic (shear 0.25) and bold (width 1.25) for flags the file lacks.
    void Synthesize(bool wantItalic, bool wantBold);
    // Height and width in points at 72 dpi; a negative height asks for pixels. A refused
    // size is retried 0.9 times smaller while above 1; throws "Unable to accept required
    // font size." when nothing is accepted.
    void SetSize(double height, double width);

    // The cached glyph of a character; never null.
    const MGlyph* GetGlyph(char16_t code);

    bool IsOpen() const { return m_face != nullptr; }
    bool IsListed() const { return m_listed != 0; }
    int32_t GetRefCount() const { return m_refCount.load(); }
    int32_t GetAscent() const { return m_ascent; }
    int32_t GetDescent() const { return m_descent; }
    int32_t GetLineHeight() const { return m_lineHeight; }
    double GetHeight() const { return m_height; }
    double GetWidth() const { return m_width; }
    FT_FaceRec_* GetHandle() const { return m_face; }

    // Converts a rendered FreeType bitmap of any grey or mono pixel mode into an 8-bit
    // coverage mask, row by row through its pitch. False (mask untouched) for an empty
    // bitmap or a mode without coverage.
    static bool CopyBitmap(const FT_Bitmap_& bitmap, MAlphaMask& mask);

    // The number of faces in the shared list.
    static int32_t GetListedCount();

private:
    void LoadGlyph(char16_t code, MGlyph& glyph);
    void FreeData();

    std::atomic<int32_t> m_refCount{0};
    uint8_t m_listed = 0;
    FT_FaceRec_* m_face = nullptr;
    MCriticalSection m_lock;
    // Shared by the listed faces of one file (each size is a face of its own).
    std::shared_ptr<const std::vector<uint8_t>> m_data;
    double m_height = 0.0;
    double m_width = 0.0;
    MGlyph m_direct[256];
    // Codes 256 and above: 32 buckets by code & 31, each sorted by code.
    struct HashEntry
    {
        uint16_t code;
        MGlyph* glyph;
    };
    std::vector<HashEntry> m_hash[32];
    int32_t m_ascent = 0;
    int32_t m_descent = 0;
    int32_t m_lineHeight = 0;
};

#include "graphics/text/MFontFace.h"

#include "core/errors/MException.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/text/MFontLibrary.h"
#include "graphics/text/MFreeTypeEntries.h"
#include "storage/settings/MXMLItem.h"
#include "storage/streams/MFileStream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <mutex>

namespace
{
std::mutex& FaceListLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<MFontFace*>& FaceList()
{
    static std::vector<MFontFace*> list;
    return list;
}

// The words of a style name that the flags already say: weight 400 ("Regular" and its other
// names), bold (700) and the slants. Any other word (Thin, Light, Medium, Black, Condensed...)
// names a family of its own.
bool IsFlagWord(const MString& word)
{
    for (const char* name : {"regular", "book", "roman", "normal", "bold", "italic", "oblique"})
        if (CompareNoCase(word, MTextRef::Narrow(name, int32_t(std::strlen(name)))) == 0)
            return true;
    return false;
}

// FreeType's family and style names are ASCII, with '?' for every other character: the full
// name is the name table's Unicode record that FreeType took it from. Of the UTF-16 records
// (Windows Unicode and UCS-4, the Unicode platform) with one of the ids FreeType chooses from,
// the one that FreeType's conversion turns into its name wins, an English Windows record before
// any other Windows one before the Unicode platform: so the name differs from FreeType's only
// where FreeType could not say it. FreeType's own name when no record gives it.
MString NameFromTable(FT_Face face, const char* ascii, std::initializer_list<FT_UShort> ids)
{
    if (!ascii)
        return MString();
    if (!FT_IS_SFNT(face))
        return MString::FromCString(ascii);
    const size_t length = std::strlen(ascii);
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    std::u16string best;
    int rank = 0;
    for (FT_UInt i = 0; i < count; ++i)
    {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, i, &name) || std::find(ids.begin(), ids.end(), name.name_id) == ids.end())
            continue;
        int r = 0;
        if (name.platform_id == TT_PLATFORM_MICROSOFT &&
            (name.encoding_id == TT_MS_ID_UNICODE_CS || name.encoding_id == TT_MS_ID_UCS_4))
            r = (name.language_id & 0x3FF) == 0x009 ? 3 : 2;
        else if (name.platform_id == TT_PLATFORM_APPLE_UNICODE)
            r = 1;
        if (r <= rank)
            continue;
        // UTF-16 big-endian up to the first NUL, folded as FreeType folds it on the way.
        std::u16string text;
        bool same = true;
        for (FT_UInt at = 0; at + 1 < name.string_len; at += 2)
        {
            const char16_t c = char16_t(name.string[at] << 8 | name.string[at + 1]);
            if (!c)
                break;
            same = same && text.size() < length && ascii[text.size()] == (c < 32 || c > 127 ? '?' : char(c));
            text.push_back(c);
        }
        if (same && text.size() == length && length)
        {
            best = std::move(text);
            rank = r;
        }
    }
    if (best.empty())
        return MString::FromCString(ascii);
    return MString::FromUTF16(best.data(), int32_t(best.size()));
}

const MXMLKey kPath("Path", HashNoCaseConst("Path"));
const MXMLKey kFace("Face", HashNoCaseConst("Face"));
const MXMLKey kItalic("I", HashNoCaseConst("I"));
const MXMLKey kBold("B", HashNoCaseConst("B"));
} // namespace

MFontDescription::~MFontDescription() = default;

void MFontDescription::SetFromFace(FT_FaceRec_* face)
{
    if (!face->family_name)
        throw MException(MString(), "Invalid font family name.", MException::General);
    Face = NameFromTable(face, face->family_name,
                         {TT_NAME_ID_TYPOGRAPHIC_FAMILY, TT_NAME_ID_WWS_FAMILY, TT_NAME_ID_FONT_FAMILY});
    // The family is the family name with the style's other words, so that the regular, bold
    // and slanted faces of one family (whatever names they use, "Book" and "Oblique" too) share
    // it and are told apart by their flags, and a Light or Condensed face is never taken for
    // the regular one.
    const MString style = NameFromTable(
        face, face->style_name,
        {TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY, TT_NAME_ID_WWS_SUBFAMILY, TT_NAME_ID_FONT_SUBFAMILY});
    for (int32_t at = 0; at < style.Length();)
    {
        int32_t end = at;
        while (end < style.Length() && style[end] != u' ')
            ++end;
        const MString word = style.Mid(at, end - at);
        if (!word.IsEmpty() && !IsFlagWord(word))
        {
            Face.Append(" ");
            Face.Append(word);
        }
        at = end + 1;
    }
    italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0;
    bold = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 1 : 0;
}

void MFontDescription::StoreLoad(MStoreContext& context)
{
    MXMLItem& item = *context.Item;
    if (context.IsSaving())
    {
        item.SetAttributeText(kPath, Path);
        item.SetAttributeText(kFace, Face);
        MVariant one;
        one.SetInt8(1);
        if (italic)
            item.SetAttribute(kItalic, one);
        if (bold)
            item.SetAttribute(kBold, one);
        return;
    }
    if (item.HasAttribute(kPath))
        Path = item.GetAttribute().ToString();
    if (item.HasAttribute(kFace))
        Face = item.GetAttribute().ToString();
    italic = item.HasAttribute(kItalic) && item.GetAttribute().ToInt64() != 0 ? 1 : 0;
    bold = item.HasAttribute(kBold) && item.GetAttribute().ToInt64() != 0 ? 1 : 0;
}

MFontFace::MFontFace() = default;

MFontFace::~MFontFace()
{
    for (MGlyph& glyph : m_direct)
        delete glyph.mask;
    for (auto& bucket : m_hash)
        for (HashEntry& entry : bucket)
        {
            delete entry.glyph->mask;
            delete entry.glyph;
        }
    FreeData();
}

void MFontFace::FreeData()
{
    if (m_face)
    {
        FT_Done_Face(m_face);
        MFontLibraryLetGo();
    }
    m_face = nullptr;
    m_data.reset();
}

MFontFace* MFontFace::Acquire(const MFontDescription& description, double height, double width)
{
    std::lock_guard<std::mutex> guard(FaceListLock());
    for (MFontFace* face : FaceList())
        if (CompareNoCase(face->Face, description.Face) == 0 &&
            (face->italic != 0) == (description.italic != 0) &&
            (face->bold != 0) == (description.bold != 0) && std::fabs(face->m_height - height) < 1e-4 &&
            std::fabs(face->m_width - width) < 1e-4)
        {
            face->m_refCount.fetch_add(1);
            return face;
        }
    auto* face = new MFontFace;
    try
    {
        // A zoom step or a resize drag asks for every font at a new size: the listed faces of
        // the file already hold its bytes, so only FreeType's face is made anew.
        const MFontFace* sibling = nullptr;
        for (const MFontFace* other : FaceList())
            if (other->m_data && other->Path == description.Path)
                sibling = other;
        if (sibling)
        {
            face->OpenMemory(sibling->m_data->data(), int64_t(sibling->m_data->size()));
            face->m_data = sibling->m_data;
            face->Path = description.Path;
        }
        else
            face->OpenFile(description.Path);
        face->Synthesize(description.italic != 0, description.bold != 0);
        face->SetSize(height, width);
        FaceList().push_back(face);
    }
    catch (...)
    {
        delete face;
        throw;
    }
    face->m_refCount.store(1);
    face->m_listed = 1;
    return face;
}

void MFontFace::Release()
{
    if (!m_listed)
    {
        delete this;
        return;
    }
    {
        std::lock_guard<std::mutex> guard(FaceListLock());
        if (m_refCount.fetch_sub(1) - 1 > 0)
            return;
        auto& list = FaceList();
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    delete this;
}

int32_t MFontFace::GetListedCount()
{
    std::lock_guard<std::mutex> guard(FaceListLock());
    return int32_t(FaceList().size());
}

void MFontFace::OpenFile(const MString& path)
{
    try
    {
        MFileStream file(path, MFileStream::OpenRead);
        const int64_t size = file.GetSize();
        auto data = std::make_shared<std::vector<uint8_t>>(size_t(size));
        file.ReadExactly(data->data(), size);
        OpenMemory(data->data(), size);
        m_data = std::move(data);
    }
    catch (const MException&)
    {
        FreeData();
        throw;
    }
    Path = path;
}

void MFontFace::OpenStream(MStream& stream)
{
    try
    {
        std::vector<uint8_t> data;
        uint8_t block[65536];
        for (int64_t n; (n = stream.Read(block, sizeof(block))) > 0;)
            data.insert(data.end(), block, block + n);
        auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(data));
        OpenMemory(shared->data(), int64_t(shared->size()));
        m_data = std::move(shared);
    }
    catch (const MException&)
    {
        FreeData();
        throw;
    }
}

void MFontFace::OpenMemory(const void* data, int64_t size)
{
    FT_Face face = nullptr;
    FT_Library library = MFontLibraryHold();
    const FT_Error error =
        library ? FT_New_Memory_Face(library, static_cast<const FT_Byte*>(data), FT_Long(size), 0, &face)
                : FT_Err_Invalid_Library_Handle;
    if (error)
    {
        if (library)
            MFontLibraryLetGo();
        throw MException(MString(),
                         error == FT_Err_Unknown_File_Format
                             ? "Invalid file contents. Unknown font file format."
                             : "Invalid file contents. Invalid font file format.",
                         MException::StreamData);
    }
    if (m_face)
    {
        FT_Done_Face(m_face);
        MFontLibraryLetGo();
    }
    m_face = face;
    SetFromFace(face);
    m_ascent = 0;
    m_lineHeight = 0;
}

void MFontFace::Synthesize(bool wantItalic, bool wantBold)
{
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};
    if (wantItalic && !italic)
    {
        italic = 1;
        if (wantBold && !bold)
        {
            bold = 1;
            matrix.xx = 0x14000;
        }
        matrix.xy = 0x4000;
    }
    else if (wantBold && !bold)
    {
        bold = 1;
        matrix.xx = 0x14000;
    }
    else
        return;
    FT_Set_Transform(m_face, &matrix, nullptr);
}

void MFontFace::SetSize(double height, double width)
{
    for (;;)
    {
        const FT_Error error =
            width >= 0 && height >= 0
                ? FT_Set_Char_Size(m_face, FT_F26Dot6(int32_t(64 * width)), FT_F26Dot6(int32_t(64 * height)),
                                   0, 0)
                : FT_Set_Pixel_Sizes(m_face, FT_UInt(int32_t(-width)), FT_UInt(int32_t(-height)));
        if (!error && m_face->size->metrics.height > 0)
            break;
        height *= double(0.9f);
        if (!(height > 1.0))
            throw MException(MString(), "Unable to accept required font size.", MException::General);
    }
    const FT_Size_Metrics& metrics = m_face->size->metrics;
    m_ascent = int32_t(metrics.ascender / 64);
    m_descent = -int32_t(metrics.descender / 64);
    m_lineHeight = std::max(m_ascent + m_descent, int32_t(metrics.height >> 6));
    m_height = height;
    m_width = width;
}

const MGlyph* MFontFace::GetGlyph(char16_t code)
{
    MLockGuard guard(m_lock);
    if (code < 256)
    {
        MGlyph& glyph = m_direct[code];
        if (!glyph.loaded)
            LoadGlyph(code, glyph);
        return &glyph;
    }
    auto& bucket = m_hash[code & 31];
    auto at = std::lower_bound(bucket.begin(), bucket.end(), code,
                               [](const HashEntry& e, char16_t c) { return e.code < c; });
    if (at != bucket.end() && at->code == code)
        return at->glyph;
    auto* glyph = new MGlyph;
    try
    {
        LoadGlyph(code, *glyph);
        bucket.insert(at, HashEntry{uint16_t(code), glyph});
    }
    catch (...)
    {
        delete glyph->mask;
        delete glyph;
        throw;
    }
    return glyph;
}

void MFontFace::LoadGlyph(char16_t code, MGlyph& glyph)
{
    glyph.loaded = 1;
    if (!m_face)
        return;
    glyph.glyphIndex = FT_Get_Char_Index(m_face, code);
    if (glyph.glyphIndex == 0 ||
        FT_Load_Glyph(m_face, glyph.glyphIndex, FT_LOAD_RENDER | FT_LOAD_FORCE_AUTOHINT))
        return;
    const FT_GlyphSlot slot = m_face->glyph;
    delete glyph.mask;
    glyph.mask = nullptr;
    auto* mask = new MAlphaMask;
    if (CopyBitmap(slot->bitmap, *mask))
        glyph.mask = mask;
    else
        delete mask;
    glyph.advanceX = int32_t(slot->advance.x);
    glyph.advanceY = int32_t(slot->advance.y / 64);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
}

bool MFontFace::CopyBitmap(const FT_Bitmap_& bitmap, MAlphaMask& mask)
{
    const int32_t width = int32_t(bitmap.width), rows = int32_t(bitmap.rows);
    if (width <= 0 || rows <= 0 || !bitmap.buffer)
        return false;
    // Row y from the top: a negative pitch stores the rows bottom-up.
    const auto row = [&bitmap, rows](int32_t y) {
        const int64_t pitch = bitmap.pitch;
        return bitmap.buffer + (pitch >= 0 ? y * pitch : (int64_t(rows) - 1 - y) * -pitch);
    };
    int32_t bits = 0;
    switch (bitmap.pixel_mode)
    {
    case FT_PIXEL_MODE_GRAY:
        bits = 8;
        break;
    case FT_PIXEL_MODE_GRAY4:
        bits = 4;
        break;
    case FT_PIXEL_MODE_GRAY2:
        bits = 2;
        break;
    case FT_PIXEL_MODE_MONO:
        bits = 1;
        break;
    default:
        return false;
    }
    mask.SetSize(MSize{width, rows});
    const int32_t levels = (1 << bits) - 1;
    // 8-bit grey keeps its own number of levels (num_grays 256 as rendered).
    const int32_t top = bits == 8 ? 255 : levels;
    for (int32_t y = 0; y < rows; ++y)
    {
        const uint8_t* in = row(y);
        uint8_t* out = &mask.At(0, y);
        if (bits == 8)
        {
            std::memcpy(out, in, size_t(width));
            continue;
        }
        const int32_t perByte = 8 / bits;
        for (int32_t x = 0; x < width; ++x)
        {
            const int32_t shift = 8 - bits * (x % perByte + 1);
            const int32_t v = (in[x / perByte] >> shift) & levels;
            out[x] = uint8_t(v * 255 / top);
        }
    }
    mask.MarkChanged();
    return true;
}

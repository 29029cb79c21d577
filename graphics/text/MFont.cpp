#include "graphics/text/MFont.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/text/MFontFace.h"
#include "graphics/text/MFontLibrary.h"
#include "graphics/text/MFreeTypeEntries.h"
#include "graphics/text/MSystemFontList.h"
#include "graphics/text/MTextLayout.h"
#include "storage/module/MModule.h"

#include <cmath>

#include <mutex>

namespace
{
// Guarded by g_libraryLock. Modules of two plug-in instances start and stop on their own
// threads; faces open and close on any thread.
FT_Library g_library = nullptr;
int32_t g_libraryUsers = 0; // started modules
int32_t g_libraryHolds = 0; // open faces and scans under way
std::mutex g_libraryLock;

// Every module object starts and stops the font library.
const bool g_hooksInstalled = [] {
    MSetModuleServiceHooks({&MFont::InitializeLibrary, &MFont::ShutdownLibrary});
    return true;
}();

// With the lock held: ends the library once no module uses it and no face holds it.
void EndLibraryIfUnused()
{
    if (g_libraryUsers == 0 && g_libraryHolds == 0 && g_library)
    {
        FT_Done_FreeType(g_library);
        g_library = nullptr;
    }
}
} // namespace

FT_LibraryRec_* MFontLibraryHold()
{
    std::lock_guard<std::mutex> guard(g_libraryLock);
    if (g_libraryUsers == 0)
        return nullptr;
    // Made at the first font, not when a module starts: an instance that never draws text
    // does not open FreeType at all.
    if (!g_library)
    {
        try
        {
            if (FT_Init_FreeType(&g_library))
                g_library = nullptr;
        }
        catch (const MException&)
        {
            g_library = nullptr; // FreeType is missing: no font loads, as when it cannot start
        }
    }
    if (g_library)
        ++g_libraryHolds;
    return g_library;
}

void MFontLibraryLetGo()
{
    std::lock_guard<std::mutex> guard(g_libraryLock);
    --g_libraryHolds;
    EndLibraryIfUnused();
}

void MFont::InitializeLibrary()
{
    std::lock_guard<std::mutex> guard(g_libraryLock);
    ++g_libraryUsers;
}

void MFont::ShutdownLibrary()
{
    std::lock_guard<std::mutex> guard(g_libraryLock);
    if (--g_libraryUsers != 0)
        return;
    MSystemFontList::Clear();
    // Faces that fonts still hold stay open and listed: the library ends with the last of them.
    EndLibraryIfUnused();
}

MFont::~MFont()
{
    Clear();
}

void MFont::Clear()
{
    try
    {
        if (m_face)
            m_face->Release();
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MFont::Clear");
    }
    m_face = nullptr;
}

void MFont::Set(const MFontRequest& r)
{
    const MFontRequest& c = m_request;
    if (m_face && c.bold == r.bold && c.italic == r.italic && std::fabs(c.height - r.height) < 1e-10 &&
        std::fabs(c.width - r.width) < 1e-10 && CompareNoCase(c.family, r.family) == 0 &&
        (c.allowOtherStyle != 0) == (r.allowOtherStyle != 0))
        return;
    m_request = r;
    MFontDescription d;
    FindSystemFont(r.family, r.bold != 0, r.italic != 0, r.allowOtherStyle != 0, d);
    d.italic = r.italic;
    d.bold = r.bold;
    Clear();
    m_face = MFontFace::Acquire(d, r.height, r.width);
}

void MFont::SetFromStream(MStream& stream, bool bold, bool italic, double height, double width)
{
    Clear();
    m_face = new MFontFace;
    m_face->OpenStream(stream);
    m_face->Synthesize(italic, bold);
    m_face->SetSize(height, width);
}

void MFont::EnsureSystemFonts()
{
    if (MSystemFontList::IsScanned())
        return;
    MSystemFontList::SetScanned(true);
    ReScanSystemFonts();
}

void MFont::FindSystemFont(const MString& family, bool bold, bool italic, bool allowOtherStyle,
                           MFontDescription& d)
{
    EnsureSystemFonts();
    int32_t lo = 0, hi = MSystemFontList::GetCount() - 1, found = -1;
    while (lo <= hi)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        const int32_t c = CompareNoCase(MSystemFontList::Get(mid).Face, family);
        if (c == 0)
        {
            found = mid;
            break;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (found < 0)
        throw MException(MString(), MFormatter("Font {0} was not found in the system.").Arg(family));
    while (found > 0 && CompareNoCase(MSystemFontList::Get(found - 1).Face, family) == 0)
        --found;
    // The face of the wanted weight and slant; else, when other styles are allowed, one that the
    // missing styles can be synthesised onto (it has no style the request lacks), a real bold
    // before a real slant; else the family's first face. Ties go to the list order.
    const auto score = [bold, italic](const MFontDescription& e) {
        const bool b = e.bold != 0, i = e.italic != 0;
        if ((b && !bold) || (i && !italic))
            return 0;
        return 1 + (b ? 2 : 0) + (i ? 1 : 0);
    };
    const int32_t exact = 1 + (bold ? 2 : 0) + (italic ? 1 : 0);
    const MFontDescription* chosen = &MSystemFontList::Get(found);
    int32_t best = score(*chosen);
    for (int32_t i = found + 1; i < MSystemFontList::GetCount(); ++i)
    {
        const MFontDescription& e = MSystemFontList::Get(i);
        if (CompareNoCase(e.Face, family) != 0)
            break;
        if (score(e) > best)
        {
            chosen = &e;
            best = score(e);
        }
    }
    if (best != exact && !allowOtherStyle)
        throw MException(MString(),
                         MFormatter("Font {0} was not found in the system with correct styles.").Arg(family));
    d.Path = chosen->Path;
    d.Face = chosen->Face;
    d.italic = chosen->italic;
    d.bold = chosen->bold;
}

const MGlyph* MFont::GetGlyph(char16_t c) const
{
    if (m_upperCase && c >= 'a' && c <= 'z')
        c = char16_t(c - 32);
    return m_face->GetGlyph(c);
}

int32_t MFont::GetTextWidth(const MString& text) const
{
    int64_t width = 0;
    for (int32_t i = 0; i < text.Length(); ++i)
        width += Advance(GetGlyph(text[i])->advanceX);
    return int32_t(width);
}

MSize MFont::GetTextExtent(const MString& text) const
{
    MTextStringSource source(text, const_cast<MFont*>(this));
    MTextLayout layout;
    layout.Begin(MRect{0, 0, 0x7ffffffd, 0x7ffffffd}, &source, 0);
    return MSize{layout.GetWidestLine(), layout.GetTextHeight()};
}

int32_t MFont::GetWrapLength(const MString& text, int32_t maxWidth, int32_t* width) const
{
    int64_t w = 0, breakWidth = 0;
    int32_t b = 0, i = 0;
    const int32_t length = text.Length();
    for (; i < length; ++i)
    {
        const char16_t c = text[i];
        if (c <= 32)
        {
            b = i + 1;
            breakWidth = w;
            if (c == '\n')
                break;
            if (c != ' ' && c != '\t')
                continue;
        }
        const int64_t next = w + Advance(GetGlyph(c)->advanceX);
        if (next > maxWidth)
            break;
        w = next;
    }
    const bool whole = i >= length || b == 0;
    if (width)
        *width = int32_t(whole ? w : breakWidth);
    return whole ? i : b;
}

int32_t MFont::MapCharacters(const MString& text, int32_t maxWidth, int32_t* width) const
{
    int64_t w = 0;
    int32_t i = 0;
    for (; i < text.Length(); ++i)
    {
        const char16_t c = text[i];
        if (c == '\n')
            break;
        if (c < 32 && c != '\t')
            continue;
        const int64_t next = w + Advance(GetGlyph(c)->advanceX);
        if (next > maxWidth)
            break;
        w = next;
    }
    if (width)
        *width = int32_t(w);
    return i;
}

void MFont::RenderToAlphaMask(const MString& text, MAlphaMask& out, bool counterClockwise) const
{
    const MSize extent = GetTextExtent(text);
    MAlphaMask mask;
    mask.SetSize(extent);
    mask.Fill(0);
    mask.DrawText(MRect{0, 0, extent.width - 1, extent.height - 1}, text, *this,
                  MTextLayout::Centre | MTextLayout::VerticalCentre | MTextLayout::OneLine, 255);
    if (counterClockwise)
        mask.RotateCounterClockwise(out);
    else
        mask.RotateClockwise(out);
}

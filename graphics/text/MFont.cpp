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

#include <atomic>
#include <cmath>

#include <mutex>

namespace
{
std::atomic<FT_Library> g_library{nullptr};
// Set once the first font tried to make the library (made or not), so later calls, which may
// hold the face list's lock, never take g_libraryLock: the stop takes the two the other way.
std::atomic<bool> g_libraryTried{false};
int32_t g_libraryUsers = 0;
// Modules of two plug-in instances start and stop on their own threads.
std::mutex g_libraryLock;

// Every module object starts and stops the font library.
const bool g_hooksInstalled = [] {
    MSetModuleServiceHooks({&MFont::InitializeLibrary, &MFont::ShutdownLibrary});
    return true;
}();
} // namespace

FT_LibraryRec_* MFontLibrary()
{
    if (g_libraryTried.load(std::memory_order_acquire))
        return g_library.load(std::memory_order_acquire);
    // Made at the first font, not when a module starts: an instance that never draws text
    // does not open FreeType at all.
    std::lock_guard<std::mutex> guard(g_libraryLock);
    if (!g_library.load(std::memory_order_relaxed) && g_libraryUsers > 0)
    {
        FT_Library library = nullptr;
        try
        {
            if (FT_Init_FreeType(&library))
                library = nullptr;
        }
        catch (const MException&)
        {
            library = nullptr; // FreeType is missing: no font loads, as when it cannot start
        }
        g_library.store(library, std::memory_order_release);
        g_libraryTried.store(true, std::memory_order_release);
    }
    return g_library.load(std::memory_order_relaxed);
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
    MFontFace::DeleteListed();
    g_libraryTried.store(false, std::memory_order_release);
    if (FT_Library library = g_library.exchange(nullptr))
        FT_Done_FreeType(library);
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
    const MFontDescription* chosen = nullptr;
    for (int32_t i = found; i < MSystemFontList::GetCount(); ++i)
    {
        const MFontDescription& e = MSystemFontList::Get(i);
        if (CompareNoCase(e.Face, family) != 0)
            break;
        if ((e.bold != 0) == bold && (e.italic != 0) == italic)
        {
            chosen = &e;
            break;
        }
    }
    if (!chosen)
    {
        if (!allowOtherStyle)
            throw MException(
                MString(),
                MFormatter("Font {0} was not found in the system with correct styles.").Arg(family));
        chosen = &MSystemFontList::Get(found);
    }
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

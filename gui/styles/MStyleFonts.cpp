// The eight fonts of a style, read from the definition's "fonts" element at the style's scale.
// A font names families in order of preference, or a font file among the style's resources;
// when nothing named can be used it falls back to Roboto, then DejaVu Sans (both Debian
// packages), then the first installed font.

#include "core/errors/MException.h"
#include "graphics/text/MFontFace.h"
#include "graphics/text/MSystemFontList.h"
#include "gui/styles/MStyle.h"
#include "gui/styles/MStyleKeys.h"
#include "storage/resources/MResourceLibrary.h"

#include <cmath>

namespace
{
// The position in this list is the font index used by GetFont, so the order must stay. The last
// one, "large4", may be absent from a definition; ReadFont then derives it from "large3".
const char* const kFontItems[MStyle::kFontCount] = {"normal", "bold",   "italic", "small",
                                                   "large1", "large2", "large3", "large4"};
const char* const kFallbackFamilies[] = {"Roboto", "DejaVu Sans"};

// The defaults remain in force when neither the font's element nor the face has a height.
struct FontSize
{
    double width = 0.0;
    double height = 12.0;
};

// Overwrites the size only if the item has a height; a width alone is ignored and the caller's
// size stands. This lets a face inherit the size of its font element.
void ReadFontSize(const MStyle& style, const MXMLItem& item, double factor, FontSize& size)
{
    const MVariant* height = MStyleKeys::Find(item, "height");
    if (!height)
        return;
    size.height = height->ToDouble() * factor;
    const MVariant* width = MStyleKeys::Find(item, "width");
    size.width = width ? width->ToDouble() * factor : 0.0;
    // The width is copied from the height before either is scaled, so the scale is applied once to
    // each. Fractions are cut before scaling: height 12.5 with factor 3 is 37.5 and enters ScaleX
    // and ScaleY as 37.
    if (size.width < 1.0)
        size.width = size.height;
    size.width = style.ScaleX(int32_t(size.width));
    size.height = style.ScaleY(int32_t(size.height));
}

MFontRequest Request(const MString& family, const MXMLItem& item, const FontSize& size)
{
    MFontRequest request;
    request.family = family;
    request.bold = MStyleKeys::Int(item, "bold", 0) != 0;
    request.italic = MStyleKeys::Int(item, "italic", 0) != 0;
    request.allowOtherStyle = 1;
    request.height = size.height;
    request.width = size.width;
    return request;
}

// Turns both kinds of failure, an MException and a font left without a face, into false, so that
// callers can move on to the next candidate.
bool TrySet(MFont& font, const MFontRequest& request)
{
    try
    {
        font.Set(request);
        return font.GetFace() != nullptr;
    }
    catch (const MException&)
    {
        return false;
    }
}
} // namespace

void MStyle::SetFontWithFallback(MFont& font, const MFontRequest& request)
{
    if (!request.family.IsEmpty() && TrySet(font, request))
        return;
    for (const char* family : kFallbackFamilies)
    {
        // Only the family changes; size, bold and italic of the original request are kept through
        // every fallback.
        MFontRequest next = request;
        next.family = MString::FromCString(family);
        if (TrySet(font, next))
            return;
    }
    // The list has to be filled before it is counted, and the count checked before entry 0 is
    // read.
    MFont::EnsureSystemFonts();
    if (MSystemFontList::GetCount() == 0)
        throw MException(MString(), MString("No fonts are available on the system."));
    MFontRequest first = request;
    first.family = MSystemFontList::Get(0).Face;
    font.Clear();
    // Not wrapped in TrySet: this is the last candidate, so an exception from it goes to the
    // caller.
    font.Set(first);
}

void MStyle::ReadFonts()
{
    MXMLItem& fonts = *GetDefinition().GetRequiredSubItem(MString("fonts"));
    for (int32_t i = 0; i < kFontCount; ++i)
        ReadFont(i, fonts);
}

void MStyle::ReadFont(int32_t index, MXMLItem& fonts)
{
    MFont& font = m_fonts[index];
    double factor = 1.0;
    MXMLItem* item = fonts.FindSubItem(MString::FromCString(kFontItems[index]));
    // A missing "large4" is "large3" at three times its size. The factor also applies to heights
    // given by the faces and to the fallback.
    if (!item && index == 7)
    {
        item = fonts.GetRequiredSubItem(MString("large3"));
        factor = 3.0;
    }
    else if (!item)
        item = fonts.GetRequiredSubItem(MString::FromCString(kFontItems[index]));

    FontSize size;
    ReadFontSize(*this, *item, factor, size);
    bool done = false;
    MXMLItem* firstFace = nullptr;
    // The first family that can be set wins and ends the loop. Children with other names and faces
    // without a family name are skipped.
    for (MXMLItem* face = item->GetFirstSubItem(); face && !done; face = face->GetNext())
    {
        if (CompareNoCase(face->GetName(), MString("face")) != 0)
            continue;
        const MString family = MStyleKeys::Text(*face, "name");
        if (family.IsEmpty())
            continue;
        // Remembered even if it cannot be set, because the fallback takes its bold, italic and
        // size from it.
        if (!firstFace)
            firstFace = face;
        // Starts from the font's size, which is already scaled. A height of the face replaces it
        // completely, so nothing is scaled twice.
        FontSize faceSize = size;
        ReadFontSize(*this, *face, factor, faceSize);
        done = TrySet(font, Request(family, *face, faceSize));
    }

    // A font file among the style's resources. A missing or unreadable one counts as one more
    // failed face: the style is still made, with the fallback families.
    const MString id = MStyleKeys::Text(*item, "id");
    // Tried only after all named faces have failed. Style and size come from the font's own
    // element here, not from a face.
    if (!done && !id.IsEmpty())
    {
        MResourceLibrary& library = GetDefinition();
        if (library.HasResource(id))
        {
            try
            {
                MResourceReader reader(*library.GetResource(id));
                font.SetFromStream(reader.GetStream(), MStyleKeys::Int(*item, "bold", 0) != 0,
                                   MStyleKeys::Int(*item, "italic", 0) != 0, size.height, size.width);
                done = font.GetFace() != nullptr;
            }
            catch (const MException&)
            {
                done = false;
            }
        }
    }
    if (!done)
    {
        // Stands in when no face was named: it has no attributes, so the font's size is kept and
        // the request is neither bold nor italic.
        MXMLItem empty(MString("face"));
        const MXMLItem& from = firstFace ? *firstFace : empty;
        FontSize fallbackSize = size;
        ReadFontSize(*this, from, factor, fallbackSize);
        // The named families have already failed, so the request carries none and the search
        // begins with Roboto.
        SetFontWithFallback(font, Request(MString(), from, fallbackSize));
    }

    // Applied to whichever face, file or fallback was chosen, and not multiplied by the style
    // scale or the factor. A spacing of 0.5 is stored as 32.
    const double spacing = MStyleKeys::Double(*item, "spacebetweenchars", 0.0) * 64.0;
    // Converting an infinite or NaN value to an integer is undefined in C++, so such a spacing
    // becomes 0.
    font.m_spacing = std::isfinite(spacing) ? int32_t(std::nearbyint(spacing)) : 0;
    font.m_verticalShift = MStyleKeys::Int(*item, "verticalshift", 0);
    font.m_verticalSpace = MStyleKeys::Int(*item, "verticalspace", 0);
}

/*
 * Stores what a caption shows and shares it between references. The setters record content and
 * raise flags that the measuring and painting code later reads. MCaptionRef points at a counted
 * block; its changing methods go through MakePrivate, which gives the reference a block of its own
 * before anything is written. Texts and images may come from callbacks, so GetText and GetImage
 * work them out at each call. Clear and the destructor both release owned objects through
 * ReleaseOwned.
 */
#include "graphics/captions/MCaption.h"

#include "core/containers/MNameTable.h"
#include "core/text/MFormatter.h"
#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MAlphaMask.h"
#include "graphics/raster/MBitmap.h"
#include "graphics/richtext/MRichTextBlocks.h"
#include "graphics/text/MTextLayout.h"
#include "storage/settings/MXMLItem.h"

namespace
{
const char* const kFontNames[] = {"normal", "bold", "italic", "small", "large1", "large2", "large3",
                                  "large4", "text", "shape",  "red",   "green",  "blue"};
// A name's position is the font index that ReadDescription stores.
constexpr MNameTable<13> kFonts(kFontNames);
// Entries 3 and 7 fill the places of the impossible left-and-right combinations.
const char* const kPlacementNames[] = {"center,center", "left,center", "right,center", "yyy",
                                       "center,top",    "left,top",    "right,top",    "xxx",
                                       "center,bottom", "left,bottom", "right,bottom"};
// The position of a name is its Placement bits: "right,bottom" is at 10, PlaceRight 2 plus
// PlaceBottom 8. "left,top" is at 5, which is PlaceWhole.
constexpr MNameTable<11> kPlacements(kPlacementNames);

// Turns the negative result for an unknown name into 0, which is "normal" for fonts and
// "center,center" for placements.
template <int N> int32_t FindOrZero(const MNameTable<N>& table, const MString& name)
{
    const int32_t index = table.Find(name);
    return index < 0 ? 0 : index;
}

// The result is null when the item lacks the key, and ReadDescription then leaves the matching
// field as it was.
const MXMLAttribute* Key(const MXMLItem& node, const char* name)
{
    return node.FindAttribute(MXMLKey(MString::FromCString(name)));
}
} // namespace

MCaptionPainter::~MCaptionPainter() = default;

// ---- the caption ----

MCaption::MCaption()
{
    Clear();
}

// The plain image pointer is copied as it is; sharing m_ownedBitmap keeps it valid when the
// picture is an owned one. Until the body's last step m_painter still points at the other
// caption's painter.
MCaption::MCaption(const MCaption& other)
    : m_flags(other.m_flags), m_text(other.m_text), m_textLayoutFlags(other.m_textLayoutFlags),
      m_textAlpha(other.m_textAlpha), m_textColourIndex(other.m_textColourIndex),
      m_explicitColour(other.m_explicitColour), m_textCallback(other.m_textCallback),
      m_fontIndex(other.m_fontIndex), m_imagePlacement(other.m_imagePlacement),
      m_imageAlpha(other.m_imageAlpha), m_maskColourIndex(other.m_maskColourIndex),
      m_imageKind(other.m_imageKind), m_image(other.m_image), m_imageIndex(other.m_imageIndex),
      m_imageCallback(other.m_imageCallback), m_imagePosition(other.m_imagePosition),
      m_spacing(other.m_spacing), m_paintCallback(other.m_paintCallback), m_painter(other.m_painter),
      m_borderX(other.m_borderX), m_borderY(other.m_borderY), m_contentPlacement(other.m_contentPlacement),
      m_ownedBitmap(other.m_ownedBitmap)
{
    if (other.m_richText)
        m_richText.reset(other.m_richText->Duplicate());
    // An unowned painter is shared; an owned one is cloned last, so nothing leaks if the
    // document's copy failed.
    if ((m_flags & FlagOwnsPainter) && m_painter)
        m_painter = m_painter->Clone();
}

MCaption::~MCaption()
{
    ReleaseOwned();
}

// Nulling the painter makes a second call harmless, as when Clear is followed by the destructor.
// The owner flag is read here but not cleared.
void MCaption::ReleaseOwned()
{
    if ((m_flags & FlagOwnsPainter) && m_painter)
        delete m_painter;
    m_painter = nullptr;
    m_richText.reset();
    m_ownedBitmap.reset();
}

void MCaption::Clear()
{
    // Has to come before the flags are zeroed, because FlagOwnsPainter decides whether the painter
    // is deleted.
    ReleaseOwned();
    m_flags = 0;
    m_text = MString();
    m_textLayoutFlags = 8;
    m_textAlpha = 255;
    m_textColourIndex = 0;
    m_textCallback = nullptr;
    m_fontIndex = -1;
    m_imagePlacement = 0;
    m_imageAlpha = 255;
    m_maskColourIndex = 1;
    m_imageKind = ImageBitmap;
    m_image = nullptr;
    m_imageIndex = 0;
    m_imageCallback = nullptr;
    m_imagePosition = ImageLeft;
    m_spacing = 0;
    m_paintCallback = nullptr;
}

// Drops the text callback, which would otherwise win over the new text in GetText. Image fields
// stay, so a caption can show both.
void MCaption::SetText(const MString& text)
{
    m_flags |= FlagText;
    m_text = text;
    m_textCallback = nullptr;
}

// Stores the pointer without owning it, so the bitmap must outlive its use here unless AdoptBitmap
// holds it.
void MCaption::SetBitmap(MBitmap* bitmap)
{
    m_imageKind = ImageBitmap;
    m_image = bitmap;
    m_flags |= FlagImage;
}

void MCaption::SetMaskBitmap(MAlphaMask* mask, int32_t colourIndex)
{
    m_imageKind = ImageMask;
    m_image = mask;
    m_maskColourIndex = colourIndex;
    m_flags |= FlagImage;
}

// Keeps just the index; GetImage asks the drawer for the icon at each use, so the picture depends
// on the drawer in hand.
void MCaption::SetIcon(int32_t index)
{
    m_imageKind = ImageStyleIcon;
    m_imageIndex = index;
    m_flags |= FlagImage;
}

void MCaption::SetStyleBitmap(int32_t index)
{
    m_imageKind = ImageStyleBitmap;
    m_imageIndex = index;
    m_flags |= FlagImage;
}

void MCaption::SetRichText(const MString& markup)
{
    // Read before Clear, which puts the layout flags back to their default.
    const bool singleLine = (m_textLayoutFlags & MTextLayout::OneLine) != 0;
    Clear();
    m_flags |= FlagRichText;
    m_richText.reset(new MRichText(singleLine));
    m_richText->SetText(markup);
}

void MCaption::AttachRichText(MRichText* document)
{
    // Owned from the first line, so the document is freed if a later step throws. The caller must
    // hand over a document that nothing else owns.
    std::unique_ptr<MRichText> owned(document);
    Clear();
    m_flags |= FlagRichText;
    m_richText = std::move(owned);
}

void MCaption::AdoptBitmap(MBitmap* bitmap)
{
    m_ownedBitmap.reset(bitmap);
    SetBitmap(bitmap);
}

// Values are narrowed to 16 bits. The flags mark them as set, so SetBorder(0, 0) means no border
// and not the style's default.
void MCaption::SetBorder(int32_t x, int32_t y)
{
    m_borderX = int16_t(x);
    m_borderY = int16_t(y);
    m_flags |= FlagBorderX | FlagBorderY;
}

int32_t MCaption::GetBorderX(MDrawer& drawer) const
{
    // Without the flag the border is the drawer's metric 2; GetBorderY uses metric 3 in the same
    // way.
    return (m_flags & FlagBorderX) ? m_borderX : drawer.GetMetric(2);
}

int32_t MCaption::GetBorderY(MDrawer& drawer) const
{
    return (m_flags & FlagBorderY) ? m_borderY : drawer.GetMetric(3);
}

void MCaption::ReadDescription(const MXMLItem& node)
{
    // "stml" wins over "text", "icon" and "bitmap". It is read first because SetRichText clears
    // the caption, which would wipe a font or spacing read earlier.
    if (const MXMLAttribute* stml = Key(node, "stml"))
        SetRichText(stml->value.ToString());
    else
    {
        if (const MXMLAttribute* text = Key(node, "text"))
            SetText(text->value.ToString());
        // An icon wins over a bitmap, as a caption has room for one image. Either can stand beside
        // the text read above.
        if (const MXMLAttribute* icon = Key(node, "icon"))
            SetIcon(MRichTextImage::FindIcon(icon->value.ToString(), MRichTextImage::kIconCount));
        else if (const MXMLAttribute* bitmap = Key(node, "bitmap"))
            SetStyleBitmap(MRichTextImage::FindBitmap(bitmap->value.ToString()));
    }
    if (const MXMLAttribute* font = Key(node, "font"))
        m_fontIndex = FindOrZero(kFonts, font->value.ToString());
    if (const MXMLAttribute* alignment = Key(node, "alignment"))
        m_contentPlacement = uint8_t(FindOrZero(kPlacements, alignment->value.ToString()));
    if (const MXMLAttribute* x = Key(node, "borderx"))
    {
        m_borderX = int16_t(MRichTextParseInt(x->value.ToString()));
        m_flags |= FlagBorderX;
    }
    if (const MXMLAttribute* y = Key(node, "bordery"))
    {
        m_borderY = int16_t(MRichTextParseInt(y->value.ToString()));
        m_flags |= FlagBorderY;
    }
    if (const MXMLAttribute* spacing = Key(node, "spacebetweentextandbitmap"))
        m_spacing = MRichTextParseInt(spacing->value.ToString());
}

MString MCaption::ReplaceHashSeparators(const MString& text)
{
    MString out = text;
    // The length is read again on each pass, since a replacement shortens the text by two
    // characters.
    for (int32_t i = 0; i + 2 < out.Length();)
    {
        if (out[i] == ' ' && out[i + 1] == '#' && out[i + 2] == ' ')
            out.Replace(i, 3, MTextRef(" "));
        // Steps past the space just put in, so it cannot start another match: "a # b" becomes "a
        // b", but "a # # b" becomes "a # b".
        ++i;
    }
    return out;
}

// ---- references ----

MCaptionRef::MCaptionRef(const MString& text, uint8_t textLayoutFlags)
{
    MCaption& caption = MakePrivate();
    caption.SetText(text);
    caption.m_textLayoutFlags = textLayoutFlags;
}

MCaptionRef::MCaptionRef(const MCaptionRef& other) : m_block(other.m_block)
{
    // Relaxed order is enough, because the other reference already holds a count that keeps the
    // block alive.
    if (m_block)
        m_block->count.fetch_add(1, std::memory_order_relaxed);
}

MCaptionRef& MCaptionRef::operator=(const MCaptionRef& other)
{
    // Equal blocks need no work, which covers self-assignment and two null references. Otherwise
    // the new count is taken before the old block is let go.
    if (other.m_block != m_block)
    {
        if (other.m_block)
            other.m_block->count.fetch_add(1, std::memory_order_relaxed);
        Release();
        m_block = other.m_block;
    }
    return *this;
}

MCaptionRef::~MCaptionRef()
{
    Release();
}

void MCaptionRef::Release()
{
    Block* block = m_block;
    // Cleared before the delete, so nothing run by the caption's destructor can reach the dying
    // block through this reference.
    m_block = nullptr;
    // fetch_sub gives the count before the drop, so 1 means this was the last holder. The
    // acquire-release order makes the other holders' earlier writes visible before the delete.
    if (block && block->count.fetch_sub(1, std::memory_order_acq_rel) <= 1)
        delete block;
}

// A missing block is created, a shared one copied, and one with a count of 1 used in place.
// Pointers taken from Get before the call may still refer to the shared block.
MCaption& MCaptionRef::MakePrivate()
{
    if (!m_block)
        m_block = new Block;
    else if (m_block->count.load(std::memory_order_acquire) > 1)
    {
        // Copy while this reference still holds its count, then let go of the shared block:
        // dropping the count first would let the last other holder free it mid-copy.
        Block* copy = new Block(m_block->caption);
        Release();
        m_block = copy;
    }
    return m_block->caption;
}

MCaptionRef MCaptionRef::FromText(const char* text, uint8_t textLayoutFlags)
{
    return MCaptionRef(MString::FromCString(text), textLayoutFlags);
}

MCaptionRef MCaptionRef::FromFormattedText(const MFormatter& formatter, uint8_t textLayoutFlags)
{
    return MCaptionRef(formatter.GetResult(), textLayoutFlags);
}

MCaptionRef MCaptionRef::FromIcon(int32_t index, uint8_t imagePlacement)
{
    MCaptionRef ref;
    MCaption& caption = ref.MakePrivate();
    caption.SetIcon(index);
    caption.m_imagePlacement = imagePlacement;
    return ref;
}

// Text and image flags end up set together, which makes Paint divide the rectangle between them.
MCaptionRef MCaptionRef::FromIconAndText(const MString& text, int32_t icon, int32_t position)
{
    MCaptionRef ref(text, 8);
    MCaption& caption = ref.MakePrivate();
    caption.SetIcon(icon);
    caption.m_imagePosition = position;
    return ref;
}

MCaptionRef MCaptionRef::FromMask(MAlphaMask* mask, int32_t colourIndex, uint8_t imagePlacement)
{
    MCaptionRef ref;
    MCaption& caption = ref.MakePrivate();
    caption.SetMaskBitmap(mask, colourIndex);
    caption.m_imagePlacement = imagePlacement;
    return ref;
}

MCaptionRef MCaptionRef::FromRichText(MRichText* document)
{
    // Holds the document while MakePrivate allocates the block, so a failed allocation frees it.
    std::unique_ptr<MRichText> owned(document);
    MCaptionRef ref;
    ref.MakePrivate().AttachRichText(owned.release());
    return ref;
}

MString MCaptionRef::GetText()
{
    MCaption* caption = Get();
    if (!caption)
        return MString();
    // A callback wins over the stored text and receives this reference. FlagText is not checked
    // here but by the layout code.
    return caption->m_textCallback ? caption->m_textCallback(*this) : caption->m_text;
}

void MCaptionRef::SetText(const MString& text)
{
    // Made private first, so other references to the same block keep their old text.
    MCaption& caption = MakePrivate();
    caption.m_text = text;
    caption.m_flags |= MCaption::FlagText;
}

// Picks the source by image kind without looking at FlagImage, which GetShownImage tests. No
// caption, an unset callback or an unknown kind gives null.
MImage* MCaptionRef::GetImage(MDrawer& drawer)
{
    MCaption* caption = Get();
    if (!caption)
        return nullptr;
    switch (caption->m_imageKind)
    {
    case MCaption::ImageBitmap:
    case MCaption::ImageMask:
        return caption->m_image;
    case MCaption::ImageStyleIcon:
        return drawer.GetIcon(caption->m_imageIndex);
    case MCaption::ImageStyleBitmap:
        return drawer.GetBitmap(caption->m_imageIndex);
    case MCaption::ImageCallback:
        return caption->m_imageCallback ? caption->m_imageCallback(*this, drawer) : nullptr;
    default:
        return nullptr;
    }
}

void ClearCaptionRefs(MArray<MCaptionRef*>& refs, bool detach, bool freeStorage)
{
    for (int32_t i = 0; i < refs.GetCount(); ++i)
    {
        // Deleting a reference drops its count, so a caption shared with others outside the array
        // lives on.
        if (!detach)
            delete refs[i];
        refs[i] = nullptr;
    }
    if (freeStorage)
        refs.Free();
    else
        refs.SetCount(0);
}

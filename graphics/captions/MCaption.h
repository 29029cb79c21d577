#pragma once

// What a control, list item, menu entry or button shows: a text, an image, a text with an
// image beside, above or below it, a rich-text document, or content painted by a callback
// or a painter object. Controls hold a caption through MCaptionRef, a reference to a shared,
// reference-counted block that is copied before it is changed (copy on write), so many items
// show one caption cheaply.
//
// Only the reference count is thread-safe: references may be copied and released on any
// thread, while a caption's contents are read and changed on the GUI thread (under the lock
// of the control that shows it).
//
// A bitmap the caption owns is shared by the copies of the caption (shared ownership): a
// copy and the caption it was made from both keep a valid picture, and the last one to go
// deletes it.

#include "core/containers/MArray.h"
#include "core/text/MString.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"
#include "graphics/richtext/MRichText.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class MAlphaMask;
class MBitmap;
class MDrawer;
class MFormatter;
class MImage;
class MXMLItem;
class MCaptionRef;

// Custom content objects. Sizes are without the caption's borders.
class MCaptionPainter
{
public:
    virtual ~MCaptionPainter();
    virtual MCaptionPainter* Clone() const = 0;
    virtual void Paint(MCaptionRef& ref, MDrawer& drawer, MRect rect, uint8_t alpha) = 0;
    virtual void GetSize(MCaptionRef& ref, MDrawer& drawer, int32_t& width, int32_t& height) = 0;
    virtual bool CanWrap(MCaptionRef& ref) = 0;
    virtual int32_t GetWidth(MCaptionRef& ref, MDrawer& drawer, int32_t height) = 0;
    virtual int32_t GetHeight(MCaptionRef& ref, MDrawer& drawer, int32_t width, int32_t* usedWidth) = 0;
    virtual int32_t GetMinimalWidth(MCaptionRef& ref, MDrawer& drawer) = 0;
    virtual int32_t GetNaturalHeight(MCaptionRef& ref, MDrawer& drawer) = 0;
};

class MCaption
{
public:
    enum Flags : uint16_t
    {
        FlagText = 1,
        FlagImage = 2,
        FlagCustom = 4,
        FlagRichText = 8,
        FlagOwnsPainter = 0x10,
        FlagBorderX = 0x20,
        FlagBorderY = 0x40,
    };
    enum ImageKind : int32_t
    {
        ImageBitmap = 0,
        ImageMask = 1,
        ImageStyleIcon = 2,
        ImageStyleBitmap = 3,
        ImageCallback = 4,
    };
    enum ImagePosition : int32_t
    {
        ImageRight = 0,
        ImageLeft = 1,
        ImageBelow = 2,
        ImageAbove = 3,
    };
    // Content placement: how the measured content sits in the paint rectangle.
    enum Placement : uint8_t
    {
        PlaceLeft = 1,
        PlaceRight = 2,
        PlaceTop = 4,
        PlaceBottom = 8,
        PlaceWhole = 5,
    };

    using TextCallback = std::function<MString(MCaptionRef&)>;
    using ImageCallbackFunction = std::function<MImage*(MCaptionRef&, MDrawer&)>;
    using PaintCallback = std::function<void(MCaptionRef&, MDrawer&, MRect, uint8_t)>;

    MCaption();
    MCaption(const MCaption& other);
    MCaption& operator=(const MCaption&) = delete;
    ~MCaption();

    // Every field back to its default except the explicit colour, the border values (their
    // flags are cleared) and the content placement; painter, document and bitmap released.
    void Clear();
    void SetText(const MString& text);
    void SetBitmap(MBitmap* bitmap);
    void SetMaskBitmap(MAlphaMask* mask, int32_t colourIndex);
    void SetIcon(int32_t index);
    void SetStyleBitmap(int32_t index);
    // Clears, then parses the mark-up into a new document (single-line when the text layout
    // flags had MTextLayout::OneLine before the clear). A parse failure passes on; what was
    // parsed stays.
    void SetRichText(const MString& markup);
    void AttachRichText(MRichText* document);
    // Takes ownership of the bitmap and shows it; a bitmap owned before is released.
    void AdoptBitmap(MBitmap* bitmap);
    void SetBorder(int32_t x, int32_t y);
    int32_t GetBorderX(MDrawer& drawer) const;
    int32_t GetBorderY(MDrawer& drawer) const;
    // Keys "stml", "text", "icon", "bitmap", "font", "alignment", "borderx", "bordery" and
    // "spacebetweentextandbitmap"; unknown keyword values give index 0.
    void ReadDescription(const MXMLItem& node);

    // Every " # " becomes one space, scanning on after each replacement.
    static MString ReplaceHashSeparators(const MString& text);

    // Measuring and painting (MCaptionLayout.cpp). ref is the reference that holds this
    // caption; it is handed to callbacks and painters.
    void GetSize(MCaptionRef& ref, MDrawer& drawer, int32_t& width, int32_t& height);
    int32_t GetHeight(MCaptionRef& ref, MDrawer& drawer, int32_t width, int32_t* usedWidth = nullptr);
    int32_t GetWidth(MCaptionRef& ref, MDrawer& drawer, int32_t height);
    int32_t GetMinimalWidth(MCaptionRef& ref, MDrawer& drawer);
    int32_t GetNaturalHeight(MCaptionRef& ref, MDrawer& drawer);
    bool CanWrap(MCaptionRef& ref);
    void Paint(MCaptionRef& ref, MDrawer& drawer, MRect rect, const uint8_t* placement, uint8_t alpha);
    void PaintImage(MDrawer& drawer, MRect rect, MImage* image, int32_t placement, uint8_t alpha,
                    int32_t mode);
    void PaintRichText(MRichText& document, MDrawer& drawer, MRect rect, int32_t fontIndex, MColor colour);
    // The image shown (null without the image flag) and its size for the drawer.
    MImage* GetShownImage(MCaptionRef& ref, MDrawer& drawer, MSize& size);
    int32_t GetRichTextWidth(MRichText& document, MDrawer& drawer, int32_t height, int32_t fontIndex);

    uint16_t m_flags = 0;
    MString m_text;
    uint8_t m_textLayoutFlags = 8;
    uint8_t m_textAlpha = 255;
    int32_t m_textColourIndex = 0;
    MColor m_explicitColour = MColor::FromWord(0xFFFFFFFFu);
    TextCallback m_textCallback;
    int32_t m_fontIndex = -1;
    uint8_t m_imagePlacement = 0;
    uint8_t m_imageAlpha = 255;
    int32_t m_maskColourIndex = 1;
    int32_t m_imageKind = ImageBitmap;
    MImage* m_image = nullptr;             // kinds 0 and 1, not owned
    int32_t m_imageIndex = 0;              // kinds 2 and 3
    ImageCallbackFunction m_imageCallback; // kind 4
    int32_t m_imagePosition = ImageLeft;
    int32_t m_spacing = 0;
    PaintCallback m_paintCallback;
    MCaptionPainter* m_painter = nullptr; // owned with FlagOwnsPainter
    std::unique_ptr<MRichText> m_richText;
    int16_t m_borderX = 0, m_borderY = 0;
    uint8_t m_contentPlacement = PlaceWhole;
    std::shared_ptr<MBitmap> m_ownedBitmap;

private:
    void ReleaseOwned();
};

class MCaptionRef
{
public:
    MCaptionRef() = default;
    MCaptionRef(const MString& text, uint8_t textLayoutFlags);
    MCaptionRef(const MCaptionRef& other);
    MCaptionRef(MCaptionRef&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    MCaptionRef& operator=(const MCaptionRef& other);
    virtual ~MCaptionRef();

    static MCaptionRef FromText(const char* text, uint8_t textLayoutFlags);
    static MCaptionRef FromFormattedText(const MFormatter& formatter, uint8_t textLayoutFlags);
    static MCaptionRef FromIcon(int32_t index, uint8_t imagePlacement);
    // The text with the style's standard icon of that index at position (an ImagePosition:
    // right, left, below or above the text).
    static MCaptionRef FromIconAndText(const MString& text, int32_t icon, int32_t position);
    static MCaptionRef FromMask(MAlphaMask* mask, int32_t colourIndex, uint8_t imagePlacement);
    static MCaptionRef FromRichText(MRichText* document);

    bool IsNull() const { return m_block == nullptr; }
    const MCaption* Get() const { return m_block ? &m_block->caption : nullptr; }
    MCaption* Get() { return m_block ? &m_block->caption : nullptr; }
    int32_t GetRefCount() const { return m_block ? m_block->count.load(std::memory_order_relaxed) : 0; }

    // The caption of this reference alone: made when there is none, copied when shared.
    MCaption& MakePrivate();
    void Release();

    MString GetText();
    // Replaces the text of a private caption; a text callback stays in place.
    void SetText(const MString& text);
    MImage* GetImage(MDrawer& drawer);
    // How controls read their caption: made private (or new) first.
    void ReadDescription(const MXMLItem& node) { MakePrivate().ReadDescription(node); }

private:
    struct Block
    {
        std::atomic<int32_t> count{1};
        MCaption caption;
        Block() = default;
        explicit Block(const MCaption& other) : caption(other) {}
    };

    Block* m_block = nullptr;
};

// Without detach each entry is released and deleted, with it only forgotten; freeStorage
// frees the array's storage. The count becomes 0.
void ClearCaptionRefs(MArray<MCaptionRef*>& refs, bool detach, bool freeStorage);

// Caption content: the shared copy-on-write reference, ownership of painters, documents and
// bitmaps, descriptions, and measuring and painting through a drawer with a small style.
#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "graphics/captions/MCaption.h"
#include "graphics/richtext/MRichTextParagraph.h"
#include "storage/settings/MXMLItem.h"

#include "StyleDrawer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using thrumwell::test::StyleDrawer;

namespace
{
// Narrows each character to a char, so the result matches only for text in the ASCII range, which
// is what the literals compared here use.
std::string Std(const MString& text)
{
    std::string out;
    for (int32_t i = 0; i < text.Length(); ++i)
        out += char(text[i]);
    return out;
}

// Atomic because the concurrent test deletes bitmaps on several threads at once. A test that reads
// it sets it to 0 first, as the count carries on from test to test.
std::atomic<int32_t> g_bitmapsDeleted{0};
struct CountedBitmap : MBitmap
{
    explicit CountedBitmap(MSize size) : MBitmap(size) {}
    ~CountedBitmap() override { g_bitmapsDeleted.fetch_add(1); }
};

// Answers each measurement with a different constant (30x20, 7, 5, 6), so an expectation shows
// which painter method the caption asked. The counters are static and not atomic: they cover all
// instances together and suit single-threaded tests.
struct CountingPainter : MCaptionPainter
{
    static inline int32_t deleted = 0, cloned = 0, painted = 0;
    ~CountingPainter() override { ++deleted; }
    // The new instance belongs to the caller. Each clone therefore has to show up later as one
    // more in deleted.
    MCaptionPainter* Clone() const override
    {
        ++cloned;
        return new CountingPainter;
    }
    void Paint(MCaptionRef&, MDrawer&, MRect, uint8_t) override { ++painted; }
    void GetSize(MCaptionRef&, MDrawer&, int32_t& width, int32_t& height) override
    {
        width = 30;
        height = 20;
    }
    bool CanWrap(MCaptionRef&) override { return true; }
    // Hands the height back as the width, so the caller's result reveals which height reached the
    // painter once the caption had dealt with its borders.
    int32_t GetWidth(MCaptionRef&, MDrawer&, int32_t height) override { return height; }
    int32_t GetHeight(MCaptionRef&, MDrawer&, int32_t width, int32_t* used) override
    {
        if (used)
            *used = width;
        return 7;
    }
    int32_t GetMinimalWidth(MCaptionRef&, MDrawer&) override { return 5; }
    int32_t GetNaturalHeight(MCaptionRef&, MDrawer&) override { return 6; }
};

// Values are stored as text even when they look like numbers, so reading them back also exercises
// the conversion, as with "0" for borderx. The caller owns the node and must free it, which is the
// job of DescriptionGuard.
MXMLItem* Description(std::initializer_list<std::pair<const char*, const char*>> keys)
{
    MXMLItem* node = MXMLItem::NewItem(MString("caption"));
    for (const auto& [key, value] : keys)
    {
        MVariant v;
        v.SetText(MString::FromCString(value));
        node->AddAttribute(MString::FromCString(key), v);
    }
    return node;
}

// Frees the node at the end of the scope, also when a failed ASSERT returns early or an exception
// passes through. A guard must not be copied, as both destructors would free the same node.
struct DescriptionGuard
{
    MXMLItem* node;
    ~DescriptionGuard() { MXMLItem::FreeItem(node); }
};
} // namespace

TEST(CaptionRef, ChangingASharedCaptionCopiesItFirst)
{
    MCaptionRef a(MString("one"), 8);
    MCaptionRef b(a);
    // Two references, one caption. The write through b below has to split them, leaving each with
    // a count of 1 and a with its old text.
    EXPECT_EQ(a.GetRefCount(), 2);
    EXPECT_EQ(a.Get(), b.Get());
    b.SetText(MString("two"));
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(Std(a.GetText()), "one");
    EXPECT_EQ(Std(b.GetText()), "two");
    EXPECT_EQ(a.GetRefCount(), 1);
    EXPECT_EQ(b.GetRefCount(), 1);
    // A private caption changes in place.
    MCaption* before = b.Get();
    b.SetText(MString("three"));
    EXPECT_EQ(b.Get(), before);
    // A text callback outlives SetText through the reference, not MCaption::SetText.
    b.MakePrivate().m_textCallback = [](MCaptionRef&) { return MString("called"); };
    b.SetText(MString("ignored"));
    EXPECT_EQ(Std(b.GetText()), "called");
    b.MakePrivate().SetText(MString("plain"));
    EXPECT_EQ(Std(b.GetText()), "plain");
}

TEST(CaptionRef, BuildersAndClearing)
{
    MCaptionRef icon = MCaptionRef::FromIcon(12, MDrawer::FitLeft);
    EXPECT_EQ(icon.Get()->m_imageKind, MCaption::ImageStyleIcon);
    EXPECT_EQ(icon.Get()->m_imageIndex, 12);
    EXPECT_EQ(icon.Get()->m_imagePlacement, MDrawer::FitLeft);
    EXPECT_EQ(Std(MCaptionRef::FromFormattedText(MFormatter("{0}!").Arg(7), 0x10).GetText()), "7!");
    EXPECT_EQ(MCaptionRef::FromText("x", 0x11).Get()->m_textLayoutFlags, 0x11);
    auto* document = new MRichText;
    MCaptionRef rich = MCaptionRef::FromRichText(document);
    // The reference takes the document itself, not a copy, and owns it from then on, so the test
    // does not delete it.
    EXPECT_EQ(rich.Get()->m_richText.get(), document);
    EXPECT_EQ(rich.Get()->m_flags, MCaption::FlagRichText);

    MArray<MCaptionRef*> refs;
    // One real entry and one null, because clearing must step over null entries. After the next
    // lines kept and the array entry share a caption. With the flags (false, true) the heap
    // reference must go, which takes the count of kept from 2 down to 1.
    refs.Add(new MCaptionRef(MString("a"), 0));
    refs.Add(nullptr);
    MCaptionRef kept(*refs[0]);
    ClearCaptionRefs(refs, false, true);
    EXPECT_EQ(refs.GetCount(), 0);
    EXPECT_EQ(kept.GetRefCount(), 1);
    // This reference lives on the stack, so the flags (true, false) must empty the array without
    // deleting what it points to. That the text can still be read afterwards shows the entry was
    // left alone.
    MCaptionRef detached(MString("d"), 0);
    refs.Add(&detached);
    ClearCaptionRefs(refs, true, false);
    EXPECT_EQ(refs.GetCount(), 0);
    EXPECT_EQ(Std(detached.GetText()), "d");
}

TEST(CaptionRef, OwnedPainterIsClonedWithTheCaptionAndDeletedOnce)
{
    CountingPainter::deleted = CountingPainter::cloned = 0;
    {
        MCaptionRef a;
        MCaption& caption = a.MakePrivate();
        caption.m_painter = new CountingPainter;
        // FlagOwnsPainter puts the painter's lifetime in the caption's hands. When b becomes
        // private its caption may not share that pointer, or both captions would delete it, hence
        // the clone.
        caption.m_flags |= MCaption::FlagCustom | MCaption::FlagOwnsPainter;
        MCaptionRef b(a);
        b.SetText(MString("private"));
        EXPECT_EQ(CountingPainter::cloned, 1);
        EXPECT_NE(a.Get()->m_painter, b.Get()->m_painter);
    }
    // Read after the inner block, when both references are gone. Two painters were made, the
    // original and one clone: fewer than 2 deletions would be a leak, more a double delete.
    EXPECT_EQ(CountingPainter::deleted, 2);
}

TEST(CaptionRef, CopyKeepsTheOwnedBitmapValidForBothCaptions)
{
    // The copy used to take the bitmap over while the original kept painting the pointer.
    g_bitmapsDeleted = 0;
    StyleDrawer drawer;
    auto* bitmap = new CountedBitmap(MSize{4, 4});
    bitmap->Fill(MColor::FromRGBA(0, 255, 0));
    MCaptionRef original;
    original.MakePrivate().AdoptBitmap(bitmap);
    {
        MCaptionRef copy(original);
        copy.SetText(MString("copy"));
        // Without a real split the two references would still hold one caption, and the bitmap
        // checks after it would prove nothing about copying, so the test stops here if they are
        // equal.
        ASSERT_NE(copy.Get(), original.Get());
        EXPECT_EQ(copy.GetImage(drawer), bitmap);
    }
    // The copy is gone but the original still holds the bitmap, so nothing may have been deleted
    // yet. The paint that follows then reads the pixels through the surviving holder.
    EXPECT_EQ(g_bitmapsDeleted, 0);
    ASSERT_EQ(original.GetImage(drawer), bitmap);
    original.Get()->Paint(original, drawer, MRect{0, 0, 19, 19}, nullptr, 255);
    // Looks for a pure green pixel anywhere in the painted area, so the check does not depend on
    // where the placement puts the 4x4 bitmap.
    bool green = false;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 20; ++x)
            green |= drawer.GetTarget()->Pixel(x, y).g == 255 && drawer.GetTarget()->Pixel(x, y).r == 0;
    EXPECT_TRUE(green);
    // Adopting another releases the first; the last holder deletes.
    original.MakePrivate().AdoptBitmap(new CountedBitmap(MSize{1, 1}));
    EXPECT_EQ(g_bitmapsDeleted, 1);
    original.Release();
    EXPECT_EQ(g_bitmapsDeleted, 2);
}

TEST(CaptionRef, ConcurrentCopiesAndReleasesFreeEachCaptionOnce)
{
    // Copy on write copies before it lets go of the shared block; releasing first let the
    // last other holder free the block while it was being copied.
    g_bitmapsDeleted = 0;
    for (int32_t round = 0; round < 200; ++round)
    {
        auto* shared = new MCaptionRef(MString("shared"), 0);
        shared->MakePrivate().AdoptBitmap(new CountedBitmap(MSize{2, 2}));
        std::vector<MCaptionRef*> refs;
        for (int32_t i = 0; i < 4; ++i)
            refs.push_back(new MCaptionRef(*shared));
        // From here the four references are the only holders, so the caption and its bitmap are
        // freed by whichever worker lets go last.
        delete shared;
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int32_t i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                // Holds the workers until all four exist, so that their work overlaps as much as
                // possible.
                while (!go.load())
                {}
                // Workers 1 and 3 write and so trigger copy on write, while 0 and 2 only release.
                // That sets copying against freeing of the same block.
                if (i % 2)
                    refs[size_t(i)]->SetText(MString("mine"));
                delete refs[size_t(i)];
            });
        go = true;
        for (auto& thread : threads)
            thread.join();
    }
    // One bitmap is adopted per round, so 200 rounds must give exactly 200 deletions, however many
    // captions came to share each bitmap. All threads are joined by now, so the count is final.
    EXPECT_EQ(g_bitmapsDeleted, 200);
}

TEST(Caption, ClearKeepsColourBordersAndPlacement)
{
    MCaption caption;
    EXPECT_EQ(caption.m_contentPlacement, 5);
    EXPECT_EQ(caption.m_explicitColour.Word(), 0xFFFFFFFFu);
    caption.m_explicitColour = MColor::FromRGBA(1, 2, 3);
    caption.m_contentPlacement = 10;
    // The horizontal border keeps only the low 16 bits: 0x12345 is read back below as 0x2345.
    caption.SetBorder(0x12345, 7);
    caption.SetText(MString("t"));
    caption.m_textLayoutFlags = 0x10;
    caption.SetRichText(MString("<b>x"));
    // Compared as a whole, not as a mask: the text flag set by SetText must be gone once rich text
    // takes its place. The layout flags are reset as well, from 0x10 to 8.
    EXPECT_EQ(caption.m_flags, MCaption::FlagRichText);
    EXPECT_TRUE(caption.m_richText->IsSingleLine());
    EXPECT_EQ(caption.m_contentPlacement, 10);
    EXPECT_EQ(caption.m_explicitColour, MColor::FromRGBA(1, 2, 3));
    EXPECT_EQ(caption.m_borderX, 0x2345);
    EXPECT_EQ(caption.m_textLayoutFlags, 8);
    // Malformed markup throws before the caption gives up its document. The one read earlier must
    // still be there, with its single child.
    EXPECT_THROW(caption.SetRichText(MString("a<b c>")), MException);
    EXPECT_EQ(caption.m_richText->GetChildCount(), 1);
}

TEST(Caption, DescriptionKeysTable)
{
    struct Case
    {
        // The arrays behind these lists live as long as cases, since the table is initialised
        // directly from braces. A Case filled by assignment from a temporary list would be left
        // pointing at a dead array.
        std::initializer_list<std::pair<const char*, const char*>> keys;
        uint16_t flags;
        int32_t kind, index, font, placement;
    };
    // The rows pin precedence and fallbacks. stml beats text and icon beats bitmap. An unknown
    // icon name still makes an image, with index 0. An empty font name gives 0, whereas no font
    // key leaves -1. An alignment that names nothing known gives 0 instead of keeping the default
    // 5.
    const Case cases[] = {
        {{{"text", "t"}, {"stml", "<b>r"}}, MCaption::FlagRichText, 0, 0, -1, 5},
        {{{"icon", "save"}, {"bitmap", "no"}}, MCaption::FlagImage, 2, 36, -1, 5},
        {{{"icon", "nosuch"}}, MCaption::FlagImage, 2, 0, -1, 5},
        {{{"icon", "controlitem"}}, MCaption::FlagImage, 2, 138, -1, 5},
        {{{"bitmap", "question"}, {"font", "Large2"}}, MCaption::FlagImage, 3, 3, 5, 5},
        {{{"text", "t"}, {"font", ""}, {"alignment", "right,bottom"}}, MCaption::FlagText, 0, 0, 0, 10},
        {{{"alignment", "xxx"}}, 0, 0, 0, -1, 7},
        {{{"alignment", "nowhere"}}, 0, 0, 0, -1, 0},
    };
    for (const Case& c : cases)
    {
        DescriptionGuard node{Description(c.keys)};
        MCaption caption;
        caption.ReadDescription(*node.node);
        EXPECT_EQ(caption.m_flags, c.flags) << c.keys.begin()->first;
        EXPECT_EQ(caption.m_imageKind, c.kind) << c.keys.begin()->first;
        EXPECT_EQ(caption.m_imageIndex, c.index) << c.keys.begin()->first;
        EXPECT_EQ(caption.m_fontIndex, c.font) << c.keys.begin()->first;
        EXPECT_EQ(caption.m_contentPlacement, c.placement) << c.keys.begin()->first;
    }

    StyleDrawer drawer;
    DescriptionGuard borders{Description({{"borderx", "0"}, {"spacebetweentextandbitmap", "9"}})};
    MCaption caption;
    caption.ReadDescription(*borders.node);
    // A border of 0 that was read counts as set and is not replaced by the style's value. The
    // vertical border was not in the description, so it falls back to metric 3.
    EXPECT_EQ(caption.GetBorderX(drawer), 0);
    EXPECT_EQ(caption.GetBorderY(drawer), drawer.GetMetric(3));
    EXPECT_EQ(caption.m_spacing, 9);
    // The placement read survives a later document.
    DescriptionGuard placed{Description({{"alignment", "left,top"}})};
    caption.ReadDescription(*placed.node);
    caption.SetRichText(MString("x"));
    EXPECT_EQ(caption.m_contentPlacement, 5);
    // Through a shared reference: the other holder keeps its caption.
    DescriptionGuard corner{Description({{"alignment", "right,bottom"}})};
    MCaptionRef first(MString("first"), 8), second(first);
    second.ReadDescription(*corner.node);
    EXPECT_EQ(first.Get()->m_contentPlacement, 5);
    EXPECT_EQ(second.Get()->m_contentPlacement, 10);
    // The description named no content, so the private copy keeps the text it had while shared.
    EXPECT_EQ(Std(second.GetText()), "first");
}

TEST(Caption, HashSeparatorsTable)
{
    // A hash is replaced only together with one space on each side, and the three characters
    // become one space. In "a  #  b" the outer spaces stay, which leaves three. In "a # # b" the
    // first match uses up the space before the second hash, so that hash stays.
    const std::pair<const char*, const char*> cases[] = {
        {"a # b", "a b"}, {"a#b", "a#b"}, {"a  #  b", "a   b"}, {"a # # b", "a # b"}, {" # ", " "}, {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Std(MCaption::ReplaceHashSeparators(MString::FromCString(in))), out) << in;
}

class CaptionLayout : public ::testing::Test
{
protected:
    MCaption& Text(const char* text)
    {
        // Replaces the caption held by ref, so a reference returned by an earlier call must not be
        // used after this one.
        ref = MCaptionRef(MString::FromCString(text), 8);
        return *ref.Get();
    }
    StyleDrawer drawer;
    MCaptionRef ref;
    // The initialisers call drawer, so it has to be declared before these members.
    int32_t adv = drawer.Advance(), line = drawer.LineHeight();
    // Borders of the style: metrics 2 and 3; spaces: metrics 0 and 1.
    int32_t bx = 2, by = 2, space = 3;
};

TEST_F(CaptionLayout, NaturalSizesTable)
{
    int32_t w = 0, h = 0;
    Text("abcd").GetSize(ref, drawer, w, h);
    EXPECT_EQ(w, 4 * adv + 2 * bx);
    EXPECT_EQ(h, line + 2 * by);
    Text("").GetSize(ref, drawer, w, h);
    // Empty text gets no width at all, not even the borders, yet it still takes the height of one
    // line.
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, line + 2 * by);

    struct Case
    {
        int32_t position, spacing, width, height;
    };
    const int32_t iw = drawer.icon.GetWidth(), ih = drawer.icon.GetHeight();
    // Sizes here are without borders. A spacing of 0 falls back to the style's 3, and 9 beside the
    // text is used as given. Beside the text widths add up and the taller part sets the height;
    // above or below it is the other way round.
    const Case cases[] = {
        {MCaption::ImageLeft, 0, iw + space + 4 * adv, std::max(ih, line)},
        {MCaption::ImageRight, 9, iw + 9 + 4 * adv, std::max(ih, line)},
        {MCaption::ImageBelow, 0, std::max(iw, 4 * adv), ih + line + space},
        {MCaption::ImageAbove, 1, std::max(iw, 4 * adv), ih + line + space},
    };
    for (const Case& c : cases)
    {
        MCaption& caption = Text("abcd");
        caption.SetIcon(3);
        caption.m_imagePosition = c.position;
        caption.m_spacing = c.spacing;
        caption.GetSize(ref, drawer, w, h);
        EXPECT_EQ(w, c.width + 2 * bx) << c.position;
        EXPECT_EQ(h, c.height + 2 * by) << c.position;
    }
    MCaption& image = *(ref = MCaptionRef::FromIcon(1, 0)).Get();
    image.GetSize(ref, drawer, w, h);
    EXPECT_EQ(w, iw + 2 * bx);
    EXPECT_EQ(h, ih + 2 * by);
}

TEST_F(CaptionLayout, HeightForWidthWidthForHeightAndMinimalWidth)
{
    MCaption& caption = Text("abc defg");
    int32_t used = 0;
    // "abc defg" does not fit in four characters, so it breaks at the space into two lines. The
    // width reported as used is that of "defg", the longer one, plus borders.
    EXPECT_EQ(caption.GetHeight(ref, drawer, 4 * adv + 2 * bx, &used), 2 * line + 2 * by);
    EXPECT_EQ(used, 4 * adv + 2 * bx);
    EXPECT_EQ(caption.GetHeight(ref, drawer, 100 * adv, &used), line + 2 * by);
    EXPECT_EQ(caption.GetWidth(ref, drawer, line + 2 * by), 8 * adv + 2 * bx);
    EXPECT_EQ(caption.GetWidth(ref, drawer, 2 * line + 2 * by), 4 * adv + 2 * bx);
    EXPECT_EQ(caption.GetMinimalWidth(ref, drawer), 4 * adv + 2 * bx);
    EXPECT_TRUE(caption.CanWrap(ref));
    // With this flag the text no longer wraps, so the minimal width grows from the longest word, 4
    // characters, to the whole text of 8.
    caption.m_textLayoutFlags = 0x10;
    EXPECT_EQ(caption.GetMinimalWidth(ref, drawer), 8 * adv + 2 * bx);
    EXPECT_FALSE(caption.CanWrap(ref));
    // Line feeds only break the natural height.
    EXPECT_EQ(Text("ab cd\nef").GetNaturalHeight(ref, drawer), 2 * line + 2 * by);
    // The call to Text above already replaced the first caption, so only icon may be used from
    // here on.
    MCaption& icon = Text("ab");
    icon.SetIcon(0);
    icon.m_imagePosition = MCaption::ImageAbove;
    EXPECT_EQ(icon.GetNaturalHeight(ref, drawer), drawer.icon.GetHeight() + line + space + 2 * by);
    icon.m_imagePosition = MCaption::ImageRight;
    EXPECT_EQ(icon.GetMinimalWidth(ref, drawer), drawer.icon.GetWidth() + 2 * adv + space + 2 * bx);
}

TEST_F(CaptionLayout, CustomContentMeasuresThroughItsPainterOrAsNothing)
{
    MCaption& caption = ref.MakePrivate();
    caption.m_flags = MCaption::FlagCustom;
    caption.m_paintCallback = [](MCaptionRef&, MDrawer&, MRect, uint8_t) {};
    int32_t w = 0, h = 0;
    caption.GetSize(ref, drawer, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 2 * by);
    // Content drawn by a callback alone has no measurements. Its height for a width is a plain 0,
    // while the natural size above still includes the borders.
    EXPECT_EQ(caption.GetHeight(ref, drawer, 100), 0);
    EXPECT_FALSE(caption.CanWrap(ref));
    caption.m_paintCallback = nullptr;
    caption.m_painter = new CountingPainter;
    caption.m_flags |= MCaption::FlagOwnsPainter;
    caption.GetSize(ref, drawer, w, h);
    EXPECT_EQ(w, 30 + 2 * bx);
    EXPECT_EQ(h, 20 + 2 * by);
    int32_t used = 0;
    EXPECT_EQ(caption.GetHeight(ref, drawer, 50, &used), 7 + 2 * by);
    EXPECT_EQ(used, 50);
    // The painter is asked for 40 - 4 = 36, echoes 36 as the width, and the caption adds the
    // horizontal borders of 4 to reach 40.
    EXPECT_EQ(caption.GetWidth(ref, drawer, 40), 40 - 2 * by + 2 * bx);
    EXPECT_EQ(caption.GetMinimalWidth(ref, drawer), 5 + 2 * bx);
    EXPECT_EQ(caption.GetNaturalHeight(ref, drawer), 6 + 2 * by);
    EXPECT_TRUE(caption.CanWrap(ref));
}

TEST_F(CaptionLayout, RichTextSizes)
{
    MCaption& caption = ref.MakePrivate();
    caption.SetRichText(MString("abc defg"));
    int32_t w = 0, h = 0;
    caption.GetSize(ref, drawer, w, h);
    EXPECT_EQ(h, line + 2 * by);
    EXPECT_EQ(w, 8 * adv + 2 * bx);
    // The search never answers its lower bound (the widest word): one pixel above it.
    EXPECT_EQ(caption.GetWidth(ref, drawer, 2 * line + 2 * by), 4 * adv + 1 + 2 * bx);
    EXPECT_EQ(caption.GetHeight(ref, drawer, 4 * adv + 2 * bx), 2 * line + 2 * by);
    EXPECT_EQ(caption.GetMinimalWidth(ref, drawer), 4 * adv + 2 * bx);
    EXPECT_TRUE(caption.CanWrap(ref));
    // Called directly, the search works without borders. A height of 1000 leaves room for any
    // wrapping, so the answer is the smallest one it can give. A document without content gives 0.
    EXPECT_EQ(caption.GetRichTextWidth(*caption.m_richText, drawer, 1000, 0), 4 * adv + 1);
    MRichText empty;
    EXPECT_EQ(caption.GetRichTextWidth(empty, drawer, 10, 0), 0);
}

TEST_F(CaptionLayout, PaintPlacesShrinksAndClips)
{
    MCaption& caption = Text("ab");
    caption.m_textAlpha = 128;
    const uint8_t placement = 10; // right, bottom
    caption.Paint(ref, drawer, MRect{10, 10, 109, 59}, &placement, 255);
    auto texts = drawer.Calls("Text");
    ASSERT_EQ(texts.size(), 1u);
    const int32_t w = 2 * adv + 2 * bx, h = line + 2 * by;
    // Rectangles include their right and bottom edges, hence the + 1. The content box ends at 109
    // and 59, and the borders of 2 then put the text's last pixel at 107 and 57.
    EXPECT_EQ(texts[0].rect, (MRect{109 - w + 1 + bx, 59 - h + 1 + by, 109 - bx, 59 - by}));
    EXPECT_EQ(texts[0].colour, (MColor::FromRGBA(200, 200, 200, 128)));

    // Centred: the truncating halves of the free space.
    drawer.calls.clear();
    const uint8_t centred = 0;
    caption.Paint(ref, drawer, MRect{0, 0, 100, 50}, &centred, 255);
    // The area runs from 0 to 100 and so is 101 wide, and 100 - w + 1 is what the content leaves
    // free. With 61 pixels free, left is 30 and the odd pixel falls on the right.
    const int32_t left = (100 - w + 1) / 2, top = (50 - h + 1) / 2;
    EXPECT_EQ(drawer.Calls("Text").at(0).rect,
              (MRect{left + bx, top + by, left + w - 1 - bx, top + h - 1 - by}));

    // Outside the clip nothing is painted; the clip comes back.
    drawer.calls.clear();
    drawer.SetClipRect(MRect{0, 0, 9, 9});
    caption.Paint(ref, drawer, MRect{20, 20, 60, 60}, nullptr, 255);
    EXPECT_TRUE(drawer.calls.empty());
    EXPECT_EQ(drawer.GetClipRect(), (MRect{0, 0, 9, 9}));
}

TEST_F(CaptionLayout, ExtremeRectanglesStayDefined)
{
    MCaption& caption = Text("ab cd");
    caption.SetIcon(0);
    EXPECT_EQ(caption.GetHeight(ref, drawer, INT32_MIN), drawer.icon.GetHeight() + 2 * by);
    // The result is not compared: like the paint calls below, it only has to return without the
    // arithmetic going wrong.
    caption.GetWidth(ref, drawer, INT32_MIN);
    for (uint8_t placement : {uint8_t(0), uint8_t(10), uint8_t(5)})
    {
        caption.Paint(ref, drawer, MRect{INT32_MAX - 3, INT32_MAX - 3, INT32_MAX, INT32_MAX}, &placement,
                      255);
        // The width of this rectangle is 2^32, which does not fit in int32_t, so right - left + 1
        // cannot be computed in that type.
        caption.Paint(ref, drawer, MRect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, &placement, 255);
    }
}

TEST_F(CaptionLayout, PaintTextBesideImage)
{
    MCaption& caption = Text("ab");
    caption.SetIcon(0);
    caption.m_imagePosition = MCaption::ImageRight;
    caption.m_imageAlpha = 127;
    caption.m_maskColourIndex = 2;
    caption.Paint(ref, drawer, MRect{0, 0, 99, 29}, nullptr, 255);
    const int32_t iw = drawer.icon.GetWidth();
    // The image takes its iw pixels from 98 - iw to 97, inside the border of 2. The text stops at
    // 94 - iw, which leaves the style's space of 3 pixels between them.
    EXPECT_EQ(drawer.Calls("Text").at(0).rect, (MRect{bx, by, 99 - bx - space - iw, 29 - by}));
    const auto masks = drawer.Calls("Mask");
    ASSERT_FALSE(masks.empty());
    EXPECT_GE(masks.back().rect.left, 99 - bx - iw + 1);
    // The mask colour (red) at alpha (I * (255 + 1)) >> 8, I = ((255 + 1) * 127) >> 8.
    EXPECT_EQ(masks.back().colour, (MColor::FromRGBA(255, 0, 0, 127)));
}

TEST_F(CaptionLayout, PaintRichTextInTheExplicitColour)
{
    MCaption& caption = ref.MakePrivate();
    // Format escapes its arguments, so the "<" is shown as a character and does not open a tag.
    // That is why three masks are expected below, one for each character of "a<b".
    caption.SetRichText(MRichText::Format("{0}", {MString("a<b")}));
    // An index of -1 selects no colour from the style, which lets the explicit colour through.
    caption.m_textColourIndex = -1;
    caption.m_explicitColour = MColor::FromRGBA(0, 0, 255);
    caption.Paint(ref, drawer, MRect{0, 0, 99, 29}, nullptr, 255);
    const auto masks = drawer.Calls("Mask");
    ASSERT_EQ(masks.size(), 3u);
    EXPECT_EQ(masks[0].colour, (MColor::FromRGBA(0, 0, 255)));
}

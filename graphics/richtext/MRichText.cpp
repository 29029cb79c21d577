/*
 * Turns mark-up into a tree of paragraphs, rows, cells and blocks while the XML parser reports its
 * tags and texts. SetText resets the parse state and runs the parser, which calls back into
 * OnElement and OnText. A tag is either recorded into an open tag set, handled by BuiltInTag, or
 * looked up among the recorded sets and replayed through OnTag again. New elements go into
 * m_container, and text goes into the last run of m_paragraph. A null container means that content
 * has no place to go and is dropped; a null paragraph means that the next text starts a new one.
 */
#include "graphics/richtext/MRichText.h"

#include "core/errors/MException.h"
#include "core/text/MFormatter.h"
#include "graphics/richtext/MRichTextBlocks.h"
#include "graphics/richtext/MRichTextParagraph.h"
#include "graphics/richtext/MRichTextTable.h"
#include "storage/settings/MXMLItem.h"
#include "storage/settings/MXMLTokenizer.h"

#include <algorithm>

namespace
{
// The mark-up text as the single line the tokenizer reads.
class TextLine final : public MXMLLineSource
{
public:
    explicit TextLine(const MString& text) : m_text(text) {}
    bool NextLine(MString& line) override
    {
        if (m_done)
            return false;
        line = m_text;
        m_done = true;
        return true;
    }

private:
    // Held by reference, so the text has to outlive the parse; in SetText it is the caller's
    // argument.
    const MString& m_text;
    bool m_done = false;
};

// The bottom entry is the default style and stays, so back() is valid even after more end tags
// than start tags.
template <class T> void Pop(std::vector<T>& stack)
{
    if (stack.size() > 1)
        stack.pop_back();
}

// The first match wins. The result points into the list and is valid only as long as the list is
// unchanged; null means the attribute is absent, which differs from present but empty.
const MString* FindAttribute(const MRichTextAttributes& attributes, MTextRef name)
{
    for (const MRichTextAttribute& attribute : attributes)
        if (MRichTextNameIs(attribute.name, name))
            return &attribute.value;
    return nullptr;
}
} // namespace

MRichText::~MRichText() = default;

void MRichText::ResetParser()
{
    m_fonts.assign(1, -1);
    m_colourIndexes.assign(1, -1);
    m_explicitColours.assign(1, MColor{});
    m_alphas.assign(1, 255);
    m_ci = 0;
    m_container = this;
    m_paragraph = nullptr;
    m_recording = nullptr;
    m_alignment = 0;
    m_tagSets.clear();
    m_replayDepth = 0;
    m_replayBudget = kMaxReplayedTags;
}

void MRichText::SetText(const MString& markup)
{
    ResetParser();
    // The tokenizer reads lines; the mark-up is one line whatever line feeds it holds.
    TextLine line(markup);
    MXMLTokenizer tokenizer(&line);
    // The tokenizer counts fetching the line as a line break before it: white space the
    // mark-up does not hold.
    m_lineStart = !markup.IsEmpty() && markup[0] > 32;
    tokenizer.SetXMLClasses();
    MXMLParser::Parse(*this, tokenizer, nullptr);
}

MString MRichText::Escape(const MString& text)
{
    return MXMLItem::EscapeText(text);
}

// Only the arguments are escaped, the pattern is not: its tags act as mark-up, while an argument
// "a<b" shows as those three characters.
MString MRichText::Format(MTextRef pattern, std::initializer_list<MString> arguments)
{
    MFormatter formatter(pattern);
    for (const MString& argument : arguments)
        formatter.Arg(Escape(argument));
    return formatter.GetResult();
}

MRichText* MRichText::Duplicate() const
{
    auto* copy = new MRichText(m_singleLine);
    copy->CopyFields(*this);
    for (const auto& child : m_children)
        copy->Add(child->Clone());
    // Only the pointers are copied, so both documents refer to the same pictures, and these have
    // to outlive both.
    std::copy(std::begin(m_images), std::end(m_images), std::begin(copy->m_images));
    return copy;
}

// ---- image table ----

int32_t MRichText::FindSlot(uint32_t code, bool free) const
{
    // Folds the four bytes of the code into a start slot from 0 to 63: 0x01020304 gives 4 ^ 1 ^ 2
    // ^ 3 = 4. Collisions move on to the next slot, wrapping from 63 to 0.
    const uint32_t start = (code ^ code >> 24 ^ code >> 16 ^ code >> 8) & (kImageSlots - 1);
    for (int32_t i = 0; i < kImageSlots; ++i)
    {
        const int32_t slot = int32_t((start + uint32_t(i)) & (kImageSlots - 1));
        if (m_images[slot].code == int32_t(code) && (m_images[slot].bitmap || m_images[slot].mask || free))
            return slot;
        if (free && m_images[slot].code == -1)
            return slot;
    }
    return -1;
}

bool MRichText::SetImage(uint32_t code, MBitmap* bitmap, MAlphaMask* mask)
{
    // A code stored before gets its old slot again, so its picture is replaced. Storing two null
    // pointers keeps the slot but makes FindImage report nothing for that code.
    const int32_t slot = FindSlot(code, true);
    if (slot < 0)
        return false;
    m_images[slot] = ImageSlot{int32_t(code), bitmap, mask};
    return true;
}

void MRichText::FindImage(uint32_t code, MBitmap*& bitmap, MAlphaMask*& mask) const
{
    const int32_t slot = FindSlot(code, false);
    bitmap = slot < 0 ? nullptr : m_images[slot].bitmap;
    mask = slot < 0 ? nullptr : m_images[slot].mask;
}

// ---- sink ----

bool MRichText::OnElement(const MString& name, MXMLAttributeList& list, bool end)
{
    m_lineStart = false;
    MRichTextAttributes attributes;
    for (const MXMLAttribute* node = list.first; node; node = node->next)
        attributes.push_back(
            MRichTextAttribute{MString::FromText(node->key.GetName()), node->value.ToString()});
    OnTag(name, attributes, end);
    return false;
}

bool MRichText::OnText(const MString& text)
{
    // Drops the one space that stands for the fetched line: " Hello" becomes "Hello". A text of
    // just that space must not reach AddText, which would start a paragraph for it.
    if (m_lineStart && text.Length() > 0 && text[0] == ' ')
    {
        m_lineStart = false;
        if (text.Length() > 1)
            AddText(text.Mid(1, text.Length() - 1));
        return false;
    }
    m_lineStart = false;
    AddText(text);
    return false;
}

void MRichText::OnTag(const MString& name, const MRichTextAttributes& attributes, bool closing)
{
    if (MRichTextNameIs(name, "tagset"))
    {
        if (closing)
            m_recording = nullptr;
        else
        {
            auto* set = new MRichTextTagSet;
            m_tagSets.emplace_back(set);
            if (const MString* value = FindAttribute(attributes, "name"))
                set->name = *value;
            m_recording = set;
        }
        return;
    }
    if (m_recording)
    {
        // Tags are stored here without taking effect. Text is not recorded: it goes into the
        // document even while a set is open.
        m_recording->tags.push_back(MRichTextTagSet::Tag{name, attributes, uint8_t(closing)});
        return;
    }
    // Built-in names come first, so a set named "b" is not replayed.
    if (!BuiltInTag(name, attributes, closing))
        ReplayTagSets(name, closing);
}

void MRichText::ReplayTagSets(const MString& name, bool closing)
{
    if (m_replayDepth >= kMaxReplayDepth)
        return;
    ++m_replayDepth;
    struct DepthGuard
    {
        int32_t& depth;
        ~DepthGuard() { --depth; }
    } guard{m_replayDepth};
    // Replayed tags never define sets (a "tagset" tag is never recorded), so the list and
    // each set's tags stay as they are while they are walked.
    for (const auto& entry : m_tagSets)
    {
        MRichTextTagSet& set = *entry;
        // Sets sharing a name are all replayed, in the order of their definition. The guards
        // restore the flag and the depth even when a replayed tag throws.
        if (set.replaying || !MRichTextNameIs(set.name, name))
            continue;
        set.replaying = true;
        struct ReplayGuard
        {
            MRichTextTagSet& set;
            ~ReplayGuard() { set.replaying = false; }
        } replaying{set};
        if (!closing)
        {
            // The budget is shared by all replays of a parse, nested ones included. Once it is
            // used up the remaining tags are skipped without an error.
            for (const MRichTextTagSet::Tag& tag : set.tags)
                if (m_replayBudget-- > 0)
                    OnTag(tag.name, tag.attributes, tag.closing != 0);
        }
        else
        {
            // An end tag undoes the set backwards: a set of "b" then "cred" is closed as "cred"
            // then "b". Recorded end tags have nothing to undo and are passed over.
            for (auto tag = set.tags.rbegin(); tag != set.tags.rend(); ++tag)
                if (!tag->closing && m_replayBudget-- > 0)
                    OnTag(tag->name, MRichTextAttributes(), true);
        }
    }
}

void MRichText::AddText(const MString& text)
{
    if (!m_container)
        return;
    if (!m_paragraph)
        StartParagraph();
    MString rest = text;
    // White space at the very start of a paragraph is dropped, as long as its first run is still
    // empty: "  Hi" is stored as "Hi". Later white space is kept as it comes.
    if (m_paragraph->GetRunCount() == 1 && m_paragraph->LastRun().text.IsEmpty())
    {
        int32_t skip = 0;
        while (skip < rest.Length() && rest[skip] <= 32)
            ++skip;
        rest.Remove(0, skip);
        if (rest.IsEmpty())
            return;
    }
    m_paragraph->LastRun().text.Append(rest);
}

// ---- styles and paragraphs ----

void MRichText::StyleChanged()
{
    // Without a container the change stays on the stacks alone, and the next paragraph's first run
    // picks it up from there.
    if (m_container)
        UpdateRun();
}

void MRichText::PushFont(int32_t index)
{
    m_fonts.push_back(index);
    StyleChanged();
}

void MRichText::PopFont()
{
    Pop(m_fonts);
    StyleChanged();
}

// Both colour stacks grow and shrink together, so that their top entries always belong to the same
// tag.
void MRichText::PushColour(int32_t index, MColor colour)
{
    m_colourIndexes.push_back(index);
    m_explicitColours.push_back(colour);
    StyleChanged();
}

void MRichText::PopColour()
{
    Pop(m_colourIndexes);
    Pop(m_explicitColours);
    StyleChanged();
}

void MRichText::StartParagraph()
{
    if (!m_container)
        return;
    // The low bits hold the alignment, 0 to 3, and 0x10 marks a single line: centred single-line
    // text gives 0x11.
    auto* paragraph = new MRichTextParagraph(uint8_t(m_alignment | (m_singleLine ? 0x10 : 0)));
    m_container->Add(paragraph);
    // Has to be set before UpdateRun, which would otherwise start another paragraph and recurse
    // without end.
    m_paragraph = paragraph;
    UpdateRun();
}

void MRichText::StartParagraphWith(const MRichTextAttributes& attributes)
{
    if (!m_container)
        return;
    StartParagraph();
    m_paragraph->ReadAttributes(attributes);
}

void MRichText::UpdateRun()
{
    if (!m_paragraph)
    {
        StartParagraph();
        return; // StartParagraph came back here with the new paragraph
    }
    // Text already written keeps its style. An empty run is restyled instead of being followed by
    // another, so "<b><cred>x" in a new paragraph makes one run.
    if (!m_paragraph->LastRun().text.IsEmpty())
        m_paragraph->AddRun();
    MRichTextRun& run = m_paragraph->LastRun();
    run.fontIndex = m_fonts.back();
    run.colourIndex = m_colourIndexes.back();
    run.explicitColour = m_explicitColours.back();
    run.alpha = m_alphas.back();
    run.ci = m_ci > 0;
}

void MRichText::AddInlineElement(MRichTextElement* element)
{
    // Takes ownership first, so the element is freed if UpdateRun throws. Callers make sure there
    // is a container, since without one there may be no paragraph to write to.
    std::unique_ptr<MRichTextElement> owned(element);
    UpdateRun();
    MRichTextRun& run = m_paragraph->LastRun();
    // The single space stands for the element in the text. It also makes the run non-empty, so the
    // second UpdateRun opens a fresh run and following text does not join the element's.
    run.text = MString(" ");
    run.element = std::move(owned);
    UpdateRun();
}

void MRichText::AddBlock(MRichTextElement* element)
{
    m_container->Add(element);
}

// ---- rows, cells and list items ----

void MRichText::RowTag(const MRichTextAttributes& attributes)
{
    if (!m_container || int32_t(m_rows.size()) >= kMaxRowDepth)
        return;
    auto* row = new MRichTextRow;
    m_container->Add(row);
    m_rows.push_back(row);
    row->ReadAttributes(attributes);
    // Until a cell opens, text and blocks directly inside the row are dropped.
    m_container = nullptr;
    m_paragraph = nullptr;
}

void MRichText::CloseRow()
{
    // An "li" end tag comes here unchecked, so one with no open row raises this exception; a "tr"
    // end tag is ignored in that case.
    if (m_rows.empty())
        throw MException(MString(), "Index out of range.", 0);
    m_rows.pop_back();
    if (m_rows.empty())
        m_container = this;
    else
    {
        MRichTextRow* outer = m_rows.back();
        // Goes back to the last cell of the outer row, the one that held the closed row. Text
        // after it starts a new paragraph there.
        m_container = outer->GetCellCount() ? outer->GetCell(outer->GetCellCount() - 1) : nullptr;
    }
    m_paragraph = nullptr;
}

void MRichText::CellTag(const MRichTextAttributes& attributes)
{
    if (m_rows.empty())
        return;
    auto* cell = new MRichTextCell;
    // The cell joins the innermost open row, so a "td" start tag also ends the previous cell when
    // its end tag was left out.
    m_rows.back()->Add(cell);
    cell->ReadAttributes(attributes);
    m_container = cell;
    m_paragraph = nullptr;
}

void MRichText::ListItemTag(const MRichTextAttributes& attributes)
{
    if (!m_container || int32_t(m_rows.size()) >= kMaxRowDepth)
        return;
    const MString* sizeText = FindAttribute(attributes, "size");
    const int32_t size = sizeText ? MRichTextParseInt(*sizeText) : 2;
    // A list item is a row of two cells, the bullet and the text. It is pushed like a "tr" row,
    // counts towards the same depth limit and is closed by CloseRow.
    auto* row = new MRichTextRow;
    m_container->Add(row);
    m_rows.push_back(row);

    auto* bullet = new MRichTextCell;
    row->Add(bullet);
    bullet->m_autosize = 1;
    bullet->m_valign = 1;
    auto* image = new MRichTextImage;
    bullet->Add(image);
    image->m_kind = MRichTextImage::StyleIcon;
    // Size 1 selects the first bullet, 2 or no size the second, and any other number the third.
    image->m_source = MRichTextImage::kBullet1 + (size == 1 ? 0 : size == 2 ? 1 : 2);

    auto* text = new MRichTextCell;
    row->Add(text);
    m_container = text;
    m_paragraph = nullptr;
}

// ---- the built-in tags ----

bool MRichText::BuiltInTag(const MString& name, const MRichTextAttributes& attributes, bool closing)
{
    struct FontTag
    {
        const char* name;
        int32_t font;
    };
    static const FontTag kFontTags[] = {{"b", 1},  {"i", 2},  {"s", 3},  {"l1", 4},
                                        {"l2", 5}, {"l3", 6}, {"l4", 7}, {"normal", 0}};
    // The result tells OnTag whether the name was handled; false sends it on to the tag sets.
    for (const FontTag& tag : kFontTags)
        if (MRichTextNameIs(name, MTextRef::Narrow(tag.name, MTextLength(tag.name))))
        {
            closing ? PopFont() : PushFont(tag.font);
            return true;
        }

    static const FontTag kColourTags[] = {{"cd", 0}, {"cred", 2}, {"cgreen", 3}, {"cblue", 4}};
    for (const FontTag& tag : kColourTags)
        if (MRichTextNameIs(name, MTextRef::Narrow(tag.name, MTextLength(tag.name))))
        {
            closing ? PopColour() : PushColour(tag.font, MColor{});
            return true;
        }

    if (MRichTextNameIs(name, "c"))
    {
        if (closing)
            PopColour();
        else
            for (const MRichTextAttribute& attribute : attributes)
                if (MRichTextNameIs(attribute.name, "color"))
                    PushColour(0, MColor::FromHex(attribute.value));
        return true;
    }
    if (MRichTextNameIs(name, "ci"))
    {
        m_ci += closing ? -1 : 1;
        StyleChanged();
        return true;
    }
    if (MRichTextNameIs(name, "alpha"))
    {
        if (closing)
            Pop(m_alphas);
        else
        {
            const MString* value = FindAttribute(attributes, "value");
            m_alphas.push_back(value ? uint8_t(MRichTextParseInt(*value)) : 255);
        }
        StyleChanged();
        return true;
    }

    static const char* const kAlignTags[] = {"left", "center", "right", "justify"};
    for (uint8_t a = 0; a < 4; ++a)
        if (MRichTextNameIs(name, MTextRef::Narrow(kAlignTags[a], MTextLength(kAlignTags[a]))))
        {
            if (closing)
                m_paragraph = nullptr;
            else
            {
                // The alignment outlasts the end tag, which only ends the paragraph: later
                // paragraphs keep it until another alignment tag or ResetParser.
                m_alignment = a;
                StartParagraphWith(attributes);
            }
            return true;
        }
    if (MRichTextNameIs(name, "p"))
    {
        if (closing)
            m_paragraph = nullptr;
        else
            StartParagraphWith(attributes);
        return true;
    }
    const bool header1 = MRichTextNameIs(name, "header1");
    if (header1 || MRichTextNameIs(name, "header2"))
    {
        if (!closing)
        {
            // After a running paragraph, the first new one stays empty as a gap and the second
            // takes the heading. With no paragraph open, PushFont starts the only one needed.
            if (m_paragraph)
            {
                StartParagraphWith(attributes);
                StartParagraphWith(attributes);
            }
            PushFont(header1 ? 4 : 5);
        }
        else
        {
            // The font is popped first, so that both paragraphs after the heading start in the
            // surrounding style.
            PopFont();
            StartParagraph();
            StartParagraph();
        }
        return true;
    }
    if (MRichTextNameIs(name, "tr"))
    {
        if (!closing)
            RowTag(attributes);
        else if (!m_rows.empty())
            CloseRow();
        return true;
    }
    if (MRichTextNameIs(name, "td"))
    {
        if (!closing)
            CellTag(attributes);
        else if (!m_rows.empty() && m_rows.back()->GetCellCount() > 0)
        {
            // Content between this end tag and the next cell or the end of the row is dropped.
            m_container = nullptr;
            m_paragraph = nullptr;
        }
        return true;
    }
    if (MRichTextNameIs(name, "li"))
    {
        closing ? CloseRow() : ListItemTag(attributes);
        return true;
    }
    if (MRichTextNameIs(name, "spacer"))
    {
        AddText(MString(" "));
        return true;
    }

    // Block and inline elements act on their start tag; their end tags fall through.
    if (closing)
        return false;
    MRichTextBlock* block = nullptr;
    const bool image = MRichTextNameIs(name, "img");
    const bool line = MRichTextNameIs(name, "hline");
    if (image)
        block = new MRichTextImage;
    else if (line)
        block = new MRichTextLine;
    else if (MRichTextNameIs(name, "rectangle"))
        block = new MRichTextRectangle;
    else if (MRichTextNameIs(name, "indicator"))
        block = new MRichTextIndicator;
    else
        return false;
    // Owned from here on, so a block met where there is no container is freed and its tag still
    // counts as handled.
    std::unique_ptr<MRichTextBlock> owned(block);
    if (!m_container)
        return true;
    block->ReadAttributes(attributes);
    if (image)
        AddInlineElement(owned.release());
    else
    {
        AddBlock(owned.release());
        // Text after a line starts a new paragraph below it. The other blocks leave the paragraph
        // open, so following text still joins the one before the block.
        if (line)
            m_paragraph = nullptr;
    }
    return true;
}

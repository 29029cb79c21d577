#pragma once

// A rich-text document: the tree of elements a mark-up text becomes, laid out for a width,
// measured and painted through an MDrawer. The syntax layer is the XML text parser in its
// event form; the document turns each start tag, end tag and text into elements as it
// arrives, with a small parse state (style stacks, the current container and paragraph, the
// open rows and the named tag sets). Tags need not balance: each acts on the state it meets.
//
// Tag sets name a list of recorded tags that a tag of that name replays. A set that names
// itself, directly or through others, is not replayed again while it is being replayed,
// replays nest at most kMaxReplayDepth deep and one parse replays at most kMaxReplayedTags
// tags, so no input can recurse without limit or replay without end.
//
// Text from outside (file, preset and parameter names) goes into mark-up through Escape.

#include "graphics/richtext/MRichTextElement.h"
#include "storage/settings/MXMLParser.h"

#include <initializer_list>

class MAlphaMask;
class MBitmap;
class MRichTextParagraph;
class MRichTextRow;

struct MRichTextTagSet
{
    struct Tag
    {
        MString name;
        MRichTextAttributes attributes;
        uint8_t closing = 0;
    };
    MString name;
    std::vector<Tag> tags;
    bool replaying = false;
};

class MRichText : public MRichTextBase, private MXMLHandler
{
public:
    static constexpr int32_t kImageSlots = 64;
    static constexpr int32_t kMaxReplayDepth = 16;
    // Rows open inside each other; deeper "tr" and "li" start tags are ignored, so the
    // element tree (which lays out, paints and deletes itself recursively) stays shallow.
    static constexpr int32_t kMaxRowDepth = 64;
    // Replayed tags per parse: sets that each name another several times grow exponentially.
    static constexpr int64_t kMaxReplayedTags = 1 << 20;

    explicit MRichText(bool singleLine = false) : m_singleLine(singleLine) {}
    ~MRichText() override;

    // A plain container with clones of the children and the background fields; the parse
    // state, the tag sets and the image table stay behind.
    MRichTextElement* Clone() const override { return MRichTextBase::Clone(); }

    // Parses mark-up and appends what it makes to the children. A syntax error passes the
    // parser's MException on; the elements made before it stay.
    void SetText(const MString& markup);
    // A new document with clones of the children, the same image table and single-line flag
    // and an empty parse state (what a copy of a caption shows).
    MRichText* Duplicate() const;
    void ResetParser();
    bool IsSingleLine() const { return m_singleLine; }

    // The six characters the XML text form escapes (& < > " ' and line feed) as references,
    // so that outside text reads back as itself and never as a tag.
    static MString Escape(const MString& text);
    // A mark-up pattern with numbered placeholders ("<cred>{0}</cred>") filled with outside
    // texts, each escaped.
    static MString Format(MTextRef pattern, std::initializer_list<MString> arguments);

    // Stores a picture under a code for images given by "id" or "number" (a mask is used
    // only when there is no bitmap). Neither is owned. False when all slots are taken.
    bool SetImage(uint32_t code, MBitmap* bitmap, MAlphaMask* mask);
    void FindImage(uint32_t code, MBitmap*& bitmap, MAlphaMask*& mask) const;

    // The sink operations, also the entry of replayed tags.
    void OnTag(const MString& name, const MRichTextAttributes& attributes, bool closing);
    void AddText(const MString& text);

    // The parse state, for tests.
    int32_t GetTagSetCount() const { return int32_t(m_tagSets.size()); }

private:
    struct ImageSlot
    {
        int32_t code = -1;
        MBitmap* bitmap = nullptr;
        MAlphaMask* mask = nullptr;
    };

    bool OnElement(const MString& name, MXMLAttributeList& attributes, bool end) override;
    bool OnText(const MString& text) override;

    bool BuiltInTag(const MString& name, const MRichTextAttributes& attributes, bool closing);
    void ReplayTagSets(const MString& name, bool closing);
    void PushFont(int32_t index);
    void PushColour(int32_t index, MColor colour);
    void PopFont();
    void PopColour();
    void StyleChanged();
    void StartParagraph();
    void StartParagraphWith(const MRichTextAttributes& attributes);
    void UpdateRun();
    void AddInlineElement(MRichTextElement* element);
    void AddBlock(MRichTextElement* element);
    void RowTag(const MRichTextAttributes& attributes);
    void CellTag(const MRichTextAttributes& attributes);
    void ListItemTag(const MRichTextAttributes& attributes);
    void CloseRow();
    int32_t FindSlot(uint32_t code, bool free) const;

    ImageSlot m_images[kImageSlots];
    std::vector<int32_t> m_fonts{-1};
    std::vector<int32_t> m_colourIndexes{-1};
    std::vector<MColor> m_explicitColours{MColor{}};
    std::vector<uint8_t> m_alphas{255};
    int32_t m_ci = 0;
    MRichTextBase* m_container = this;
    MRichTextParagraph* m_paragraph = nullptr;
    std::vector<MRichTextRow*> m_rows;
    uint8_t m_alignment = 0;
    bool m_singleLine;
    std::vector<std::unique_ptr<MRichTextTagSet>> m_tagSets;
    MRichTextTagSet* m_recording = nullptr;
    bool m_lineStart = false;
    int32_t m_replayDepth = 0;
    int64_t m_replayBudget = kMaxReplayedTags;
};

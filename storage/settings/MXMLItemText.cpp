// The XML text form of settings trees: reading through MXMLParser, writing indented or compact.

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/streams/MStream.h"
#include "storage/settings/MXMLItem.h"
#include "storage/settings/MXMLParser.h"
#include "storage/settings/MXMLTokenizer.h"
#include "storage/streams/MCompressionStreams.h"

namespace
{
// Writes a tree as UTF-8 XML, indented or compact, and reads one back through the tokenizer,
// parser and tree builder. Both writers hand a pair of callbacks to one non-recursive walk, which
// calls them for start and end tags in document order. Text gathers in a small buffer on its way
// to the stream, so it has to be flushed before a compressor underneath is finished. Reading
// builds directly into the item, which is emptied first.
constexpr int32_t kMaxIndent = 32;
// A line is cut at the first space from this column on, so it is the least length of a wrapped
// line and not a maximum.
constexpr int32_t kWrapColumn = 60;

class TextOut
{
public:
    // xmlNames: names escaped by the XML 1.0 name rules (preset files), else the text form's.
    TextOut(MStream& stream, bool xmlNames)
        : xmlNames(xmlNames), m_codec(MTextCodec::FindByName("utf-8")), m_buffer(&stream, 1024)
    {}

    void Put(MTextRef text) { m_codec.Write(m_buffer, text); }
    void PutName(const MString& name) { Put(MXMLItem::EncodeName(name, xmlNames)); }
    void Tabs(int32_t count)
    {
        // Takes the last count characters of the string, so count must not exceed its length. The
        // largest request is kMaxIndent + 1, for value lines; a higher kMaxIndent may need a
        // longer string.
        static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        Put(MTextRef::Narrow(tabs + (sizeof(tabs) - 1 - size_t(count)), count));
    }
    void LineEnd() { Put("\n"); }
    void Finish() { m_buffer.FlushOut(); }

    const bool xmlNames;

private:
    const MTextCodec& m_codec;
    MStreamBuffer m_buffer;
};

// Leaves the tag open: the caller adds ">" or "/>" once it knows whether the item has content.
void PutTag(TextOut& out, const MXMLItem& item)
{
    out.Put("<");
    out.PutName(item.GetName());
    for (const MXMLAttribute* node = item.attributes.first; node; node = node->next)
    {
        out.Put(" ");
        out.PutName(MString::FromText(node->key.GetName()));
        out.Put("=\"");
        out.Put(MXMLItem::EscapeText(node->value.ToString()));
        out.Put("\"");
    }
}

// Has to be true for every item with sub-items, since Walk closes a parent without looking at what
// open returned for it.
bool IsContainer(const MXMLItem& item)
{
    return item.subItems.first || !item.value.IsEmpty();
}

// Calls open(item, depth) on the way down and close(item, depth) after an item's sub-items,
// for items that open returned true for; no recursion.
template <typename Open, typename Close> void Walk(const MXMLItem& root, Open open, Close close)
{
    const MXMLItem* item = &root;
    int32_t depth = 0;
    for (;;)
    {
        const bool container = open(*item, depth);
        if (item->subItems.first)
        {
            item = item->subItems.first;
            ++depth;
            continue;
        }
        if (container)
            close(*item, depth);
        // Climbs out of finished parents, closing each. The test for root comes first because root
        // may itself have a next sibling when only part of a tree is written, and that sibling
        // must not be visited.
        while (item != &root && !item->next)
        {
            item = item->parent;
            --depth;
            close(*item, depth);
        }
        if (item == &root)
            return;
        item = item->next;
    }
}

void WriteIndented(TextOut& out, const MXMLItem& root)
{
    Walk(
        root,
        [&out](const MXMLItem& item, int32_t depth) {
            const int32_t own = depth < kMaxIndent ? depth : kMaxIndent;
            out.Tabs(own);
            PutTag(out, item);
            if (!IsContainer(item))
            {
                out.Put("/>");
                out.LineEnd();
                return false;
            }
            out.Put(">");
            out.LineEnd();
            MString text = MXMLItem::EscapeText(item.value.ToString());
            // The space at a cut is replaced by the line break. With spaces at 50 and 70 in a text
            // of 100 characters, the first line takes 0 to 69 and the second 71 to 99. Without a
            // later space the rest stays on one line, and an empty value writes no line.
            for (int32_t p = 0; p < text.Length();)
            {
                int32_t cut = text.Length();
                if (text.Length() - p >= kWrapColumn)
                    for (int32_t i = p + kWrapColumn; i < text.Length(); ++i)
                        if (text[i] == ' ')
                        {
                            cut = i;
                            break;
                        }
                out.Tabs(own + 1);
                out.Put(text.Mid(p, cut - p));
                out.LineEnd();
                p = cut + 1;
            }
            return true;
        },
        [&out](const MXMLItem& item, int32_t depth) {
            out.Tabs(depth < kMaxIndent ? depth : kMaxIndent);
            out.Put("</");
            out.PutName(item.GetName());
            out.Put(">");
            out.LineEnd();
        });
}

void WriteCompact(TextOut& out, const MXMLItem& root)
{
    Walk(
        root,
        [&out](const MXMLItem& item, int32_t depth) {
            // Tested as each item is reached, so a nameless item deep in the tree fails after
            // earlier output may already have gone to the stream.
            if (item.GetNameRef().Length() == 0)
                throw MException(MString(), "XML entity cannot have empty name.", MException::General);
            PutTag(out, item);
            if (!IsContainer(item))
            {
                out.Put("/>");
                // Only the root and its direct sub-items end a line; deeper ones run together, as
                // in <a><b><c/></b> with </a> on the next line.
                if (depth <= 1)
                    out.LineEnd();
                return false;
            }
            out.Put(">");
            // No blanks are added around the value, unlike the indented form, which puts it on
            // lines of its own.
            out.Put(MXMLItem::EscapeText(item.value.ToString()));
            return true;
        },
        [&out](const MXMLItem& item, int32_t depth) {
            out.Put("</");
            out.PutName(item.GetName());
            out.Put(">");
            if (depth <= 1)
                out.LineEnd();
        });
}

void WriteDocument(const MXMLItem& item, MStream& stream, bool compact)
{
    TextOut out(stream, (item.GetRootFlags() & MXMLItem::FlagPresetTree) != 0);
    out.Put("<?xml version=\"1.0\" encoding=\"utf-8\"?>");
    out.LineEnd();
    if (compact)
        WriteCompact(out, item);
    else
        WriteIndented(out, item);
    // Must happen before the caller finishes its compressor, or the buffered tail of the document
    // would be absent from the compressed data.
    out.Finish();
}
} // namespace

void MXMLItem::WriteText(MStream& stream, bool compress, bool compact) const
{
    CheckSavable();
    if (!compress)
    {
        WriteDocument(*this, stream, compact);
        return;
    }
    MZlibStream zlib;
    zlib.Attach(&stream, true, 100);
    // Compressed text is always compact, whatever the compact argument says.
    WriteDocument(*this, zlib, true);
    zlib.Finish();
    zlib.Detach();
}

// The old content is gone even when parsing fails, and a failure may leave a partial tree behind.
// Load therefore parses into a temporary item and swaps it in only on success.
void MXMLItem::ParseText(MStream& stream)
{
    Clear();
    MStreamBuffer reader(&stream, 1024);
    MXMLSwitchableLineSource lines(MTextCodec::FindByName("utf-8"), reader);
    MXMLTokenizer tokenizer(&lines);
    tokenizer.SetXMLClasses();
    MXMLTreeBuilder builder(this);
    if (!MXMLParser::Parse(builder, tokenizer, &lines))
        throw MException(MString(), "Error parsing a XML file.");
    // A successful parse does not by itself mean that an element was found, so input without one
    // is refused here.
    if (!builder.HasRoot())
        throw MException(MString(), "The XML does not contain any elements.");
    // A document cut off before its root closes is not a tree we could read.
    if (!builder.IsComplete())
        throw MException(MString(),
                         "Invalid file contents. The XML data ends before the root element is closed.",
                         MException::StreamData);
}

/*
 * Turns XML text into handler calls and, through the tree builder, into a settings tree. The loop
 * asks the tokenizer for the text up to a '<', lets the next symbol decide what kind of tag
 * follows, and reports it. A handler that returns true ends the loop, and malformed input ends it
 * by an exception. The tokenizer must already have its XML character classes, since tags are
 * recognised by its symbols. The builder keeps a current item and one gathered text per open
 * element, and stops the loop when the root closes.
 */
#include "storage/settings/MXMLParser.h"

#include "core/encoding/MTextCodec.h"
#include "core/errors/MException.h"
#include "core/streams/MStream.h"
#include "core/text/MFormatter.h"
#include "storage/settings/MXMLItem.h"

namespace
{
const MXMLKey kEncoding("encoding", HashNoCaseConst("encoding"));

// Parser failures: "Invalid file contents. " and the message, {0} replaced by the argument.
[[noreturn]] void ParseFail(const MFormatter& message)
{
    MString text("Invalid file contents. ");
    text.Append(message.GetResult());
    throw MException(MString(), text, MException::StreamData);
}

MString CharText(char16_t c)
{
    return MString::FromUTF16(c ? &c : u" ", 1);
}

const MXMLEntities& Entities()
{
    static const MXMLEntities entities(MXMLEntities::kStandard, 6);
    return entities;
}

// The character the tokenizer stands at (after NextSymbol skipped separators), or 0.
char16_t Peek(const MXMLTokenizer& tokenizer)
{
    if (tokenizer.IsEnded())
        return 0;
    const MString& line = tokenizer.GetLine();
    int32_t index = tokenizer.GetIndex();
    return index >= 0 && index < line.Length() ? line[index] : 0;
}

// Frees the parser's attribute nodes when a tag fails half-way.
struct AttributeListGuard
{
    MXMLAttributeList list;
    ~AttributeListGuard() { MXMLItem::FreeAttributes(list); }
};

// Skips a "<!" construct: a CDATA section (returned as text), a comment or a declaration.
bool SkipBang(MXMLHandler& handler, MXMLTokenizer& tokenizer)
{
    char16_t symbol = tokenizer.NextSymbol();
    if (symbol == '>')
        return false;
    // '[' and '-' are ordinary characters, so NextSymbol returns 0 and leaves them unread; looking
    // at the line tells the constructs apart.
    char16_t c = symbol ? symbol : Peek(tokenizer);
    if (c == '[' && !symbol)
    {
        tokenizer.ReadUntilChar('['); // the '[' just seen
        MString kind = tokenizer.ReadUntilChar('[');
        kind.TrimLeft();
        kind.TrimRight();
        // White space runs, line ends included, come back as one space. Entities in the section
        // stay as written, because nothing unescapes them here.
        MString text = tokenizer.ReadUntilText("]]>");
        if (CompareNoCase(kind, "CDATA") != 0)
            return false;
        text.TrimLeft();
        text.TrimRight();
        return !text.IsEmpty() && handler.OnText(text);
    }
    if (c == '-' && !symbol)
    {
        // Reading begins at the first '-', so "<!-->" is already a whole comment.
        tokenizer.ReadUntilText("-->");
        return false;
    }
    tokenizer.ReadDelimited('>', true);
    return false;
}
} // namespace

MXMLHandler::~MXMLHandler() = default;

bool MXMLSwitchableLineSource::NextLine(MString& line)
{
    return m_codec->ReadLine(m_reader, line);
}

// Returns true when the handler stops it or when the input ends after at least one '<'. Input
// without a '<' gives false, though its text is still reported.
bool MXMLParser::Parse(MXMLHandler& handler, MXMLTokenizer& tokenizer, MXMLSwitchableLineSource* lines)
{
    MXMLNodeSupply supply;
    for (int64_t step = 0;; ++step)
    {
        // 1. Text up to the next '<'.
        MString text = tokenizer.ReadUntilChar('<');
        const bool ended = tokenizer.IsEnded();
        if (!text.IsEmpty())
        {
            // Unescaped only after the cut at '<', so a "&lt;" in the text cannot start a tag.
            text = Entities().Unescape(text);
            if (handler.OnText(text))
                return true;
        }
        if (ended)
            return step > 0;
        handler.OnTagStart();

        // 2. What follows the '<'.
        const char16_t symbol = tokenizer.NextSymbol();
        if (symbol == '/')
        {
            MString closing = tokenizer.NextToken();
            if (tokenizer.NextSymbol() != '>')
                ParseFail(MFormatter("Invalid closing element syntax. '{0}'").Arg(closing));
            MXMLAttributeList none;
            if (handler.OnElement(closing, none, true))
                return true;
            continue;
        }
        if (symbol == '!')
        {
            if (SkipBang(handler, tokenizer))
                return true;
            continue;
        }
        if (symbol != 0)
            continue; // '<', '=', '>' or a quote after '<' is dropped

        // 3. The element name.
        MString name = tokenizer.NextToken();
        if (name.IsEmpty())
            ParseFail(MFormatter("No element name found. '{0}'").Arg(" "));

        // 4. Attributes.
        AttributeListGuard attributes;
        char16_t end = 0;
        for (;;)
        {
            // 0 means an ordinary character or the end of the input. At the end the name comes out
            // empty and the check for '=' below throws, so a cut-off tag does not keep the loop
            // running.
            end = tokenizer.NextSymbol();
            if (end != 0)
                break;
            MString attributeName = tokenizer.NextToken();
            if (attributeName == "?")
            {
                char16_t after = tokenizer.NextSymbol();
                if (after != '>')
                    ParseFail(MFormatter("Invalid special element sequence. '{0}'").Arg(CharText(after)));
                end = '>';
                break;
            }
            char16_t equals = tokenizer.NextSymbol();
            if (equals != '=')
                ParseFail(MFormatter("Invalid character found where attribute was expected. '{0}'")
                              .Arg(CharText(equals)));
            MString attributeValue;
            // A quoted value keeps its white space. An unquoted one is a single token, so a=1/>
            // gives "1" and leaves the '/' to end the tag.
            char16_t open = tokenizer.NextSymbol();
            if (open == '"')
                attributeValue = tokenizer.ReadDelimited('"', false);
            else if (open != 0)
                attributeValue = CharText(open);
            else
                attributeValue = tokenizer.NextToken();
            MXMLAttribute* node = supply.NewAttribute();
            // Linked into the guarded list before it is filled, so a failure while decoding the
            // name or the value still frees the node.
            attributes.list.PushBack(node);
            node->key.SetText(MXMLItem::DecodeName(attributeName));
            node->value.SetText(Entities().Unescape(attributeValue));
        }

        // 5. The end of the tag.
        bool empty = false;
        if (end == '/')
        {
            char16_t after = tokenizer.NextSymbol();
            if (after != '>')
                ParseFail(MFormatter("Invalid element finishing sequence. '{0}'").Arg(CharText(after)));
            empty = true;
        }
        else if (end != '>')
            ParseFail(
                MFormatter("Special character found where attribute was expected. '{0}'").Arg(CharText(end)));

        if (name[0] == '?')
        {
            for (MXMLAttribute* node = attributes.list.first; node; node = node->next)
                if (node->key.Compare(kEncoding) == 0)
                {
                    const MTextCodec& codec = MTextCodec::FindByName(node->value.ToString());
                    if (lines)
                        lines->SetCodec(codec);
                    break;
                }
            continue;
        }
        if (handler.OnElement(name, attributes.list, false))
            return true;
        MXMLAttributeList none;
        // A self-closing tag is reported as an opening and then a closing, so a handler needs no
        // case of its own for it.
        if (empty && handler.OnElement(name, none, true))
            return true;
    }
}

// ---- building a tree ----

bool MXMLTreeBuilder::OnElement(const MString& encodedName, MXMLAttributeList& attributes, bool end)
{
    // Openings and closings are both decoded before names are compared, and letter case is
    // ignored: </Item> closes <item>.
    const MString name = MXMLItem::DecodeName(encodedName);
    if (end)
    {
        if (!m_current)
            ParseFail(MFormatter("Closing element without an open element."));
        if (CompareNoCase(name, m_current->GetNameRef()) != 0)
            ParseFail(MFormatter("Invalid closing element name."));
        if (!m_texts.back().IsEmpty())
            m_current->value.AppendText(m_texts.back());
        m_texts.pop_back();
        // The root is recognised by identity, not by a null parent, so a parent that the given
        // root may have is not followed.
        m_current = m_current == m_root ? nullptr : m_current->parent;
        --m_depth;
        m_complete = m_current == nullptr;
        return m_complete;
    }
    if (!m_current)
    {
        if (m_seenRoot)
            ParseFail(MFormatter("Second root element."));
        m_root->SetName(name);
        m_current = m_root;
        m_seenRoot = true;
    }
    else
    {
        // Checked before the item is added. m_depth is the number of open elements, so a child of
        // the root is checked with 1 and the root itself not at all.
        MXMLItem::CheckLoadDepth(m_depth);
        m_current = m_current->AddSubItem(name, m_supply);
    }
    ++m_depth;
    m_texts.emplace_back();
    // Move the parser's nodes to the end of the item's attribute list.
    m_current->AppendAttributes(attributes);
    return false;
}

// <a>one<b/>two</a> brings "one" and "two", and a ends up with "one two". White space alone is
// ignored even outside the root; other text there throws.
bool MXMLTreeBuilder::OnText(const MString& text)
{
    MString trimmed = text;
    trimmed.TrimLeft();
    trimmed.TrimRight();
    if (trimmed.IsEmpty())
        return false;
    if (!m_current)
        throw MException(
            MString(), MFormatter("Text outside of any element. '{0}'").Arg(trimmed.Mid(0, 32)).GetResult());
    MString& gathered = m_texts.back();
    if (!gathered.IsEmpty())
        gathered.Append(" ");
    gathered.Append(trimmed);
    return false;
}

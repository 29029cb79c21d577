#pragma once

// The reader of the XML text form: a small parser of its own for the subset the writer
// produces plus comments, CDATA sections, declarations and the encoding declaration. It
// reports elements and texts to a handler; MXMLTreeBuilder is the handler that builds a tree.

#include "core/text/MString.h"
#include "storage/settings/MXMLItem.h"
#include "storage/settings/MXMLTokenizer.h"

#include <cstdint>
#include <vector>

class MStreamBuffer;
class MTextCodec;

// Lines through a text codec that an encoding declaration may replace for the lines after it.
class MXMLSwitchableLineSource final : public MXMLLineSource
{
public:
    MXMLSwitchableLineSource(const MTextCodec& codec, MStreamBuffer& reader)
        : m_codec(&codec), m_reader(reader)
    {}
    bool NextLine(MString& line) override;
    void SetCodec(const MTextCodec& codec) { m_codec = &codec; }

private:
    const MTextCodec* m_codec;
    MStreamBuffer& m_reader;
};

class MXMLHandler
{
public:
    virtual ~MXMLHandler();
    // Returns true to stop parsing. The handler takes the attribute nodes and leaves the list
    // empty.
    virtual bool OnElement(const MString& name, MXMLAttributeList& attributes, bool end) = 0;
    virtual bool OnText(const MString& text) = 0;
    // The parser stands just after the '<' of a tag (a tag's attributes may run over several
    // lines: a reader that reports lines notes where it starts here).
    virtual void OnTagStart() {}
};

class MXMLTreeBuilder : public MXMLHandler
{
public:
    explicit MXMLTreeBuilder(MXMLItem* root) : m_root(root) {}

    bool OnElement(const MString& name, MXMLAttributeList& attributes, bool end) override;
    bool OnText(const MString& text) override;

    // True once the root element has been closed.
    bool IsComplete() const { return m_complete; }
    // True once a root element has been opened.
    bool HasRoot() const { return m_seenRoot; }

private:
    MXMLItem* m_root;
    MXMLNodeSupply m_supply;
    MXMLItem* m_current = nullptr;
    // The text gathered so far of each open element, innermost last: its pieces (the runs
    // between child elements, comments and the like) joined by single spaces, which the element
    // takes as its value when it closes. One growing text per element: appending each piece to
    // the value would copy the whole text every time.
    std::vector<MString> m_texts;
    int32_t m_depth = 0;
    bool m_complete = false;
    bool m_seenRoot = false;
};

class MXMLParser
{
public:
    // lines may be null; given, an encoding declaration switches its codec.
    static bool Parse(MXMLHandler& handler, MXMLTokenizer& tokenizer, MXMLSwitchableLineSource* lines);
};

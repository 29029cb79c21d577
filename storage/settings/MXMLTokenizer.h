#pragma once

// The character-class tokenizer the XML text reader walks a file with, line by line, and
// the six character entities of the XML text form.

#include "core/text/MString.h"

#include <cstdint>

class MStream;
class MStreamBuffer;
class MTextCodec;

// Delivers the next text line of a file; false when there is none.
class MXMLLineSource
{
public:
    virtual bool NextLine(MString& line) = 0;

protected:
    ~MXMLLineSource() = default;
};

// Lines read through a text codec from a stream.
class MXMLCodecLineSource final : public MXMLLineSource
{
public:
    MXMLCodecLineSource(const MTextCodec& codec, MStreamBuffer& reader) : m_codec(codec), m_reader(reader) {}
    bool NextLine(MString& line) override;

private:
    const MTextCodec& m_codec;
    MStreamBuffer& m_reader;
};

class MXMLTokenizer
{
public:
    enum CharClass : uint8_t
    {
        Ordinary = 0,
        Separator = 1,
        Symbol = 2,
    };

    explicit MXMLTokenizer(MXMLLineSource* source = nullptr);

    void SetLineSource(MXMLLineSource* source) { m_source = source; }
    void SetClass(uint8_t c, uint8_t charClass) { m_classes[c] = charClass; }
    // The XML text reader's table: 0 to 32 separators; ! " / < = > symbols.
    void SetXMLClasses();

    // The next token, the empty text at the end of the data.
    MString NextToken();
    // The next symbol character (consumed), or 0 when the next token is ordinary.
    char16_t NextSymbol();
    // Text up to the delimiter, white space collapsed; what was gathered at the end of the data.
    MString ReadUntilChar(char16_t delimiter);
    // Text up to the delimiter, collapsed or verbatim; fails at the end of the data.
    MString ReadDelimited(char16_t delimiter, bool collapse);
    // Text up to the terminator (found inside one word, ignoring ASCII case); fails at the end.
    MString ReadUntilText(MTextRef terminator);

    bool IsEnded() const { return m_ended != 0; }
    int32_t GetIndex() const { return m_index; }
    const MString& GetLine() const { return m_line; }

private:
    // Makes a character available, fetching lines; false at the end of the data. fetched
    // tells whether a line break was crossed.
    bool Ensure(bool* fetched = nullptr);
    uint8_t ClassOf(char16_t c) const;
    MString Collapse(char16_t delimiter, bool failAtEnd);

    MXMLLineSource* m_source;
    uint8_t m_classes[256];
    MString m_line;
    int32_t m_index = 0;
    uint8_t m_ended = 0;
};

struct MXMLEntity
{
    char16_t character;
    const char* name;
};

class MXMLEntities
{
public:
    MXMLEntities(const MXMLEntity* entities, int32_t count);
    ~MXMLEntities();
    MXMLEntities(const MXMLEntities&) = delete;
    MXMLEntities& operator=(const MXMLEntities&) = delete;

    // The six entities of the XML text form: amp, lt, gt, apos, quot, #10.
    static const MXMLEntity kStandard[6];

    void BuildLookup();
    MString Escape(const MString& text) const;
    MString Unescape(const MString& text) const;

private:
    struct Lookup;

    const MXMLEntity* m_entities;
    int32_t m_count;
    Lookup* m_lookup = nullptr;
};

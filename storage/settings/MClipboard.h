#pragma once

// The system clipboard: blocks of bytes under a format, text, and settings trees carried as
// text. A backend does the work: the window system installs its own (X11: the CLIPBOARD and
// PRIMARY selections); without one the in-process clipboard serves (tests, the headless window
// system, hosts without a desktop).
//
// Text travels as UTF-16 code units with a terminating zero under the Unicode format; the 8-bit
// format is only read, as a fallback. Blocks from elsewhere are not trusted: a text ends at its
// first zero or at the end of its block, whichever comes first, and an odd byte at the end of a
// UTF-16 block is dropped.

#include "core/memory/MBuffer.h"
#include "core/text/MString.h"

#include <map>

class MXMLItem;

class MClipboardBackend
{
public:
    virtual ~MClipboardBackend() = default;
    // Replaces the clipboard's content by one block; throws MException when the clipboard
    // cannot be used (the content then stays as it was).
    virtual void SetData(int32_t format, const MBuffer& data) = 0;
    // Copies the block of the format; false when the clipboard holds none. Throws MException
    // when the clipboard cannot be read.
    virtual bool GetData(int32_t format, MBuffer& data) = 0;
};

// A clipboard inside this process.
class MInProcessClipboard : public MClipboardBackend
{
public:
    void SetData(int32_t format, const MBuffer& data) override;
    bool GetData(int32_t format, MBuffer& data) override;
    // The text as MClipboard::SetText places it, and read back (false: no text at all).
    void SetText(const MString& text);
    bool GetText(MString& text);
    // Empties the clipboard.
    void Clear();

private:
    std::map<int32_t, MBuffer> m_blocks;
};

class MClipboard
{
public:
    enum Format : int32_t
    {
        AnsiText = 1,
        UnicodeText = 13,
    };

    // Installs a backend (null: the in-process one) and returns the previous one. GUI thread.
    static MClipboardBackend* SetBackend(MClipboardBackend* backend);
    static MClipboardBackend& GetBackend();

    // A buffer with no bytes leaves the clipboard unchanged.
    static void SetData(int32_t format, const MBuffer& data);
    // Throws "No data present in clipboard. " when there is no block of the format.
    static void GetData(int32_t format, MBuffer& data);
    // UTF-16 with a terminating zero under the Unicode format (an empty text still places one).
    static void SetText(const MString& text);
    // The Unicode text, else the 8-bit text; carriage returns become line feeds and control
    // characters other than tab and line feed go.
    static MString GetText();
    // The text of blocks, bounded by their size.
    static MString DecodeUnicodeBlock(const MBuffer& block);
    static MString DecodeAnsiBlock(const MBuffer& block);

    // Compact: "$" and the Base64 text of the tree's compressed stored form, on one line.
    // Otherwise the tree as indented XML text.
    static void CopySettings(const MXMLItem& tree, bool compact);
    // Loads the clipboard's text into the tree in any stored form; an empty text clears the
    // tree. No text, or text that is no settings tree, throws and leaves the tree as it was.
    static void PasteSettings(MXMLItem& tree);
};

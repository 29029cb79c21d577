#pragma once

// The system clipboard as text, and settings trees carried on it. A backend does the work:
// the in-process one serves until the window system installs its own.

#include "core/text/MString.h"

class MXMLItem;

class MClipboardBackend
{
public:
    virtual ~MClipboardBackend() = default;
    // Replaces the clipboard's content; throws MException when the clipboard cannot be used.
    virtual void SetText(const MString& text) = 0;
    // False when the clipboard holds no text.
    virtual bool GetText(MString& text) = 0;
};

// A clipboard inside this process (tests, and hosts without a window system).
class MInProcessClipboard : public MClipboardBackend
{
public:
    void SetText(const MString& text) override;
    bool GetText(MString& text) override;
    // Empties the clipboard: no text at all.
    void Clear();

private:
    MString m_text;
    bool m_hasText = false;
};

class MClipboard
{
public:
    // Installs a backend (null: the in-process one) and returns the previous one. GUI thread.
    static MClipboardBackend* SetBackend(MClipboardBackend* backend);
    static MClipboardBackend& GetBackend();

    // Compact: "$" and the Base64 text of the tree's compressed stored form, on one line.
    // Otherwise the tree as indented XML text.
    static void CopySettings(const MXMLItem& tree, bool compact);
    // Loads the clipboard's text into the tree in any stored form; an empty text clears the
    // tree. No text, or text that is no settings tree, throws and leaves the tree as it was.
    static void PasteSettings(MXMLItem& tree);
};

#pragma once

// The clipboard on X11: copying makes this process the owner of the CLIPBOARD and PRIMARY
// selections (served as UTF8_STRING, text/plain;charset=utf-8, TEXT and STRING, with TARGETS);
// pasting asks the CLIPBOARD owner for UTF8_STRING (Unicode text) or STRING (8-bit text) and
// waits for the answer for at most a second (and as long again for each piece). Texts larger than
// one X request travel in pieces both ways (INCR): the receiver deletes the property, the owner
// writes the next piece, until an empty piece ends the text.

#include "storage/settings/MClipboard.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
union _XEvent;

class MX11Clipboard : public MClipboardBackend
{
public:
    // A hidden window of its own on the display serves the selections.
    explicit MX11Clipboard(Display* display);
    ~MX11Clipboard() override;
    MX11Clipboard(const MX11Clipboard&) = delete;
    MX11Clipboard& operator=(const MX11Clipboard&) = delete;

    void SetData(int32_t format, const MBuffer& data) override;
    bool GetData(int32_t format, MBuffer& data) override;
    // Serves and gives up selections; true when the event was the clipboard's.
    bool HandleEvent(_XEvent& event);
    unsigned long GetWindow() const { return m_window; }

private:
    // A text handed out in pieces to one requestor's property.
    struct Transfer
    {
        unsigned long requestor = 0, property = 0, type = 0;
        std::string bytes;
        size_t offset = 0;
        std::chrono::steady_clock::time_point started;
    };

    bool Owns(unsigned long selection) const;
    size_t PieceSize() const;
    void BeginTransfer(unsigned long requestor, unsigned long property, unsigned long type, std::string bytes);
    // The requestor took the last piece: the next one (an empty one at the end).
    bool ContinueTransfer(const _XEvent& event);
    // Reads the pieces of an INCR answer into answer; false when they stop coming or go wrong.
    bool ReadPieces(std::string& answer);

    Display* m_display;
    unsigned long m_window = 0;
    unsigned long m_clipboard = 0, m_primary = 0, m_targets = 0, m_utf8 = 0, m_textPlain = 0, m_text = 0,
                  m_property = 0, m_incr = 0;
    std::string m_utf8Text; // what this process copied
    std::vector<Transfer> m_transfers;
};

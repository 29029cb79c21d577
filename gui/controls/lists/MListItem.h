#pragma once

// The rows of list boxes and menus. Every row is a list-item interface: five flag bytes
// (check state, enabled, selected, a fourth flag nobody reads, shows a check box) and hooks a
// list asks before it measures, paints or handles a click. MListItem is the row of menus and
// code-built lists (icon, text, user value, submenu, chosen event); MListTextItem the row of
// the "listbox" element, whose text is what window states and searches use.

#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "graphics/captions/MCaption.h"
#include "graphics/raster/MColor.h"
#include "graphics/raster/MRect.h"

#include <cstdint>
#include <utility>
#include <vector>

class MControl;
class MDrawer;
class MPopupMenuList;
class MXMLItem;

class MListItemInterface
{
public:
    enum StateBit : uint8_t
    {
        CheckMask = 0x03,
        StateEnabled = 0x04,
        StateSelected = 0x08,
        StateFourth = 0x10,
        StateHasCheckBox = 0x20,
    };
    virtual ~MListItemInterface() = default;

    virtual uint8_t GetState() const;
    virtual bool HasCheckBox() const { return m_hasCheckBox != 0; }
    virtual void SetHasCheckBox(bool on) { m_hasCheckBox = on; }
    virtual uint8_t GetCheck() const { return m_check; }
    virtual void SetCheck(uint8_t state) { m_check = state; }
    virtual bool GetEnabled() const { return m_enabled != 0; }
    virtual void SetEnabled(bool on) { m_enabled = on; }
    virtual bool GetSelected() const { return m_selected != 0; }
    virtual void SetSelected(bool on) { m_selected = on; }
    void SetFourthFlag(bool on) { m_fourth = on; }

    // The pixel height of the row's caption (width below 1: unwrapped).
    virtual int32_t GetHeight(MControl* control, int32_t width, int32_t flags) = 0;
    virtual MCaptionRef GetCaption(MControl* control, int32_t flags) = 0;
    // False: the style paints the row background.
    virtual bool PaintBackground(MControl*, uint8_t, const MRect&, MColor&, MColor&) { return false; }
    // False: the list paints the row.
    virtual bool Paint(MControl*, MDrawer&, const MRect&, uint8_t, int32_t) { return false; }
    virtual bool HasText() const { return false; }
    virtual MString GetText() const { return MString(); }
    virtual bool OnLeftDown(MControl*) { return false; }
    virtual bool OnDoubleClick(MControl*) { return false; }
    virtual bool OnRightDown(MControl*) { return false; }
    virtual int32_t Compare(const MListItemInterface&) const { return 0; }
    virtual int32_t CompareText(const MString&) const { return 0; }

protected:
    uint8_t m_check = 0;
    uint8_t m_enabled = 1;
    uint8_t m_selected = 0;
    uint8_t m_fourth = 0;
    uint8_t m_hasCheckBox = 1;
};

// Measures captions with the control's fonts and scale.
int32_t MMeasureCaptionHeight(MControl* control, MCaptionRef& caption, int32_t width);
MSize MMeasureCaptionSize(MControl* control, MCaptionRef& caption);

// The rows whose widest caption MWidestCaption finds: each row's caption as painted, its text,
// whether the caption adds an image (the same for every row that has one) to the text, and a
// caption of a text alone in the rows' caption kind.
class MCaptionRows
{
public:
    virtual ~MCaptionRows() = default;
    virtual int32_t Count() const = 0;
    virtual const MString& Text(int32_t row) const = 0;
    virtual bool HasImage(int32_t row) const = 0;
    virtual MCaptionRef Caption(int32_t row) const = 0;
    virtual MCaptionRef Plain(const MString& text) const = 0;
    // A width measured before for the row (-1 when none): rows that keep what was measured
    // across calls (a list refilled on every keystroke) are not measured again.
    virtual int32_t KnownWidth(int32_t) const { return -1; }
    virtual void Measured(int32_t, int32_t) const {}
    // The row's characters' widths added, as MCaptionGlyphWidths measures them, when the rows
    // worked it out beforehand (a listing worker does, from a table of those widths); -1 when
    // not known. A large list then never touches its rows' texts here.
    virtual int32_t TextWidth(int32_t) const { return -1; }
    // The border (MCaptionGlyphWidths::Border) of the glyph widths TextWidth adds; -1 when none.
    virtual int32_t TextBorder() const { return -1; }
};

// The widths characters add to a text in the rows' caption kind, and the border a caption with
// text has besides: a one-line caption's text is as wide as its characters' advances added
// (no kerning), so the border and the widths added give its width. Each character is measured
// once and twice, on first use; the border is the largest any character showed.
class MCaptionGlyphWidths
{
public:
    MCaptionGlyphWidths(MControl* control, const MCaptionRows& rows);
    int32_t Border() const { return m_border; }
    int32_t Width(char16_t c);
    int32_t TextWidth(const MString& text);
    // Every character below 256 measured into latin (256 widths): a table that other threads
    // may read (LatinTextWidth).
    void MeasureLatin(int32_t* latin);
    // The characters' widths added from a table of MeasureLatin; -1 when the text holds a
    // character beyond it.
    static int32_t LatinTextWidth(const int32_t* latin, const MString& text);

private:
    MControl* m_control;
    const MCaptionRows& m_rows;
    int32_t m_border = 0;
    // Latin text in a small table, other characters sorted beside it: a table of every code
    // unit would cost fresh pages on each use.
    int32_t m_latin[256];
    std::vector<std::pair<char16_t, int32_t>> m_others;
};
// The width of the widest caption, measuring only the rows that could be the widest: a row is
// at most as wide as its border and its characters' widths (MCaptionGlyphWidths), so once that
// bound falls to the widest row measured no other row can win. Thousands of rows cost a few
// measurements; a width the rows know stands for both bound and measurement.
int32_t MWidestCaption(MControl* control, const MCaptionRows& rows);

class MListItem : public MEventTarget, public MListItemInterface
{
public:
    // A menu row: icon is an index into the standard icon names, -1 for none (the icon column
    // stays either way).
    MListItem(const MString& text, int32_t icon, int64_t userValue, bool bold = false);
    // A row with a bold title and a description at half opacity (browsers and file lists).
    MListItem(const MString& title, const MString& description, int32_t iconIndex, int64_t userValue,
              bool bold = false, bool descriptionIsMarkup = false);
    // Takes the caller's caption reference over.
    MListItem(MCaptionRef&& caption, int64_t userValue);
    ~MListItem() override;
    MListItem(const MListItem&) = delete;
    MListItem& operator=(const MListItem&) = delete;

    static MString BuildMenuCaption(const MString& text, int32_t icon, bool bold);
    static MString BuildCaption(const MString& title, const MString& description, int32_t iconIndex,
                                bool bold, bool descriptionIsMarkup);

    int32_t GetHeight(MControl* control, int32_t width, int32_t flags) override;
    MCaptionRef GetCaption(MControl* control, int32_t flags) override;

    int64_t GetValue() const { return m_value; }
    MCaptionRef& CaptionRef() { return m_caption; }
    // An owned submenu is deleted with the item, or when another one replaces it.
    void SetSubmenu(MPopupMenuList* submenu, bool owned);
    MPopupMenuList* GetSubmenu() const { return m_submenu; }
    // Told by a submenu that is destroyed while the item still points at it.
    void ForgetSubmenu(const MPopupMenuList* submenu);

    MBareEvent onChosen;

private:
    int64_t m_value = 0;
    MPopupMenuList* m_submenu = nullptr;
    bool m_ownsSubmenu = false;
    MCaptionRef m_caption;
};

class MListTextItem : public MListItemInterface
{
public:
    MListTextItem();
    explicit MListTextItem(const MString& text);
    void ReadDescription(const MXMLItem& node);

    int32_t GetHeight(MControl* control, int32_t width, int32_t flags) override;
    MCaptionRef GetCaption(MControl* control, int32_t flags) override;
    bool HasText() const override { return true; }
    MString GetText() const override;
    int32_t Compare(const MListItemInterface& other) const override;
    int32_t CompareText(const MString& text) const override;

private:
    mutable MCaptionRef m_caption;
};

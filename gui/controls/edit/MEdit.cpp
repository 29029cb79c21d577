#include "gui/controls/edit/MEdit.h"

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MBlendMode.h"
#include "graphics/text/MFont.h"
#include "graphics/text/MFontFace.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/menus/MPopupMenuList.h"
#include "gui/controls/scrolling/MScrollBar.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>

namespace
{
const MVariant* Key(const MXMLItem& node, const char* name)
{
    return node.FindValue(MXMLKey(MString::FromCString(name)));
}

int32_t LineHeightOf(const MFont* font)
{
    return font && font->GetFace() ? std::max(1, font->GetFace()->GetLineHeight()) : 1;
}

// The keyboard button's icon: a 19 by 11 keyboard outline with three rows of keys and a
// space bar.
void DrawKeyboardIcon(MAlphaMask& mask)
{
    mask.SetSize(MSize{19, 11});
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 19; ++x)
        {
            const bool frame = x == 0 || x == 18 || y == 0 || y == 10;
            const bool key = (y == 2 || y == 4 || y == 6) && x >= 2 && x <= 16 && x % 2 == 0;
            const bool space = y == 8 && x >= 5 && x <= 13;
            mask.At(x, y) = frame || key || space ? 255 : 0;
        }
}

void Make(MScrollBar* bar, bool vertical)
{
    bar->SetFlag(MControl::TabStop, false);
    bar->SetFlag(MControl::UseParentHelp, true);
    bar->layoutRatioX = vertical ? 0 : 100;
    bar->layoutRatioY = vertical ? 100 : 0;
    bar->SetVisible(false);
}
} // namespace


MEdit::MEdit(MControl* parent, const MString& id, const MString& text, bool withKeyboardButton)
    : MControl(parent, id), m_text(text)
{
    controlType = kTypeEdit;
    SetFlag(TabStop, true);
    m_lines.push_back(MEditLine{});
    m_vbar = new MScrollBar(this, MString("VScrollBar"), 2, 0, 0, 0, 1);
    Make(m_vbar, true);
    MSideLayout::AddTo(this, MSideLayout::Right)->Add(m_vbar);
    m_vbar->changeEvent.Connect(this, &MEdit::OnScrollBarChanged);
    m_hbar = new MScrollBar(this, MString("HScrollBar"), 1, 0, 0, 0, 1);
    Make(m_hbar, false);
    MSideLayout::AddTo(this, MSideLayout::Bottom)->Add(m_hbar);
    m_hbar->changeEvent.Connect(this, &MEdit::OnScrollBarChanged);
    layoutRatioY = 0;
    if (withKeyboardButton)
    {
        DrawKeyboardIcon(m_keyboardIcon);
        m_keyboardButton = new MButton(this, MString("Key"), MCaptionRef::FromMask(&m_keyboardIcon, 0, 0));
        m_keyboardButton->controlType = MButton::kTypeNoBackground;
        m_keyboardButton->SetFlag(TabStop, false);
        m_keyboardButton->onClick.Connect(this, &MEdit::ShowKeyboard);
        MSideLayout::AddTo(this, MSideLayout::Right)->Add(m_keyboardButton);
    }
}

MEdit::~MEdit()
{
    Stop();
    m_contextMenu.reset();
    m_keyboardPopup.reset();
}

void MEdit::OnScrollBarChanged(MEventPayload*)
{
    m_firstVisibleLine = m_vbar->GetPosition();
    m_hscroll = m_hbar->GetPosition();
    Invalidate();
}

MFont* MEdit::GetEditFont()
{
    MStyleBase* style = GetStyleInstance();
    return style ? style->GetFont(GetFontIndex(), this) : nullptr;
}

int32_t MEdit::CharWidth(const MFont& font, char16_t c) const
{
    if (c < 32 && c != '\t')
        return 0;
    return font.Advance(font.GetGlyph(c)->advanceX);
}

int32_t MEdit::WidthOf(const MFont& font, const MString& text, int32_t start, int32_t count) const
{
    int64_t w = 0;
    const int32_t end = std::min(text.Length(), start + std::max(0, count));
    for (int32_t i = std::max(0, start); i < end; ++i)
        w += CharWidth(font, text[i]);
    return int32_t(std::min<int64_t>(w, 0x7fffffff));
}

int32_t MEdit::FitLine(const MFont& font, const MString& text, int32_t start, int32_t w)
{
    const int32_t length = text.Length();
    int64_t width = 0;
    int32_t lastBreak = -1;
    int32_t i = start;
    for (; i < length; ++i)
    {
        const char16_t c = text[i];
        if (c == '\n')
            return i - start + 1;
        const int32_t cw = (c < 32 && c != '\t') ? 0 : font.Advance(font.GetGlyph(c)->advanceX);
        if (width + cw > w)
            break;
        width += cw;
        if (c == ' ' || c == '\t')
            lastBreak = i;
    }
    if (i >= length)
        return length - start;
    int32_t n = lastBreak >= 0 ? lastBreak - start + 1 : i - start;
    // Not one character fits: take one anyway, so that the table is built in finite steps.
    return std::max(n, 1);
}

// --- description and state ---

void MEdit::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    if (const MVariant* v = Key(node, "wraplines"))
        SetWrapLines(v->ToBool());
    if (const MVariant* v = Key(node, "readonly"))
        SetReadOnly(v->ToBool());
    if (const MVariant* v = Key(node, "multiline"))
        editFlags = v->ToBool() ? editFlags | MultiLine : editFlags & ~MultiLine;
    if (const MVariant* v = Key(node, "centertext"))
        editFlags = v->ToBool() ? editFlags | CentredText : editFlags & ~CentredText;
    if (const MVariant* v = Key(node, "maxlength"))
        SetMaxLength(v->ToInt());
    if (const MVariant* v = Key(node, "text"))
        SetText(v->ToString());
    if (const MVariant* v = Key(node, "cursorpos"))
        SetCursorPos(v->ToInt());
    if (const MVariant* v = Key(node, "showchar"))
    {
        const MString shown = v->ToString();
        if (!shown.IsEmpty())
            m_shownChar = shown[0];
    }
    const MVariant* a = Key(node, "selectionstart");
    const MVariant* e = Key(node, "selectionend");
    const int32_t anchor = a ? a->ToInt() : m_anchor, end = e ? e->ToInt() : m_selectionEnd;
    if (anchor != m_anchor || end != m_selectionEnd)
    {
        m_anchor = anchor;
        m_selectionEnd = end;
        Invalidate();
    }
    if (const MVariant* v = Key(node, "filter"))
    {
        const MString name = v->ToString();
        if (CompareNoCase(name, MString("int")) == 0)
            SetFilter(&MFilterInteger);
        else if (CompareNoCase(name, MString("float")) == 0)
            SetFilter(&MFilterDecimal);
        else
            SetFilter(&MFilterAllChars);
    }
}

bool MEdit::SaveState(MXMLItem& node)
{
    MControl::SaveState(node);
    node.SetAttributeText(MXMLKey(MString("text")), m_text);
    return true;
}

void MEdit::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    SetText(node.GetAttributeText(MXMLKey(MString("text")), m_text));
}

void MEdit::SetNoteText(const MString& text)
{
    SetText(text);
}

// --- setters ---

void MEdit::SetText(const MString& text)
{
    // Exactly: a text that differs only in accents or case is a new text.
    if (m_text == text)
        return;
    m_text = text;
    SetCursorPos(m_caret);
    UpdateLines();
    m_selectionEnd = -1;
    m_anchor = m_caret;
    Invalidate();
}

void MEdit::SetCursorPos(int32_t position)
{
    position = std::clamp(position, 0, m_text.Length());
    if (position == m_caret)
        return;
    m_caret = position;
    Invalidate();
}

void MEdit::SetSelection(int32_t anchor, int32_t end)
{
    if (anchor == m_anchor && end == m_selectionEnd)
        return;
    m_anchor = anchor;
    m_selectionEnd = end;
    Invalidate();
}

void MEdit::GetSelection(int32_t& first, int32_t& last) const
{
    const int32_t top = m_text.Length() - 1;
    first = std::min(std::min(m_anchor, m_selectionEnd), top);
    last = std::min(std::max(m_anchor, m_selectionEnd) - 1, top);
    first = std::max(first, 0);
}

void MEdit::SetMaxLength(int32_t n)
{
    if (n == m_maxLength)
        return;
    m_maxLength = n;
    if (m_text.Length() > n)
        SetText(m_text.Mid(0, std::max(0, n)));
    Invalidate();
}

void MEdit::SetReadOnly(bool on)
{
    editFlags = on ? editFlags | ReadOnly : editFlags & ~ReadOnly;
    if (m_keyboardButton)
        m_keyboardButton->SetVisible(!on);
}

void MEdit::SetMultiLine(bool on)
{
    editFlags = on ? editFlags | MultiLine : editFlags & ~MultiLine;
}

void MEdit::SetFilter(const MCharFilter* filter)
{
    if (filter == m_filter || !filter)
        return;
    m_filter = filter;
    if (GetWindowControl()->Is(LaidOut))
        InvalidateLayout();
}

void MEdit::SetWrapLines(bool on)
{
    if (on == ((editFlags & WrapLines) != 0))
        return;
    editFlags = on ? editFlags | WrapLines : editFlags & ~WrapLines;
    if (GetWindowControl()->Is(LaidOut))
    {
        UpdateLines();
        Invalidate();
    }
}

void MEdit::CopySettingsTo(MEdit& target) const
{
    target.SetText(m_text);
    target.SetFont(GetFontIndex());
    target.m_caret = m_caret;
    target.m_anchor = m_anchor;
    target.m_selectionEnd = m_selectionEnd;
    target.m_maxLength = m_maxLength;
    target.m_filter = m_filter;
    target.m_shownChar = m_shownChar;
    target.wantedLines = wantedLines;
    target.SetMultiLine(IsMultiLine());
    target.SetWrapLines((editFlags & WrapLines) != 0);
    target.editFlags = (target.editFlags & ~CentredText) | (editFlags & CentredText);
    target.minimalClientSize = minimalClientSize;
}

// --- layout ---

MSize MEdit::GetContentSize()
{
    return MSize{0, wantedLines * LineHeightOf(GetEditFont())};
}

uint8_t MEdit::GetResizable()
{
    return IsMultiLine() ? 3 : 1;
}

void MEdit::UpdatePosition()
{
    MControl::UpdatePosition();
    UpdateLines();
}

void MEdit::UpdateLines()
{
    if (!IsMultiLine())
    {
        UpdateScrollBars();
        return;
    }
    const MRect area = GetTextRect(clientRect);
    const int32_t w = area.right - area.left + 1;
    m_lines.clear();
    if (w <= 0)
    {
        m_lines.push_back(MEditLine{});
        return;
    }
    MFont* font = GetEditFont();
    const int32_t length = m_text.Length();
    if (font && length > 0)
    {
        if (editFlags & WrapLines)
        {
            for (int32_t p = 0; p < length;)
            {
                const int32_t n = FitLine(*font, m_text, p, w - 1);
                const bool feed = m_text[p + n - 1] == '\n';
                m_lines.push_back(MEditLine{p, feed ? n - 1 : n});
                p += n;
            }
        }
        else
        {
            m_widestLine = 0;
            for (int32_t p = 0; p < length;)
            {
                int32_t e = p;
                while (e < length && m_text[e] != '\n')
                    ++e;
                m_lines.push_back(MEditLine{p, e - p});
                m_widestLine = std::max(m_widestLine, WidthOf(*font, m_text, p, e - p));
                p = e + 1;
            }
        }
        if (m_text[length - 1] == '\n')
            m_lines.push_back(MEditLine{length, 0});
    }
    else if (length > 0)
    {
        // No font: lines at the line feeds only.
        for (int32_t p = 0; p < length;)
        {
            int32_t e = p;
            while (e < length && m_text[e] != '\n')
                ++e;
            m_lines.push_back(MEditLine{p, e - p});
            p = e + 1;
        }
        if (m_text[length - 1] == '\n')
            m_lines.push_back(MEditLine{length, 0});
    }
    if (m_lines.empty())
        m_lines.push_back(MEditLine{});
    m_firstVisibleLine = std::clamp(m_firstVisibleLine, 0, int32_t(m_lines.size()) - 1);
    m_visibleLines = std::max(0, (area.bottom - area.top + 1) / LineHeightOf(font));
    UpdateScrollBars();
}

void MEdit::UpdateScrollBars()
{
    if (!IsMultiLine())
    {
        m_vbar->SetVisible(false);
        m_hbar->SetVisible(false);
        return;
    }
    const MRect area = GetTextRect(clientRect);
    const bool wrap = (editFlags & WrapLines) != 0;
    m_hbar->SetVisible(!wrap);
    if (!wrap)
    {
        const int32_t a = area.right - area.left;
        const int32_t page = std::max(1, std::min(m_widestLine + 1, a));
        const int32_t position = std::max(0, std::min(m_hscroll, m_widestLine + 1 - page));
        m_hbar->SetRaw(0, m_widestLine, position, page);
        m_hbar->Enable(page <= m_widestLine);
        m_hscroll = position;
        m_hbar->Invalidate();
    }
    m_vbar->SetVisible(true);
    const int32_t count = int32_t(m_lines.size());
    const int32_t page = std::max(1, std::min(count, m_visibleLines));
    const int32_t position = std::max(0, std::min(m_firstVisibleLine, count - page));
    m_vbar->SetRaw(0, count - 1, position, page);
    m_vbar->Enable(count - page > 0);
    m_firstVisibleLine = position;
    m_vbar->Invalidate();
}

int32_t MEdit::GetCaretLine() const
{
    const int32_t last = int32_t(m_lines.size()) - 1;
    for (int32_t i = 0; i <= last; ++i)
    {
        const int32_t offset = m_caret - m_lines[size_t(i)].start;
        if (offset >= 0 && (i == last || m_lines[size_t(i)].length >= offset))
            return i;
    }
    return std::max(last, 0);
}

void MEdit::ScrollToCaret()
{
    if (!IsMultiLine())
        return;
    const int32_t line = GetCaretLine();
    if (line < m_firstVisibleLine || line >= m_firstVisibleLine + m_visibleLines)
    {
        m_firstVisibleLine = line < m_firstVisibleLine ? line : line - m_visibleLines + 1;
        UpdateScrollBars();
        Invalidate();
    }
    if (editFlags & WrapLines)
        return;
    MFont* font = GetEditFont();
    if (!font)
        return;
    const MRect area = GetTextRect(clientRect);
    const MEditLine& l = m_lines[size_t(line)];
    const int32_t x = WidthOf(*font, m_text, l.start, m_caret - l.start);
    const int32_t a1 = area.right - area.left + 1;
    int32_t scroll = m_hscroll;
    if (x < scroll)
        scroll = std::max(x, 0);
    else if (x >= scroll + a1)
        scroll = x - a1 + 1;
    if (scroll != m_hscroll)
    {
        m_hscroll = scroll;
        UpdateScrollBars();
    }
}

MString MEdit::GetDisplayText() const
{
    if (IsMultiLine() || !m_shownChar)
        return m_text;
    MString shown;
    char16_t* chars = shown.Reserve(m_text.Length());
    std::fill(chars, chars + m_text.Length(), m_shownChar);
    shown.SetLength(m_text.Length());
    return shown;
}

namespace
{
bool IsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}
} // namespace

int32_t MEdit::CharacterStart(int32_t p) const
{
    if (p > 0 && p < m_text.Length() && IsLowSurrogate(m_text[p]) && IsHighSurrogate(m_text[p - 1]))
        return p - 1;
    return p;
}

int32_t MEdit::NextCharacter(int32_t p) const
{
    const int32_t length = m_text.Length();
    if (p >= length)
        return length;
    return p + 1 < length && IsHighSurrogate(m_text[p]) && IsLowSurrogate(m_text[p + 1]) ? p + 2 : p + 1;
}

int32_t MEdit::PreviousCharacter(int32_t p) const
{
    if (p <= 0)
        return 0;
    return p >= 2 && IsLowSurrogate(m_text[p - 1]) && IsHighSurrogate(m_text[p - 2]) ? p - 2 : p - 1;
}

int32_t MEdit::GetPositionAt(int32_t x, int32_t y)
{
    return CharacterStart(GetCodeUnitAt(x, y));
}

int32_t MEdit::GetCodeUnitAt(int32_t x, int32_t y)
{
    if (editFlags & CentredText)
        return m_caret;
    const MRect area = GetTextRect(clientRect);
    MFont* font = GetEditFont();
    if (!font)
        return m_caret;
    const MString shown = GetDisplayText();
    if (IsMultiLine())
    {
        if (m_lines.empty())
            return 0;
        const int32_t h = LineHeightOf(font);
        const int32_t line =
            std::clamp((y + h * m_firstVisibleLine - area.top) / h, 0, int32_t(m_lines.size()) - 1);
        const MEditLine& l = m_lines[size_t(line)];
        const int32_t dx = x + m_hscroll - area.left;
        return l.start + (dx < 0 ? 0 : font->MapCharacters(shown.Mid(l.start, l.length), dx));
    }
    const int32_t s = std::clamp(m_hscroll, 0, shown.Length());
    int32_t dx = x - area.left;
    if (dx >= 0)
        return s + font->MapCharacters(shown.Mid(s, shown.Length() - s), dx);
    int32_t p = s;
    while (p > 0 && dx < 0)
    {
        --p;
        dx += CharWidth(*font, shown[p]);
    }
    return p;
}

// --- editing ---

void MEdit::PostChange()
{
    MEventPayload payload;
    payload.sender = this;
    changeEvent.Post(nullptr, payload);
}

void MEdit::InsertChar(char16_t c)
{
    if (HasSelection())
        DeleteSelection();
    const int32_t at = std::min(m_caret, m_text.Length());
    const char16_t one[2] = {c, 0};
    m_text.Replace(at, 0, MString::FromUTF16(one, 1));
    m_caret = at + 1;
    m_anchor = m_caret;
    UpdateLines();
    ScrollToCaret();
    Invalidate();
    PostChange();
}

void MEdit::DeleteSelection()
{
    if (!HasSelection())
        return;
    int32_t first = 0, last = 0;
    GetSelection(first, last);
    if (last >= first)
        m_text.Remove(first, last - first + 1);
    m_caret = std::clamp(m_caret, 0, m_text.Length());
    SetCursorPos(first);
    m_selectionEnd = -1;
    m_anchor = m_caret;
    Invalidate();
    UpdateLines();
}

// --- painting ---

void MEdit::PaintContent(MDrawer& drawer)
{
    if (m_text.IsEmpty() && HasSelection())
    {
        m_selectionEnd = -1;
        m_anchor = m_caret;
    }
    const MRect area = GetTextRect(clientRect);
    const MRect saved = drawer.GetClipRect();
    const MRect clip = MIntersectRect(saved, area);
    if (clip.IsEmpty())
        return;
    if (m_text.IsEmpty() && !HasFocus())
        return;
    MFont* font = drawer.GetFont(GetFontIndex());
    if (!font)
        return;
    drawer.SetClipRect(clip);
    const MString shown = GetDisplayText();
    const MColor colour = drawer.GetColor(textColour);
    const MColor white = MColor::FromRGBA(255, 255, 255, 255);
    const int32_t invert = int32_t(MBlendMode::Invert);
    const uint8_t centre = (editFlags & CentredText) ? 1 : 0;
    const bool caretVisible = m_caretShown && !IsReadOnly();
    int32_t first = 0, last = -1;
    if (HasSelection())
        GetSelection(first, last);
    const int32_t h = LineHeightOf(font);
    if (IsMultiLine())
    {
        const int32_t left = area.left - m_hscroll;
        const int32_t caretLine = GetCaretLine();
        int32_t y = area.top;
        for (int32_t i = m_firstVisibleLine; i < int32_t(m_lines.size()) && y <= area.bottom; ++i, y += h)
        {
            const MEditLine& l = m_lines[size_t(i)];
            const MString text = shown.Mid(l.start, l.length);
            drawer.AlignedTextOut(font, MRect{left, y, area.right, y + h - 1}, text, uint8_t(0x10 | centre),
                                  colour, int32_t(MBlendMode::AlphaBlend));
            if (HasSelection() && last >= first)
            {
                const int32_t a = std::max(0, first - l.start), b = std::min(last - l.start, l.length - 1);
                if (b >= a)
                {
                    const int32_t x = left + WidthOf(*font, shown, l.start, a);
                    const int32_t wsel = WidthOf(*font, shown, l.start + a, b - a + 1);
                    drawer.FillRectangle(MRect{x, y, x + wsel - 1, y + h - 1}, white, invert);
                }
            }
            if (caretVisible && i == caretLine)
            {
                const int32_t x = left + WidthOf(*font, shown, l.start, m_caret - l.start);
                drawer.FillRectangle(MRect{x, y, x, y + h - 1}, white, invert);
            }
        }
    }
    else
    {
        const int32_t width = area.right - area.left;
        if (WidthOf(*font, shown, 0, shown.Length()) < width)
            m_hscroll = 0;
        else if (m_caret < m_hscroll)
            m_hscroll = std::max(m_caret, 0);
        else
            while (WidthOf(*font, shown, m_hscroll, m_caret - m_hscroll) > width &&
                   m_hscroll < shown.Length())
                ++m_hscroll;
        const int32_t s = m_hscroll;
        drawer.AlignedTextOut(font, area, shown.Mid(s, shown.Length() - s), uint8_t(0x18 | centre), colour,
                              int32_t(MBlendMode::AlphaBlend));
        if (HasSelection() && last >= first)
        {
            const int32_t a = std::max(0, first - s), b = std::max(0, last - s);
            const int32_t x = area.left + WidthOf(*font, shown, s, a);
            const int32_t wsel = WidthOf(*font, shown, s + a, b - a + 1);
            if (last >= s)
                drawer.FillRectangle(MRect{x, area.top, x + wsel - 1, area.bottom}, white, invert);
        }
        if (caretVisible)
        {
            const int32_t x = area.left + WidthOf(*font, shown, s, m_caret - s);
            drawer.FillRectangle(MRect{x, area.top, x, area.bottom}, white, invert);
        }
    }
    drawer.SetClipRect(saved);
}

// --- caret blink ---

void MEdit::StartBlink()
{
    m_caretShown = true;
    Invalidate();
    Start(200);
}

void MEdit::StopBlink()
{
    m_caretShown = false;
    Invalidate();
    Stop();
}

void MEdit::OnTimer()
{
    m_caretShown = !m_caretShown;
    InvalidateRect(clientRect);
    MControl* win = GetWindowControl();
    if (win->Is(LaidOut) && win->IsNative())
        win->FlushInvalidation();
    MTimer::OnTimer();
}

// --- the masked edit ---

MPasswordEdit::MPasswordEdit(MControl* parent, const MString& id, const MString& text,
                             bool withKeyboardButton)
    : MEdit(parent, id, text, withKeyboardButton)
{
    m_shownChar = '#';
    m_showButton = new MButton(this, MString("Show"), MCaptionRef::FromText("Show", 24));
    m_showButton->buttonFlags |= MButton::Switchable;
    m_showButton->switched.Assign(MBoolBinding::Outside(&m_shown));
    m_showButton->onClick.Connect(this, &MPasswordEdit::OnShowClicked);
    MSideLayout::AddTo(this, MSideLayout::Right)->Add(m_showButton);
}

void MPasswordEdit::OnShowClicked(MEventPayload*)
{
    SetShownChar(m_shown ? 0 : '#');
}

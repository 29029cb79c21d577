/*
 * Edits one colour as RGBA and HSV at once and lends the editor to a button. A user action that
 * picks a colour hands it to MColorEditor::SetColor, which brings the channels, sliders, hex text
 * and boxes into line, and then posts the change event; SetColor itself posts nothing. Hue and
 * saturation are held beside the colour word, because black and greys cannot carry them. The
 * select button follows the editor's change event while the window is open, and the result of the
 * window decides which colour stays.
 */
#include "gui/elements/editors/MColorEditor.h"

#include "core/system/ProcessorLevel.h"
#include "graphics/drawing/MDrawer.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/captionbar/MCaptionButton.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/values/MTracker.h"
#include "gui/elements/dialogs/MColorEditorWindow.h"
#include "gui/elements/dialogs/MMessageBox.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "params/values/MIntegerValues.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/framework/MInputEvent.h"

namespace
{

MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}

MColor HSV(uint8_t h, uint8_t s, uint8_t v, uint8_t alpha)
{
    MColor c = MColor::FromRGBA(0, 0, 0, alpha);
    MColor::FromHSV(c, h, s, v);
    return c;
}

// Fixed-point weighted sum: the weights add up to 65535, so white gives 255 * 65535 >> 16 = 254
// and the result always fits a byte.
uint8_t Luminance(MColor c)
{
    return uint8_t((uint32_t(c.r) * 19595 + uint32_t(c.g) * 38469 + uint32_t(c.b) * 7471) >> 16);
}

constexpr const char* kChannelNames[7] = {"Red", "Green", "Blue", "Alpha", "Hue", "Saturation", "Value"};

} // namespace

// --- the field ---

MColorField::MColorField(MControl* parent, const MString& id) : MControl(parent, id)
{
    controlType = MControl::TypeNoBackground;
    SetFlag(TabStop, false);
    UpdateStrip();
    UpdateSquare();
}

// With hue 170 and saturation 200 held, taking black changes only value; taking a mid grey then
// sets saturation to 0 and still leaves hue 170. The images are not redrawn here, so the caller
// follows with UpdateStrip and UpdateSquare.
void MColorField::TakeHSV(uint32_t colour)
{
    uint8_t h = 0, s = 0, v = 0;
    MColor::ToHSV(MColor::FromWord(colour), h, s, v);
    value = v;
    if (v != 0)
    {
        saturation = s;
        if (s != 0)
            hue = h;
    }
}

// Draws the two components the strip does not hold, at the strip's present level. It has to run
// after the level or the strip choice changes; a move within the square leaves it valid. Row 0 is
// the top and stands for 255, hence 255 - y.
void MColorField::UpdateSquare()
{
    for (int32_t y = 0; y < 256; ++y)
        for (int32_t x = 0; x < 256; ++x)
        {
            const uint8_t c = uint8_t(255 - y), u = uint8_t(x);
            MColor& p = square.Pixel(x, y);
            p = strip == StripHue ? HSV(hue, u, c, 255) : strip == StripSaturation ? HSV(u, saturation, c, 255)
                                                                                   : HSV(u, c, value, 255);
        }
}

// The hue strip uses full saturation and value, so it never depends on the square. The other two
// strips are mixed from the components picked in the square and go stale when those change. Level
// j lands in row 255 - j, which puts 0 at the bottom.
void MColorField::UpdateStrip()
{
    for (int32_t j = 0; j < 256; ++j)
    {
        const uint8_t u = uint8_t(j);
        const MColor c = strip == StripHue ? HSV(u, 255, 255, 255)
                                           : strip == StripSaturation ? HSV(hue, u, value, 255) : HSV(hue, saturation, u, 255);
        for (int32_t x = 0; x < 24; ++x)
            stripImage.Pixel(x, 255 - j) = c;
    }
}

MPoint MColorField::SquarePoint() const
{
    switch (strip)
    {
    case StripHue:
        return MPoint{saturation, value};
    case StripSaturation:
        return MPoint{hue, value};
    default:
        return MPoint{hue, saturation};
    }
}

void MColorField::PaintContent(MDrawer& drawer)
{
    const int32_t l = contentRect.left, t = contentRect.top;
    drawer.BitBlt(MRect{l, t, l + 255, t + 255}, &square, MPoint{}, 255, int32_t(MBlendMode::Copy));
    const MPoint at = SquarePoint();
    // SquarePoint counts y upwards but bitmap rows run downwards: y = 200 is read from row 55. The
    // pixel found there decides whether a white or a black marker stands out.
    const MColor p = square.Pixel(at.x, 255 - at.y);
    MColor marker = Luminance(p) < 128 ? MColor::FromRGBA(255, 255, 255, p.a) : MColor::FromRGBA(0, 0, 0, p.a);
    drawer.Circle(MPoint{l + at.x, t + 255 - at.y}, 4, marker, int32_t(MBlendMode::AlphaBlend));
    drawer.BitBlt(MRect{l + 272, t, l + 272 + 23, t + 255}, &stripImage, MPoint{}, 255, int32_t(MBlendMode::Copy));
    const int32_t level = strip == StripHue ? hue : strip == StripSaturation ? saturation : value;
    // Level 255 puts the two ticks at the top row and level 0 at the bottom one. They lie on
    // either side of the strip, which covers x 272 to 295.
    const int32_t y = t + 255 - level;
    MPen pen;
    pen.colour = drawer.GetColor(1);
    drawer.Line(MPoint{l + 264, y}, MPoint{l + 271, y}, pen);
    drawer.Line(MPoint{l + 296, y}, MPoint{l + 304, y}, pen);
}

// A press picks at once, and moving with the left button held keeps picking. Positions outside are
// clamped, so a drag past an edge holds the end level: dy = -10 gives 255, dy = 300 gives 0.
int32_t MColorField::OnEvent(MInputEvent& event)
{
    const bool drag = event.type == MInputEvent::LeftDown ||
                      (event.type == MInputEvent::Move && (event.state & MInputEvent::LeftButton));
    if (!drag)
        return MControl::OnEvent(event);
    const int32_t dx = event.x - windowPosition.x, dy = event.y - windowPosition.y;
    const uint8_t a = uint8_t(255 - std::min(std::max(dy, 0), 255));
    // x from 256 to 263 still belongs to the square and clamps to 255; from 264, where the left
    // tick starts, the strip is set. Each branch redraws just the image that depends on what it
    // changed.
    if (dx > 263)
    {
        (strip == StripHue ? hue : strip == StripSaturation ? saturation : value) = a;
        UpdateSquare();
    }
    else
    {
        const uint8_t c = uint8_t(std::min(std::max(dx, 0), 255));
        if (strip == StripHue)
            saturation = c, value = a;
        else if (strip == StripSaturation)
            hue = c, value = a;
        else
            hue = c, saturation = a;
        UpdateStrip();
    }
    Invalidate();
    changeEvent.Post(nullptr, MEventPayload{nullptr, this});
    return 1;
}

// --- the editor ---

MColorEditor::MColorEditor(MControl* parent, const MString& id, const MColorBinding& colour)
    : MControl(parent, id), m_captionButtons(std::make_unique<MCaptionButtonList>(this))
{
    controlType = TypePanel;
    m_colour.Assign(colour);
    SetFlag(TabStop, false);

    auto* random = new MCaptionButton(MString("Random"), MCaptionRef(MString("Random"), 24), false, MBoolBinding());
    random->help = MString("<name><img icon=randomize> Random</name> button generates a random color, it does not "
                           "change the alpha channel.");
    random->options2 |= MCaptionButton::Opt2SpacerAfter;
    random->clickEvent.Connect(this, &MColorEditor::OnRandom);
    m_captionButtons->Add(random);
    auto* randomAlpha = new MCaptionButton(MString("RandomizeWithAlpha"), MCaptionRef(MString("Random with alpha"), 24),
                                           false, MBoolBinding());
    randomAlpha->help = MString("<name><img icon=randomize> Random</name> button generates a random color, it "
                                "modifies alpha channel as well as all color components.");
    randomAlpha->options2 |= MCaptionButton::Opt2SpacerAfter;
    randomAlpha->clickEvent.Connect(this, &MColorEditor::OnRandomWithAlpha);
    m_captionButtons->Add(randomAlpha);

    // The button and its colour are pushed together, so both vectors share one index; OnSwatch
    // relies on that.
    auto makeSwatch = [this](uint32_t c) {
        auto* swatch = new MColorButton(this, MString(), MColorBinding::Value(c));
        swatch->minimalClientSize.height = 32;
        swatch->SetShowBackground(false);
        swatch->onClick.Connect(this, &MColorEditor::OnSwatch);
        m_swatches.push_back(swatch);
        m_swatchColours.push_back(c);
        return swatch;
    };
    // Nine greys along the top.
    auto greys = std::make_unique<MSideLayout>(this, MSideLayout::Top);
    for (int32_t i = 0; i <= 8; ++i)
    {
        const uint8_t g = uint8_t(i * 255 / 8);
        greys->Add(makeSwatch(MColor::FromRGBA(g, g, g, 255).Word()));
    }
    AddLayout(std::move(greys));
    // Four rows of ten bright and ten pale hues, a spacer between them.
    auto palette = std::make_unique<MGridLayout>(this, 21);
    for (int32_t r = 4; r >= 1; --r)
    {
        // The rows get values 255, 191, 127 and 63. Each fills the 21 grid columns with ten hues,
        // a spacer and ten hues, so changing one of these counts means changing the grid width
        // too.
        const uint8_t v = uint8_t(r * 255 / 4);
        for (int32_t half = 0; half < 2; ++half)
        {
            if (half == 1)
            {
                auto* spacer = new MControl(this, MString());
                spacer->controlType = TypeEmpty; // a gap, nothing painted
                spacer->minimalClientSize = MSize{20, 1};
                spacer->layoutRatioX = spacer->layoutRatioY = 0;
                palette->Add(spacer);
            }
            // Dividing by 10 ends the hues at 9 * 255 / 10 = 229, so a row does not finish on the
            // red it began with.
            for (int32_t j = 0; j < 10; ++j)
                palette->Add(makeSwatch(HSV(uint8_t(j * 255 / 10), half == 0 ? 255 : 127, v, 255).Word()));
        }
    }
    AddLayout(std::move(palette));
    AddLayout(std::make_unique<MOccupyBorderLayout>(this, 0, 10, 0, 0));

    m_field = new MColorField(this, MString("field"));
    m_field->changeEvent.Connect(this, &MColorEditor::OnFieldChanged);
    MSideLayout::AddTo(this, MSideLayout::Left)->Add(m_field);

    auto grid = std::make_unique<MGridLayout>(this, 2);
    // The first four channels get a plain label, the last three a radio button, where channel i
    // selects strip i - 4. The field must exist by now, because its strip gives the initial radio
    // state.
    for (int32_t i = 0; i < 7; ++i)
    {
        MString name = MString::FromCString(kChannelNames[i]);
        MString labelId = name;
        labelId.Append(MTextRef("label"));
        if (i < 4)
            grid->Add(new MLabel(this, labelId, MCaptionRef(name, 24)));
        else
        {
            m_radioStates[i - 4] = (i - 4) == m_field->strip ? 1 : 0;
            m_radios[i - 4] = new MCheckBox(this, labelId, MCaptionRef(name, 24),
                                            MBoolBinding::Outside(&m_radioStates[i - 4]));
            m_radios[i - 4]->boxFlags |= MCheckBox::RadioButton; // one strip at a time
            m_radios[i - 4]->layoutRatioX = 0;
            m_radios[i - 4]->changeEvent.Connect(this, &MColorEditor::OnStripChoice);
            grid->Add(m_radios[i - 4]);
        }
        // The value is bound to the address of channels[i], which is why the slider handlers read
        // the array and do not ask the slider.
        auto* value = new MInt32Value(MValueBinding<int32_t>::At(&channels[i]), 0, 255);
        value->maxinc = 10;
        m_sliders[i] = new MTracker(this, name, value, true);
        m_sliders[i]->minimalClientSize.width = 64;
        if (i < 4)
            m_sliders[i]->changeEvent.Connect(this, &MColorEditor::OnChannelSlider);
        else
            m_sliders[i]->changeEvent.Connect(this, &MColorEditor::OnHSVSlider);
        grid->Add(m_sliders[i]);
    }
    grid->Add(new MLabel(this, MString("hexLabel"), MCaptionRef(MString("Hex"), 24)));
    m_hex = new MEdit(this, MString("hex"), MString(), true);
    m_hex->onEnter.Connect(this, &MColorEditor::OnHexEnter);
    grid->Add(m_hex);
    AddLayout(std::move(grid));
    AddLayout(std::make_unique<MOccupyBorderLayout>(this, 10, 10, 10, 10));

    auto boxes = std::make_unique<MObjectLayout>(this, MObjectLayout::Horizontal);
    m_box = new MColorSwatch(this, MString("ColorBox"));
    m_previousBox = new MColorSwatch(this, MString("ColorBoxPrevious"));
    // Large enough to judge the colour by.
    m_box->minimalClientSize = m_previousBox->minimalClientSize = MSize{40, 40};
    m_previousBox->clickable = true;
    m_previousBox->SetFlag(Clickable, true);
    m_previousBox->clickEvent.Connect(this, &MColorEditor::OnPreviousClicked);
    boxes->Add(m_box);
    boxes->Add(m_previousBox);
    AddLayout(std::move(boxes));

    // This comes last because SetColor uses the sliders, field, hex entry and both boxes without
    // testing them for null.
    SetColor(MColorBinding::Value(m_colour.Get()), true, true);
}

MColorEditor::~MColorEditor() = default;

// The colour is read back from m_colour after Assign, so a binding that carries nothing refreshes
// the panel with the colour already held. updateField is false when the field is the source of the
// change; setPrevious makes this colour the one the previous box returns to. Callers acting for
// the user post the change event afterwards.
void MColorEditor::SetColor(const MColorBinding& colour, bool updateField, bool setPrevious)
{
    m_colour.Assign(colour);
    const MColor c = MColor::FromWord(m_colour.Get());
    channels[0] = c.r;
    channels[1] = c.g;
    channels[2] = c.b;
    channels[3] = c.a;
    uint8_t h = 0, s = 0, v = 0;
    MColor::ToHSV(c, h, s, v);
    channels[6] = v;
    // Hue 120 and saturation 80 survive a change to black, so the next move of an HSV slider still
    // starts from them.
    if (v != 0)
    {
        channels[5] = s;
        if (s != 0)
            channels[4] = h;
    }
    RefreshSliders();
    if (updateField)
    {
        m_field->TakeHSV(m_colour.Get());
        m_field->UpdateStrip();
        m_field->UpdateSquare();
        m_field->Invalidate();
    }
    m_hex->SetText(MColor::ToHex(c));
    m_box->explicitColor = c;
    m_box->Invalidate();
    if (setPrevious)
    {
        m_previous = m_colour.Get();
        m_previousBox->explicitColor = c;
        m_previousBox->Invalidate();
    }
    Invalidate();
}

void MColorEditor::RefreshSliders()
{
    for (MTracker* slider : m_sliders)
        slider->Actualise();
}

uint32_t MColorEditor::FromHSVChannels() const
{
    return HSV(uint8_t(channels[4]), uint8_t(channels[5]), uint8_t(channels[6]), uint8_t(channels[3])).Word();
}

void MColorEditor::PostChange()
{
    changeEvent.Post(nullptr, MEventPayload{nullptr, this});
}

// All four numbers are drawn even when alpha is kept, so both buttons advance the source equally.
// s4 becomes red, s3 green and s2 blue. The previous colour stays, which lets the user go back.
void MColorEditor::Randomize(bool withAlpha)
{
    // Four successive draws of the shared source; the first is alpha or skipped.
    const uint32_t s1 = RandomNext(), s2 = RandomNext(), s3 = RandomNext(), s4 = RandomNext();
    const uint8_t alpha = withAlpha ? uint8_t(s1) : uint8_t(channels[3]);
    SetColor(MColorBinding::Value(MColor::FromRGBA(uint8_t(s4), uint8_t(s3), uint8_t(s2), alpha).Word()), true, false);
    PostChange();
}

void MColorEditor::OnRandom(MValueEventPayload* payload)
{
    (void)payload;
    Randomize(false);
}

void MColorEditor::OnRandomWithAlpha(MValueEventPayload* payload)
{
    (void)payload;
    Randomize(true);
}

// The palette colours were built with alpha 255, so picking one also replaces the current alpha.
void MColorEditor::OnSwatch(MEventPayload* payload)
{
    for (size_t i = 0; i < m_swatches.size(); ++i)
        if (m_swatches[i] == payload->sender)
        {
            SetColor(MColorBinding::Value(m_swatchColours[i]), true, false);
            PostChange();
        }
}

void MColorEditor::OnFieldChanged(MEventPayload* payload)
{
    (void)payload;
    channels[4] = m_field->hue;
    channels[5] = m_field->saturation;
    channels[6] = m_field->value;
    const uint32_t c = FromHSVChannels();
    // The field's own bytes stand: only the colour and the other controls follow.
    const int32_t h = channels[4], s = channels[5];
    SetColor(MColorBinding::Value(c), false, false);
    // The trip through RGB loses precision in dark colours: at value 1 each of red, green and blue
    // is 0 or 1, so the saturation read back can only be 0 or 255. Putting the field's bytes back
    // needs a second refresh, since SetColor has already shown the rounded ones.
    channels[4] = h;
    channels[5] = s;
    RefreshSliders();
    PostChange();
}

void MColorEditor::OnChannelSlider(MEventPayload* payload)
{
    (void)payload; // the slider wrote its channel already
    SetColor(MColorBinding::Value(MColor::FromRGBA(uint8_t(channels[0]), uint8_t(channels[1]), uint8_t(channels[2]),
                                                   uint8_t(channels[3]))
                                      .Word()),
             true, false);
    PostChange();
}

void MColorEditor::OnHSVSlider(MEventPayload* payload)
{
    (void)payload;
    SetColor(MColorBinding::Value(FromHSVChannels()), true, false);
    PostChange();
}

// SetColor writes the parsed colour back into the entry, so the typed text is replaced by its
// standard form.
void MColorEditor::OnHexEnter(MEventPayload* payload)
{
    (void)payload;
    SetColor(MColorBinding::Value(MColor::FromHex(m_hex->GetText()).Word()), true, false);
    PostChange();
}

// The previous colour is not replaced by the one being left, so a second click gives the same
// result.
void MColorEditor::OnPreviousClicked(MTwoValueEventPayload* payload)
{
    (void)payload;
    SetColor(MColorBinding::Value(m_previous), true, false);
    PostChange();
}

// The radio buttons are bound to m_radioStates, so all three bytes are written and exactly one is
// 1. Both images are redrawn because the choice changes what the axes mean. Listeners are told
// although the colour is the same.
void MColorEditor::OnStripChoice(MEventPayload* payload)
{
    for (int32_t i = 0; i < 3; ++i)
        if (m_radios[i] == payload->sender)
        {
            for (int32_t j = 0; j < 3; ++j)
                m_radioStates[j] = j == i ? 1 : 0;
            m_field->strip = i;
            m_field->UpdateStrip();
            m_field->UpdateSquare();
            m_field->Invalidate();
            PostChange();
            Invalidate();
        }
}

bool MColorEditor::SavePresetValue(MXMLItem& node)
{
    node.SetAttributeText(Key("value"), MColor::ToHex(MColor::FromWord(GetColor())));
    return true;
}

// Unlike the user actions, loading posts no change event. The previous box keeps its colour.
bool MColorEditor::LoadPresetValue(MXMLItem& node)
{
    const MString text = node.GetAttributeText(Key("value"), MString());
    SetColor(MColorBinding::Value(MColor::FromHex(text).Word()), true, false);
    return true;
}

void MColorEditor::ReadDescription(MXMLItem& node)
{
    MControl::ReadDescription(node);
    if (const MVariant* v = node.FindValue(Key("color")))
        SetColor(MColorBinding::Value(MColor::FromHex(v->ToString()).Word()), true, true);
    if (const MVariant* v = node.FindValue(Key("savesubcontrolstate")))
        saveSubcontrolState = v->ToBool();
}

MSize MColorEditor::GetContentSize()
{
    return MSize{ScaleX(32), ScaleY(32)};
}

// The colour is written whatever saveSubcontrolState says; that flag matters only in LoadState.
bool MColorEditor::SaveState(MXMLItem& node)
{
    MControl::SaveState(node);
    node.SetAttributeText(Key("color"), MColor::ToHex(MColor::FromWord(GetColor())));
    return true;
}

void MColorEditor::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    if (!saveSubcontrolState)
        return;
    // The current colour is the default, so a state without "color" leaves the colour as it is.
    const MString text = node.GetAttributeText(Key("color"), MColor::ToHex(MColor::FromWord(GetColor())));
    SetColor(MColorBinding::Value(MColor::FromHex(text).Word()), true, true);
    for (int32_t i = 0; i < 3; ++i)
        if (m_radioStates[i])
            m_field->strip = i;
    // SetColor drew the images for the strip chosen before, so they are drawn again for the one
    // the radio states name.
    m_field->UpdateStrip();
    m_field->UpdateSquare();
}

// --- colour buttons ---

MColorButton::MColorButton(MControl* parent, const MString& id, const MColorBinding& bound)
    : MButton(parent, id, MCaptionRef(MString(), 24))
{
    colour.Assign(bound);
}

// changed is set before the comparison, so storing an equal colour still marks the binding as
// carrying one. Posting the event is left to the caller.
void MColorButton::StoreColor(uint32_t value)
{
    colour.changed = 1;
    if (colour.Get() == value)
        return;
    *colour.Place() = value;
    Invalidate();
}

void MColorButton::ReadDescription(MXMLItem& node)
{
    MButton::ReadDescription(node);
    if (const MVariant* v = node.FindValue(Key("color")))
        StoreColor(MColor::FromHex(v->ToString()).Word());
}

MSize MColorButton::GetContentSize()
{
    return MSize{ScaleX(32), ScaleY(16)};
}

void MColorButton::PaintContent(MDrawer& drawer)
{
    const MColor frame = drawer.GetColor(1);
    const MRect r = contentRect;
    drawer.Rectangle(MRect{r.left + 4, r.top + 4, r.right - 4, r.bottom - 4}, frame, int32_t(MBlendMode::AlphaBlend));
    MColor fill = MColor::FromWord(colour.Get());
    // The fill takes the frame's alpha, not the colour's, so even a fully transparent colour shows
    // its red, green and blue.
    fill.a = frame.a;
    drawer.FillRectangle(MRect{r.left + 5, r.top + 5, r.right - 5, r.bottom - 5}, fill, int32_t(MBlendMode::AlphaBlend));
}

bool MColorButton::SaveState(MXMLItem& node)
{
    MButton::SaveState(node);
    node.SetAttributeText(Key("color"), MColor::ToHex(MColor::FromWord(colour.Get())));
    return true;
}

void MColorButton::LoadState(MXMLItem& node)
{
    MButton::LoadState(node);
    const MString text = node.GetAttributeText(Key("color"), MColor::ToHex(MColor::FromWord(colour.Get())));
    StoreColor(MColor::FromHex(text).Word());
}

void MColorSelectButton::Click(MPoint point)
{
    MButton::Click(point);
    // m_open stays set until the close callback clears it, so a second click meanwhile opens no
    // second editor.
    if (m_open)
        return;
    const uint32_t before = GetColor();
    auto* editor = new MColorEditor(MGuiRoot(guiModule), MString("ColorEditor"), MUnboundColor());
    MMakeColorEditorWindow(*editor, this);
    // The button's colour becomes both the current and the previous one. The handler is connected
    // only afterwards, and opening the editor notifies no listener of the button through it.
    editor->SetColor(MColorBinding::Value(before), true, true);
    editor->changeEvent.Connect(this, &MColorSelectButton::OnEditorChanged);
    m_open = editor;
    // A shared pointer keeps the callback copyable, which a captured unique_ptr would not, and the
    // scope lives until the callback resets it.
    auto scope = std::make_shared<MNormalCursorScope>(editor);
    const MControlWatch self = Watch();
    // The colour follows the editor while it is open (OnEditorChanged); Cancel puts it back.
    editor->ShowAsync(
        [this, self, editor, before, scope](int32_t result) mutable {
            // The scope is released before the test, so the cursor is dealt with even if the
            // button has gone. Members of the button may be touched only after the test.
            scope.reset();
            if (!self)
                return;
            m_open = nullptr;
            // Result 1 keeps the edited colour, any other restores before. The event follows in
            // both cases, so listeners that saw the previews also learn of the restored colour.
            StoreColor(result == 1 ? editor->GetColor() : before);
            changeEvent.Post(nullptr, MEventPayload{nullptr, this});
        },
        true);
}

// Once the callback has cleared m_open, a late event from the editor cannot overwrite the colour
// chosen there.
void MColorSelectButton::OnEditorChanged(MEventPayload* payload)
{
    (void)payload;
    if (!m_open)
        return;
    StoreColor(m_open->GetColor());
    changeEvent.Post(nullptr, MEventPayload{nullptr, this});
}

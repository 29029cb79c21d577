#pragma once
// Colour picking: the hue/saturation/value field, the editor panel around it (palette, channel
// sliders, hex entry, random buttons, current and previous colour), the colour button that
// shows one colour and the button that opens the editor in a modal "Select a color" window.
// Colours are words 0xAARRGGBB; hue, saturation and value are bytes.

#include "graphics/raster/MBitmap.h"
#include "graphics/raster/MColor.h"
#include "gui/controls/MBindings.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/framework/control/MControl.h"

#include <memory>
#include <vector>

class MCaptionButtonList;
class MCheckBox;
class MColorSwatch;
class MEdit;
class MInt32Value;
class MTracker;

using MColorBinding = MBinding<uint32_t>;

// A binding that carries nothing: the receiving control keeps its own colour.
inline MColorBinding MUnboundColor()
{
    MColorBinding b(0xFFFFFFFFu);
    b.changed = 0;
    return b;
}

class MColorField : public MControl
{
public:
    enum Strip : int32_t
    {
        StripHue = 0,
        StripSaturation = 1,
        StripValue = 2,
    };
    MColorField(MControl* parent, const MString& id);

    MSize GetContentSize() override { return MSize{312, 256}; }
    void PaintContent(MDrawer& drawer) override;
    int32_t OnEvent(MInputEvent& event) override;

    void UpdateStrip();
    void UpdateSquare();
    // Hue, saturation and value from a colour: black keeps hue and saturation, grey keeps hue.
    void TakeHSV(uint32_t colour);
    // The square's coordinates of the current colour (x right, y up).
    MPoint SquarePoint() const;

    uint8_t hue = 0;
    uint8_t saturation = 128;
    uint8_t value = 128;
    int32_t strip = StripHue;
    MBitmap square{MSize{256, 256}};
    MBitmap stripImage{MSize{24, 256}};
};

class MColorEditor : public MControl
{
public:
    MColorEditor(MControl* parent, const MString& id, const MColorBinding& colour);
    ~MColorEditor() override;

    // The one way every part of the editor changes the colour.
    void SetColor(const MColorBinding& colour, bool updateField, bool setPrevious);
    uint32_t GetColor() const { return m_colour.Get(); }
    uint32_t GetPreviousColor() const { return m_previous; }

    // The user actions (each posts the change event).
    void Randomize(bool withAlpha);
    void OnSwatch(MEventPayload* payload);
    void OnFieldChanged(MEventPayload* payload);
    void OnChannelSlider(MEventPayload* payload);
    void OnHSVSlider(MEventPayload* payload);
    void OnHexEnter(MEventPayload* payload);
    void OnPreviousClicked(MTwoValueEventPayload* payload);
    void OnStripChoice(MEventPayload* payload);

    // Presets of the type "mcolor" keep the colour as "value"; the window state as "color".
    bool SavePresetValue(MXMLItem& node);
    bool LoadPresetValue(MXMLItem& node);
    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;

    MColorField* GetField() const { return m_field; }
    MEdit* GetHexField() const { return m_hex; }
    const std::vector<MButton*>& GetSwatches() const { return m_swatches; }
    MTracker* GetSlider(int32_t index) const { return m_sliders[index]; }
    MCaptionButtonList& GetCaptionButtons() { return *m_captionButtons; }
    bool saveSubcontrolState = false;

    // red, green, blue, alpha, hue, saturation, value: 0..255 each.
    int32_t channels[7] = {255, 255, 255, 255, 0, 0, 255};

private:
    void OnRandom(MValueEventPayload* payload);
    void OnRandomWithAlpha(MValueEventPayload* payload);
    void PostChange();
    void RefreshSliders();
    uint32_t FromHSVChannels() const;

    MColorBinding m_colour{0xFFFFFFFFu};
    uint32_t m_previous = 0xFFFFFFFFu;
    MColorField* m_field = nullptr;
    MEdit* m_hex = nullptr;
    MColorSwatch* m_box = nullptr;
    MColorSwatch* m_previousBox = nullptr;
    // The sliders own value objects bound to the channels.
    MTracker* m_sliders[7] = {};
    MCheckBox* m_radios[3] = {};
    uint8_t m_radioStates[3] = {};
    std::vector<MButton*> m_swatches;
    std::vector<uint32_t> m_swatchColours;
    std::unique_ptr<MCaptionButtonList> m_captionButtons;
};

class MColorButton : public MButton
{
public:
    MColorButton(MControl* parent, const MString& id, const MColorBinding& colour);
    void ReadDescription(MXMLItem& node) override;
    MSize GetContentSize() override;
    void PaintContent(MDrawer& drawer) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;
    uint32_t GetColor() const { return colour.Get(); }
    // Stores a colour (valid) and repaints when it changed.
    void StoreColor(uint32_t value);
    MColorBinding colour{0xFFFFFFFFu};
};

// Opens the editor in a modal window; the button previews every change and takes the colour
// back when the window is cancelled.
class MColorSelectButton : public MColorButton
{
public:
    using MColorButton::MColorButton;
    void Click(MPoint point) override;

private:
    void OnEditorChanged(MEventPayload* payload);
    MColorEditor* m_open = nullptr;
};

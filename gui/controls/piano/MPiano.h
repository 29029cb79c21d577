#pragma once

// A piano keyboard of 128 keys (key k is the k-th semitone from the first C, so it is the MIDI
// note number) that selects one key or toggles marks in its owner's array. It scrolls with two
// border buttons or a zoomer (which also zooms), or stretches over its width. Octave labels
// run "C-1" ... "C9" by default.

#include "core/events/MEvent.h"
#include "graphics/raster/MColor.h"
#include "gui/controls/MBindings.h"
#include "gui/framework/piano/MNoteToFrequencyPiano.h"

#include <vector>

class MRepeaterButton;
class MZoomer;

class MPiano : public MPianoKeys
{
public:
    enum PianoFlag : uint8_t
    {
        OwnsMarks = 0x01,
        OwnsHighlights = 0x02,
        Fixed = 0x04,
        LabelStrip = 0x08,
        RevealSelected = 0x10,
        ZoomerVariant = 0x20,
    };
    static constexpr int32_t kOctaveUnits = 112;
    static constexpr int32_t kMaxZoom = 16;

    // type 0: stretched over the width; 1: border buttons; 2: a zoomer; 3: a zoomer with buttons.
    MPiano(MControl* parent, const MString& id, int32_t type);
    ~MPiano() override;

    MSize GetContentSize() override;
    uint8_t GetResizable() override { return 1; }
    void UpdatePosition() override;
    void PaintContent(MDrawer& drawer) override;
    void Actualise() override { Invalidate(); }
    bool GetHelp(MXMLItem& node) override;
    int32_t OnEvent(MInputEvent& event) override;

    // MPianoKeys: the note picker's view.
    int32_t GetSelectedKey() const override { return selectedKey.Get(); }
    void SetSelectedKey(int32_t key) override;
    void SetShowSelectedKey(bool on) override;

    void SetSelectedKey(const MIntBinding& binding, bool reveal);
    void SetScroll(int32_t offset);
    void ScrollToKey(int32_t key);
    int32_t GetScroll() const { return scroll.Get(); }
    // The key at a point of the control (the rectangles of the last paint), -1 for none.
    int32_t HitTest(MPoint point) const;
    const std::vector<MRect>& GetUpperRects() const { return m_upper; }
    const std::vector<MRect>& GetLowerRects() const { return m_lower; }
    int32_t GetHoveredKey() const { return m_hovered; }
    MZoomer* GetZoomer() const { return m_zoomer; }
    void ZoomIn(MEventPayload* payload = nullptr);
    void ZoomOut(MEventPayload* payload = nullptr);
    // The octave label of octave j ("C" and the octave number, or the custom name).
    MString OctaveLabel(int32_t octave) const;
    // The total width at zoom 1: the style's scale of 112 units per octave.
    int32_t TotalWidth();

    MIntBinding scroll{0};
    MIntBinding selectedKey{0};
    MIntBinding zoom{1};
    uint8_t* marks = nullptr;
    uint8_t* highlights = nullptr;
    const char* const* octaveNames = nullptr;
    MBareEvent onPianoClick;
    int32_t colorIndexA = 2, colorIndexB = 4, colorIndexC = 3;
    MColor colorA = MColor::FromRGBA(0, 0, 0, 0), colorB = MColor::FromRGBA(0, 0, 0, 0),
           colorC = MColor::FromRGBA(0, 0, 0, 0);
    uint8_t pianoFlags = LabelStrip;
    int32_t firstOctave = -1;
    int32_t keyCount = 128;
    int32_t keyHeight = 0;

private:
    void UpdateZoomerRange();
    void OnBorderButton(MEventPayload* payload);
    void OnZoomerChanged(MEventPayload* payload);
    int32_t ScrollInForce();

    int32_t m_hovered = -1;
    MZoomer* m_zoomer = nullptr;
    MRepeaterButton* m_left = nullptr;
    MRepeaterButton* m_right = nullptr;
    int32_t m_step = 55;
    std::vector<MRect> m_upper;
    std::vector<MRect> m_lower;
};

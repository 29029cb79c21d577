#pragma once

// The graph layers of a step sequence: MStepLayer draws each step as a bar from the default
// value to the step's value and turns pointer input into step values (a plain drag sets the
// step under the pointer, snapped to the quantization levels; a Ctrl drag changes one locked
// step finely; Ctrl+right click resets a step; a right click opens a small menu).
// MStepSequenceLayer draws, when a generator is attached, the waveform that the generator
// renders from the steps in place of the bars.
//
// The step data belongs to the caller: the layer writes the caller's values (and, with a
// generator, its step types) in place and raises stepEvent at once with the step index after
// every change. GUI thread only.

#include "graphics/drawing/MDrawer.h"
#include "graphics/raster/MRect.h"
#include "gui/framework/graph/MGraphLayer.h"

#include <cstdint>

class MSignalGenerator;

class MStepLayer : public MGraphLayer
{
public:
    enum Flag : uint8_t
    {
        StepsAlongX = 0x01, // steps along x and values along y (clear: the other way round)
        PlainBars = 0x02,   // every bar in the layer colour, without alternating alpha
    };
    static constexpr int32_t kPointers = 16;
    static constexpr int32_t kMaxSteps = 32;

    MStepLayer();
    ~MStepLayer() override;

    void Paint(MGraphEditor& editor, MDrawer& drawer) override;
    int32_t OnEvent(MGraphEditor& editor, MInputEvent& event) override;
    int32_t GetCursor(MGraphEditor& editor, MPoint point, MCursorImage** image) override;

    // The step to the default value (and to the selected type with a generator), then the
    // step event and a repaint.
    void ResetStep(MGraphEditor& editor, int32_t step);
    // The step under a control-relative point, -1 for none; u receives the value position.
    int32_t StepAt(MGraphEditor& editor, MPoint point, double* u) const;

    struct PointerState
    {
        uint8_t leftHeld = 0;
        uint8_t rightHeld = 0;
        int32_t lockedStep = -1;
    };

    double* values = nullptr; // 32 step values
    int32_t* count = nullptr;
    MSignalGenerator* generator = nullptr; // owner of the step types; null in the envelope use
    MControl* ownerEditor = nullptr;       // kept for the owner
    int32_t selectedType = -1;             // given to every step that is set or reset; -1 none
    double minimum = -1.0, maximum = 1.0;
    double defaultValue = 0.0;
    int32_t quantizationLevels = 1; // 2 or more snap drawn values
    int32_t barColourIndex = 1;
    int32_t secondColourIndex = 4;
    uint8_t alpha = 220;
    PointerState pointers[kPointers];
    MPoint lastPosition;
    MValueEvent stepEvent; // value: the step index
    uint8_t stepFlags = StepsAlongX | PlainBars;

protected:
    void FillMenu(MPopupMenuList& menu) override;
    // The step value (already clamped) into the step, with the selected type; the events.
    void SetStep(MGraphEditor& editor, int32_t step, double value);

private:
    int32_t HandleEvent(MGraphEditor& editor, MInputEvent& event);
    int32_t RightAction(MGraphEditor& editor, MInputEvent& event, int32_t step);
    int32_t Count() const { return count ? *count : 0; }
};

class MStepSequenceLayer : public MStepLayer
{
public:
    static constexpr int32_t kWaveformSize = 8192;

    MStepSequenceLayer();
    ~MStepSequenceLayer() override;

    void Paint(MGraphEditor& editor, MDrawer& drawer) override;

    float waveform[kWaveformSize] = {};
    MPointFArray points; // room for 32 points from the start
};

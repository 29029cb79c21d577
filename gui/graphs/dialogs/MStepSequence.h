#pragma once

// The step sequencer window: a row of 2 to 32 steps, each a value from -1 to +1 and, when the
// sequence belongs to a signal generator, one of the generator's 37 step shapes. The window
// edits the caller's data in place: with a generator every edit commits and re-renders it and
// raises its per-step events at once, so the generator editor follows while the user draws.
// A snapshot taken when the window is built lets Cancel put everything back; Ok (result 1)
// keeps the edits. Without a generator (the envelope menu's use) there are no shapes, no
// quantization knob and no random buttons, and the caller reads the data back after Ok.
//
// The window keeps presets of its own, type name "MStepSequence": "Count", "Quantization"
// (only when not 1), "Item0".."Item31" and, with a generator, "Types0".. for the steps in use.
// A preset from elsewhere is brought into the limits of the data (count 2..32, values -1..+1,
// types 0..36, quantization 1..100) before any of it is used, and one that cannot be read
// changes nothing.
//
// GUI thread only. The random buttons draw from the process-wide 48-bit random source.

#include "graphics/raster/MBitmap.h"
#include "gui/framework/control/MControl.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "gui/graphs/steps/MStepLayer.h"
#include "params/values/MIntegerValues.h"
#include "plugin/presets/MPresetClient.h"
#include "plugin/presets/MPresetManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class MButton;
class MGraphEditor;
class MKnob;
class MSignalGenerator;
struct MPointEventPayload;

// An integer value that shows one number as a text of its own ("Off" for 1).
class MInt32SpecialTextValue : public MInt32Value
{
public:
    MInt32SpecialTextValue(const MValueBinding<int32_t>& binding, int32_t special, const MString& text,
                           int32_t minimum, int32_t maximum);
    MString ValueToText() const override;
    MString GetStepText(int32_t index) const override;

    int32_t specialValue;
    MString specialText;
};

class MStepSequence : public MControl, public MPresetClient
{
public:
    static constexpr int32_t kMinSteps = 2, kMaxSteps = 32;
    static constexpr int32_t kShapeTypes = 37;

    // id: the window id; title: its caption. count and values (32 doubles) belong to the
    // caller; the count is clamped into 2..32 and written back. generator and ownerEditor are
    // given together or not at all.
    MStepSequence(MControl* parent, const MString& id, const MString& title, int32_t* count, double* values,
                  MSignalGenerator* generator, MControl* ownerEditor);
    ~MStepSequence() override;

    bool SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                    const MString& name) override;
    bool LoadPreset(MXMLItem& preset, MParameterView* control) override;

    // The grids from the count, the quantization and the base flag.
    void UpdateGrids();
    // The generator (commit, render, per-step events) and the views after a change.
    void NotifyChanged();

    void OnCountChanged(MEventPayload* payload = nullptr);
    void OnQuantizationChanged(MEventPayload* payload = nullptr);
    void OnCancel();
    void OnRandomValues();
    void OnRandomShapes();

    MGraphEditor* GetGraph() const { return m_graph; }
    MStepSequenceLayer& GetLayer() { return m_layer; }
    MPresetManager& GetPresetManager() { return m_presets; }
    MKnob* GetCountKnob() const { return m_countKnob; }
    MKnob* GetQuantizationKnob() const { return m_quantizationKnob; }
    MGraphGrid& GetStepGrid() { return m_stepGrid; }
    MGraphGrid& GetPercentGrid() { return m_percentGrid; }
    MGraphGrid& GetLevelGrid() { return m_levelGrid; }
    const MBitmap& GetShapeIcon(int32_t type) const { return *m_icons[size_t(type)]; }
    int32_t GetIconCount() const { return int32_t(m_icons.size()); }
    int32_t GetQuantization() const { return m_quantizationValue->GetNumber(); }

private:
    void BuildTypesPanel();
    void MakeShapeIcon(int32_t type, MBitmap& icon);
    void OnStep(MValueEventPayload* payload);
    void OnGeneratorChanged(MEventPayload* payload);
    void OnCancelClick(MPointEventPayload* payload);
    void OnRandomValuesClick(MPointEventPayload* payload);
    void OnRandomShapesClick(MPointEventPayload* payload);
    void OnTypeClick(MPointEventPayload* payload);
    // The generator's per-step events for the steps in use.
    void RaiseStepEvents();

    MPresetManager m_presets;
    double m_savedValues[kMaxSteps] = {};
    int32_t m_savedTypes[kMaxSteps] = {};
    int32_t m_savedCount = 0;
    MGraphEditor* m_graph = nullptr;
    MKnob* m_countKnob = nullptr;
    MInt32Value* m_countValue = nullptr; // owned by the knob
    MGraphGrid m_stepGrid, m_percentGrid, m_levelGrid;
    std::vector<std::unique_ptr<MBitmap>> m_icons;
    std::unique_ptr<MInt32SpecialTextValue> m_ownQuantizationValue; // without a quantization knob
    MInt32SpecialTextValue* m_quantizationValue = nullptr;
    MKnob* m_quantizationKnob = nullptr;
    MStepSequenceLayer m_layer;
    int32_t* m_count;
    double* m_values;
    MSignalGenerator* m_generator;
    MControl* m_ownerEditor;
    int32_t m_ownQuantization = 1;
};

// The envelope menu's step editing (through the GUI services' EditSteps): the window with the id
// "EnvelopeStepSequencerEditor" on a copy of count and values, its steps in the curve's value
// range minY..maxY with base as the reset value. Returns at once; answer gets the new count
// and values when the window was closed with Ok, none when it was cancelled or owner went.
void EditEnvelopeSteps(MControl* owner, int32_t count, const double* values, double minY, double maxY,
                       double base, std::function<void(int32_t count, const double* values)> answer);

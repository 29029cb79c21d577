#pragma once

// The editor of one signal generator: the shape mode (the Shape, Custom, Step and Smooth knobs,
// four shape buttons, the signal view, and the custom shape, step sequencer and advanced
// settings windows) and the harmonics mode (the harmonic count and the level and phase bar
// graphs), the Convert button between them and the generator's preset bar.
//
// Every edit goes straight into the generator's edited settings; then, in this order, the
// generator is committed and rendered (a generator exposed through parameters is only marked
// for a render, which its next reader does), the per-setting event is raised, the editor's
// change event follows and the editor repaints. Changes made elsewhere reach the editor through
// the generator's setting events, which make it re-read its knobs and mode controls.
//
// The editor owns the windows and the menu it opens: a click on a window's button closes the
// window when it is shown, otherwise builds a fresh one from the current settings.

#include "gui/graphs/bars/MBarGraphLayer.h"
#include "gui/framework/control/MControl.h"
#include "gui/graphs/generator/MGeneratorControlHandlers.h"
#include "gui/graphs/grid/MGraphGrid.h"
#include "graphics/raster/MAlphaMask.h"
#include "modulation/generators/MSignalGenerator.h"
#include "params/values/MIntegerValues.h"
#include "params/values/MPercentValues.h"
#include "params/values/MValue.h"

#include <functional>
#include <memory>

class MBitmap;
class MButton;
class MGraphEditor;
class MKnob;
class MPanel;
class MPopupMenuList;
class MSignalViewer;
class MValueButton;
struct MManualPayload;
struct MPointEventPayload;
struct MTwoValueEventPayload;

// The shape selector as a knob shows it: the blend of the two neighbouring shapes.
class MGeneratorShapeValue : public MRealValue
{
public:
    explicit MGeneratorShapeValue(double* field);

protected:
    MString TextOfValue(double v) const override;
};

class MSignalGeneratorEditor : public MControl
{
public:
    static constexpr int32_t kType = MControl::TypeDisplay;
    static constexpr int32_t kShapeIcons = 16;
    static constexpr int32_t kMinHarmonics = 1, kMaxHarmonics = 256;

    // flag 0: the Custom and Step panels share an inner panel with Smooth and Advanced; any
    // other flag puts them straight into the row of the knobs.
    MSignalGeneratorEditor(MControl* parent, int32_t flag);
    ~MSignalGeneratorEditor() override;
    // The maker of the description element "signalgeneratoreditor" (repeated calls replace it).
    static void Install();

    bool saveSubcontrolState = false;

    uint8_t GetResizable() override { return 3; }
    void UpdatePosition() override;
    void Actualise() override;
    bool GetHelp(MXMLItem& node) override;
    bool HasOwnHelp() const override { return true; }
    void ResetToDefault() override;
    // The control keys, then "savesubcontrolstate" (a window editor keeps its generator in its
    // state only with it).
    void ReadDescription(MXMLItem& node) override;
    bool SaveState(MXMLItem& node) override;
    void LoadState(MXMLItem& node) override;
    // Documents the harmonics panel: the generator is converted to harmonics for the page, and
    // set back to the normal mode (not rendered) afterwards.
    void WriteSubWindowManual(MManualContext& context) override;

    // The regenerate step: commit and render (or mark a generator behind parameters for a
    // render), the setting events itemEvents raises, the change event, the repaint.
    // harmonicTables: an edit of the harmonic tables.
    void Regenerate(bool harmonicTables = false, const std::function<void()>& itemEvents = nullptr);
    // A setting or table event of the generator raised at once, the editor as its sender.
    void RaiseSetting(int32_t event);
    void RaiseTable(int32_t event, int64_t index);
    void UpdateModeControls();
    void RebuildHarmonicGrid();

    // --- handlers (public so that windows and tests drive them) ---
    void OnModeButton(MEventPayload* payload);
    void OnConvert(MPointEventPayload* payload);
    void OnShapeButton(MPointEventPayload* payload);
    void OnKnobChanged(MEventPayload* payload);
    void OnViewChanged(MEventPayload* payload);
    void OnHarmonicCountChanged(MEventPayload* payload);
    void OnMagnitudesChanged(MValueEventPayload* payload);
    void OnPhasesChanged(MValueEventPayload* payload);
    void OnWindowChanged(MEventPayload* payload);
    void OnCustomEdit(MPointEventPayload* payload);
    void OnStepEdit(MPointEventPayload* payload);
    void OnAdvanced(MPointEventPayload* payload);
    void OnGenerator(MPointEventPayload* payload);
    void OnRandomHarmonics(MPointEventPayload* payload);
    void OnPresetsClick(MPointEventPayload* payload);
    void OnRandomizeClick(MPointEventPayload* payload);
    void OnGeneratorEvent(MEventPayload* payload);
    // The signal type menu (MSignalTypeMenu.cpp): opened by a right click on the view or a
    // double click on the Shape knob; Ctrl resets the phase instead.
    void OpenTypeMenu(MTwoValueEventPayload* payload);
    void OnTypeChosen(MEventPayload* payload);
    void ChooseType(int64_t value);
    // The icon of built-in shape i, made on first use with the style then in force.
    MBitmap* GetTypeIcon(int32_t index);

    MSignalGenerator* GetGenerator() const { return m_generator; }
    MButton* GetModeButton(int32_t mode) const { return mode == 0 ? m_normalButton : m_harmonicsButton; }
    MButton* GetConvertButton() const { return m_convertButton; }
    MButton* GetShapeButton(int32_t i) const { return m_shapeButtons[i]; }
    MPanel* GetNormalPanel() const { return m_normalPanel; }
    MPanel* GetHarmonicsPanel() const { return m_harmonicsPanel; }
    MKnob* GetKnob(int32_t i) const { return m_knobs[i]; }
    MValueButton* GetHarmonicCountButton() const { return m_countButton; }
    MSignalViewer* GetViewer() const { return m_viewer; }
    MGraphEditor* GetGraph(int32_t i) const { return i == 0 ? m_magnitudesGraph : m_phasesGraph; }
    MBarGraphLayer& GetBarLayer(int32_t i) { return i == 0 ? m_bars.levels : m_bars.phases; }
    MGraphGrid& GetHarmonicGrid() { return *m_bars.grid; }
    MPopupMenuList* GetTypeMenu() const { return m_typeMenu.get(); }
    MControl* GetCustomShapeWindow() const { return m_customShapeWindow.get(); }
    MControl* GetStepSequencerWindow() const { return m_stepSequencerWindow.get(); }
    MControl* GetAdvancedWindow() const { return m_advancedWindow.get(); }
    MControl* GetHarmonicsWindow() const { return m_harmonicsWindow.get(); }
    MButton* FindButton(const char* id) const;
    // The buttons' manual handlers: each window as a temporary, its page, gone again (the
    // editor's own windows are left as they are).
    void OnCustomEditManual(MManualPayload* payload);
    void OnStepEditManual(MManualPayload* payload);
    void OnAdvancedManual(MManualPayload* payload);
    void OnGeneratorManual(MManualPayload* payload);

private:
    enum Knob : int32_t
    {
        KnobShape,
        KnobCustom,
        KnobStep,
        KnobSmooth,
    };
    void BuildIconMasks();
    void BuildCaptionBar();
    void BuildNormalPanel(MControl* parent, int32_t flag);
    void BuildHarmonicsPanel(MControl* parent);
    void ConnectGenerator();
    void LinkOwnerParameters();
    // Mirrors of the generator's float tables for the bar layers (which edit doubles).
    void ReadTables();
    // A bar layer's edit: the bars into the generator's table, then the regenerate step.
    void OnTableEdited(MValueEventPayload* payload, const double* bars, float* table, int32_t event);
    void Changed();
    // The toggle rule of the editor's windows.
    void ToggleWindow(std::unique_ptr<MControl>& window, const std::function<MControl*()>& make);
    MControl* MakeCustomShapeWindow();
    MControl* MakeStepSequencerWindow();
    MControl* MakeAdvancedWindow();
    MControl* MakeHarmonicsWindow();
    void WriteTemporaryWindowPage(MManualPayload* payload, MControl* (MSignalGeneratorEditor::*make)());
    // Connects a button's manual event unless the manual mode is 2.
    void ConnectManual(MButton* button, void (MSignalGeneratorEditor::*handler)(MManualPayload*));

    MPanel* m_normalPanel = nullptr;
    MPanel* m_harmonicsPanel = nullptr;
    MButton* m_normalButton = nullptr;
    MButton* m_harmonicsButton = nullptr;
    std::unique_ptr<MBitmap> m_typeIcons[kShapeIcons];
    MButton* m_convertButton = nullptr;
    MSignalViewer* m_viewer = nullptr;
    MAlphaMask m_sineIcon, m_rectangleIcon, m_triangleIcon, m_sawIcon;
    MButton* m_shapeButtons[4] = {};
    MSignalGenerator* m_generator = nullptr;
    std::unique_ptr<MSignalGenerator> m_ownedGenerator;
    MKnob* m_knobs[4] = {};
    MGeneratorShapeValue m_shapeValue;
    MPercentValue m_customValue, m_stepValue, m_smoothValue;
    MInt32Value* m_countValue = nullptr; // owned by its button
    MValueButton* m_countButton = nullptr;
    MHarmonicBarSet m_bars; // levels, phases and the grid behind both
    double m_magnitudes[kGeneratorHarmonics] = {};
    double m_phases[kGeneratorHarmonics] = {};
    MGraphEditor* m_magnitudesGraph = nullptr;
    MGraphEditor* m_phasesGraph = nullptr;
    MRelayoutAndNotify m_relayout{this};
    std::unique_ptr<MControl> m_advancedWindow, m_customShapeWindow, m_stepSequencerWindow, m_harmonicsWindow;
    std::unique_ptr<MPopupMenuList> m_typeMenu;
};

// The windows the generator editor opens and the toggle rule they share.
#include "gui/graphs/dialogs/MSignalGeneratorWindows.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/framework/services/MGUIServices.h"
#include "gui/graphs/dialogs/MGeneratorWindowSupport.h"
#include "gui/graphs/dialogs/MSignalGeneratorAdvancedWindow.h"
#include "gui/graphs/dialogs/MSignalGeneratorHarmonicsWindow.h"
#include "gui/graphs/dialogs/MStepSequence.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "gui/graphs/generator/MSignalGeneratorEditor.h"
#include "modulation/generators/MSignalGenerator.h"

namespace
{
// Gives axis labels two decimals, so the middle of the second bar reads as 2.50. The editor
// argument is there only to fit the formatter signature.
MString BarPosition(MGraphEditor&, double value)
{
    return MString::FromDouble(value, 2);
}
} // namespace

// Hands the base the address of the generator's Envelope, so the shape is edited in place and the
// generator has to outlive the window.
MSignalGeneratorCustomShapeWindow::MSignalGeneratorCustomShapeWindow(MControl* editor, MSignalGenerator* generator)
    : MEnvelopeEditorWindow(editor, MString("SignalGenerator_EnvelopeEditor"), MString("Edit the signal shape"),
                            &generator->Envelope),
      m_generator(generator), m_barGrid(MGraphGrid::ConstructBarsAxis())
{
    SetHelp(MString("<name>Signal generator custom shape editor</name> controls the custom shape. You can edit "
                    "virtually any shape that you can imagine and then blend it with the standard shapes, the step "
                    "sequencer etc."));
    GetPresets().presetSetName = MString::FromCString(kCustomShapePresetName);
    // The shape is evaluated into kSize values: more points than that show nothing more.
    GetGraph().maximumPoints = MSignalGenerator::kSize;
    // Only a generator that does not interpolate shape changes gets the bar axis. The axis runs
    // from 1 to 5 because bars count from one: four bars need five edges, and the middle of the
    // shape lies at 3. The graph gets a plain pointer to the grid while this window keeps
    // ownership.
    if (!generator->InterpolateShapeChanges)
    {
        MGraphEditor* graph = GetGraphEditor();
        graph->gridX = m_barGrid.get();
        graph->SetXFormatter(&BarPosition);
        graph->axisXMin = 1;
        graph->axisXMax = 5;
    }
}

MSignalGeneratorCustomShapeWindow::~MSignalGeneratorCustomShapeWindow()
{
    // The graph editor goes with the base; it must not paint with the grid once it is gone.
    if (MGraphEditor* graph = GetGraphEditor(); graph && graph->gridX == m_barGrid.get())
        graph->gridX = nullptr;
}

// --- the editor's side ---

void MSignalGeneratorEditor::ToggleWindow(std::unique_ptr<MControl>& window, const std::function<MControl*()>& make)
{
    // A window on screen is closed and destroyed, and the click ends there. The pointer becomes
    // empty, so the next click builds a fresh window from the generator's current state.
    if (window && window->IsShownInTree())
    {
        window->OnHide();
        window.reset();
        return;
    }
    // A window can still be held here without being shown. It is dropped and a new one is built in
    // the same click, so the user need not click twice.
    if (window)
    {
        window->OnHide();
        window.reset();
    }
    // An empty factory or a null result leaves the pointer empty, and nothing is connected or
    // shown.
    MControl* made = make ? make() : nullptr;
    if (!made)
        return;
    // Ownership and the change handler are in place before the window appears, so its first edit
    // already reaches OnWindowChanged.
    window.reset(made);
    made->changeEvent.Connect(this, &MSignalGeneratorEditor::OnWindowChanged);
    made->ShowNative();
}

// Like the other Make methods, returns a new window that the caller must take over: ToggleWindow
// puts it in the editor's member, WriteTemporaryWindowPage in a local pointer.
MControl* MSignalGeneratorEditor::MakeCustomShapeWindow()
{
    return new MSignalGeneratorCustomShapeWindow(this, m_generator);
}

void MSignalGeneratorEditor::OnCustomEdit(MPointEventPayload*)
{
    ToggleWindow(m_customShapeWindow, [this] { return MakeCustomShapeWindow(); });
}

MControl* MSignalGeneratorEditor::MakeStepSequencerWindow()
{
    MSignalGenerator& g = *m_generator;
    // The window works directly on StepItemCount and the edited Steps table. Passing the generator
    // as well turns on the shape, quantization and random controls.
    auto* window = new MStepSequence(this, MString("SignalGenerator_StepSequencer"), MString("Step sequencer"),
                                     &g.StepItemCount, g.edited.Steps, &g, this);
    window->SetHelp(MString(
        "<name>Signal generator step sequencer editor</name> controls the step sequencer shape. You can have various "
        "numbers of steps each with a different value and shape. Note that for classic rectangular shapes the output "
        "can be very rough, hence it may be worth considering using <reference>Smoothness</reference> parameter to "
        "smooth out the resulting shape. This will use additional CPU power of course, but that should be negligible "
        "unless you modulate any of the signal generator parameters."));
    return window;
}

void MSignalGeneratorEditor::OnStepEdit(MPointEventPayload*)
{
    ToggleWindow(m_stepSequencerWindow, [this] { return MakeStepSequencerWindow(); });
}

MControl* MSignalGeneratorEditor::MakeAdvancedWindow()
{
    return new MSignalGeneratorAdvancedWindow(m_generator, this);
}

// The advanced settings and harmonics generator windows are built once and kept: further clicks
// hide and show the same window (a harmonics window keeps its loaded sample view that way).
void MSignalGeneratorEditor::OnAdvanced(MPointEventPayload*)
{
    // ToggleWindow serves the first click only, since it would destroy a window that is shown.
    if (m_advancedWindow)
        ToggleGeneratorWindow(*m_advancedWindow);
    else
        ToggleWindow(m_advancedWindow, [this] { return MakeAdvancedWindow(); });
}

MControl* MSignalGeneratorEditor::MakeHarmonicsWindow()
{
    return new MSignalGeneratorHarmonicsWindow(m_generator, this);
}

void MSignalGeneratorEditor::OnGenerator(MPointEventPayload*)
{
    if (m_harmonicsWindow)
        ToggleGeneratorWindow(*m_harmonicsWindow);
    else
        ToggleWindow(m_harmonicsWindow, [this] { return MakeHarmonicsWindow(); });
}

// --- the manual ---

void MSignalGeneratorEditor::ConnectManual(MButton* button, void (MSignalGeneratorEditor::*handler)(MManualPayload*))
{
    if (MManualContext::manualMode != 2)
        button->manualEvent.Connect(this, handler);
}

void MSignalGeneratorEditor::WriteTemporaryWindowPage(MManualPayload* payload,
                                                      MControl* (MSignalGeneratorEditor::*make)())
{
    // Builds a separate window just for its manual page and destroys it on return. The editor's
    // own window pointers are not touched, so a window the user has open stays as it is.
    if (!payload || !payload->context)
        return;
    std::unique_ptr<MControl> window((this->*make)());
    if (window)
        window->WriteManualPage(*payload->context, MString(), -1);
}

void MSignalGeneratorEditor::OnCustomEditManual(MManualPayload* payload)
{
    WriteTemporaryWindowPage(payload, &MSignalGeneratorEditor::MakeCustomShapeWindow);
}

void MSignalGeneratorEditor::OnStepEditManual(MManualPayload* payload)
{
    WriteTemporaryWindowPage(payload, &MSignalGeneratorEditor::MakeStepSequencerWindow);
}

void MSignalGeneratorEditor::OnAdvancedManual(MManualPayload* payload)
{
    WriteTemporaryWindowPage(payload, &MSignalGeneratorEditor::MakeAdvancedWindow);
}

void MSignalGeneratorEditor::OnGeneratorManual(MManualPayload* payload)
{
    WriteTemporaryWindowPage(payload, &MSignalGeneratorEditor::MakeHarmonicsWindow);
}

void MSignalGeneratorEditor::WriteSubWindowManual(MManualContext& context)
{
    // Runs on every way out of the method, including an exception from the page writer, and brings
    // the controls and layout back in line with Normal mode.
    struct Restore
    {
        MSignalGeneratorEditor& editor;
        ~Restore()
        {
            editor.m_generator->Mode = MSignalGenerator::Normal;
            editor.Actualise();
            editor.Relayout();
        }
    };
    // The harmonics panel is written from its live layout, so the mode change must be followed by
    // Actualise and Relayout before the page is made.
    m_generator->ConvertToHarmonics();
    Actualise();
    Relayout();
    Restore restore{*this};
    GetServices().WriteManualPage(m_harmonicsPanel, context, MString("#"), 1);
}

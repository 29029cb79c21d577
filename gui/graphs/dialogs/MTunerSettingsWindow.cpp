/*
 * Builds a window whose controls edit the settings object of a tuner display in place, and passes
 * the changes on to the display's tuners. The knob, the switcher and the note buttons are bound
 * straight to fields of that object, so their handlers store nothing and just tell a tuner to read
 * again. The accuracy check box works on a byte of the window instead, which has to be copied to
 * and from the settings. A preset load replaces the settings behind the controls, and
 * ApplySettings then brings the tuners and that byte up to date. Either tuner may be absent.
 */
#include "gui/graphs/dialogs/MTunerSettingsWindow.h"

#include "gui/controls/buttons/MButton.h"
#include "gui/controls/buttons/MCheckBox.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/presets/MPresetBar.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MSwitcher.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/graphs/analysis/MTunerDisplay.h"
#include "params/values/MIntegerValues.h"
#include "params/values/MValue.h"

#include <algorithm>

namespace
{
MCaptionRef Text(const char* text)
{
    return MCaptionRef(MString::FromCString(text), 24);
}
} // namespace

// The display and its settings must exist: both are dereferenced here without a test, and the
// bindings made below keep addresses inside the settings, which therefore have to outlive this
// window. The parent is the one above the display's window control, or that control itself when it
// has none.
MTunerSettingsWindow::MTunerSettingsWindow(MTunerDisplay* display)
    : MControl(display->GetWindowControl()->GetParent() ? display->GetWindowControl()->GetParent()
                                                          : display->GetWindowControl(),
               MString("TunerSettings")),
      m_display(display)
{
    MTunerSettings& s = *display->settings;
    SetFlag(AutoSaveState, false);
    CreateWindow(display->GetWindowControl(), MString("Tuner settings"), 0, MPoint{100, 100}, MSize{320, 420},
                 false);
    auto column = std::make_unique<MObjectLayout>(this, MObjectLayout::Vertical);
    // The plain pointer is taken before the move, because the unique_ptr is empty afterwards while
    // controls are still to be added.
    MObjectLayout* layout = column.get();
    AddLayout(std::move(column));

    // Presets of the settings, with their bar.
    m_presets.SetPresetDirectory(&s, MString("TunerSettings"), nullptr, MString());
    m_presets.CreatePresetBar(1, true, true);
    m_presetBar = new MPresetBar(this, m_presets);
    // The preset bar reports a changed settings object here; the tuners learn of it through this
    // call.
    m_presetBar->onSettingsChanged = [this] { ApplySettings(); };
    layout->Add(m_presetBar);

    // The pitch standard.
    s.baseFrequency = std::clamp(s.baseFrequency, 400.0, 480.0);
    auto* base = new MRealValue(MValueBinding<double>::At(&s.baseFrequency), 400.0, 480.0);
    base->SetDefault(440.0);
    // The 80 Hz range in 4000 parts gives a step of 0.02 Hz, and the larger step below is ten
    // times that, 0.2 Hz.
    base->inc = (480.0 - 400.0) / 4000.0;
    base->maxinc = base->inc * 10;
    base->format = "{0.2} Hz";
    m_base = new MKnob(this, MString("BaseFrequency"), base, true);
    m_base->SetCaption(MString("Base frequency"), 0);
    m_base->SetLabel(Text("Base frequency"));
    m_base->SetHelp(
        MString("<name>Base frequency</name> defines the pitch standard, the predefined middle A "
                "frequency, which is normally 440Hz, but you may want to define it differently for "
                "specific musical purposes."));
    layout->Add(m_base);

    auto* tuner = new MPanel(this, MString("Tuner"), true);
    tuner->SetCaption(MString("Tuner settings"), 1);
    tuner->Enable(display->tuner != nullptr);
    auto tunerColumn = std::make_unique<MObjectLayout>(tuner, MObjectLayout::Vertical);
    MObjectLayout* tunerLayout = tunerColumn.get();
    tuner->AddLayout(std::move(tunerColumn));
    // The list has three names, so a stored index outside 0..2 is pulled in before the list value
    // is built from it; a stored 7 becomes 2.
    s.pitchDetectionMode = std::clamp(s.pitchDetectionMode, 0, 2);
    auto* mode = new MListValue(TunerPitchDetectionModeNames(), 3, s.pitchDetectionMode);
    mode->Bind(&s.pitchDetectionMode);
    m_mode = new MSwitcher(tuner, MString("PitchDetectionMode"), mode, true);
    m_mode->SetCaption(MString("Pitch detection mode"), 0);
    m_mode->SetHelp(
        MString("<name>Pitch detection mode</name> chooses the method by which the tuner finds the "
                "pitch of the played note."));
    m_mode->changeEvent.Connect(this, &MTunerSettingsWindow::OnModeChanged);
    tunerLayout->Add(new MLabel(tuner, MString("PitchDetectionModeLabel"), Text("Pitch detection mode")));
    tunerLayout->Add(m_mode);
    // The box is bound to this byte, not to the settings, so the byte must be filled before the
    // box is made.
    m_highAccuracy = s.highAccuracy ? 1 : 0;
    m_accuracy = new MCheckBox(tuner, MString("HighAccuracy"), Text("High accuracy detector"),
                               MBoolBinding::Outside(&m_highAccuracy));
    m_accuracy->changeEvent.Connect(this, &MTunerSettingsWindow::OnAccuracyChanged);
    tunerLayout->Add(m_accuracy);
    layout->Add(tuner);

    // Its own id: the two panels keep their states apart.
    auto* poly = new MPanel(this, MString("PolyTuner"), true);
    poly->SetCaption(MString("PolyTuner settings"), 1);
    poly->Enable(display->polyTuner != nullptr);
    poly->AddLayout(std::make_unique<MGridLayout>(poly, 2));
    for (int32_t slot = 0; slot < MTunerSettings::kSlots; ++slot)
    {
        // Clamped in the settings themselves, so that the bound value starts inside its own
        // limits: a stored 200 becomes 127 and a stored -5 becomes -1.
        s.notes[slot] = std::clamp(s.notes[slot], -1, 127);
        auto* note = new MNoteNumberValue(MValueBinding<int32_t>::At(&s.notes[slot]), -1, 127);
        MString id("Note");
        // Ids and labels count from 1 while slots count from 0: slot 0 gets the id "Note1" and the
        // label "Note 1".
        id.Append(MString::FromInteger(slot + 1, 10, 0, u' '));
        auto* button = new MValueButton(poly, id, note, true);
        MString label("Note ");
        label.Append(MString::FromInteger(slot + 1, 10, 0, u' '));
        button->SetCaption(label, 0);
        button->changeEvent.Connect(this, &MTunerSettingsWindow::OnNoteChanged);
        AddLabeledControl(poly, label, button);
        // Pushed in slot order, which GetNoteButton relies on when it uses the slot as the index.
        m_notes.push_back(button);
    }
    layout->Add(poly);

    auto* close = new MButton(this, MString("Close"), Text("Close"));
    close->onClick.Connect(this, &MTunerSettingsWindow::OnClose);
    layout->Add(close);
}

MTunerSettingsWindow::~MTunerSettingsWindow() = default;

void MTunerSettingsWindow::ApplySettings()
{
    if (MTuner* tuner = m_display->tuner)
    {
        tuner->ApplySettings(true);
    }
    if (MPolyTuner* poly = m_display->polyTuner)
        poly->UpdateStringFrequencies();
    // A preset load writes the settings but not the byte behind the check box. Without this copy
    // the box would go on showing the state from before the load.
    m_highAccuracy = m_display->settings->highAccuracy ? 1 : 0;
    Invalidate();
}

void MTunerSettingsWindow::OnModeChanged(MEventPayload*)
{
    if (MTuner* tuner = m_display->tuner)
        tuner->ApplySettings(false);
}

void MTunerSettingsWindow::OnAccuracyChanged(MEventPayload*)
{
    // The setting is stored before the tuner is called, so the call already finds the new
    // accuracy. The sample rate passed is the one the tuner has, so the rate stays as it was.
    m_display->settings->highAccuracy = m_highAccuracy != 0;
    if (MTuner* tuner = m_display->tuner)
        tuner->SetSampleRate(tuner->frame.sampleRate);
}

void MTunerSettingsWindow::OnNoteChanged(MEventPayload*)
{
    if (MPolyTuner* poly = m_display->polyTuner)
        poly->UpdateStringFrequencies();
}

void MTunerSettingsWindow::OnClose(MPointEventPayload*)
{
    Close();
}

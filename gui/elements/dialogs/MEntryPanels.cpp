/*
 * Builds the panels that sit under a value's edit field and turn piano keys, octave steps, note
 * lengths or taps into text. MCreateEntryPanel picks a panel by the value's type; each constructor
 * then hangs its controls into the dialog's extras panel and asks for a new layout. From then on
 * the edit text is the shared state: handlers read it, compute and write it back, and no panel
 * touches the value itself. The free functions at the top hold the conversions between text,
 * frequency and piano key.
 */
#include "gui/elements/dialogs/MEntryPanels.h"

#include "core/text/MFormatter.h"
#include "core/text/MUnitText.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/edit/MEdit.h"
#include "gui/controls/piano/MPiano.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/controls/values/MSelector.h"
#include "gui/elements/dialogs/MEditDialog.h"
#include "gui/elements/values/MElementRealValues.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "params/values/MFrequencyValues.h"
#include "params/values/MTimeValues.h"
#include "params/values/MValue.h"
#include "platform/MPlatformClock.h"
#include "plugin/MAudioPlugin.h"

#include <algorithm>
#include <cmath>

namespace
{

// The zoomer kind of piano over all 128 keys.
constexpr int32_t kScrollingPiano = 2;

// Each call opens a layout of its own in the extras panel, so the order of calls decides the order
// of the rows.
void PlaceInNewTopLayout(MControl* extras, MControl* child)
{
    MSideLayout::AddTo(extras, MSideLayout::Top)->Add(child);
}

// A dialog laid out already takes the new panel at once.
void RelayoutDialog(MEditDialog& dialog)
{
    // Before the first layout there is nothing to redo, since the panel will be included when that
    // layout comes.
    if (!dialog.Is(MControl::LaidOut))
        return;
    if (dialog.IsWindow())
        dialog.UpdateLayout();
    else if (dialog.Is(MControl::Visible))
    {
        dialog.Invalidate();
        dialog.InvalidateLayout();
    }
}

// Thirteen note values in groups of three: index / 3 gives the note value, index % 3 the triplet,
// plain or dotted form. Index 16 is group 5, form 1, so "1/4". NoteLength splits the index the
// same way, so its divisors must keep this order.
const char* const kChoiceTexts[MTempoPanel::kChoices] = {
    "1/128 T", "1/128", "1/128 D", "1/64 T", "1/64", "1/64 D", "1/32 T", "1/32", "1/32 D", "1/16 T",
    "1/16",    "1/16 D", "1/8 T",  "1/8",    "1/8 D", "1/4 T", "1/4",    "1/4 D", "1/2 T",  "1/2",
    "1/2 D",   "1 T",    "1",      "1 D",    "2 T",   "2",     "2 D",    "4 T",   "4",      "4 D",
    "8 T",     "8",      "8 D",    "16 T",   "16",    "16 D",  "32 T",   "32",    "32 D"};

} // namespace

double MEditedFrequency(const MString& text)
{
    // Text that parses to infinity or NaN counts as 0 and so ends at the lower bound.
    double f = text.ToDouble();
    if (!std::isfinite(f))
        f = 0.0;
    // The unit is applied before the clamp, so "0.5 kHz" gives 500 and "30 kHz" gives 20000.
    if (text.FindNoCase(MString("kHz"), 0) >= 0)
        f *= 1000.0;
    // The lower bound stays above zero because MFrequencyToKey takes the logarithm of this result.
    f = std::min(f, 20000.0);
    return std::max(f, 1e-5);
}

int32_t MFrequencyToKey(double frequency, double tuning)
{
    // The factor is 12 / ln 2, which turns the natural logarithm into semitones, and 69 is the key
    // of A4. At a tuning of 440, 880 gives 12 + 69 = 81 and 450 gives about 69.39, so key 69.
    const double key = std::nearbyint(17.31234049066756 * std::log(frequency / tuning) + 69.0);
    // Clamping while still a double keeps the integer cast in range; an empty field, read as 1e-5,
    // lands on key 0.
    return int32_t(std::clamp(key, 0.0, 127.0));
}

double MKeyToFrequency(int32_t key, double tuning)
{
    // Twelve keys double the frequency: at 440, key 81 gives 880 and key 57 gives 220.
    return tuning * std::pow(2.0, (key - 69) / 12.0);
}

MString MFrequencyText(double frequency)
{
    return MString::FromDouble(frequency, 4);
}

bool MWantsNoteToFrequency(double minimum, double maximum)
{
    // Both comparisons are strict, so it is enough that the range overlaps 20..20000, but a range
    // of 0..20 gets no window.
    return maximum > 20.0 && minimum < 20000.0;
}

MControl* MCreateEntryPanel(MEditDialog& dialog, MValue& value)
{
    // The first matching type decides. A frequency outside the audible range returns null here and
    // is not tried against the later types.
    if (auto* frequency = dynamic_cast<MFrequencyBaseValue*>(&value))
        return MWantsNoteToFrequency(frequency->min, frequency->max) ? new MNoteToFrequencyWindow(dialog) : nullptr;
    // The number is the decimal logarithm of the frequency.
    if (auto* decimalLog = dynamic_cast<MLogFrequencyValue*>(&value))
        return MWantsNoteToFrequency(std::pow(10.0, decimalLog->min), std::pow(10.0, decimalLog->max))
                   ? new MNoteToFrequencyWindow(dialog)
                   : nullptr;
    if (dynamic_cast<MTimeValue*>(&value))
        return new MTempoPanel(dialog);
    if (dynamic_cast<MNoteNumberValue*>(&value))
        return new MNoteNumberWindow(dialog);
    return nullptr;
}

// --- note to frequency ---

MNoteToFrequencyWindow::MNoteToFrequencyWindow(MEditDialog& dialog)
    : MControl(dialog.GetExtrasPanel(), MString("NoteToFrequency")), m_dialog(dialog), m_edit(*dialog.GetEditor())
{
    m_piano = new MPiano(this, MString("Piano"), kScrollingPiano);
    SetClientControl(m_piano);
    // The click handler is what writes the field, so opening the window leaves the text alone
    // until a key is clicked.
    m_piano->clickEvent.Connect(this, &MNoteToFrequencyWindow::OnKeyChanged);
    SelectEditedKey();

    MControl* extras = dialog.GetExtrasPanel();
    // The piano goes in before the tuning and octave row. That row's controls are children of the
    // extras panel, yet they call back into this window and edit its m_tuning, so the window must
    // live as long as they do.
    PlaceInNewTopLayout(extras, this);
    auto row = std::make_unique<MSideLayout>(extras, MSideLayout::Top);
    row->Add(new MLabel(extras, MString("TuningLabel"), MCaptionRef(MString("Tuning"), 24)));
    // The tuning value lives in the window; the button edits it through its field.
    auto* tuning = new MLogValue(MValueBinding<double>::At(&m_tuning), 400.0, 480.0);
    m_tuningButton = new MValueButton(extras, MString("Tuning"), tuning, true);
    row->Add(m_tuningButton);
    m_down = new MButton(extras, MString("Octave down"), MCaptionRef(MString("Octave down"), 24));
    m_down->radioValue = -1; // the direction travels with the button
    m_down->onClick.Connect(this, &MNoteToFrequencyWindow::OnOctave);
    m_up = new MButton(extras, MString("Octave up"), MCaptionRef(MString("Octave up"), 24));
    m_up->radioValue = 1;
    m_up->onClick.Connect(this, &MNoteToFrequencyWindow::OnOctave);
    row->Add(m_down);
    row->Add(m_up);
    extras->AddLayout(std::move(row));
    RelayoutDialog(dialog);
}

void MNoteToFrequencyWindow::SetTuning(double hertz)
{
    // A value that is not finite keeps the old tuning; 390 becomes 400. Neither the text nor the
    // selected key is recomputed here.
    if (std::isfinite(hertz))
        m_tuning = std::clamp(hertz, 400.0, 480.0);
}

double MNoteToFrequencyWindow::GetEditedFrequency() const
{
    return MEditedFrequency(m_edit.GetText());
}

void MNoteToFrequencyWindow::SelectEditedKey()
{
    // Selecting from the text tells no click listener, so the text stays as typed.
    m_piano->SetSelectedKey(MFrequencyToKey(GetEditedFrequency(), m_tuning));
    m_piano->ScrollToKey(m_piano->GetSelectedKey());
    m_piano->SetShowSelectedKey(true);
    // The selected key is derived from the text, so the piano must not bring back a stored one.
    m_piano->SetFlag(EnableSaveState, false);
}

void MNoteToFrequencyWindow::LoadState(MXMLItem& node)
{
    MControl::LoadState(node);
    // Runs after the base class has loaded, so the edit text has the last word on the selected
    // key.
    SelectEditedKey();
}

void MNoteToFrequencyWindow::OnKeyChanged(MTwoValueEventPayload* payload)
{
    (void)payload;
    // The whole text is replaced, a typed "kHz" included: key 60 at 440 writes 261.6256, plain
    // hertz.
    m_edit.SetText(MFrequencyText(MKeyToFrequency(m_piano->GetSelectedKey(), m_tuning)));
}

void MNoteToFrequencyWindow::OnOctave(MEventPayload* payload)
{
    // The cast relies on this handler being connected to the two octave buttons only.
    const auto* button = static_cast<const MButton*>(payload->sender);
    // Works from the text, not from the selected key, so a frequency between two keys keeps its
    // offset: 450 goes up to 900. "1 kHz" goes up to 2000, without the unit.
    const double f = GetEditedFrequency() * (button->radioValue <= 0 ? 0.5 : 2.0);
    m_edit.SetText(MFrequencyText(f));
}

// --- note numbers ---

MNoteNumberWindow::MNoteNumberWindow(MEditDialog& dialog) : MControl(dialog.GetExtrasPanel(), MString("NoteToFrequency"))
{
    m_piano = new MPiano(this, MString("Piano"), kScrollingPiano);
    SetClientControl(m_piano);
    // The link reads and writes "<note> (<name>)" in the dialog's field.
    m_link = new MNoteToFrequencyPiano(this, dialog.GetEditor(), m_piano);
    // The link is needed for its wiring only and takes no visible part in the panel.
    m_link->SetVisible(false);
    m_piano->ScrollToKey(m_piano->GetSelectedKey());
    PlaceInNewTopLayout(dialog.GetExtrasPanel(), this);
    RelayoutDialog(dialog);
}

// --- tempo ---

const char* MTempoPanel::ChoiceText(int32_t index)
{
    return index >= 0 && index < kChoices ? kChoiceTexts[index] : "";
}

double MTempoPanel::NoteLength(int32_t choice, double tempo)
{
    // A tempo of 0, below or not finite would give "inf" or nonsense: no length then.
    if (choice < 0 || choice >= kChoices || !std::isfinite(tempo) || tempo <= 0.0)
        return -1.0;
    // One divisor per note value, the fraction of a whole note: 4 for "1/4", 0.5 for "2".
    static const double kDivisors[] = {128, 64, 32, 16, 8, 4, 2, 1, 0.5, 0.25, 0.125, 0.0625, 0.03125};
    double c = kDivisors[choice / 3];
    if (choice % 3 == 0)
        c *= 1.5;
    else if (choice % 3 == 2)
        c *= 2.0 / 3.0;
    // A whole note is four beats of 60000 / tempo ms, hence 240000. At 120, "1/4" gives 240000 /
    // (4 * 120) = 500, its triplet (divisor 6) 333.3333 and its dotted form (divisor 8/3) 750.
    return 240000.0 / (c * tempo);
}

MTempoPanel::MTempoPanel(MEditDialog& dialog)
    : MControl(dialog.GetExtrasPanel(), MString("NoteToFrequency")), m_edit(*dialog.GetEditor())
{
    auto top = std::make_unique<MSideLayout>(this, MSideLayout::Top);
    top->Add(new MLabel(this, MString("SyncLabel"), MCaptionRef(MString("Sync"), 24)));
    // Three columns: the triplet, plain and dotted form of one note value per row.
    m_selector = new MSelector(this, MString("Sync"), new MListValue(kChoiceTexts, kChoices, kQuarter), true);
    m_selector->selectorFlags |= MSelector::Grid;
    m_selector->columns = 3;
    m_selector->changeEvent.Connect(this, &MTempoPanel::OnSyncChanged);
    top->Add(m_selector);
    AddLayout(std::move(top));
    auto grid = std::make_unique<MGridLayout>(this, 1);
    m_tap = new MButton(this, MString("Tap"), MCaptionRef(MString("Tap"), 24));
    m_tap->minimalClientSize.width = 150;
    m_tap->SetFont(4); // "large1"
    m_tap->layoutRatioX = 0;
    m_tap->onClick.Connect(this, &MTempoPanel::OnTap);
    grid->Add(m_tap);
    AddLayout(std::move(grid));
    PlaceInNewTopLayout(dialog.GetExtrasPanel(), this);
    RelayoutDialog(dialog);
}

void MTempoPanel::SelectChoice(int32_t index)
{
    m_selector->SetSelected(MBinding<int32_t>::Value(index), false);
    // Called directly, so the text is written even when the same choice is selected again; the
    // handler ignores its payload, so null is fine.
    OnSyncChanged(nullptr);
}

int32_t MTempoPanel::GetChoice() const
{
    return m_selector->GetSelected();
}

void MTempoPanel::OnSyncChanged(MEventPayload* payload)
{
    (void)payload;
    // Relaxed order is enough, as the tempo is a single number that no other data depends on.
    const double length = NoteLength(GetChoice(), MAudioPlugin::currentHostTempo.load(std::memory_order_relaxed));
    if (length < 0.0)
        return;
    m_edit.SetText(MString::FromDouble(length, 4));
}

void MTempoPanel::OnTap(MEventPayload* payload)
{
    (void)payload;
    // Widening the 32-bit count to 64 bits keeps the differences below from overflowing. When the
    // count wraps to zero, the distance to the last tap becomes huge and simply starts a new
    // series.
    const int64_t now = int64_t(uint32_t(MPlatformMilliseconds()));
    const int64_t d = m_lastTap > now ? m_lastTap - now : now - m_lastTap;
    // More than two seconds since the last tap starts a new series: this tap is its origin and
    // writes no text yet.
    if (d > 2000)
    {
        m_firstTap = now;
        m_count = 0;
        m_lastTap = now;
        return;
    }
    // A tap within 10 ms of the last one is taken as a bounce and adds no interval.
    if (d >= 10)
        ++m_count;
    m_lastTap = now;
    // Guards the division when only a bounce has followed the first tap.
    if (m_count <= 0)
        return;
    // The mean over the whole series, cut to whole milliseconds: taps at 10000, 10500 and 11010
    // give 1010 / 2 = 505.
    MString text = MString::FromInteger((now - m_firstTap) / m_count, 10, 0, u' ');
    text.Append(MTextRef(" ms"));
    m_edit.SetText(text);
}

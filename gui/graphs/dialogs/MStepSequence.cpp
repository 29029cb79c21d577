/*
 * Edits a row of step values in a graph, directly in the count and array the caller passes in,
 * which must outlive the window. With a signal generator attached it also edits step shapes,
 * quantization and the base switch; without one it is a plain value editor, the form
 * EditEnvelopeSteps opens over storage kept in the window itself. Bulk edits write the data first
 * and then go through NotifyChanged, which commits, renders and raises the events, while a step
 * drawn in the graph travels through the layer's stepEvent. UpdateGrids brings axes, marks and
 * quantization levels in line with the current settings.
 */
#include "gui/graphs/dialogs/MStepSequence.h"

#include "core/system/ProcessorLevel.h"
#include "graphics/drawer/MDrawerToMBitmap.h"
#include "gui/controls/buttons/MButton.h"
#include "gui/controls/caption/MStaticControls.h"
#include "gui/controls/presets/MPresetBar.h"
#include "gui/controls/values/MKnobs.h"
#include "gui/framework/layout/MGridLayouts.h"
#include "gui/framework/layout/MSideLayouts.h"
#include "gui/framework/names/MKeywords.h"
#include "gui/framework/popup/MPopupWindow.h"
#include "gui/graphs/dialogs/MGeneratorWindowSupport.h"
#include "gui/graphs/editor/MGraphEditor.h"
#include "modulation/generators/MGeneratorShapes.h"
#include "modulation/generators/MIndexedValueLists.h"
#include "modulation/generators/MSignalGenerator.h"
#include "storage/settings/MXMLItem.h"
#include "windowing/styles/MStyleBase.h"

#include <algorithm>
#include <cmath>

namespace
{
// Keeps the low 48 bits, which is the modulus of the generator below.
constexpr uint64_t kRandomMask = (uint64_t(1) << 48) - 1;

// One draw of the shared 48-bit source on a local copy of its state.
uint32_t NextDraw(uint64_t& state)
{
    // A linear congruential step. The result is the upper 32 of the 48 bits, because the low bits
    // of such a generator repeat after short periods. From state 0 the state becomes 11 and the
    // draw is 0; the next draw is 4232237.
    state = (state * 25214903917ull + 11) & kRandomMask;
    return uint32_t(state >> 16);
}

MString Numbered(const char* prefix, int32_t n)
{
    MString text = MString::FromCString(prefix);
    text.Append(MString::FromInteger(n, 10, 0, u' '));
    return text;
}

MCaptionRef IconText(const char* text, const char* icon)
{
    MCaptionRef caption(MString::FromCString(text), 24);
    caption.MakePrivate().SetIcon(MKeywords::IconIndex(icon));
    return caption;
}

// Takes 64 bits so that the limit applies before narrowing: 4294967297 would turn into 1 as a
// 32-bit number, but here it ends at the upper limit.
int32_t ClampInt(int64_t v, int32_t lo, int32_t hi)
{
    return int32_t(std::clamp<int64_t>(v, lo, hi));
}
} // namespace

// --- the value with a special text ---

MInt32SpecialTextValue::MInt32SpecialTextValue(const MValueBinding<int32_t>& binding, int32_t special,
                                               const MString& text, int32_t minimum, int32_t maximum)
    : MInt32Value(binding, minimum, maximum), specialValue(special), specialText(text)
{
    // The increment grows with the range but never falls below 1: a range of 1 to 100 gives 0
    // after truncation and so 1, while 0 to 10000 gives 2. The subtraction is done in double so
    // that a very wide range cannot overflow.
    inc = std::max(1, int32_t((double(maximum) - minimum) * 0.00025));
    maxinc = inc * 10;
}

MString MInt32SpecialTextValue::ValueToText() const
{
    return GetNumber() == specialValue ? specialText : MInt32Value::ValueToText();
}

MString MInt32SpecialTextValue::GetStepText(int32_t index) const
{
    // Spreads the step indices evenly over 0 to 1, so with 5 steps index 2 lies at 0.5. Fewer than
    // two steps would divide by zero or less and are taken as position 0.
    const int32_t items = GetStepCount();
    const double x = items < 2 ? 0.0 : double(index) / double(items - 1);
    if (NormalizedToValue(x) == double(specialValue))
        return specialText;
    return NormalizedToText(x);
}

// --- the window ---

MStepSequence::MStepSequence(MControl* parent, const MString& id, const MString& title, int32_t* count,
                             double* values, MSignalGenerator* generator, MControl* ownerEditor)
    : MControl(MGuiRoot(parent->guiModule), id), m_count(count), m_values(values), m_generator(generator),
      m_ownerEditor(ownerEditor)
{
    // The window, owned by the parent's window (by none when the parent is a window itself).
    CreateWindow(parent->IsWindow() && parent->GetParent() == nullptr ? nullptr : parent, title, 1, MPoint{},
                 MSize{1, 1}, false);

    // Values and grids.
    *m_count = std::clamp(*m_count, kMinSteps, kMaxSteps);
    // Bound to the caller's count only after the clamp above, so the value starts inside its own
    // limits.
    m_countValue = new MInt32Value(MValueBinding<int32_t>::At(m_count), kMinSteps, kMaxSteps);
    m_countValue->inc = 1;
    m_countValue->maxinc = 10;
    m_stepGrid.SetIntegerMarks(0, 10, 1);
    m_percentGrid.SetPercentMarks(0, 100, 20);
    // Quantization for a window without a generator. The value 1 means off and is shown as such,
    // since a single level could not tell steps apart.
    m_ownQuantizationValue = std::make_unique<MInt32SpecialTextValue>(
        MValueBinding<int32_t>::At(&m_ownQuantization), 1, MString("Off"), 1, 100);
    m_quantizationValue = m_ownQuantizationValue.get();

    // The step layer and the event forwarding.
    m_layer.values = m_values;
    // The layer holds the address of the count, not a copy, so a changed number of steps needs no
    // further call to reach it.
    m_layer.count = m_count;
    m_layer.generator = generator;
    m_layer.ownerEditor = ownerEditor;
    m_layer.minimum = -1.0;
    m_layer.maximum = 1.0;
    m_layer.defaultValue = 0.0;
    m_layer.colorIndex = 1;
    m_layer.barColourIndex = 1;
    m_layer.secondColourIndex = 4;
    m_layer.stepFlags = MStepLayer::StepsAlongX | MStepLayer::PlainBars;
    SetCaptionType(2);
    if (generator)
    {
        // Steps edited in the graph are passed on to the generator's step value event, as if the
        // generator had raised it. The window's own handler is connected after this one.
        m_layer.stepEvent.Connect(&generator->tableEvents[MSignalGenerator::EventStepValues],
                                  &MValueEvent::PostOrExecute);
        generator->changeEvent.Connect(this, &MStepSequence::OnGeneratorChanged);
    }
    m_layer.stepEvent.Connect(this, &MStepSequence::OnStep);

    // The snapshot for Cancel.
    m_savedCount = *m_count;
    // Copies all kMaxSteps entries rather than the active ones, because the count can be raised
    // while the window is open and steps past the old count edited too.
    std::copy(m_values, m_values + kMaxSteps, m_savedValues);
    if (generator)
        std::copy(generator->StepTypes, generator->StepTypes + kMaxSteps, m_savedTypes);

    // "Base on 0%" (a caption-bar toggle where the window has a caption bar of its own).
    if (generator)
    {
        auto* base = new MButton(this, MString("StepBaseLowest"), MCaptionRef(MString("Base on 0%"), 24));
        base->buttonFlags |= MButton::Switchable | MButton::ToggleOnClick;
        base->switched.Assign(MBoolBinding::Outside(&generator->StepBaseLowest));
        // The base switch shares the count handler because it needs the same work: new grids and
        // axis, then commit, render and events.
        base->changeEvent.Connect(this, &MStepSequence::OnCountChanged);
        MSideLayout::AddTo(this, MSideLayout::Top)->Add(base);
    }

    // The graph.
    m_graph = new MGraphEditor(this, MString("graph"));
    m_graph->AddGraph(&m_layer, true);
    m_graph->minimalClientSize = MSize{300, 200};
    // Inverting the flags yields an int, hence the cast back to the width of the field.
    m_graph->optionsA = uint8_t(m_graph->optionsA & ~(MGraphEditor::ZoomX | MGraphEditor::ZoomY));
    SetClientControl(m_graph);

    // Ok and Cancel.
    if (auto* cancel = dynamic_cast<MButton*>(AddOkCancelButtons(0, nullptr, MString(), MString())))
        cancel->onClick.Connect(this, &MStepSequence::OnCancelClick);

    // Presets.
    m_presets.SetPresetDirectory(this, MString("MStepSequence"), nullptr, MString());
    m_presets.CreateRandomButton();
    m_presets.CreatePresetBar(1, true, true);
    m_presets.CreateClipboardButtons();
    MPresetBar::AddTo(this, m_presets);

    // The shapes.
    if (generator)
        BuildTypesPanel();

    // The knobs.
    auto grid = std::make_unique<MGridLayout>(this, generator ? 4 : 2);
    m_countKnob = new MKnob(this, MString("Count"), m_countValue, true);
    m_countKnob->SetCaption(MString("Number of steps"), 0);
    m_countKnob->SetLabel(MCaptionRef(MString("Number of steps"), 24));
    m_countKnob->changeEvent.Connect(this, &MStepSequence::OnCountChanged);
    grid->Add(m_countKnob);
    if (generator)
    {
        // The stored quantization is limited before the value is bound to it, for the same reason
        // as the step count.
        generator->StepQuantization = std::clamp(generator->StepQuantization, 1, 100);
        // The window gives up ownership here and keeps only the plain pointer, as the value now
        // goes to the knob. Without a generator no knob is made and the unique pointer goes on
        // owning it.
        m_ownQuantizationValue.release();
        m_quantizationValue->Bind(&generator->StepQuantization);
        m_quantizationKnob = new MKnob(this, MString("Quantization"), m_quantizationValue, true);
        m_quantizationKnob->SetCaption(MString("Quantization"), 0);
        m_quantizationKnob->SetLabel(MCaptionRef(MString("Quantization"), 24));
        m_quantizationKnob->changeEvent.Connect(this, &MStepSequence::OnQuantizationChanged);
        grid->Add(m_quantizationKnob);
    }
    AddLayout(std::move(grid));

    // The random buttons.
    if (generator)
    {
        AddLayout(std::make_unique<MOccupyBorderLayout>(this, 0, 8, 0, 0));
        auto row = std::make_unique<MSideLayout>(this, MSideLayout::Top);
        auto* randomValues = new MButton(this, MString("RandomValues"), IconText("Random values", "randomize"));
        randomValues->SetHelp(MString("<name><img icon=randomize> Random values</name> button generates random "
                                      "sequence of values, but keeps the shape of each step."));
        randomValues->onClick.Connect(this, &MStepSequence::OnRandomValuesClick);
        row->Add(randomValues);
        auto* randomShapes = new MButton(this, MString("RandomShapes"), IconText("Random shapes", "randomize"));
        randomShapes->SetHelp(MString("<name><img icon=randomize> Random shapes</name> button generates random "
                                      "sequence of shapes, but keeps the values of each step."));
        randomShapes->onClick.Connect(this, &MStepSequence::OnRandomShapesClick);
        row->Add(randomShapes);
        AddLayout(std::move(row));
    }

    // Has to come last, since it uses the graph, the count and whichever quantization value was
    // chosen above.
    UpdateGrids();
}

MStepSequence::~MStepSequence()
{
    // The generator lives longer than the window, so its change event must not keep a handler into
    // it. For that the generator has to be alive still at this point.
    if (m_generator)
        m_generator->changeEvent.DisconnectTarget(this);
    m_layer.stepEvent.DisconnectAll();
}

void MStepSequence::BuildTypesPanel()
{
    // The shape tables must exist before the loop, because MakeShapeIcon reads them.
    BuildShapeTables();
    auto* panel = new MPanel(this, MString("Types"), true);
    MSideLayout::AddTo(this, MSideLayout::Left)->Add(panel);
    MSideLayout* topLayout = MSideLayout::AddTo(panel, MSideLayout::Top);
    MGridLayout* grid = nullptr;
    m_icons.reserve(kShapeTypes);
    for (int32_t t = 0; t < kShapeTypes; ++t)
    {
        // Each bitmap is allocated on its own and owned by m_icons. The captions keep plain
        // pointers to them, so the bitmaps must not move or go while the buttons exist.
        m_icons.push_back(std::make_unique<MBitmap>());
        MakeShapeIcon(t, *m_icons.back());
        MCaptionRef caption;
        caption.MakePrivate().SetBitmap(m_icons.back().get());
        auto* button = new MButton(panel, Numbered("Type", t), caption);
        // The buttons form one radio group over the layer's selectedType: the button for type 3
        // stands for the value 3, and -1 stands for no type chosen.
        button->SetRadioValue(t);
        button->SetUnswitchedValue(-1);
        button->SetRadioGroupValue(&m_layer.selectedType);
        button->onClick.Connect(this, &MStepSequence::OnTypeClick);
        // Type 0 sits alone in the top row and the others fill a grid of four columns. The grid is
        // made in this first pass, so it is set by the time type 1 needs it.
        if (t == 0)
        {
            topLayout->Add(button);
            auto cells = std::make_unique<MGridLayout>(panel, 4);
            grid = cells.get();
            panel->AddLayout(std::move(cells));
        }
        else
            grid->Add(button);
    }
}

void MStepSequence::MakeShapeIcon(int32_t type, MBitmap& icon)
{
    MColor colour = MColor::FromRGBA(255, 255, 255, 255);
    if (MStyleBase* style = GetStyleInstance())
        colour = style->GetColor(1, this, MDrawer::StateEnabled);
    icon.SetSize(MSize{32, 32});
    // The background keeps the line colour and only drops its alpha, so soft edges do not pick up
    // a foreign tint.
    MColor clear = colour;
    clear.a = 0;
    icon.Fill(clear);
    // The fill colour is picked by the brightest channel. Black gets white, which also avoids the
    // division by zero; a dark colour is scaled until that channel is 255, so (100, 50, 20)
    // becomes (255, 127, 51); from 128 upwards the fill is black.
    const int32_t m = std::max({colour.r, colour.g, colour.b});
    MColor contrast;
    if (m == 0)
        contrast = MColor::FromRGBA(255, 255, 255, colour.a);
    else if (m < 128)
        contrast = MColor::FromRGBA(uint8_t(colour.r * 255 / m), uint8_t(colour.g * 255 / m),
                                    uint8_t(colour.b * 255 / m), colour.a);
    else
        contrast = MColor::FromRGBA(0, 0, 0, colour.a);
    MDrawerToMBitmap drawer(&icon);
    const float* shape = GetStepShape(type);
    MPointFArray line;
    // One column per pixel, taking every 32nd table entry up to index 992. Bitmap rows count
    // downwards, so a shape value of 1 gives v = 31 and reaches row 0, while 0 stays on row 31.
    for (int32_t i = 0; i < 32; ++i)
    {
        const float v = 31.0f * shape[32 * i];
        drawer.FillRectangle(MRect{i, 31 - int32_t(v), i, 31}, contrast, int32_t(MBlendMode::Overlay));
        line.Add(MPointF{double(i), double(31.0f - v)});
    }
    // Brings the outline down to the baseline at the right edge, whatever value the shape ends on.
    line.Add(MPointF{31.0, 31.0});
    MPen pen;
    pen.colour = colour;
    pen.colour.a = 255;
    pen.mode = int32_t(MBlendMode::Overlay);
    drawer.PolyLineF(line, pen, MPoint{});
}

void MStepSequence::UpdateGrids()
{
    const bool base = m_generator && m_generator->StepBaseLowest;
    // The grid is taken off the graph while its marks change and put back afterwards. The marks go
    // one past the count because n steps have n + 1 edges: 8 steps need 1 to 9.
    m_graph->gridX = nullptr;
    m_stepGrid.SetStepMarks(1, *m_count + 1, 1);
    m_graph->gridX = &m_stepGrid;
    m_graph->gridY = nullptr;
    m_layer.defaultValue = 0.0;
    m_graph->axisYMin = base ? 0.0 : -1.0;
    const int32_t q = m_quantizationValue->GetNumber();
    m_layer.quantizationLevels = q;
    // Below 2 there is no quantization and the axis shows percent, from 0 or -100 depending on the
    // base switch. Otherwise the marks number the levels from zero, so 5 levels read 0 to 4.
    if (q < 2)
    {
        m_percentGrid.SetPercentMarks(base ? 0 : -100, 100, 20);
        m_graph->gridY = &m_percentGrid;
    }
    else
    {
        m_levelGrid.SetIntegerMarks(0, q - 1, 1);
        m_graph->gridY = &m_levelGrid;
    }
    m_graph->Invalidate();
}

void MStepSequence::RaiseStepEvents()
{
    // Sends one pair of events for each active step; the payload carries the step's index, not its
    // value. Uses m_generator unchecked, so callers must have made sure there is one.
    for (int32_t i = 0; i < *m_count; ++i)
    {
        MValueEventPayload payload;
        payload.sender = this;
        payload.value = i;
        m_generator->tableEvents[MSignalGenerator::EventStepValues].ExecuteImmediately(&payload);
        m_generator->tableEvents[MSignalGenerator::EventStepTypes].ExecuteImmediately(&payload);
    }
}

void MStepSequence::NotifyChanged()
{
    // The order matters: settings are committed and rendered before any event goes out, so
    // listeners that read the generator find the new shape. Without a generator only the window's
    // own change event is raised.
    if (m_generator)
    {
        m_generator->CommitSettings();
        m_generator->Render();
        RaiseStepEvents();
    }
    MEventPayload payload;
    payload.sender = this;
    changeEvent.ExecuteImmediately(&payload);
    m_graph->Invalidate();
}

void MStepSequence::OnStep(MValueEventPayload* step)
{
    MEventPayload payload;
    // Passes the queue of the incoming event along, so the change is posted to the same place as
    // the step edit behind it.
    payload.queue = step->queue;
    payload.sender = this;
    changeEvent.PostOrExecute(&payload);
}

void MStepSequence::OnGeneratorChanged(MEventPayload*)
{
    // Follows generator changes made outside this window too, by refreshing controls and graph. It
    // raises no event of its own, which would otherwise go round in a circle.
    Actualise();
    m_graph->Invalidate();
}

void MStepSequence::OnCountChanged(MEventPayload*)
{
    UpdateGrids();
    NotifyChanged();
}

void MStepSequence::OnQuantizationChanged(MEventPayload*)
{
    // Steps already drawn keep their values; the new number of levels reaches the layer through
    // UpdateGrids and is also used by the next random values.
    UpdateGrids();
    m_graph->Invalidate();
}

void MStepSequence::OnCancelClick(MPointEventPayload*)
{
    OnCancel();
}

void MStepSequence::OnCancel()
{
    // Writes the whole snapshot back before notifying, so the generator renders once from complete
    // data. The grids follow afterwards because the restored count can differ.
    std::copy(m_savedValues, m_savedValues + kMaxSteps, m_values);
    *m_count = m_savedCount;
    if (m_generator)
        std::copy(m_savedTypes, m_savedTypes + kMaxSteps, m_generator->StepTypes);
    NotifyChanged();
    UpdateGrids();
}

void MStepSequence::OnRandomValuesClick(MPointEventPayload*)
{
    OnRandomValues();
}

void MStepSequence::OnRandomShapesClick(MPointEventPayload*)
{
    OnRandomShapes();
}

void MStepSequence::OnTypeClick(MPointEventPayload*)
{
    Invalidate();
}

void MStepSequence::OnRandomValues()
{
    // Draws from a local copy of the shared state and stores it once at the end, so the next use
    // continues the sequence instead of repeating it.
    uint64_t state = RandomState().load(std::memory_order_relaxed);
    const int32_t q = m_quantizationValue->GetNumber();
    for (int32_t i = 0; i < *m_count; ++i)
    {
        const uint32_t r = NextDraw(state);
        // Maps a draw to a fraction from 0 up to but not including 1; the largest draw is folded
        // to 0.
        const double f = r == 0xFFFFFFFFu ? 0.0 : double(r) / 4294967296.0;
        if (q < 2)
            m_values[i] = double(float(2.0 * f - 1.0));
        else
        {
            // Rounds the fraction to a level and spreads the levels over -1 to 1. With q = 5 and f
            // = 0.3, f * 4 = 1.2 gives level 1, which becomes 0.5 and then -0.5. The branch needs
            // q of at least 2, or q - 1 would be a zero divisor.
            const double k = std::nearbyint(f * double(q - 1));
            const float scaled = float(2.0 * k * (1.0 / double(q - 1)));
            m_values[i] = double(scaled - 1.0f);
        }
    }
    RandomState().store(state, std::memory_order_relaxed);
    NotifyChanged();
}

void MStepSequence::OnRandomShapes()
{
    // Shapes belong to the generator, so a plain value window has none to change.
    if (!m_generator)
        return;
    uint64_t state = RandomState().load(std::memory_order_relaxed);
    for (int32_t i = 0; i < *m_count; ++i)
        m_generator->StepTypes[i] = int32_t(NextDraw(state) % kShapeTypes);
    RandomState().store(state, std::memory_order_relaxed);
    NotifyChanged();
}

// --- presets ---

bool MStepSequence::SavePreset(MXMLItem& preset, int32_t index, MParameterView* parent, bool quiet,
                               const MString& name)
{
    MStoreContext context;
    if (!BeginPresetSave(*this, preset, index, parent, quiet, name, context))
        return false;
    preset.SetAttributeInt(MXMLKey(MString("Count")), *m_count);
    const int32_t q = m_quantizationValue->GetNumber();
    // Off is not written; LoadPreset takes a missing attribute as 1, so both sides must keep the
    // same default.
    if (q != 1)
        preset.SetAttributeInt(MXMLKey(MString("Quantization")), q);
    // All kMaxSteps values are stored but only the active types, which is why loading needs the
    // count before it reads the types. The same list functions serve both directions, with the
    // context deciding which.
    StoreDoubleList(context, m_values, kMaxSteps, "Item", 0);
    if (m_generator)
        StoreIntList(context, m_generator->StepTypes, *m_count, "Types", 0, 0);
    return true;
}

bool MStepSequence::LoadPreset(MXMLItem& preset, MParameterView*)
{
    MStoreContext context;
    context.Item = &preset;
    // Everything is read into copies first: a preset that throws half way changes nothing,
    // and a count from elsewhere is limited before it decides how many types are read.
    int32_t count = *m_count;
    if (const MVariant* v = preset.FindValue(MXMLKey(MString("Count"))))
        count = ClampInt(v->ToInt64(), kMinSteps, kMaxSteps);
    // A missing quantization means off, whereas a missing count above leaves the current one in
    // place.
    int32_t quantization = 1;
    if (const MVariant* v = preset.FindValue(MXMLKey(MString("Quantization"))))
        quantization = ClampInt(v->ToInt64(), 1, 100);
    double values[kMaxSteps];
    StoreDoubleList(context, values, kMaxSteps, "Item", 0);
    int32_t types[kMaxSteps];
    if (m_generator)
    {
        // Starts from the current types because only the first count entries are read; the rest
        // keep what they had.
        std::copy(m_generator->StepTypes, m_generator->StepTypes + kMaxSteps, types);
        StoreIntList(context, types, count, "Types", 0, 0);
    }

    *m_count = count;
    // Writes through the binding, so with a generator attached this sets its StepQuantization
    // directly.
    m_quantizationValue->Number() = quantization;
    for (int32_t i = 0; i < kMaxSteps; ++i)
        m_values[i] = std::clamp(values[i], -1.0, 1.0);
    // Types serve as table indices and are limited here, so a number from a foreign preset cannot
    // point outside the shapes.
    if (m_generator)
        for (int32_t i = 0; i < kMaxSteps; ++i)
            m_generator->StepTypes[i] = std::clamp(types[i], 0, kShapeTypes - 1);
    NotifyChanged();
    UpdateGrids();
    m_countKnob->Invalidate();
    return true;
}

// --- the envelope menu's use ---

namespace
{
// The data the window edits lives in the window itself, made before it: the window may outlive
// the caller's call by far.
struct MStepStorage
{
    int32_t count = 0;
    double values[MStepSequence::kMaxSteps] = {};
};

// The storage has to stay the first base: bases are built in the order listed here, and
// MStepSequence reads count and values in its constructor. They are torn down in reverse, so the
// data also outlasts the editor part.
class MEnvelopeStepWindow : private MStepStorage, public MStepSequence
{
public:
    MEnvelopeStepWindow(MControl* owner, int32_t stepCount, const double* stepValues, double base)
        : MStepStorage(Copy(stepCount, stepValues, base)),
          MStepSequence(owner, MString("EnvelopeStepSequencerEditor"), MString("Step sequencer"), &count,
                        values, nullptr, nullptr)
    {}
    int32_t GetCount() const { return count; }
    const double* GetValues() const { return values; }

private:
    // The steps past the given ones start at the reset value.
    static MStepStorage Copy(int32_t stepCount, const double* stepValues, double base)
    {
        MStepStorage storage;
        storage.count = stepCount;
        // Limits the copy to the array, while the count itself is clamped later by the
        // MStepSequence constructor. With 3 given values and a base of 0.5, entries 0 to 2 are
        // copied and all others become 0.5.
        const int32_t given = std::clamp(stepCount, 0, kMaxSteps);
        std::copy(stepValues, stepValues + given, storage.values);
        std::fill(storage.values + given, storage.values + kMaxSteps, base);
        return storage;
    }
};
} // namespace

void EditEnvelopeSteps(MControl* owner, int32_t count, const double* values, double minY, double maxY,
                       double base, std::function<void(int32_t count, const double* values)> answer)
{
    // Returns to the caller at once; the edited steps arrive later through the answer.
    auto* window = new MEnvelopeStepWindow(owner, count, values, base);
    // An empty or reversed range is ignored and the layer keeps its usual -1 to 1.
    if (maxY > minY)
    {
        window->GetLayer().minimum = minY;
        window->GetLayer().maximum = maxY;
        window->GetLayer().defaultValue = std::clamp(base, minY, maxY);
    }
    // The window is deleted after its answer; when owner goes first, it is closed unanswered.
    window->ShowAsync(
        [window, answer = std::move(answer)](int32_t result) {
            // Only result 1 delivers the steps; any other way of closing leaves the caller
            // uninformed. The values pointer leads into the window, so the receiver must copy what
            // it wants to keep before returning.
            if (result == 1 && answer)
                answer(window->GetCount(), window->GetValues());
        },
        true);
}

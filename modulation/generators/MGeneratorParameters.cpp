/*
 * Ties a signal generator's numbers to host parameters and keeps the two in step. Attach binds
 * four fixed parameters, and UpdateShapeParameters creates or drops a larger block, bound by
 * BindBlock, depending on whether the generator is assignable or the acm option is on. A real
 * parameter works on two numbers in the generator, the edited one and the rendering copy. Edits
 * made through parameters mark the generator as changed and are forwarded to its parameter events,
 * while edits made in the generator come back through its setting and table events and refresh the
 * matching parameter.
 */
#include "modulation/generators/MGeneratorParameters.h"

#include "modulation/generators/MGeneratorShapes.h"
#include "plugin/MAudioPlugin.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>

// ---------------------------------------------------------------------------------------------
// Parameter kinds

template <class Base> void MGeneratorRealParameterOf<Base>::ApplyNormalized(double x)
{
    // The base class stores the value first, so the generator is told only once the new number is
    // in place. Unlike SetNormalized, this path neither rebuilds harmonics itself nor checks
    // whether the value really changed.
    Base::ApplyNormalized(x);
    if (generator)
        generator->MarkChanged(regenerate, false);
}

// The order matters: the base stores the edited value, the rendering copy is synchronised,
// harmonics are rebuilt if this parameter feeds them, and only then is the generator marked. An
// unchanged value skips all of it, so setting the same number twice does not rebuild harmonics
// twice.
template <class Base> bool MGeneratorRealParameterOf<Base>::SetNormalized(double x)
{
    const bool changed = Base::SetNormalized(x);
    if (changed && generator)
    {
        // The rendering copy follows the edited value at once, as a commit would.
        this->SyncProcessingValue();
        if (regenerate)
            generator->GenerateHarmonics(generator->editedHarmonics);
        generator->MarkChanged(regenerate, true);
    }
    return changed;
}

// The member bodies live in this source file, so each base class in use needs an explicit
// instantiation here. A new base without one would fail at link time.
template class MGeneratorRealParameterOf<MRealParameter>;
template class MGeneratorRealParameterOf<MFloatParameter>;

// List and switch parameters never ask for a harmonic rebuild, hence the constant false, and they
// have no rendering copy to synchronise.
template <class Base> bool MGeneratorSteppedParameterOf<Base>::SetNormalized(double x)
{
    const bool changed = Base::SetNormalized(x);
    if (changed && generator)
        generator->MarkChanged(false, true);
    return changed;
}

// Calls the base setter rather than this class's own SetNormalized, so the generator is marked
// with false as the second argument, as on the real parameters' apply path. For a list the change
// notice goes out even if the value stayed the same.
template <class Base> void MGeneratorSteppedParameterOf<Base>::ApplyNormalized(double x)
{
    // The stepped kinds keep no separate processing number: the value is what processing reads.
    if (Base::SetNormalized(x) && generator)
        generator->MarkChanged(false, false);
    // A switch already raised its change event when it changed.
    if constexpr (!std::is_base_of_v<MSwitchParameter, Base>)
        this->NotifyChanged();
}

template class MGeneratorSteppedParameterOf<MListParameter>;
template class MGeneratorSteppedParameterOf<MSwitchParameter>;

void MGeneratorCurveParameters::SetValueRealtime(int32_t index, double x)
{
    MGraphPointParameters::SetValueRealtime(index, x);
    // With no point parameters there is nothing the call could have moved, so the generator is not
    // marked.
    if (generator && !parameters.empty())
        generator->MarkChanged(false, false);
}

// ---------------------------------------------------------------------------------------------
// Binding

namespace
{
MString Text(const char* text)
{
    return MString::FromCString(text);
}

// Callers pass a prefix that ends in a space and a number counted from 1, so the first step gives
// "Value 1".
MString Numbered(const char* prefix, int32_t n)
{
    const std::string text = std::string(prefix) + std::to_string(n);
    return MString::FromCString(text.c_str());
}

// Touches just the one bit and leaves the other bits of flags0 as they were.
void SetAutomatable(MParameter& p, bool on)
{
    if (on)
        p.flags0 |= MParameterBase::F0Automatable;
    else
        p.flags0 &= uint8_t(~MParameterBase::F0Automatable);
}

const char* const* StepShapeNames()
{
    // The table is filled on the first call and lives as long as the program, so the returned
    // pointer can be kept. Step shapes follow the wave shapes in the common numbering, so step
    // type 0 takes the name of shape kWaveShapeCount.
    static const char* const* names = [] {
        static const char* table[kStepShapeCount];
        for (int32_t t = 0; t < kStepShapeCount; ++t)
            table[t] = GetShapeName(kWaveShapeCount + t);
        return table;
    }();
    return names;
}

// How one real is bound: its range (lo == hi: the value's own 0..1 and default 0, else the
// range with the generator's current value as default), group, automatable flag.
struct RealBinding
{
    double lo = 0, hi = 0;
    int32_t group = 0;
    bool automatable = false;
};
} // namespace

namespace
{
// Connects one real parameter to its pair of numbers in the generator. The template covers
// different parameter and number types, and the two pointers at the end choose who may refresh the
// parameter and which handler hears its changes.
template <class P, class T>
void BindReal(MGeneratorParameters& set, P& p, const MString& display, T& edited, T& rendering,
              const RealBinding& how, MBareEvent* settingEvent,
              void (MGeneratorParameters::*forward)(MEventPayload*))
{
    p.generator = set.generator;
    if (how.lo != how.hi)
    {
        // The limits may come in either order. The default is the number the generator holds at
        // this moment, so binding again after an edit makes the edited number the new default.
        p.value.SetRange(T(std::min(how.lo, how.hi)), T(std::max(how.lo, how.hi)));
        p.value.SetDefault(edited);
    }
    p.SetupReal(nullptr, display, Text("~"), MString());
    // The set's own group number acts as a lower bound. With groupNumber 0, a group of 78 stays
    // 78; with groupNumber 100000 it becomes 100000, while 110500 would be kept.
    p.groupIndex = std::max(how.group, set.groupNumber);
    SetAutomatable(p, how.automatable);
    // The parameter is given the addresses of the generator's own numbers, so the generator has to
    // stay alive for as long as the parameter is in use.
    p.value.Bind(&edited);
    p.processingValue = &rendering;
    // Both sides start out marked as changed, so the first look at either one picks up the number
    // just bound.
    p.value.SetChanged(true);
    p.processingChanged = true;
    // Null for array entries such as step values: those are announced by index through the
    // generator's table events instead of one event per setting.
    if (settingEvent)
        settingEvent->Connect(&p, &P::OnGeneratorChanged);
    p.changeEvent().Connect(&set, forward);
}
} // namespace

MGeneratorParameters::MGeneratorParameters() = default;

MGeneratorParameters::~MGeneratorParameters()
{
    // The block goes first, while the owner and the group registration are still in place.
    m_block.reset();
    if (owner && m_registered)
        owner->RemoveParameterGroup(this);
}

// Can be called again to move the set to another owner or generator. A null generator is accepted:
// the name, features and group registration are still set, but no parameter is bound.
void MGeneratorParameters::Attach(MHostParameterList* newOwner, MSignalGenerator* target,
                                  const MString& setName, bool registerGroup,
                                  const MGeneratorFeatures& offered)
{
    // Has to run before the owner is overwritten below, since the group must be removed from the
    // list it was added to.
    if (owner && m_registered)
        owner->RemoveParameterGroup(this);
    m_registered = false;
    // The block's parameters are bound to the previous generator's numbers, so they are dropped
    // before the generator changes. UpdateShapeParameters builds a new block at the end if one is
    // needed.
    m_block.reset();
    owner = newOwner;
    generator = target;
    name = setName;
    features = offered;
    if (registerGroup && owner)
    {
        owner->AddParameterGroup(this);
        m_registered = true;
    }
    if (!generator)
        return;
    MSignalGenerator& g = *generator;
    // The four fixed parameters share a range starting at 0 and pass group 0, so for them the
    // set's groupNumber decides, as long as it is not negative.
    const auto fixed = [&](MGeneratorRealParameter& p, const char* display, double& edited, double& rendering,
                           double hi, MSignalGenerator::SettingEvent event) {
        BindReal(*this, p, Text(display), edited, rendering, {0.0, hi, 0, fixedAutomatable},
                 &g.settingEvents[event], &MGeneratorParameters::OnFixedChanged);
    };
    fixed(shapeParameter, "Shape", g.edited.value, g.shape.value, 15.0, MSignalGenerator::EventShape);
    shapeParameter.value.inc = 0.01;
    shapeParameter.value.maxinc = 0.1;
    fixed(customMorph, "Custom morph", g.edited.EnvelopeDepth, g.shape.EnvelopeDepth, 1.0,
          MSignalGenerator::EventEnvelopeDepth);
    fixed(stepSequencer, "Step sequencer", g.edited.StepDepth, g.shape.StepDepth, 1.0,
          MSignalGenerator::EventStepDepth);
    fixed(smoothness, "Smoothness", g.edited.Smoothness, g.shape.Smoothness, 1.0,
          MSignalGenerator::EventSmoothness);

    if (!m_tableHandlers)
    {
        m_tableHandlers = true;
        // Table events carry the index of the changed entry in their payload, so one handler
        // serves a whole array.
        g.tableEvents[MSignalGenerator::EventStepValues].Connect(this, &MGeneratorParameters::OnStepValue);
        g.tableEvents[MSignalGenerator::EventStepTypes].Connect(this, &MGeneratorParameters::OnStepType);
        g.tableEvents[MSignalGenerator::EventShapeHarmonicLevels].Connect(
            this, &MGeneratorParameters::OnShapeLevel);
        g.tableEvents[MSignalGenerator::EventShapeHarmonicPhases].Connect(
            this, &MGeneratorParameters::OnShapePhase);
        g.tableEvents[MSignalGenerator::EventHarmonicLevels].Connect(this,
                                                                     &MGeneratorParameters::OnTableLevel);
        g.tableEvents[MSignalGenerator::EventHarmonicPhases].Connect(this,
                                                                     &MGeneratorParameters::OnTablePhase);
    }
    UpdateShapeParameters();
}

// Returns true if a block exists now or was dropped by this call, and false only if there was none
// and none is wanted. Calling it again while a block is wanted keeps the existing one.
bool MGeneratorParameters::UpdateShapeParameters()
{
    const bool wanted = generator && (generator->Assignable || MAudioPlugin::ProcessOptions().acm);
    if (!wanted)
    {
        const bool had = m_block != nullptr;
        m_block.reset();
        return had;
    }
    if (m_block)
        return true;
    // The block is bound before it is published, so if binding throws, m_block stays null. Moving
    // the pointer does not move the block itself, so addresses taken during binding stay valid.
    auto block = std::make_unique<MShapeParameterSet>();
    BindBlock(*block);
    m_block = std::move(block);
    return true;
}

// Needs a non-null generator, which UpdateShapeParameters has checked. The feature and section
// tests here go together with those in ForEachParameter: whatever that method visits must have
// been bound here.
void MGeneratorParameters::BindBlock(MShapeParameterSet& b)
{
    MSignalGenerator& g = *generator;
    using G = MSignalGenerator;
    const bool block = blockAutomatable;
    const bool shapeAutomatable = block && (sections & SectionShapeAutomatable);
    const auto shapeReal = [&](MGeneratorRealParameter& p, const MString& display, double& edited,
                               double& rendering, RealBinding how, int32_t event) {
        // A negative event number means that the value has no setting event of its own, as with
        // steps and shape harmonics.
        BindReal(*this, p, display, edited, rendering, how, event >= 0 ? &g.settingEvents[event] : nullptr,
                 &MGeneratorParameters::OnShapeChanged);
    };

    if (features.stepSequencer)
    {
        for (int32_t i = 0; i < kGeneratorSteps; ++i)
        {
            MGeneratorRealParameter& p = b.stepValues[i];
            // The range is set by hand and the binding below passes 0 and 0, so BindReal leaves it
            // alone. The result is a range of -1 to 1 without taking the current step value as the
            // default.
            p.value.SetRange(-1.0, 1.0);
            shapeReal(p, Numbered("Value ", i + 1), g.edited.Steps[i], g.shape.Steps[i], {0, 0, 78, block},
                      -1);
        }
        for (int32_t i = 0; i < kGeneratorSteps; ++i)
        {
            MGeneratorListParameter& p = b.stepTypes[i];
            p.generator = &g;
            p.value.SetItems(StepShapeNames(), kStepShapeCount);
            // The default must be a valid list index, so an out-of-range type is clamped for this
            // purpose: -1 becomes 0. StepTypes itself is not corrected here.
            p.SetupChoice(nullptr, Numbered("Shape ", i + 1), Text("~"), MString(),
                          std::clamp(g.StepTypes[i], 0, kStepShapeCount - 1));
            // The list works directly on the generator's array, with no separate rendering copy.
            p.value.Bind(&g.StepTypes[i]);
            p.groupIndex = std::max(78, groupNumber);
            SetAutomatable(p, block);
            p.changeEvent().Connect(this, &MGeneratorParameters::OnShapeChanged);
        }
    }
    shapeReal(b.phase, Text("Phase"), g.edited.Phase, g.shape.Phase, {-1, 1, 78, block}, G::EventPhase);
    shapeReal(b.skew, Text("Skew"), g.edited.Skew, g.shape.Skew, {-1, 1, 78, block}, G::EventSkew);
    shapeReal(b.fullSkew, Text("Full skew"), g.edited.FullSkew, g.shape.FullSkew, {-1, 1, 78, block},
              G::EventFullSkew);
    shapeReal(b.halve, Text("Halve"), g.edited.Halve, g.shape.Halve, {-1, 1, 78, block}, G::EventHalve);

    MGeneratorSwitchParameter& invert = b.invert;
    invert.generator = &g;
    invert.Setup(nullptr, Text("Invert"), Text("~"), MString(), g.Invert != 0, 0, false);
    // The switch reads and writes the generator's own flag, so an edit is visible to the generator
    // without a copying step.
    invert.valuePtr = &g.Invert;
    invert.groupIndex = std::max(150000, groupNumber);
    SetAutomatable(invert, block);
    g.settingEvents[G::EventInvert].Connect(&invert, &MGeneratorSwitchParameter::OnGeneratorChanged);
    invert.changeEvent().Connect(this, &MGeneratorParameters::OnShapeChanged);

    // Shown as "Custom sample" but bound to Depth. It passes false for automation, whatever
    // blockAutomatable says.
    shapeReal(b.customSample, Text("Custom sample"), g.edited.Depth, g.shape.Depth, {0, 1, 130300, false},
              G::EventDepth);

    const bool pointsAutomatable = block && (sections & SectionPointsAutomatable);
    const auto points = [&](MGeneratorCurveParameters& group, MEnvelope& curve) {
        // These fields are set before Attach so that they are already in place when it runs. The
        // name is left empty here and filled in by RegisterParameters.
        group.groupNumber = 90000;
        group.automatable = pointsAutomatable;
        group.generator = &g;
        group.Attach(owner, &curve, MString(), false, MAudioPlugin::ProcessOptions().acm);
    };
    if (features.customShape)
        points(b.envelopePoints, g.Envelope);
    if (features.transformation)
    {
        points(b.transformPoints, g.Transform);
        points(b.amplitudeTransformPoints, g.AmplitudeTransform);
    }
    if (features.shapeHarmonics)
        for (int32_t n = 0; n < kGeneratorAddedHarmonics; ++n)
        {
            shapeReal(b.shapeLevels[n], Numbered("Level ", n + 1), g.edited.HarmonicAmplitudes[n],
                      g.shape.HarmonicAmplitudes[n], {-1, 1, 78, shapeAutomatable}, -1);
            // Phases pass an empty range and so keep the parameter's own 0 to 1 with default 0,
            // while levels run from -1 to 1 with the current level as default.
            shapeReal(b.shapePhases[n], Numbered("Phase ", n + 1), g.edited.HarmonicPhases[n],
                      g.shape.HarmonicPhases[n], {0, 0, 78, shapeAutomatable}, -1);
        }
    shapeReal(b.scale, Text("Scale"), g.edited.PostScale, g.shape.PostScale,
              {0, 10, 110500, shapeAutomatable}, G::EventPostScale);
    shapeReal(b.offset, Text("Offset"), g.edited.PostAdd, g.shape.PostAdd, {-1, 1, 110500, shapeAutomatable},
              G::EventPostAdd);

    // Everything below belongs to the harmonic generator. A set without that section stops here,
    // and its generator parameters stay unbound.
    if (!(sections & SectionGenerator))
        return;
    MGeneratorHarmonicsBlock& e = g.editedHarmonics;
    MGeneratorHarmonicsBlock& r = g.harmonics;
    const auto generatorReal = [&](MGeneratorRealParameter& p, const char* display, double& edited,
                                   double& rendering, double lo, double hi, int32_t event) {
        // With this flag set, an edit makes SetNormalized run GenerateHarmonics on the edited
        // block. The table entries further down are bound without setting it, so changing a single
        // level or phase does not ask for a rebuild.
        p.regenerate = true;
        BindReal(*this, p, Text(display), edited, rendering, {lo, hi, 90000, block}, &g.settingEvents[event],
                 &MGeneratorParameters::OnGeneratorChanged);
    };
    generatorReal(b.harmonicity, "Harmonicity", e.Harmonicity, r.Harmonicity, -1, 1, G::EventHarmonicity);
    generatorReal(b.slope, "Slope", e.Slope, r.Slope, -1, 1, G::EventSlope);
    generatorReal(b.fullness, "Fullness", e.Fullness, r.Fullness, 0, 0, G::EventFullness);
    generatorReal(b.fundamentalMinimum, "Fundamental minimum", e.FundamentalMinimum, r.FundamentalMinimum, 0,
                  0, G::EventFundamentalMinimum);
    generatorReal(b.sampleRatio, "Sample ratio", e.SampleRatio, r.SampleRatio, 0, 0, G::EventSampleRatio);
    generatorReal(b.sharpen, "Sharpen", e.PostProcess.Sharpen, r.PostProcess.Sharpen, -1, 1, G::EventSharpen);
    generatorReal(b.noise, "Noise", e.PostProcess.Noise, r.PostProcess.Noise, 0, 0, G::EventNoise);
    generatorReal(b.clean, "Clean", e.PostProcess.Clean, r.PostProcess.Clean, 0, 0, G::EventClean);
    generatorReal(b.compress, "Compress", e.PostProcess.Compress, r.PostProcess.Compress, 0, 0,
                  G::EventCompress);
    generatorReal(b.harmonize, "Harmonize", e.PostProcess.Harmonize, r.PostProcess.Harmonize, 0, 0,
                  G::EventHarmonize);
    // Only the first kTableParameters harmonics get parameters. OnTableEntry deals with edits to
    // the others by copying them itself.
    if (features.harmonicTables)
        for (int32_t n = 0; n < MShapeParameterSet::kTableParameters; ++n)
        {
            BindReal(*this, b.levels[n], Numbered("Level ", n + 1), e.Magnitudes[n], r.Magnitudes[n],
                     {0, 0, 90000, block}, nullptr, &MGeneratorParameters::OnTableChanged);
            BindReal(*this, b.phases[n], Numbered("Phase ", n + 1), e.Phases[n], r.Phases[n],
                     {0, 0, 90000, block}, nullptr, &MGeneratorParameters::OnTableChanged);
        }
}

// ---------------------------------------------------------------------------------------------
// Registration and links

void MGeneratorParameters::ForEachParameter(const std::function<void(MParameter&, const MString&)>& visit)
{
    // The order of the visits is the order in which RegisterParameters hands the parameters to the
    // host list, so moving a line here changes the order of registration.
    visit(shapeParameter, name);
    visit(customMorph, name);
    visit(stepSequencer, name);
    visit(smoothness, name);
    // Without a block only the four fixed parameters exist, so the visit ends here.
    MShapeParameterSet* b = m_block.get();
    if (!b)
        return;
    visit(b->customSample, name);
    if (features.stepSequencer)
    {
        const MString prefix = MString::JoinWithDash(name, Text("Step sequencer"));
        for (auto& p : b->stepValues)
            visit(p, prefix);
        for (auto& p : b->stepTypes)
            visit(p, prefix);
    }
    const MString transformations = MString::JoinWithDash(name, Text("Transformations"));
    for (MParameter* p : {static_cast<MParameter*>(&b->phase), static_cast<MParameter*>(&b->skew),
                          static_cast<MParameter*>(&b->fullSkew), static_cast<MParameter*>(&b->halve),
                          static_cast<MParameter*>(&b->invert)})
        visit(*p, transformations);
    const auto group = [&](MGeneratorCurveParameters& points, const char* title) {
        const MString prefix = MString::JoinWithDash(name, Text(title));
        for (auto& p : points.parameters)
            visit(*p, prefix);
    };
    // BindBlock attaches the point groups whether or not this section bit is set; the bit decides
    // only if their parameters are visited, and so registered or searched for links.
    if (sections & SectionPointGroups)
    {
        if (features.customShape)
            group(b->envelopePoints, "Custom shape");
        if (features.transformation)
        {
            group(b->transformPoints, "Shape transformation");
            group(b->amplitudeTransformPoints, "Shape amplitude transformation");
        }
    }
    if (features.shapeHarmonics)
    {
        const MString prefix = MString::JoinWithDash(name, Text("Shape harmonics"));
        for (int32_t n = 0; n < kGeneratorAddedHarmonics; ++n)
        {
            visit(b->shapeLevels[n], prefix);
            visit(b->shapePhases[n], prefix);
        }
    }
    const MString post = MString::JoinWithDash(name, Text("Shape post-processing"));
    visit(b->scale, post);
    visit(b->offset, post);
    if (!(sections & SectionGenerator))
        return;
    const MString generatorPrefix = MString::JoinWithDash(name, Text("Generator"));
    for (MGeneratorRealParameter* p :
         {&b->harmonicity, &b->slope, &b->fullness, &b->fundamentalMinimum, &b->sampleRatio})
        visit(*p, generatorPrefix);
    const MString postPrefix = MString::JoinWithDash(name, Text("Post-processor"));
    for (MGeneratorRealParameter* p : {&b->sharpen, &b->noise, &b->clean, &b->compress, &b->harmonize})
        visit(*p, postPrefix);
    if (features.harmonicTables)
    {
        const MString prefix = MString::JoinWithDash(name, Text("Harmonics"));
        for (int32_t n = 0; n < MShapeParameterSet::kTableParameters; ++n)
        {
            visit(b->levels[n], prefix);
            visit(b->phases[n], prefix);
        }
    }
}

// Has to follow Attach, because it walks the parameters that exist at the time of the call. A
// block created later is not registered by this call.
void MGeneratorParameters::RegisterParameters(MHostParameterList& list)
{
    if (generator)
        generator->parameterLink = this;
    if (MShapeParameterSet* b = m_block.get())
    {
        const auto mark = [&](MGeneratorCurveParameters& points, const char* title) {
            // The point groups were attached with an empty name, so they get their full name here,
            // built from the same titles that ForEachParameter uses for its prefixes.
            points.name = MString::JoinWithDash(name, Text(title));
            if (points.curve)
                points.curve->DriveByParameters();
        };
        if (sections & SectionPointGroups)
        {
            if (features.customShape)
                mark(b->envelopePoints, "Custom shape");
            if (features.transformation)
            {
                mark(b->transformPoints, "Shape transformation");
                mark(b->amplitudeTransformPoints, "Shape amplitude transformation");
            }
        }
    }
    // Each parameter is added with the prefix of its section, for example the set's name joined
    // with "Transformations" for phase and skew.
    ForEachParameter([&](MParameter& p, const MString& prefix) { list.AddHostParameter(&p, prefix); });
}

// More than a query: when no parameter turns out to be linked, it clears Assignable, and the next
// UpdateShapeParameters drops the block unless the acm option keeps it. A generator that is not
// assignable gives false without a search.
bool MGeneratorParameters::HasLinkedParameter(const std::function<bool(const MParameter*)>& isLinked)
{
    if (!generator || !generator->Assignable)
        return false;
    bool linked = false;
    // The walk cannot stop early, but once a link is found isLinked is not called again.
    ForEachParameter([&](MParameter& p, const MString&) { linked = linked || isLinked(&p); });
    if (!linked)
        generator->Assignable = 0;
    return linked;
}

bool MGeneratorParameters::HasLinkedParameter(MAudioPlugin& root)
{
    return HasLinkedParameter([&root](const MParameter* p) { return root.IsParameterLinked(p); });
}

// ---------------------------------------------------------------------------------------------
// Events

namespace
{
template <class P, size_t N> void Refresh(P (&family)[N], const MValueEventPayload* payload, int32_t used)
{
    // The index is checked as a 64-bit number before it is used, against both the array size and
    // the number of entries in use. A negative or too large index is ignored.
    const int64_t i = payload->value;
    if (i >= 0 && i < int64_t(N) && i < used)
        family[i].Update(true, false, true);
}
} // namespace

void MGeneratorParameters::OnStepValue(MValueEventPayload* payload)
{
    // The table handlers are connected apart from the block, so an event can arrive while no block
    // exists, or when the feature is off and the steps were never bound.
    if (m_block && features.stepSequencer)
        Refresh(m_block->stepValues, payload, kGeneratorSteps);
}

void MGeneratorParameters::OnStepType(MValueEventPayload* payload)
{
    if (m_block && features.stepSequencer)
        Refresh(m_block->stepTypes, payload, kGeneratorSteps);
}

void MGeneratorParameters::OnShapeLevel(MValueEventPayload* payload)
{
    if (m_block && features.shapeHarmonics)
        Refresh(m_block->shapeLevels, payload, kGeneratorAddedHarmonics);
}

void MGeneratorParameters::OnShapePhase(MValueEventPayload* payload)
{
    if (m_block && features.shapeHarmonics)
        Refresh(m_block->shapePhases, payload, kGeneratorAddedHarmonics);
}

// Handles an edit of one harmonic made in the generator. If a bound parameter covers the entry,
// that parameter is refreshed; otherwise the number is copied here. An index outside the harmonic
// table is dropped.
void MGeneratorParameters::OnTableEntry(MValueEventPayload* payload, bool levels)
{
    const int64_t i = payload->value;
    if (i < 0 || i >= kGeneratorHarmonics || !generator)
        return;
    if (m_block && features.harmonicTables && (sections & SectionGenerator) &&
        i < MShapeParameterSet::kTableParameters)
    {
        (levels ? m_block->levels : m_block->phases)[i].Update(true, false, true);
        // The refreshed parameter was bound with the address of the rendering number, so the
        // direct copy below is only for entries without a parameter.
        return;
    }
    // No parameter shows the entry: the edit goes straight to the rendering copy.
    MSignalGenerator& g = *generator;
    // Copies just the one entry, so other edited entries are not carried over with it.
    if (levels)
        g.harmonics.Magnitudes[i] = g.editedHarmonics.Magnitudes[i];
    else
        g.harmonics.Phases[i] = g.editedHarmonics.Phases[i];
    // The false keeps this from asking for a rebuild, since the entry was set directly and not
    // derived from the generator settings.
    g.MarkChanged(false, true);
}

void MGeneratorParameters::OnTableLevel(MValueEventPayload* payload)
{
    OnTableEntry(payload, true);
}

void MGeneratorParameters::OnTablePhase(MValueEventPayload* payload)
{
    OnTableEntry(payload, false);
}

namespace
{
// Last stop for all four change handlers: the payload is passed on unchanged to the chosen event
// of the generator. With no generator attached the change is dropped.
void Forward(MSignalGenerator* generator, MSignalGenerator::ParameterEvent event, MEventPayload* payload)
{
    if (generator)
        generator->parameterEvents[event].PostOrExecute(payload);
}
} // namespace

// Each family of parameters has its own handler and its own generator event, so a listener can
// tell a fixed parameter from a shape, generator or table one. BindReal connects the handler it is
// given as its last argument.
void MGeneratorParameters::OnFixedChanged(MEventPayload* payload)
{
    Forward(generator, MSignalGenerator::EventFixedParameters, payload);
}

void MGeneratorParameters::OnShapeChanged(MEventPayload* payload)
{
    Forward(generator, MSignalGenerator::EventShapeParameters, payload);
}

void MGeneratorParameters::OnGeneratorChanged(MEventPayload* payload)
{
    Forward(generator, MSignalGenerator::EventGeneratorParameters, payload);
}

void MGeneratorParameters::OnTableChanged(MEventPayload* payload)
{
    Forward(generator, MSignalGenerator::EventTableParameters, payload);
}

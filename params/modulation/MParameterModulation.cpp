/*
 * Computes how far modulation moves a parameter's position, as one value per block or one per
 * sample. Each group takes a source through a slot's inversion, curve and amount and folds further
 * slots into it; the sum of the groups then passes an optional curve and the depth, and drift is
 * added last. Rendered source blocks, random numbers and drift states live in a context that
 * parameters share, so Reserve must come before rendering and BeginPass before each pass. One
 * routine both saves and loads the settings, and the free functions at the end apply the offset to
 * a parameter's value.
 */
#include "params/modulation/MParameterModulation.h"

#include "core/containers/MNameLists.h"
#include "kernels/vectorlib/VectorLib.h"
#include "params/MHostParameterList.h"
#include "params/curves/MEnvelope.h"
#include "params/curves/MEnvelopeSegments.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
constexpr double kL1 = 6.907755278982137; // ln 1000
constexpr double kL2 = 2.995732273553991; // ln 20
constexpr int32_t kScratch = 1024;        // samples per stack scratch block

const char* const kSlotNames[4] = {"A", "B", "C", "D"};

// A new curve for a modulation: the line 0 to 1 on a value range of -1..1.
std::unique_ptr<MEnvelope> NewLineCurve(MLock* lock)
{
    auto curve = std::make_unique<MEnvelope>();
    curve->lock = lock;
    curve->MinY = -1;
    curve->MaxY = 1;
    curve->SetLine(0, 1);
    return curve;
}

// The curve at x through its segment list, rebuilt when the curve changed.
double CurveValue(MEnvelope& curve, MEnvelopeSegments& segments, double x)
{
    segments.Build(curve, false, false);
    return segments.Value(x);
}

double Wrap(double r, bool circular)
{
    // Circular positions keep only their fraction, so 1.2 becomes 0.2 and -0.25 becomes 9.75 - 9 =
    // 0.75. Others stop at the ends, where the same inputs give 1 and 0.
    if (circular)
        return (r + 10) - std::floor(r + 10);
    return std::min(std::max(r, 0.0), 1.0);
}

// The position stands for 20 * 1000^x, which runs from 20 at 0 to 20000 at 1, and m is added on
// that linear scale at 10000 per unit. With x = 1/3 and m = 0.18, 200 + 1800 = 2000, which maps
// back to 2/3. The limits 20 and 20000 keep the logarithm's argument positive and the result
// within 0..1, up to rounding.
double FrequencyShift(double x, double m)
{
    const double f = std::min(std::exp(x * kL1 + kL2) + 10000 * m, 20000.0);
    return std::log(std::max(f, 20.0)) * (1 / kL1) - kL2 / kL1;
}

MXMLKey Key(const std::string& name)
{
    return MXMLKey(MString::FromCString(name.c_str()));
}

const MVariant* Find(const MXMLItem* item, const std::string& name)
{
    const MXMLAttribute* a = item->FindAttribute(Key(name));
    return a ? &a->value : nullptr;
}

// An on/off attribute: saved as 1 (or 0 for a switch that is on when absent) only when it
// differs from its absent value.
void Switch(const MStoreContext& context, const std::string& name, bool& field, bool absent)
{
    if (context.IsSaving())
    {
        if (field != absent)
        {
            MVariant v;
            v.SetInt8(field ? 1 : 0);
            context.Item->SetAttribute(Key(name), v);
        }
        return;
    }
    const MVariant* v = Find(context.Item, name);
    // An absent attribute resets the field, so loading over earlier settings leaves no old switch
    // behind.
    field = v ? v->ToBool() : absent;
}

// A count pulled into 0..4 on loading: the model has four groups of four slots.
void StoreCount(const MStoreContext& context, int32_t& field)
{
    if (context.IsSaving())
    {
        if (field != 0)
            context.Item->SetAttributeInt(Key("Count"), field);
        return;
    }
    const MVariant* v = Find(context.Item, "Count");
    // Loops index groups and slots up to this count, so a stored 9 has to become 4, and a negative
    // number 0, before it is used.
    field = std::clamp(v ? v->ToInt() : 0, 0, 4);
}

template <int N>
void Named(const MStoreContext& context, const std::string& name, int32_t& field, const MNameTable<N>& table)
{
    if (context.IsSaving())
    {
        if (field > 0 && field < N)
            context.Item->SetAttributeText(Key(name), MString::FromCString(table.GetName(field)));
        return;
    }
    const MVariant* v = Find(context.Item, name);
    // An absent name loads as index 0, which is why saving leaves that index out. A negative
    // lookup result also ends as 0.
    field = v ? std::max(table.Find(v->ToString()), 0) : 0;
}

MStoreContext SubContext(const MStoreContext& context, MXMLItem* item)
{
    // The copy keeps the caller's mode and changes only the item, so a nested store saves or loads
    // just as the outer one does.
    MStoreContext sub = context;
    sub.Item = item;
    return sub;
}

// "R0", "Transformation2": appended, since GCC 12 takes a literal put before a temporary string
// for an overlapping copy (a false -Wrestrict at -O3).
MString Numbered(const char* stem, int32_t n)
{
    return MString::FromCString(std::string(stem).append(std::to_string(n)).c_str());
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Sources and context

int32_t MModulationSources::FindSource(const MString& name) const
{
    const auto lookup = [this](const MString& text) {
        for (int32_t i = 0; i < GetCount(); ++i)
            if (sources[size_t(i)] && sources[size_t(i)]->name == text)
                return i;
        return -1;
    };
    const int32_t found = lookup(name);
    // The exact name is tried first, so a source whose own name starts with "Note " wins. The
    // length test leaves at least one character after the prefix, which rest[0] below relies on.
    // For example, "note velocity" is looked up again as "Velocity".
    if (found >= 0 || name.Length() <= 5 || CompareNoCase(name, "Note ", 5) != 0)
        return found;
    // "Note " and a name that may start in lower case.
    std::u16string rest;
    for (int32_t i = 5; i < name.Length(); ++i)
        rest += name[i];
    if (rest[0] >= u'a' && rest[0] <= u'z')
        rest[0] = char16_t(rest[0] - u'a' + u'A');
    return lookup(MString::FromUTF16(rest.data(), int32_t(rest.size())));
}

float* MModulationSources::GetSourceBlock(MModulationContext& context, MParameter* target, int32_t index,
                                          int32_t count)
{
    // The index must lie within the records that Reserve sized, since it is used here before the
    // source is looked up.
    MModulationContext::SourceRecord& r = context.records[size_t(index)];
    if (r.buffer.size() < size_t(count))
        r.buffer.resize(size_t(count)); // only when the context was not reserved for this size
    MModulationSource* source = Get(index);
    // A missing or inactive source reads as silence, and its state does not advance.
    if (!source || !context.IsSourceActive(index))
    {
        r.rendered = count;
        VectorZero(r.buffer.data(), count);
        return r.buffer.data();
    }
    // A block already rendered in this pass is shared by later users, unless the source asks to be
    // rendered anew. The stored length is only tested for being nonzero, so later calls in a pass
    // must not ask for more samples than the first.
    if (r.rendered != 0 && !source->NeedsRender())
        return r.buffer.data();
    r.rendered = count;
    source->RenderBlock(context, r.state, target, r.buffer.data(), count);
    return r.buffer.data();
}

// Sizes the buffers ahead of rendering, for blocks up to blockSize and for parameterCount drifting
// parameters. All sources start active: ten of them take (10 + 7) / 8 = 2 bytes of flags. A
// repeated call keeps the states of the records that remain but switches all sources active again.
void MModulationContext::Reserve(int32_t sourceCount, int32_t parameterCount, int32_t blockSize)
{
    records.resize(size_t(std::max(sourceCount, 0)));
    for (SourceRecord& r : records)
        r.buffer.resize(size_t(std::max(blockSize, 0)));
    activeSources.assign(size_t((std::max(sourceCount, 0) + 7) / 8), 0xFF);
    driftStates.reserve(size_t(std::max(parameterCount, 0)));
    scratch.resize(size_t(std::max(blockSize, 0)));
    maxBlock = blockSize;
}

// Clearing the lengths makes GetSourceBlock render again instead of returning the previous pass's
// samples. The cursor goes back to the first drift state, so that drifting parameters resume their
// curves.
void MModulationContext::BeginPass()
{
    driftCursor = 0;
    for (SourceRecord& r : records)
        r.rendered = 0;
}

void MModulationContext::SetSourceActive(int32_t index, bool active)
{
    const size_t byte = size_t(index) / 8;
    if (index < 0 || byte >= activeSources.size())
        return;
    // Eight sources share a byte: index 10 is bit 2 of byte 1. An index outside the flags changes
    // nothing here, and IsSourceActive answers false for it.
    const uint8_t bit = uint8_t(1u << (index % 8));
    activeSources[byte] = active ? uint8_t(activeSources[byte] | bit) : uint8_t(activeSources[byte] & ~bit);
}

bool MModulationContext::IsSourceActive(int32_t index) const
{
    const size_t byte = size_t(index) / 8;
    return index >= 0 && byte < activeSources.size() && (activeSources[byte] >> (index % 8)) & 1;
}

double MModulationContext::NextUniform()
{
    // A linear congruential step kept to 48 bits. The result takes the upper 32, as the low bits
    // of such a generator repeat after far fewer steps. The value 0xFFFFFFFF would give exactly 1
    // and is turned into 0, so the result stays below 1.
    randomState = (randomState * 25214903917ull + 11u) & ((uint64_t(1) << 48) - 1);
    const uint32_t k = uint32_t(randomState >> 16);
    return k == 0xFFFFFFFFu ? 0.0 : double(k) / 4294967295.0;
}

// States are handed out by order of call, not by parameter, so drifting parameters must render in
// the same order in each pass to continue their own curves. A state gets its four random points
// when the cursor first reaches it. Growing past the reserved capacity would allocate and
// invalidate references returned earlier.
MModulationContext::DriftState& MModulationContext::NextDriftState()
{
    if (driftCursor >= int32_t(driftStates.size()))
    {
        DriftState d;
        for (float& p : d.p)
            p = float(NextUniform());
        d.phase = 0;
        driftStates.push_back(d);
    }
    return driftStates[size_t(driftCursor++)];
}

// ---------------------------------------------------------------------------------------------
// Slots

MModulationSlot::MModulationSlot() = default;
// Defined where MEnvelope and MEnvelopeSegments are complete types, which the unique_ptr members
// need in order to delete them.
MModulationSlot::~MModulationSlot() = default;

double MModulationSlot::ApplyCurve(double x)
{
    // Inversion comes before the curve, so an input of 0.2 reads the curve at 0.8.
    if (Invert)
        x = 1 - x;
    if (!CurveEnabled)
        return x;
    MLockGuard guard(CurveLock);
    // The test before the lock spares it when no curve is in use. The flag is tested again here
    // because Reset and Store drop the curve while they hold the lock.
    if (CurveEnabled && Curve && CurveSegments)
        x = CurveValue(*Curve, *CurveSegments, x);
    return x;
}

// Follows the same order as ApplyCurve. Source and destination may be the same array, but
// RenderBlock passes a work array as destination, since the source samples are shared with other
// slots and parameters.
void MModulationSlot::ApplyCurveBlock(float* destination, const float* source, int32_t count)
{
    if (Invert)
    {
        for (int32_t i = 0; i < count; ++i)
            destination[i] = 1 - source[i];
    }
    else if (destination != source)
        VectorCopy(destination, source, count);
    if (!CurveEnabled)
        return;
    MLockGuard guard(CurveLock);
    if (CurveEnabled && Curve && CurveSegments)
    {
        CurveSegments->Build(*Curve, false, false);
        CurveSegments->EvaluateBlock(destination, destination, count);
    }
}

void MModulationSlot::CreateCurve()
{
    // An existing curve keeps its points. A new one has no effect until CurveEnabled is set, which
    // is left to the caller.
    if (Curve)
        return;
    MLockGuard guard(CurveLock);
    // The segment list comes with the curve, so the audio thread never creates one.
    CurveSegments = std::make_unique<MEnvelopeSegments>();
    Curve = NewLineCurve(&CurveLock);
}

void MModulationSlot::Reset()
{
    Source = -1;
    Invert = false;
    Operation = 0;
    Amount.SetNumber(std::max(std::min(1.0, Amount.value.max), Amount.value.min));
    // Taking the lock makes the release wait until a running ApplyCurve or ApplyCurveBlock has
    // finished with the curve.
    MLockGuard guard(CurveLock);
    CurveEnabled = false;
    Curve.reset();
    CurveSegments.reset();
}

// ---------------------------------------------------------------------------------------------
// The modulation object

MParameterModulation::MParameterModulation(MModulationSources* sources, MParameter* target,
                                           MParameterOwner* owner)
    : Sources(sources), Target(target)
{
    // The curve and its segment list are both created here and not released before the object
    // goes, so TransformValue and RenderBlock use them without a null test.
    Transformation = NewLineCurve(&TransformationLock);
    TransformationSegments = std::make_unique<MEnvelopeSegments>();
    MString prefix = target ? MString::FromString4(target->displayName) : MString();
    prefix.Append(" mod  - ");
    const auto named = [&prefix](MParameter& p, const char* name) {
        p.alternateName() = MString::FromCString(name);
        MString display = prefix;
        display.Append(MString::FromCString(name));
        p.displayName = display;
        // Store writes these parameters itself under the modulation's own item, so the general
        // stored flag is cleared, along with the automatable one.
        p.flags1 &= uint8_t(~MParameter::F1Stored);
        p.flags0 &= uint8_t(~MParameter::F0Automatable);
        p.flags4 |= MParameter::F4ModulationPart;
    };

    // Depth runs from -1 to 1 and starts at 0, so the sources of a new modulation move nothing
    // until it is changed. The two back pointers let the depth's text show the position that the
    // target would reach.
    Depth.value.SetRange(-1, 1);
    Depth.value.SetDefault(0);
    Depth.value.centre = 0.5;
    Depth.value.Target = target;
    Depth.value.Modulation = this;
    Depth.SetupReal(owner, MString("Depth"), MString(),
                    MString("<name>Depth</name> controls the overall modulation depth. You may think of it as "
                            "the output volume for the modulator. It is processing the overall output after "
                            "all sources and output transformation."));
    Depth.SetNumber(0);
    named(Depth, "Depth");

    AnalogDrift.value.SetRange(0, 1);
    AnalogDrift.value.SetDefault(0);
    AnalogDrift.SetupReal(
        owner, MString("Analog drift"), MString("Analog"),
        MString("<name>Analog drift</name> controls the analog drift amount applied to this parameter. This "
                "feature randomly modulates the target parameter, each voice differently, making things "
                "unpredictable and moving, the same way the analog devices work. It's controlled mainly by "
                "the global amount available directly from the main plugin, but each parameter has it's own "
                "depth as well. Note that this feature will require additional CPU power."));
    AnalogDrift.SetNumber(0);
    named(AnalogDrift, "Analog drift");

    for (int32_t g = 0; g < kGroups; ++g)
        for (int32_t k = 0; k < kChain; ++k)
        {
            MModulationAmountParameter& a = Slot(g, k).Amount;
            // A group's first amount may be negative and so reverse its source, with 0 in the
            // centre of the range. Chained amounts run from 0 to 1, as they say how strongly a
            // slot acts on the result so far. The name joins the group's letter and the slot's
            // number: g = 1 and k = 2 give "B3".
            a.value.SetRange(k == 0 ? -1 : 0, 1);
            a.value.UpdateRange();
            a.value.SetDefault(1);
            a.value.centre = k == 0 ? 0.5 : 0;
            const std::string letter = std::string(kSlotNames[g]) + char('1' + k);
            a.SetupReal(owner, MString::FromCString(letter.c_str()), MString("~"), MString());
            a.SetNumber(1);
            named(a, letter.c_str());
            a.realFlags |= MModulationAmountParameter::RealModulationAmount;
        }
}

MParameterModulation::~MParameterModulation() = default;

void MParameterModulation::RegisterParameters(MHostParameterList& list, const MString& prefix)
{
    list.AddHostParameter(&Depth, prefix);
    list.AddHostParameter(&AnalogDrift, prefix);
    for (int32_t g = 0; g < kGroups; ++g)
        for (int32_t k = 0; k < kChain; ++k)
            list.AddHostParameter(&Slot(g, k).Amount, prefix);
}

// Also establishes that Sources is set: Evaluate and AddDrift dereference it without a test of
// their own once this has returned true.
bool MParameterModulation::IsDriftActive() const
{
    return Sources && Sources->driftOn && !Sources->driftSuppressed &&
           AnalogDrift.GetProcessingNumber() > 1e-8;
}

// True when no drift runs and the sources in use are static or switched off through their
// enableState, which includes the case of no groups. A slot whose source cannot be found counts as
// not idle.
bool MParameterModulation::IsIdle() const
{
    if (IsDriftActive())
        return false;
    for (int32_t g = 0; g < Count; ++g)
        for (int32_t k = 0; k < ChainLength[g]; ++k)
        {
            const MModulationSource* s = Sources ? Sources->Get(slots[g * kChain + k].Source) : nullptr;
            if (!s)
                return false;
            if (s->isStatic || (s->enableState && !*s->enableState))
                continue;
            return false;
        }
    return true;
}

void MParameterModulation::SetAnalogDriftDefault(double x)
{
    AnalogDrift.value.SetDefault(x);
    AnalogDrift.SetNumber(std::clamp(x, AnalogDrift.value.min, AnalogDrift.value.max));
}

double MParameterModulation::TransformValue(double m)
{
    MLockGuard guard(TransformationLock);
    return CurveValue(*Transformation, *TransformationSegments, m);
}

// Gives one offset for the whole block, reading each source through GetValue where RenderBlock
// works on samples. A missing source ends the calculation with 0, whereas a disabled one is only
// left out of the sum or chain.
double MParameterModulation::Evaluate(MModulationContext& context, int32_t count)
{
    const bool sourcesOn = Enabled && Count >= 1;
    const bool drift = IsDriftActive();
    double m = 0;
    if (sourcesOn)
    {
        for (int32_t g = 0; g < Count; ++g)
        {
            MModulationSlot& first = Slot(g, 0);
            MModulationSource* s = Sources ? Sources->Get(first.Source) : nullptr;
            if (!s)
                return 0; // no source: the whole modulation gives nothing, drift included
            if (!s->IsEnabled())
                continue;
            double v = first.ApplyCurve(
                s->GetValue(context, context.records[size_t(first.Source)].state, Target, count, true));
            // Turns 0..1 into -1..1 before the amount applies: 0.75 becomes 0.5, and an amount of
            // 0.5 then leaves 0.25.
            if (UpAndDown[g])
                v = 2 * v - 1;
            double o = v * first.Amount.GetProcessingNumber();
            for (int32_t k = 1; k < ChainLength[g]; ++k)
            {
                MModulationSlot& slot = Slot(g, k);
                // Sources needs no null test here, because the group's first source was found
                // through it.
                MModulationSource* cs = Sources->Get(slot.Source);
                if (!cs)
                    return 0;
                if (!cs->IsEnabled())
                    continue;
                const double sv = slot.ApplyCurve(
                    cs->GetValue(context, context.records[size_t(slot.Source)].state, Target, count, true));
                const double a = slot.Amount.GetProcessingNumber();
                // The amount sets how far each operation takes effect. For o = 1, sv = 0.2 and a =
                // 0.5, operation 0 gives 1 + 0.5 * (0.2 - 1) = 0.6, operation 1 gives 1.1, 2 gives
                // 0.9, 3 leaves 1 and 4 gives 0.6. Other numbers leave o as it is.
                switch (slot.Operation)
                {
                case 0:
                    o += a * (sv * o - o);
                    break;
                case 1:
                    o += a * sv;
                    break;
                case 2:
                    o -= a * sv;
                    break;
                case 3:
                    o += a * (std::max(sv, o) - o);
                    break;
                case 4:
                    o += a * (std::min(sv, o) - o);
                    break;
                default:
                    break;
                }
            }
            m += o;
        }
        // The curve bends the sum of the groups, and the depth scales what comes out. Drift is
        // added after both, so a depth of 0 does not silence it.
        if (TransformationEnabled)
            m = TransformValue(m);
        m *= Depth.GetProcessingNumber();
    }
    // With the random number centred on zero, this adds at most AnalogDrift times driftAmount in
    // either direction. Each call draws a fresh number and leaves the drift states that AddDrift
    // uses as they are.
    if (drift)
        m += 2 * AnalogDrift.GetProcessingNumber() * Sources->driftAmount * (context.NextUniform() - 0.5);
    return m;
}

double MParameterModulation::ApplyToNormalized(double x, MModulationContext& context, int32_t count)
{
    const double m = Evaluate(context, count);
    // Domain 1 adds the offset on the frequency scale, other values add it to the position itself.
    // In the second case x = 0.9 and m = 0.3 give 1, or 0.2 when Circular is set.
    return Wrap(Domain == 1 ? FrequencyShift(x, m) : x + m, Circular);
}

void MParameterModulation::RenderBlock(MModulationContext& context, float* out, int32_t count)
{
    if (count <= 0)
        return;
    const bool sourcesOn = Enabled && Count >= 1;
    const bool drift = IsDriftActive();
    // Groups and drift add into out, so it has to start from zero. With neither of them the caller
    // gets a block of zeros.
    VectorZero(out, count);
    if (sourcesOn)
    {
        float t[kScratch], s[kScratch];
        for (int32_t g = 0; g < Count; ++g)
        {
            MModulationSlot& first = Slot(g, 0);
            MModulationSource* src = Sources ? Sources->Get(first.Source) : nullptr;
            if (!src)
            {
                VectorZero(out, count); // no source: a block of zeros, without drift
                return;
            }
            if (!src->IsEnabled())
                continue;
            // A source that holds still over the block is read once and its value spread, so its
            // curve and amount cost nothing per sample.
            const bool constant =
                src->IsConstant(context, context.records[size_t(first.Source)].state, count);
            const float a0 = float(first.Amount.GetProcessingNumber());
            double v = 0;
            const float* block = nullptr;
            if (constant)
            {
                v = first.ApplyCurve(
                    src->GetValue(context, context.records[size_t(first.Source)].state, Target, count, true));
                if (UpAndDown[g])
                    v = 2 * v - 1;
            }
            else
                block = Sources->GetSourceBlock(context, Target, first.Source, count);
            // The chain's constant sources, read once.
            double chainValue[kChain] = {};
            bool chainConstant[kChain] = {};
            int32_t chainEnd = ChainLength[g];
            for (int32_t k = 1; k < ChainLength[g]; ++k)
            {
                MModulationSlot& slot = Slot(g, k);
                MModulationSource* cs = Sources->Get(slot.Source);
                if (!cs)
                {
                    chainEnd = k; // ends this group's chain only
                    break;
                }
                // A disabled source is not marked constant; the loop over the pieces skips it by
                // its own test.
                if (cs->IsEnabled() &&
                    cs->IsConstant(context, context.records[size_t(slot.Source)].state, count))
                {
                    chainConstant[k] = true;
                    chainValue[k] = slot.ApplyCurve(cs->GetValue(
                        context, context.records[size_t(slot.Source)].state, Target, count, true));
                }
            }
            // The work arrays hold 1024 samples, so a block of 2500 goes in pieces of 1024, 1024
            // and 452. Source blocks are still requested for the full count, and the offset picks
            // the piece.
            for (int32_t at = 0; at < count; at += kScratch)
            {
                const int32_t n = std::min(kScratch, count - at);
                float* x = t;
                if (constant)
                    VectorSet(x, float(v * a0), n);
                else
                {
                    first.ApplyCurveBlock(x, block + at, n);
                    // This is (2x - 1) * a0 written out: 0.75 with an amount of 0.5 gives 0.75 -
                    // 0.5 = 0.25. In the other case an amount of 1 changes nothing, so the
                    // multiplication is skipped.
                    if (UpAndDown[g])
                        for (int32_t i = 0; i < n; ++i)
                            x[i] = x[i] * 2 * a0 - a0;
                    else if (std::fabs(a0 - 1) >= 1e-10)
                        VectorMultiplyConstantInPlace(x, a0, n);
                }
                // Slots before chainEnd were found to have a source in the loop above, so cs is
                // used without a null test.
                for (int32_t k = 1; k < chainEnd; ++k)
                {
                    MModulationSlot& slot = Slot(g, k);
                    MModulationSource* cs = Sources->Get(slot.Source);
                    if (!cs->IsEnabled())
                        continue;
                    const float a = float(slot.Amount.GetProcessingNumber());
                    if (chainConstant[k])
                    {
                        const float sv = float(chainValue[k]);
                        for (int32_t i = 0; i < n; ++i)
                        {
                            switch (slot.Operation)
                            {
                            case 0:
                                // For chained amounts, which run from 0 to 1, this is the same
                                // blend as in Evaluate: a = 0.5 and sv = 0.2 give the factor 1 -
                                // 0.5 + 0.1 = 0.6.
                                x[i] *= 1 - std::fabs(a) + a * sv;
                                break;
                            case 1:
                                x[i] += a * sv;
                                break;
                            case 2:
                                x[i] -= a * sv;
                                break;
                            case 3:
                                x[i] += a * (std::max(x[i], sv) - x[i]);
                                break;
                            case 4:
                                x[i] += a * (std::min(x[i], sv) - x[i]);
                                break;
                            default:
                                break;
                            }
                        }
                        continue;
                    }
                    const float* y = Sources->GetSourceBlock(context, Target, slot.Source, count) + at;
                    // Without inversion or curve the shared source block is read where it lies.
                    // Otherwise the result goes to s, because writing into the block would change
                    // it for its other users.
                    if (slot.Invert || slot.CurveEnabled)
                    {
                        slot.ApplyCurveBlock(s, y, n);
                        y = s;
                    }
                    for (int32_t i = 0; i < n; ++i)
                    {
                        switch (slot.Operation)
                        {
                        case 0:
                            x[i] += a * (x[i] * y[i] - x[i]);
                            break;
                        case 1:
                            x[i] += a * y[i];
                            break;
                        case 2:
                            x[i] -= a * y[i];
                            break;
                        case 3:
                            x[i] += a * (std::max(x[i], y[i]) - x[i]);
                            break;
                        case 4:
                            x[i] += a * (std::min(x[i], y[i]) - x[i]);
                            break;
                        default:
                            break;
                        }
                    }
                }
                // Only the finished group joins out, since the chain's operations must act on this
                // group's samples and not on the sum of earlier groups.
                VectorAddInPlace(out + at, x, n);
            }
        }
        // Waits until all groups are summed, because bending each group separately would give a
        // different result.
        if (TransformationEnabled)
        {
            MLockGuard guard(TransformationLock);
            TransformationSegments->Build(*Transformation, false, false);
            TransformationSegments->EvaluateBlock(out, out, count);
        }
        VectorMultiplyConstantInPlace(out, float(Depth.GetProcessingNumber()), count);
    }
    if (drift)
        AddDrift(context, out, count);
}

// Adds a smooth random curve that carries on from the state's last block. Four random points slide
// along, and the phase runs from 0 at p1 to 1 at p2. The state taken here depends on the number of
// drifting blocks rendered earlier in the pass.
void MParameterModulation::AddDrift(MModulationContext& context, float* out, int32_t count)
{
    MModulationContext::DriftState& d = context.NextDriftState();
    const float amount = float(AnalogDrift.GetProcessingNumber() * Sources->driftAmount);
    // The phase moves by inc per sample. A driftSpeed of 0.5 gives a rate of 2 and inc = 4 /
    // sampleRate, so at 48000 a new point comes every 12000 samples; a driftSpeed of 0 gives one
    // point per second.
    const double rate = std::exp2(4 * Sources->driftSpeed - 1);
    const double inc = 2 * rate / Sources->sampleRate;
    double phase = std::clamp(d.phase, 0.0, 1.0);
    float p0 = d.p[0], p1 = d.p[1], p2 = d.p[2], p3 = d.p[3];
    // Between two new random points the curve is one polynomial: render each such run in a
    // loop the compiler can vectorise.
    for (int32_t i = 0; i < count;)
    {
        // Moves the window on by one point. The curve meets p1 at t = 0 and p2 at t = 1, so the
        // former p2, now p1, continues it without a jump.
        if (phase >= 1)
        {
            phase -= std::floor(phase);
            p0 = p1;
            p1 = p2;
            p2 = p3;
            p3 = float(context.NextUniform());
        }
        int32_t run = count - i;
        const double left = inc > 0 ? (1 - phase) / inc : double(run);
        // Rounding up makes the run end at or past phase 1. Phase 0.75 with inc 0.1 leaves 2.5, so
        // the run takes 3 samples and the phase reaches 1.05, which the next turn reduces to 0.05.
        // The minimum of 1 makes sure that the loop advances.
        if (left < double(run))
            run = std::max(int32_t(std::ceil(left)), 1);
        // Coefficients of a Catmull-Rom cubic from p1 to p2, with p0 and p3 shaping the slopes at
        // its ends. They stay the same for the whole run.
        const float a = 0.5f * (p2 - p0), b = p0 + 2 * p2, c = 3 * (p1 - p2) + p3 - p0, e = 5 * p1 + p3;
        const float t0 = float(phase), step = float(inc), gain = 2 * amount;
        const auto sample = [=](int32_t j) {
            const float t = t0 + float(j) * step;
            const float y = p1 + t * (a + t * (b + 0.5f * (t * c - e)));
            // The cubic can overshoot its points, hence the limit to 0..1 before centring. With a
            // gain of twice the amount, the drift stays between -amount and +amount.
            return gain * (std::min(std::max(y, 0.0f), 1.0f) - 0.5f);
        };
        float* o = out + i;
        int32_t j = 0;
        for (; j + 8 <= run; j += 8) // fixed-length blocks the compiler vectorises at -O2
            for (int32_t k = 0; k < 8; ++k)
                o[j + k] += sample(j + k);
        for (; j < run; ++j)
            o[j] += sample(j);
        phase += run * inc;
        i += run;
    }
    d.phase = phase;
    d.p[0] = p0;
    d.p[1] = p1;
    d.p[2] = p2;
    d.p[3] = p3;
}

void MParameterModulation::ApplyToBlock(MModulationContext& context, float* positions, int32_t count)
{
    if (count <= 0 || !Enabled || (Count == 0 && !IsDriftActive()))
        return;
    // A block that fits takes the stack; a longer one the context's scratch, which Reserve
    // sized for the longest block, so the audio thread allocates nothing either way.
    float stack[kScratch];
    float* m = count <= kScratch ? stack : context.scratch.data();
    if (count > kScratch && context.scratch.size() < size_t(count))
        return; // a context not reserved for this block: leave the values unmodulated
    RenderBlock(context, m, count);
    if (Domain == 1)
        for (int32_t i = 0; i < count; ++i)
            positions[i] = float(FrequencyShift(positions[i], m[i]));
    else
        VectorAddInPlace(positions, m, count); // rounds like the double sum stored as float
    // Matches what Wrap does for single values: a sum of 0.9 + 0.3 ends as 0.2 when circular and
    // as 1 otherwise.
    if (Circular)
        for (int32_t i = 0; i < count; ++i)
            positions[i] = float(Wrap(positions[i], true));
    else
    {
        VectorThresholdBelow(positions, 0.0f, count);
        VectorThresholdAbove(positions, 1.0f, count);
    }
}

// ---------------------------------------------------------------------------------------------
// Settings

void MParameterModulation::StoreLoad(const MStoreContext& context, const MString& referenceName)
{
    if (!context.Item)
        return;
    MString name("MOD");
    name.Append(referenceName);
    // Loading also adds the item when it is absent, so Store meets an empty one and its fields
    // fall back to their absent values.
    MXMLItem* item = context.Item->GetOrAddSubItem(name);
    Store(SubContext(context, item));
    // An item without attributes or sub-items is removed again, including an empty one that
    // loading had to add.
    if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0)
        item->Delete();
}

namespace
{
// Loads every curve the item holds into a scratch curve first, so a refused curve stops the
// load before anything of the modulation changed.
void CheckStoredCurves(const MStoreContext& context)
{
    const auto check = [&context](MXMLItem* item) {
        if (!item)
            return;
        MEnvelope probe;
        // The probe gets the same -1..1 range that NewLineCurve sets, so a stored curve is tried
        // under the conditions of the real one.
        probe.MinY = -1;
        probe.MaxY = 1;
        probe.StoreLoad(SubContext(context, item), true);
    };
    const MVariant* transformation = Find(context.Item, "TransformationEnabled");
    if (transformation && transformation->ToBool())
        check(context.Item->FindSubItem(MString("Transformation")));
    const MVariant* count = Find(context.Item, "Count");
    // Applies the limits of StoreCount, so the groups tried here are the ones that Store will
    // load. Absent items are passed over and not created.
    const int32_t groups = std::clamp(count ? count->ToInt() : 0, 0, 4);
    for (int32_t g = 0; g < groups; ++g)
    {
        const MXMLItem* group =
            context.Item->FindSubItem(Numbered("R", g));
        if (!group)
            continue;
        const MVariant* chain = Find(group, "Count");
        const int32_t slots = std::clamp(chain ? chain->ToInt() : 0, 0, 4);
        for (int32_t k = 0; k < slots; ++k)
            check(group->FindSubItem(Numbered("Transformation", k)));
    }
}
} // namespace

// Saving and loading run through the same sequence of calls, which keeps the names the same in
// both directions. Each count must be handled before the loop that runs up to it. On loading,
// whatever lies beyond the counts is reset.
void MParameterModulation::Store(const MStoreContext& context)
{
    const bool saving = context.IsSaving();
    if (!saving)
        CheckStoredCurves(context);
    Switch(context, "Enabled", Enabled, true);
    Switch(context, "Circular", Circular, false);
    Named(context, "Domain", Domain, MNamesModulationDomain);
    Depth.StoreLoadByName(context);
    AnalogDrift.StoreLoadByName(context);
    StoreCount(context, this->Count);
    for (int32_t g = 0; g < this->Count; ++g)
    {
        // On loading, a missing group item is added empty, which gives the group a chain length of
        // 0.
        const MStoreContext group = SubContext(
            context, context.Item->GetOrAddSubItem(Numbered("R", g)));
        StoreCount(group, ChainLength[g]);
        Switch(group, "UpAndDown", UpAndDown[g], false);
        for (int32_t k = 0; k < ChainLength[g]; ++k)
        {
            MModulationSlot& slot = Slot(g, k);
            const std::string n = std::to_string(k);
            const std::string src = "src" + n;
            if (saving)
            {
                const MModulationSource* s = Sources ? Sources->Get(slot.Source) : nullptr;
                // Sources are saved by name and not by index, so a different order of sources at
                // loading time still finds the right one.
                group.Item->SetAttributeText(Key(src), s ? s->name : MString());
            }
            else
            {
                // An absent attribute stands for "Env 1", while a name that is present is looked
                // up as it is.
                const MVariant* v = Find(group.Item, src);
                // Unknown sources stay -1: the slot then contributes nothing.
                slot.Source = Sources ? Sources->FindSource(v ? v->ToString() : MString("Env 1")) : -1;
            }
            {
                // Saving only reads the curve and can share the lock; loading may fill, replace or
                // drop the curve and needs it exclusively.
                MLockGuard guard(slot.CurveLock, true, saving ? MLockGuard::Shared : MLockGuard::Exclusive);
                const MString curveName = MString::FromCString(("Transformation" + n).c_str());
                if (saving && slot.Curve)
                {
                    MXMLItem* sub = group.Item->GetOrAddSubItem(curveName);
                    if (slot.CurveEnabled)
                    {
                        MVariant one;
                        one.SetInt8(1);
                        group.Item->SetAttribute(Key("Enabled"), one);
                    }
                    slot.Curve->StoreLoad(SubContext(context, sub), true);
                }
                else if (!saving)
                {
                    if (MXMLItem* sub = group.Item->FindSubItem(curveName))
                    {
                        const MVariant* on = Find(group.Item, "Enabled");
                        slot.CreateCurve();
                        slot.Curve->StoreLoad(SubContext(context, sub), true);
                        slot.CurveEnabled = on && on->ToBool();
                    }
                    else
                    {
                        slot.CurveEnabled = false;
                        slot.Curve.reset();
                        slot.CurveSegments.reset();
                    }
                }
            }
            // The slot's number ends each attribute name, so slot 2 uses "x2", "op2" and
            // "invert2".
            slot.Amount.StoreLoad(group, MString::FromCString(("x" + n).c_str()),
                                  slot.Amount.value.defaultValue);
            Named(group, "op" + n, slot.Operation, MNamesModulationOp);
            Switch(group, "invert" + n, slot.Invert, false);
        }
        // Slots past the loaded chain length would otherwise keep their earlier source and curve,
        // which would reappear if the chain grew.
        if (!saving)
            for (int32_t k = ChainLength[g]; k < kChain; ++k)
                Slot(g, k).Reset();
    }
    Switch(context, "TransformationEnabled", TransformationEnabled, false);
    // By now the flag holds the loaded value, so one test serves both saving and loading.
    if (TransformationEnabled)
    {
        Transformation->StoreLoad(
            SubContext(context, context.Item->GetOrAddSubItem(MString("Transformation"))), true);
        if (Transformation->GetPointCount() == 0)
            Transformation->SetLine(0, 1);
    }
    else if (!saving)
    {
        Transformation->AdvanceCounter();
        Transformation->SetLine(0, 1);
    }
    // Groups past the loaded count are emptied for the same reason as the slots above; when
    // saving, the unused groups stay untouched.
    if (!saving)
        for (int32_t g = this->Count; g < kGroups; ++g)
        {
            ChainLength[g] = 0;
            for (int32_t k = 0; k < kChain; ++k)
                Slot(g, k).Reset();
        }
}

// ---------------------------------------------------------------------------------------------
// Parameters

void EnableModulation(MValueParameter& parameter, MModulationSources* sources)
{
    // An existing modulation keeps its settings, so a repeated call changes nothing and ignores
    // the sources passed in.
    if (parameter.modulation)
        return;
    parameter.EnableModulation(new MParameterModulation(sources, &parameter, parameter.owner));
}

double GetModulatedParameterValue(MValueParameter& parameter, MModulationContext& context, int32_t count)
{
    auto* value = dynamic_cast<MNumericValue*>(parameter.GetValueObject());
    // A parameter whose value object is not numeric has no normalized position, and the result is
    // 0.
    if (!value)
        return 0;
    if (!parameter.modulation || !parameter.modulationOn)
        return parameter.ProcessingValue();
    // Offsets apply to the normalized position, so the block's start value is converted to a
    // position, moved there and converted back.
    const double p = value->ValueToNormalized(parameter.modulation->BlockStart);
    return value->NormalizedToValue(parameter.modulation->ApplyToNormalized(p, context, count));
}

void RenderParameterBlock(MValueParameter& parameter, MModulationContext& context, int32_t count,
                          float* buffer)
{
    auto* value = dynamic_cast<MNumericValue*>(parameter.GetValueObject());
    if (!value || count <= 0)
        return;
    // Without a modulation object the block holds the processing number throughout.
    const MParameterModulation* modulation = parameter.modulation;
    const double start = modulation ? modulation->BlockStart : parameter.ProcessingValue();
    const double p0 = value->ValueToNormalized(start);
    const double p1 = value->ValueToNormalized(modulation ? modulation->BlockEnd : start);
    // Dividing by count and not count - 1 stops the ramp one step short of the end value, so a
    // following block can begin with it. From 0.2 to 0.6 over 4 samples it gives 0.2, 0.3, 0.4 and
    // 0.5.
    const double step = (p1 - p0) / count;
    const bool modulated = parameter.modulation && parameter.modulationOn;
    // Steps below 1e-10 count as standing still. A modulated parameter ramps only when its
    // modulationRamp is set, and otherwise holds the start position for the whole block.
    const bool ramp = std::fabs(step) >= 1e-10 && (!modulated || parameter.modulationRamp);
    if (ramp)
        for (int32_t i = 0; i < count; ++i)
            buffer[i] = float(p0 + i * step);
    else
        VectorSet(buffer, float(p0), count);
    // The buffer still holds positions here, which is what the modulation works on, so it must
    // come before the conversion to values in place.
    if (modulated)
        parameter.modulation->ApplyToBlock(context, buffer, count);
    value->NormalizedToValueBlock(buffer, count);
}

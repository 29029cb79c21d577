/*
 * Captures a source and a target level curve and turns their difference into equalizer band
 * settings. SetCapturing and TakeCapture record the curves; MatchAnalyses or MatchResonances then
 * builds a difference, ShapeDifference limits and bends it, and the filter matcher or a peak
 * search supplies the bands that WriteBands puts into the equalizer. Both matches need both
 * analyses defined and no capture running, and throw otherwise. Store saves and loads the analyses
 * together with the settings.
 */
#include "modules/equalizer/MTonematcherEngine.h"

#include "core/errors/MException.h"
#include "core/threads/MLock.h"
#include "dsp/store/MStoreAttributes.h"
#include "modules/equalizer/MEqualizerProcessor.h"
#include "modules/shared/MCurve1024.h"
#include "params/curves/MEnvelopeSegments.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
const char* const kAlgorithmNames[MAdaptionAlgorithmValue::kCount] = {"Default", "Optimized"};
const MNameTable<MAdaptionAlgorithmValue::kCount> kAlgorithms(kAlgorithmNames);

constexpr double kResonanceGain = -18;
constexpr double kResonanceWidth = 0.06312892586704234; // Q 10
// Stands for "nothing here" in the resonance search, far below the -100 at which that search
// stops.
constexpr float kFloor = -1000;

// The module's own texts, all of static storage: borrowed, never copied.
MString Text(const char* text)
{
    return MString::Literal(text);
}

// Width position of a band for a Q: the inverse of Q = 20 - 19.95 w^(1/4).
double WidthOfQ(double q)
{
    // The base is negative for a Q below 20, which the even power removes. Q 10 gives (-0.50125)^4
    // = 0.0631, Q 20 gives 0 and Q 0.05 gives 1.
    return std::pow(q * 0.050125313283208024 - 1.0025062656641606, 4);
}

// A value kept as the "value" attribute of its own sub-item, clamped after both directions;
// loading leaves it as it is when the sub-item is absent.
void StoreLoadValueItem(const MStoreContext& context, const char* key, MTypedValue& value, bool dropEmpty)
{
    const MString name = Text(key);
    if (context.IsSaving())
    {
        MXMLItem* item = context.Item->GetOrAddSubItem(name);
        value.Store(MStoreContext{context.Flags, item});
        // A value that wrote nothing would leave an empty sub-item behind; it is removed, and
        // loading then treats it as absent.
        if (dropEmpty && item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0)
            item->Delete();
    }
    else if (MXMLItem* item = context.Item->FindSubItem(name))
        value.Store(MStoreContext{context.Flags, item});
    value.Clamp();
}

// curve: the analysis' points, asked for only when the analysis is defined.
template <class Curve>
void StoreLoadAnalysis(const MStoreContext& context, MStoreKey flagKey, const char* curveKey, bool& defined,
                       Curve&& curve)
{
    StoreLoadSwitchAlways(context, flagKey, defined);
    if (!defined)
        return;
    const MString name = Text(curveKey);
    // The curve is fetched through a call because asking for it allocates the block; an instance
    // without analyses saves and loads without one.
    if (context.IsSaving())
        MCurve1024::StoreLoad(curve(), MStoreContext{context.Flags, context.Item->GetOrAddSubItem(name)});
    else if (MXMLItem* item = context.Item->FindSubItem(name))
        MCurve1024::StoreLoad(curve(), MStoreContext{context.Flags, item});
}

void StoreLoadEnvelope(const MStoreContext& context, const char* key, MEnvelope& envelope)
{
    const MString name = Text(key);
    if (context.IsSaving())
        envelope.StoreLoad(MStoreContext{context.Flags, context.Item->GetOrAddSubItem(name)}, true);
    else if (MXMLItem* item = context.Item->FindSubItem(name))
        envelope.StoreLoad(MStoreContext{context.Flags, item}, true);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// MAdaptionAlgorithmValue

int32_t MAdaptionAlgorithmValue::IndexOfName(const MString& name)
{
    // An empty or unknown name falls back to the first algorithm, so a stored text that matches
    // nothing still gives a valid index.
    return name.IsEmpty() ? 0 : std::max(kAlgorithms.Find(name), 0);
}

MString MAdaptionAlgorithmValue::NameOf(int32_t i)
{
    return Text(kAlgorithmNames[std::clamp(i, 0, kCount - 1)]);
}

bool MAdaptionAlgorithmValue::SetIndex(int32_t i)
{
    const int32_t before = index;
    index = i;
    Clamp();
    set = true;
    // Reports a change of the clamped index, not of the request: with index 1, a request for 5
    // ends at 1 again and returns false, though the value now counts as set.
    return index != before;
}

void MAdaptionAlgorithmValue::Clamp()
{
    index = std::clamp(index, 0, kCount - 1);
}

void MAdaptionAlgorithmValue::ReadDefinition(const MXMLItem& item)
{
    MTypedValue::ReadDefinition(item);
    const MXMLAttribute* initial = item.FindAttribute(MXMLKey(Text("default")));
    if (initial)
        defaultIndex = IndexOfName(initial->value.ToString());
    if (const MXMLAttribute* value = item.FindAttribute(MXMLKey(Text("value"))))
    {
        index = IndexOfName(value->value.ToString());
        // Without a "default" attribute the given value doubles as the default. A "default" alone
        // leaves the current index as it is.
        if (!initial)
            defaultIndex = index;
    }
    Clamp();
}

const MCharFilter& MAdaptionAlgorithmValue::GetCharacterFilter() const
{
    return MFilterAllChars;
}

bool MAdaptionAlgorithmValue::StepCoarse(int32_t count, int32_t shift)
{
    (void)shift;
    // Steps past either end stop there, as SetIndex clamps instead of wrapping round.
    return SetIndex(index + count);
}

bool MAdaptionAlgorithmValue::SetNormalized(double x)
{
    return SetIndex(FromNormalized(x));
}

// ---------------------------------------------------------------------------------------------
// MTonematcherAnalysis

MTonematcherAnalysis::MTonematcherAnalysis()
{
    averaging.value.inc = 2.5e-4;
    averaging.value.maxinc = 0.0025;
    adaptionFrequencyMin.SetRange(20, 20000);
    adaptionFrequencyMin.SetDefault(20);
    adaptionFrequencyMin.SetNumber(20);
    adaptionFrequencyMax.SetRange(20, 20000);
    adaptionFrequencyMax.SetDefault(20000);
    adaptionFrequencyMax.SetNumber(20000);
    spaceInMixLimit.SetRange(-100, 0);
    spaceInMixLimit.SetDefault(-40);
    spaceInMixLimit.SetNumber(-40);
    spaceInMixLimit.inc = 0.025;
    spaceInMixLimit.maxinc = 0.25;
    // A straight line from 0 to 1 maps each normalised difference to itself, so ShapeDifference
    // changes nothing until the envelope is edited.
    shapingEnvelope.SetLine(0, 1);
    // The horizontal axis is log10 of the frequency: 1.301 is 20 Hz and 4.301 is 20 kHz.
    targetEnvelope.MinX = 1.3010299956639813;
    targetEnvelope.MaxX = 4.301029995663981;
    targetEnvelope.MinY = -80;
    targetEnvelope.MaxY = 0;
    targetEnvelope.SetLine(-20, -40);
}

MTonematcherAnalysis::~MTonematcherAnalysis()
{
    delete[] analyses.load(std::memory_order_relaxed);
}

float* MTonematcherAnalysis::Analyses()
{
    float* made = analyses.load(std::memory_order_acquire);
    if (made)
        return made;
    // A load and the editor may ask at once: one block is kept, the other given back.
    auto fresh = std::make_unique<float[]>(2 * kPoints);
    // On failure the exchange puts the other thread's block into made, and fresh frees its own on
    // return. The release half of the ordering lets a reader that finds the pointer also see the
    // zeroed contents.
    if (analyses.compare_exchange_strong(made, fresh.get(), std::memory_order_acq_rel))
        return fresh.release();
    return made;
}

void MTonematcherAnalysis::SetSampleRate(double rate, bool apply)
{
    sampleRate = rate;
    if (rate <= 0)
        return;
    MLockGuard guard(analyzer.lock);
    CopySettings();
    // Most instances never capture: the analyzer's transform and buffers are made by the first
    // capture, and follow the rate from then on.
    if (analyzer.blockSize > 0 && (apply || analyzer.rate != rate))
        analyzer.SetSampleRate(rate);
}

// The caller holds the analyzer's lock. A parameter that was not registered leaves the analyzer's
// own default in place.
void MTonematcherAnalysis::CopySettings()
{
    if (MEqualizerProcessor::IsSetUp(averaging))
        analyzer.averaging = averaging.value.GetNumber();
    if (MEqualizerProcessor::IsSetUp(smoothness))
        analyzer.smoothing = smoothness.value.GetNumber();
}

bool MTonematcherAnalysis::ApplySettings()
{
    // Only tries the lock, so it does not wait for a set-up or a read in progress. On false
    // nothing was copied and the caller has to ask again.
    if (!analyzer.lock.Acquire(false, MLockGuard::Exclusive, false))
        return false;
    CopySettings();
    analyzer.lock.Release(MLockGuard::Exclusive);
    return true;
}

void MTonematcherAnalysis::SetCapturing(bool on, bool toTarget, bool fromSideChain)
{
    if (on && !capturing)
    {
        if (analyzer.blockSize == 0 && sampleRate >= 1)
        {
            MLockGuard guard(analyzer.lock);
            CopySettings();
            analyzer.SetSampleRate(sampleRate);
        }
        // Only the change from off to on clears the average; a repeated call with on set changes
        // the routing and keeps what has been gathered.
        analyzer.Clear();
    }
    captureToTarget = toTarget;
    captureFromSideChain = fromSideChain;
    capturing = on;
    // Comes after the assignment, because the engine's version derives the band processing flag
    // from capturing.
    UpdateProcessingFlags();
}

bool MTonematcherAnalysis::TakeCapture(bool toTarget)
{
    // Read into a local array first, so a failed capture leaves the previous analysis and its
    // defined flag untouched.
    float taken[kPoints];
    if (!analyzer.GetCurve(taken))
        return false;
    // A non-finite input block leaves the average unusable: nothing is kept that would be
    // stored with the state and break every later match.
    if (!std::all_of(taken, taken + kPoints, [](float v) { return std::isfinite(v); }))
        return false;
    std::copy(taken, taken + kPoints, toTarget ? TargetAnalysis() : SourceAnalysis());
    (toTarget ? targetDefined : sourceDefined) = true;
    return true;
}

bool MTonematcherAnalysis::PressCaptureSwitch(bool toTarget, bool fromSideChain)
{
    const ControlStates states = GetControlStates();
    if (!(toTarget ? states.targetSwitchEnabled : states.sourceSwitchEnabled))
        return false;
    if (!capturing)
    {
        SetCapturing(true, toTarget, fromSideChain);
        return true;
    }
    // The feed stops first, so the average read is the one the capture ended with.
    SetCapturing(false, captureToTarget, captureFromSideChain);
    return TakeCapture(captureToTarget);
}

MTonematcherAnalysis::ControlStates MTonematcherAnalysis::GetControlStates() const
{
    ControlStates s;
    // Read once, so that the states below agree with each other even if the capture ends
    // meanwhile. While a source capture runs without a drawn target, the source switch stays
    // enabled to stop it, the target switch is disabled and matching is off.
    const bool running = capturing;
    s.targetGraphVisible = targetDrawn;
    s.liveVisible = running;
    s.sourceVisible = !running && sourceDefined;
    s.targetVisible = !running && targetDefined && !targetDrawn;
    s.sourceSwitchEnabled = !targetDrawn && (!running || !captureToTarget);
    s.targetSwitchEnabled = targetDrawn || captureToTarget || !running;
    s.targetSwitchOn = running && captureToTarget;
    s.matchEnabled = !targetDrawn && sourceDefined && targetDefined && !running;
    return s;
}

void MTonematcherAnalysis::Store(const MStoreContext& context)
{
    StoreLoadAnalysis(context, "SourceAnalysisDefined", "SourceAnalysis", sourceDefined,
                      [this] { return SourceAnalysis(); });
    StoreLoadAnalysis(context, "TargetAnalysisDefined", "TargetAnalysis", targetDefined,
                      [this] { return TargetAnalysis(); });
    StoreLoadSwitch(context, "NeverAmplify", neverAmplify, false);
    StoreLoadValueItem(context, "AdaptionFrequencyMin", adaptionFrequencyMin, false);
    StoreLoadValueItem(context, "AdaptionFrequencyMax", adaptionFrequencyMax, false);
    StoreLoadValueItem(context, "SpaceInMixLimit", spaceInMixLimit, true);
    StoreLoadEnvelope(context, "TonematcherEnvelope", shapingEnvelope);
    // Shaping needs a curve to evaluate, so an envelope without points is replaced by the neutral
    // line.
    if (shapingEnvelope.GetPointCount() == 0)
        shapingEnvelope.SetLine(0, 1);
    StoreLoadEnvelope(context, "TargetAnalysisEnvelope", targetEnvelope);
    // Loading rebuilds an existing analyzer and so clears its average. Saving must not do this, or
    // it would wipe a capture in progress.
    if (!context.IsSaving())
        SetSampleRate(sampleRate, true);
}

// ---------------------------------------------------------------------------------------------
// MTonematcherEngine

MTonematcherEngine::MTonematcherEngine()
{
    maxAdaptionBars.min = 1;
    maxAdaptionBars.max = 32;
    maxAdaptionBars.inc = 1;
    maxAdaptionBars.maxinc = 10;
    maxAdaptionBars.defaultValue = 4;
    maxAdaptionBars.SetNumber(4);
    shapingEnvelope.SetLine(0, 1);
}

void MTonematcherEngine::UpdateProcessingFlags()
{
    // The bands are off while a capture runs and return afterwards unless bypassed. Relaxed order
    // is enough, as no other data is published through this flag.
    if (equalizer)
        equalizer->bandProcessing.store(!capturing && !equalizerBypass, std::memory_order_relaxed);
}

void MTonematcherEngine::Store(const MStoreContext& context)
{
    const MXMLKey barsKey(Text("MaxAdaptionBars"));
    if (context.IsSaving())
        context.Item->SetAttributeInt(barsKey, maxAdaptionBars.GetNumber());
    else
    {
        // Stored state chooses the count: it is kept within the bands the equalizer has.
        const MXMLAttribute* stored = context.Item->FindAttribute(barsKey);
        maxAdaptionBars.SetNumber(stored ? stored->value.ToInt64() : 4);
    }
    StoreLoadSwitchAlways(context, "DisablePassNotch", disablePassNotch);
    StoreLoadSwitch(context, "ResonancePeakFilters", resonancePeakFilters, false);
    const MXMLKey algorithmKey(Text("AdaptionAlgorithm"));
    if (context.IsSaving())
        context.Item->SetAttributeText(algorithmKey, adaptionAlgorithm.ValueToText());
    else if (const MXMLAttribute* stored = context.Item->FindAttribute(algorithmKey))
        adaptionAlgorithm.SetText(stored->value.ToString());
    MTonematcherAnalysis::Store(context);
}

// Works on kPoints values in place. Points outside the adaption range are replaced by fill, or by
// the value at the range's edge when fill is kUseEdgeValues; the remaining differences are bent by
// the shaping envelope.
void MTonematcherEngine::ShapeDifference(float* c, float fill)
{
    matcher.grid.Setup(kPoints, 20, 20000);
    const float* f = matcher.grid.frequencies.GetData();
    const double low = adaptionFrequencyMin.GetNumber() - 1e-10, high = adaptionFrequencyMax.GetNumber();
    // These starting values stand when no grid point qualifies. They leave i0 above i1, so the two
    // fills cover the whole curve and the function returns before shaping.
    int32_t i0 = kPoints - 1, i1 = 0;
    for (int32_t i = 0; i < kPoints; ++i)
        if (f[i] >= low)
        {
            i0 = i;
            break;
        }
    for (int32_t i = kPoints - 1; i >= 0; --i)
        if (f[i] - 1e-10 <= high)
        {
            i1 = i;
            break;
        }
    const bool edges = fill == float(kUseEdgeValues);
    // Both edge values are read before either fill, which may overwrite them.
    const float below = edges ? c[i0] : fill, above = edges ? c[i1] : fill;
    std::fill(c, c + i0, below);
    std::fill(c + i1, c + kPoints, above);
    if (neverAmplify)
    {
        // Lowers the whole curve until its highest point is 0, so only cuts remain: a range of -6
        // to +4 becomes -10 to 0.
        const float top = *std::max_element(c, c + kPoints);
        for (int32_t i = 0; i < kPoints; ++i)
            c[i] -= top;
    }
    if (i0 >= i1)
        return;
    const auto [lo, hi] = std::minmax_element(c + i0, c + i1);
    // A flat curve has no shape to bend. Beyond this test the extremes differ, so m is above 0 and
    // can be divided by.
    if (!(*hi > *lo))
        return;
    const double m = std::max(std::fabs(double(*lo)), std::fabs(double(*hi)));
    MEnvelopeSegments segments;
    segments.Build(shapingEnvelope, true, true);
    for (int32_t i = i0; i <= i1; ++i)
    {
        const double v = c[i];
        // The envelope acts on the size of the difference relative to the largest one, and the
        // sign is put back after. With m = 12 and v = -6 it is asked at 0.5; an answer of 0.25
        // gives -3.
        const double shaped = m * segments.Value(std::fabs(v) / m);
        c[i] = float(v < 0 ? -shaped : shaped);
    }
}

template <typename Write> void MTonematcherEngine::WriteBands(int32_t count, Write write)
{
    if (!equalizer)
        return;
    // The processing lock is taken before the band lock and outlasts it. Keep this order wherever
    // both are needed.
    MLockGuard guard(processingLock);
    equalizer->SyncBandObjects(false);
    auto bands = equalizer->LockBands();
    // Results beyond the existing band objects are dropped: 10 results for 8 objects write the
    // first 8.
    const int32_t objects = std::min(equalizer->bandCount, int32_t(equalizer->bands.size()));
    for (int32_t i = 0; i < objects; ++i)
    {
        MEqBandSet& band = *equalizer->bands[size_t(i)];
        if (i >= count)
        {
            // A band without a result is only switched off; its other settings stay.
            band.enabled = false;
            continue;
        }
        // Starting from a default band clears leftovers of the earlier setting. The shape and slot
        // tie the object to its place, so they are carried over.
        MEqBandSet fresh;
        fresh.shape = band.shape;
        fresh.slot = band.slot;
        band = fresh;
        band.enabled = true;
        band.order = 0;
        write(band, i);
        band.Snap(); // the band jumps to its new setting
    }
    bands.unlock();
    equalizer->MarkChanged();
}

void MTonematcherEngine::ApplyMatch(float* curve)
{
    ShapeDifference(curve, 0);
    // Runs before any band is touched: when Fit throws, the equalizer keeps its settings. The
    // curve holds only a residue afterwards.
    const std::vector<MFittedBand> fitted =
        matcher.Fit(curve, sampleRate, maxAdaptionBars.GetNumber(), !disablePassNotch,
                    adaptionAlgorithm.GetIndex(), kQLimit);
    WriteBands(int32_t(fitted.size()), [&](MEqBandSet& band, int32_t i) {
        const MFittedBand& f = fitted[size_t(i)];
        band.type = f.type;
        // Bands keep their frequency as log10 of Hz, so 1000 Hz is written as 3.
        band.frequency = std::log10(f.frequency);
        band.gain = f.gain;
        band.quality = WidthOfQ(f.q);
    });
}

namespace
{
void RequireAnalyses(const MTonematcherAnalysis& engine)
{
    if (!engine.sourceDefined || !engine.targetDefined || engine.capturing)
        MFilterMatcher::ThrowInvalidSource();
}
} // namespace

void MTonematcherEngine::MatchAnalyses()
{
    RequireAnalyses(*this);
    const float* sourceAnalysis = SourceAnalysis();
    const float* targetAnalysis = TargetAnalysis();
    float curve[kPoints];
    double mean = 0;
    // The mean is taken off so that only the spectral shape is matched: a target 10 dB louder at
    // every point yields a curve of zeros.
    for (int32_t i = 0; i < kPoints; ++i)
        mean += double(targetAnalysis[i]) - double(sourceAnalysis[i]);
    mean /= kPoints;
    for (int32_t i = 0; i < kPoints; ++i)
        curve[i] = float(double(targetAnalysis[i]) - double(sourceAnalysis[i]) - mean);
    ApplyMatch(curve);
}

void MTonematcherEngine::MatchResonances()
{
    RequireAnalyses(*this);
    const float* sourceAnalysis = SourceAnalysis();
    const float* targetAnalysis = TargetAnalysis();
    float curve[kPoints];
    for (int32_t i = 0; i < kPoints; ++i)
        curve[i] = sourceAnalysis[i] - targetAnalysis[i];
    ApplyResonanceMatch(curve, kPoints);
}

void MTonematcherEngine::ApplyResonanceMatch(float* c, int32_t n)
{
    if (!equalizer)
        return;
    // Shaping covers kPoints values whatever n is, so the array must hold that many. The floor
    // outside the adaption range keeps peaks from being found there.
    ShapeDifference(c, kFloor);
    n = std::min(n, kPoints);
    c[0] = kFloor;
    const float* f = matcher.grid.frequencies.GetData();
    struct Peak
    {
        float height;
        double logFrequency;
    };
    std::vector<Peak> peaks;
    const size_t objects = size_t(std::min(equalizer->bandCount, int32_t(equalizer->bands.size())));
    while (n >= 3 && peaks.size() < objects)
    {
        // The ends are left out so that the peak has a neighbour on both sides for the parabola
        // below.
        const int32_t p = int32_t(std::max_element(c + 1, c + n - 1) - c);
        if (c[p] < -100)
            break;
        const float a = c[p - 1], y = c[p], b = c[p + 1];
        const float d = a - 2 * y + b;
        // Vertex of the parabola through three neighbouring levels, as a fraction of a grid step.
        // For 4, 6, 5 the curvature d is -3 and delta is 0.17, towards the higher right side; a
        // nearly straight run gives 0.
        const float delta = std::fabs(d / 2) < 1e-10f ? 0.0f : (a - y - d / 2) / d;
        const double here = std::log10(f[p]);
        const double there = std::log10(f[delta >= 0 ? p + 1 : p - 1]);
        peaks.push_back({y, here + (there - here) * std::fabs(delta)});
        int32_t left = p, right = p;
        // Walks down both flanks as long as the level does not rise, then erases the whole hill.
        // Otherwise the next search would return the shoulder of the same peak; at least the peak
        // itself goes, so the loop ends.
        while (left > 0 && c[left - 1] - 1e-10f <= c[left])
            --left;
        while (right < n - 1 && c[right + 1] - 1e-10f <= c[right])
            ++right;
        std::fill(c + left, c + right + 1, kFloor);
    }
    // The search finds the peaks highest first: the surplus is the lowest ones.
    peaks.resize(std::min(peaks.size(), size_t(std::max(maxAdaptionBars.GetNumber(), 0))));
    // Puts the kept peaks in order of frequency, so the bands run from low to high rather than by
    // height.
    std::sort(peaks.begin(), peaks.end(),
              [](const Peak& x, const Peak& y) { return x.logFrequency < y.logFrequency; });
    WriteBands(int32_t(peaks.size()), [&](MEqBandSet& band, int32_t i) {
        band.type = resonancePeakFilters ? 0 : 9;
        band.gain = kResonanceGain;
        band.frequency = peaks[size_t(i)].logFrequency;
        band.quality = kResonanceWidth;
    });
}

/*
 * Turns the panel's thresholds, gate or hand-drawn curve into a transfer curve and runs the gain
 * engine with it. Parameter edits, curve edits and loads meet in ParametersChanged, which rebuilds
 * the settings under the plug-in lock and hands them to the engine and its channels. Channel
 * buffers must be prepared first, since processing covers no more than the prepared channels. The
 * displayed curve is shared state: in custom mode it is the source of the engine's curve,
 * otherwise it is overwritten with the computed one.
 */
#include "modules/dynamics/DynamicsModule.h"

#include "core/containers/MNameTable.h"
#include "core/threads/MLock.h"
#include "dsp/store/MStoreAttributes.h"
#include "modular/host/MModuleType.h"
#include "modules/shared/ModuleParameterSetup.h"
#include "plugin/MPluginSharedSettings.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
// Tolerance for comparing a control with an end value: full channel linking, the top of the ratio
// scale, or a threshold at full scale.
constexpr double kNear = 1e-10;
constexpr double kLn10Over20 = 0.11512925464970228;
// Finite, just under the largest double, so dividing by it gives practically 0 without bringing in
// an infinity.
constexpr double kInfiniteRatio = 1.7e308;

const char* const kShapeModeItems[] = {"Linear", "Squared", "Logarithmic"};
const char* const kReleaseModeItems[] = {"Manual",   "Automatic", "Automatic fast",
                                         "Linear 1", "Linear 2",  "Opto"};
// Saved states hold these texts, and the position in the list is the shape index. Renaming an
// entry makes older states fall back to a default, and reordering must follow the detector's own
// numbering.
const char* const kShapeNameList[] = {"Slowest", "Slow",    "Medium", "Fast",
                                      "Fastest", "Extreme", "Custom", "Custom (logarithmic)"};
const MNameTable<8> kShapeNames(kShapeNameList);

// The sub-item for both directions: added when saving, null when a load finds none.
MXMLItem* SubItem(const MStoreContext& context, const char* name)
{
    return context.IsSaving() ? context.Item->GetOrAddSubItem(MString::FromCString(name))
                              : context.Item->FindSubItem(MString::FromCString(name));
}

double Factor(double decibels)
{
    // Equals 10^(dB / 20): 0 dB gives 1, 20 dB gives 10, and 6 dB gives about 2.
    return std::exp(decibels * kLn10Over20);
}

void ClearPoints(MEnvelope& curve)
{
    while (curve.GetPointCount() > 0)
        curve.RemovePoint(curve.GetPointCount() - 1, false, false);
    curve.AdvanceCounter();
}

// Both coordinates of every point squared (or square-rooted).
void MapPoints(MEnvelope& curve, bool square)
{
    for (int32_t i = 0; i < curve.GetPointCount(); ++i)
    {
        MEnvelopePoint& p = curve.GetPoint(i);
        // A coordinate that is slightly negative would make the square root NaN, hence the floor
        // at 0. Squaring turns a displayed 0.5 into the linear level 0.25, and the root brings it
        // back.
        p.x = square ? p.x * p.x : std::sqrt(std::max(p.x, 0.0));
        p.y = square ? p.y * p.y : std::sqrt(std::max(p.y, 0.0));
    }
}

// Automation and macros move the first points of a curve bound to point parameters through
// its evaluation copies, not its points: the copy the engine takes is given those.
void TakeAutomatedPoints(MEnvelope& target, const MEnvelope& curve)
{
    // Without evaluation copies n is 0 and the target keeps its plain points; with them, points
    // past the fixed number of copies stay as they were copied.
    const int32_t n =
        curve.evaluationCopies ? std::min(target.GetPointCount(), MEnvelope::kEvaluationCopies) : 0;
    for (int32_t i = 0; i < n; ++i)
        target.GetPoint(i).TakeEvaluated(curve.evaluationCopies[i]);
}

// Tries a lock for the audio thread and releases it on every way out.
class TriedLock
{
public:
    // The constructor never waits for the editor. Whoever creates this must test Held before
    // touching the guarded data, as the object exists even when the lock was refused.
    explicit TriedLock(MLock& lock) : m_lock(lock), m_held(lock.Acquire(false, 1, false)) {}
    ~TriedLock()
    {
        if (m_held)
            m_lock.Release(1);
    }
    TriedLock(const TriedLock&) = delete;
    TriedLock& operator=(const TriedLock&) = delete;
    bool Held() const { return m_held; }

private:
    MLock& m_lock;
    bool m_held;
};
} // namespace

void DynamicsGraphRange::Store(const MStoreContext& context)
{
    StoreLoadRealAlways(context, "MinX", minX);
    StoreLoadRealAlways(context, "MinY", minY);
    StoreLoadRealAlways(context, "MaxX", maxX);
    StoreLoadRealAlways(context, "MaxY", maxY);
}

DynamicsModule::DynamicsModule(const MInstanceDescriptor& descriptor) : MAudioPlugin(descriptor)
{
    maxChannelCount = MGainDetector::kMaxChannels;
    SetPluginName(MString("Pressor"), MString("Dynamics"));
    inputBusCount = 2; // main and side-chain input; a hosting plug-in lowers it to 1
    // A module inside the chain: no multiparameters, modulators or controller links of its own.
    modulatorCount = 0;
    multiParameterCount = 0;
    midiControllerCount = 0;
    options &= ~uint32_t(OptOversamplingAndAGCAllowed);
    // One lock guards the curve everywhere: the editor's changes, loading, and the rebuild in
    // ParametersChanged, which only tries it.
    shape.lock = &pluginLock;
    // The curve is cleared and refilled at each rebuild, so room for its points is made once here.
    shape.ReservePoints(MGainDetector::kReservedCurvePoints);
    // Only the curve of the two thresholds and the gate is evaluated through it.
    shapeSegments.Reserve(MGainDetector::TransferCurvePoints(2, true));
    // Both events lead to the same handler, which flags a rebuild rather than touching the engine
    // from the thread that edits.
    shape.changeEvent.Connect(this, &DynamicsModule::OnShapeChanged);
    shape.editEvent.Connect(this, &DynamicsModule::OnShapeChanged);
    engine.owner = this;
    // The engine keeps no level or gain history: nothing here reads one, and each would be a
    // piece-long buffer per channel written every block.
    DefineParameters();
}

DynamicsModule::~DynamicsModule()
{
    channels.Clear(false, true);
    // The parameters are members: the list only forgets them.
    parameterList.DeleteAll(true, true);
}

MAudioPlugin* DynamicsModule::Create(const MInstanceDescriptor& descriptor)
{
    return new DynamicsModule(descriptor);
}

// Differs from Create only in the three counts, which the constructor has set to 0. They are
// raised after construction, so they have to be in place before CreateParameters is called.
MAudioPlugin* DynamicsModule::CreateExtended(const MInstanceDescriptor& descriptor)
{
    auto* module = new DynamicsModule(descriptor);
    module->multiParameterCount = 64;
    module->modulatorCount = 4;
    module->midiControllerCount = 32;
    return module;
}

void DynamicsModule::Register()
{
    MModuleType::InstallModuleCreator(MString("Dynamics"), &DynamicsModule::Create);
    MModuleType::InstallModuleCreator(MString("DynamicsEx"), &DynamicsModule::CreateExtended);
}

bool DynamicsModule::IsBandOfMultiband(const char* name) const
{
    return IsHostedBy(*this, name);
}

void DynamicsModule::DefineParameters()
{
    // These plain members are not entries of the parameter list, so StoreSettings carries them
    // itself; another member of this sort needs its own line there.
    expander[0] = expander[1] = false;
    customShapeEnabled = false;
    trueHold = true;
    attackShape = releaseShape = MLevelDetector::Fast;
    engine.InitSideChain(this);
    ResetShape();

    DefinePanelParameter(general, this, "General parameters", "General", false);
    DefineRealParameter(
        inputGain, this, "Input gain", "gain", -24, 24, 0,
        "<name>Input gain</name> defines gain applied to the incoming signal. If you set ratio "
        "to 1:1 and custom shape is disabled, then the plugin works simply as a fast gain "
        "processor.");
    DefineRealParameter(
        outputGain, this, "Output gain", "outputgain", -24, 24, 0,
        "<name>Output gain</name> defines gain applied to the output signal. If you set ratio "
        "to 1:1 and custom shape is disabled, then the plugin works simply as a fast gain "
        "processor.");
    SetShortLabel(inputGain, "Input");
    SetShortLabel(outputGain, "Output");
    DefineRealParameter(tempGain, this, "Temp gain", "subgain", -24, 24, 0);
    DefineRealParameter(dryWet, this, "Dry/Wet", "depth", 0, 1, 1);
    DefineListParameter(shapeMode, this, "Mode", "ShapeMode", kShapeModeItems, 3, 1);
    DefineSwitchParameter(
        invert, this, "Invert", "Invert", false,
        "<name>Invert</name> reverts the polarity of the compressed signal, so the "
        "<reference>Dry/Wet</reference> can then be used to invert the transfer shape. It can be "
        "used to convert a gate into a ducker for example, dry/wet can then serve as amount of "
        "ducking.");
    DefineRealParameter(linkChannels, this, "Link channels", "LinkChannels", 0, 1, 1);
    DefineRealParameter(maximize, this, "Maximize", "Maximize", 0, 1, 0,
                        "<name>Maximize</name> controls the automatic output gain according to current "
                        "processing shape. In most cases it is better to use the AGC feature and let the "
                        "processor set the output gain automatically.");
    DefinePanelParameter(detector, this, "Dynamic detection", "Detector", false);
    DefineRealParameter(attack, this, "Attack", "Attack", 0, 1, 0.01);
    DefineRealParameter(release, this, "Release", "Release", 0.001, 5, 0.1);
    DefineListParameter(releaseMode, this, "Release mode", "ReleaseMode", kReleaseModeItems, 6, 0);
    DefineRealParameter(speed, this, "Auto speed", "Speed", 0.001, 10, 1);
    DefineRealParameter(peakHold, this, "Peak hold", "PeakHold", 0, 1, 0);
    rmsLength.value.minText.text = "Peak";
    DefineRealParameter(rmsLength, this, "RMS length", "RMSLength", 0, 0.1, 0.001);
    lookAhead.value.minText.text = "Off";
    DefineRealParameter(lookAhead, this, "Look-ahead", "LookAhead", 0, 1, 0);
    DefinePanelParameter(sideChain, this, "Side-chain", "SideChain", false);
    sideChainHighPass.value.minText.text = "Off";
    DefineRealParameter(sideChainHighPass, this, "Minimal", "sidechainhighpass", 20, 20000, 20);
    sideChainLowPass.value.maxText.text = "Off";
    DefineRealParameter(sideChainLowPass, this, "Maximal", "sidechainlowpass", 20, 20000, 20000);
    SetShortLabel(sideChainHighPass, "Min freq");
    SetShortLabel(sideChainLowPass, "Max freq");
    DefineRealParameter(
        resonance, this, "Resonance", "resonance", 0, 1, 0.5,
        "<name>Resonance</name> defines the resonance of side-chain lowpass filter. Higher "
        "resonance makes the filter response steeper, therefore removes more of the frequency "
        "content outside of desired range. The resonance of the high-pass (bottom of the "
        "frequency range) filter is kept to 0.5 for convenience.");
    // The constructor sets two buses before coming here, so both controls exist at that point.
    // UpdateDetector tests the count again because a host may lower it afterwards.
    if (inputBusCount >= 2)
    {
        DefineRealParameter(sideChainGain, this, "Side-chain gain", "sidechaingain", -24, 24, 0);
        DefineSwitchParameter(
            useSecondaryChannel, this, "Use secondary input channel", "usesecondarychannel", false,
            "<name>Use side-chain input</name> enables the secondary input channel to be used "
            "for the level detector. If you want to drive the processor with a signal other "
            "than the main input, you need to route it to the plugin and enable this switch. "
            "If disabled the first channel is used as an audio input and its filtered version "
            "as the side-chain.");
        SetShortLabel(useSecondaryChannel, "Use side-chain input");
    }
    DefinePanelParameter(gate, this, "Gate", "Gate", false);
    DefineRealParameter(gateThreshold, this, "Threshold", "gatethreshold", 0.01, 1, 0.2);
    DefineRealParameter(gateSize, this, "Size", "gatesize", 0, 24, 6,
                        "<name>Size</name> defines size of the interval between the gate threshold and point "
                        "when the output signal level reaches zero.");
    DefineRealParameter(gateKnee, this, "Knee", "gateknee", 0, 1, 0.25);
    DefineRealParameter(
        gateBottom, this, "Bottom", "gatebottom", 0, 0.01, 0,
        "<name>Bottom</name> defines the volume reached when the gate is fully closed, hence the "
        "Threshold minus Size. In most cases you can leave this set to <value>silence</value>.");
    // Column 0 is the panel's key and column 1 its title, passed in the opposite order below;
    // columns 2 to 5 are the keys of threshold, ratio, knee and range.
    static const char* const kKeys[2][6] = {
        {"Processor1", "Processor 1", "threshold1", "ratio1", "kneesize1", "range1"},
        {"Processor2", "Processor 2", "threshold2", "ratio2", "kneesize2", "range2"}};
    for (int32_t i = 0; i < 2; ++i)
    {
        Processor& p = processors[i];
        // Processor 1 starts switched on but with ratio 1. BuildCurve therefore reports an active
        // curve by default, and the look-ahead counts as latency even before a ratio is set.
        DefinePanelParameter(p.enabled, this, kKeys[i][1], kKeys[i][0], i == 0);
        DefineRealParameter(p.threshold, this, "Threshold", kKeys[i][2], 0.01, 1, i == 0 ? 0.5 : 0.25);
        DefineRealParameter(p.ratio, this, "Ratio", kKeys[i][3], -1, 20, 1);
        DefineRealParameter(p.knee, this, "Knee size", kKeys[i][4], 0, 1, 0.25);
        p.range.value.maxText.text = "Off";
        DefineRealParameter(
            p.range, this, "Range", kKeys[i][5], 1, 96, 96,
            "<name>Range</name> defines size of the interval above the threshold after which the "
            "original signal ratio is restored.");
    }
    doNotLimitAbove0dB = false;
}

// In a multiband host the band has no side chain of its own. The two switches are zeroed first,
// because UpdateDetector still reads the members after their controls have left the list; the
// frequency and gain values then no longer matter.
void DynamicsModule::CreateParameters()
{
    MAudioPlugin::CreateParameters();
    BindCustomShapePoints();
    if (!IsBandOfMultiband(kMultibandName))
        return;
    *sideChain.valuePtr = 0;
    *useSecondaryChannel.valuePtr = 0;
    MParameter* const sideChainControls[] = {&sideChain, &sideChainHighPass, &sideChainLowPass,
                                             &resonance, &sideChainGain,     &useSecondaryChannel};
    // Walking from the end keeps the remaining indices valid while entries are removed.
    for (MParameter* p : sideChainControls)
        for (int32_t i = parameterList.GetCount() - 1; i >= 0; --i)
            if (parameterList[i] == p)
                parameterList.RemoveAt(i, true, false);
}

void DynamicsModule::BindCustomShapePoints()
{
    // Without the shared setting the points are not offered as parameters at all. A curve that is
    // already attached ends the call too, so creating the parameters again does not bind the
    // points twice.
    const MPluginSharedSettings* features = GetSharedSettings();
    if (!features || !features->dynamicsAutomateCustomShape || customShapePoints.curve)
        return;
    const bool everyOption = ProcessOptions().acm;
    customShapePoints.groupNumber = 61;
    customShapePoints.automatable = everyOption;
    customShapePoints.Attach(this, &shape, MString("Custom shape"), true, everyOption);
}

void DynamicsModule::ResetShape()
{
    // Clearing leaves the curve briefly without points, which a rebuild must not see; the lock
    // covers the step until the straight line from 0 to 1 is in place and the copies match it.
    MLockGuard lock(pluginLock);
    ClearPoints(shape);
    shape.SetLine(0, 1);
    shape.RefreshEvaluationCopies();
}

void DynamicsModule::OnShapeChanged(MEventPayload*)
{
    // An edit of the points themselves is what the engine takes next, automated or not.
    if (customShapePoints.curve)
    {
        MLockGuard lock(pluginLock);
        shape.RefreshEvaluationCopies();
    }
    // Relaxed order is enough, as the flag only asks for a rebuild; the points themselves are
    // protected by the plug-in lock.
    parametersChanged.store(true, std::memory_order_relaxed);
}

// Maps the control's -1 to 20 scale to a ratio. From 1 up the value is the ratio, and 20 means
// limiting. Below 1 it becomes 1 / (2 - r), which joins smoothly at 1: 0 gives 0.5 and -1 gives
// 1/3. The denominator stays above 1 there, so it cannot reach zero.
double DynamicsModule::RatioOf(double r)
{
    if (std::fabs(r - 20) < kNear)
        return kInfiniteRatio;
    if (r + kNear >= 1)
        return r;
    return 1 / (2 - r);
}

// With processor 1 on, ratio 4 and a temp gain of 12 dB, the input rises by 12 dB and the output
// drops by only 12 / 4 = 3 dB. A negative temp gain, or processor 1 off, is undone in full: -6 dB
// in and +6 dB out. Ratio values below 1 count as 1, so the compensation never exceeds the drive.
void DynamicsModule::TempGainFactors(double inputDb, double outputDb, double tempDb, bool processor1On,
                                     double ratio1, double& inputFactor, double& outputFactor)
{
    inputFactor = Factor(inputDb + tempDb);
    // A positive temp gain drives the processors and is taken back divided by the ratio.
    if (processor1On && tempDb > 0)
        tempDb /= std::max(ratio1, 1.0);
    outputFactor = Factor(outputDb - tempDb);
}

void DynamicsModule::Setup_Locked()
{
    MAudioPlugin::Setup_Locked();
    // Buffers come before settings, because ParametersChanged configures the prepared channels
    // through their pointers.
    SetupChannelBuffers();
    ParametersChanged();
}

void DynamicsModule::SetupChannelBuffers()
{
    // The clamp keeps at least one channel and no more than the pointer tables hold;
    // ProcessBasicPlugin relies on that bound for its local arrays.
    const int32_t count = std::clamp(channelCount, 1, MGainDetector::kMaxChannels);
    const double rate = processingRate > 0 ? processingRate : sampleRate;
    engine.SetSampleRate(rate);
    channels.Resize(count);
    // Room for the longest look-ahead, peak hold and RMS length the parameters reach: moving
    // them re-sizes the buffers on the audio thread.
    const int32_t lookAheadMost = int32_t(std::lround(rate * lookAhead.value.max));
    const int32_t holdMost = int32_t(std::clamp(std::nearbyint(peakHold.value.max * rate), 0.0, 1e8)) + 1;
    const int32_t rmsMost = int32_t(std::clamp(rmsLength.value.max * rate, 1.0, 1e8));
    for (int32_t i = 0; i < count; ++i)
    {
        channelPointers[i] = &channels[i];
        engine.ResetChannel(channels[i]);
        MGainDetector::ReserveChannel(channels[i], lookAheadMost, holdMost, rmsMost);
        engine.ConfigureChannel(channels[i]);
    }
    // The engine is told the longest block it will get; ProcessBasicPlugin and SkipSamples cut
    // their work into pieces of that size.
    engine.Reset(kPieceFrames, count, channelPointers);
    // Written last, since the other methods take this count as the number of channels ready for
    // use.
    preparedChannels = count;
}

// Rebuilds the settings if the lock is free at once. Otherwise the engine keeps running on its
// former settings and the raised flag brings another attempt, so a held editor lock delays a
// change without losing it or stalling the audio.
void DynamicsModule::ParametersChanged()
{
    const double rate = processingRate > 0 ? processingRate : sampleRate;
    {
        TriedLock lock(pluginLock);
        if (!lock.Held())
        {
            // The editor holds the curve: the next block tries again.
            parametersChanged.store(true, std::memory_order_relaxed);
            return;
        }
        UpdateDetector(rate, rate);
    }
    graphEnabled = customShapeEnabled;
}

// Fills the engine's curves and returns whether there is dynamics to process. With all stages off
// it returns false and leaves the engine's curve empty for the caller to fill. Both the reading
// and the rewriting of the displayed curve need the plug-in lock, which ParametersChanged holds.
bool DynamicsModule::BuildCurve(MGainDetector::Settings& s)
{
    const bool gateOn = gate.GetState();
    const bool on[2] = {processors[0].enabled.GetState() != 0, processors[1].enabled.GetState() != 0};
    if (!gateOn && !on[0] && !on[1] && !customShapeEnabled)
    {
        ClearPoints(shape);
        shape.SetLine(0, 1);
        return false;
    }
    if (customShapeEnabled)
    {
        // The user's curve, squared into linear levels; the detector listens from the first
        // point that rises above silence.
        s.Curve.CopyFrom(shape);
        if (shape.curveFlags & MEnvelope::CurveDrivenByParameters)
            TakeAutomatedPoints(s.Curve, shape);
        MapPoints(s.Curve, true);
        for (int32_t i = 0; i < s.Curve.GetPointCount(); ++i)
            if (s.Curve.GetPoint(i).y > 1e-10)
            {
                // The x is already squared, so a first audible point drawn at 0.5 gives a
                // threshold of 0.25. If no point rises, the 0.3 set by UpdateDetector stays.
                s.Threshold = s.Curve.GetPoint(i).x;
                break;
            }
        s.SecondCurve.CopyFrom(s.Curve);
        // Maximize and invert keep their neutral values from UpdateDetector here, and the
        // displayed curve is left alone because it holds the user's own points.
        return true;
    }
    TransferThreshold stages[2];
    int32_t count = 0;
    for (int32_t i = 0; i < 2; ++i)
    {
        if (!on[i])
            continue;
        const Processor& p = processors[i];
        // Enabled stages are packed from index 0, so processor 2 alone becomes the first stage,
        // while i still selects its own controls and expander switch.
        TransferThreshold& t = stages[count++];
        const double v = p.threshold.GetProcessingNumber();
        // Thresholds are set on a square-root scale: 0.5 on the control is the level 0.25, about
        // -12 dB.
        t.level = v * v;
        t.ratioAbove = expander[i] ? 0 : 1;
        // A threshold at full scale gets a hard corner whatever the knee control says; the
        // tolerance absorbs rounding in the square.
        t.knee = std::fabs(t.level - 1) < kNear ? 0.0 : double(p.knee.GetProcessingNumber());
        t.range = p.range.GetProcessingNumber();
        t.ratio = RatioOf(p.ratio.GetProcessingNumber());
    }
    TransferGate gateRecord;
    if (gateOn)
    {
        const double g = gateThreshold.GetProcessingNumber(), b = gateBottom.GetProcessingNumber();
        // The gate uses the same scale as the processors: threshold 0.2 means level 0.04, and
        // bottom 0.01 means a floor of 0.0001.
        gateRecord.level = g * g;
        gateRecord.knee = gateKnee.GetProcessingNumber();
        gateRecord.width = gateSize.GetProcessingNumber();
        gateRecord.floorLevel = b * b;
    }
    const double lowest = MGainDetector::BuildTransferCurve(stages, count, gateOn ? &gateRecord : nullptr,
                                                            s.Curve, 0, doNotLimitAbove0dB);
    // A result above 1 is no usable threshold, so the preset 0.3 stays in that case.
    if (lowest <= 1)
        s.Threshold = lowest;
    s.SecondCurve.CopyFrom(s.Curve);
    s.AutoGain = maximize.GetProcessingNumber();
    s.InvertGain = invert.GetState() != 0;

    // The shown curve is in the square-root scale, scaled as maximize scales the output.
    ClearPoints(shape);
    shape.CopyFrom(s.Curve);
    MapPoints(shape, false);
    shape.RefreshEvaluationCopies();
    const double m = s.AutoGain;
    if (m > 1e-8)
    {
        shapeSegments.Build(shape, false, true);
        const double v = std::max(shapeSegments.Value(1.0), 1e-5);
        // Blends between no scaling and bringing the curve's value at full input up to 1. With v =
        // 0.5, m = 1 doubles the curve and m = 0.5 gives 1 + 0.5 = 1.5. The floor on v keeps a
        // curve that ends in silence from dividing by zero.
        const double scale = m / v + (1 - m);
        for (int32_t i = 0; i < shape.GetPointCount(); ++i)
            shape.GetPoint(i).y *= scale;
        // The heights have just changed, so the copies taken before the scaling are out of date.
        shape.RefreshEvaluationCopies();
    }
    shape.AdvanceCounter();
    return true;
}

// Rebuilds the whole setting from the controls in a fixed order: defaults, gains and times, curve,
// side chain, linking, then the engine and its channels. The caller holds the plug-in lock because
// BuildCurve works on the displayed curve.
void DynamicsModule::UpdateDetector(double rate, double lookAheadRate)
{
    MGainDetector::Settings& s = settings;
    // The settings object outlives the call, so everything BuildCurve may leave unset is put back
    // to neutral first; otherwise invert or maximize would linger after a switch to a custom
    // shape.
    MLevelDetector::SetDefaultSettings(s);
    s.Mix = s.InputGain = s.OutputGain = s.GainScale = 1;
    s.AutoGain = 0;
    s.InvertGain = false;
    s.CurveDomain = MGainDetector::SquareRootDomain;
    s.UseSecondCurve = false;
    ClearPoints(s.Curve);
    ClearPoints(s.SecondCurve);

    TempGainFactors(inputGain.GetProcessingNumber(), outputGain.GetProcessingNumber(),
                    tempGain.GetProcessingNumber(), processors[0].enabled.GetState() != 0,
                    processors[0].ratio.GetProcessingNumber(), s.InputGain, s.OutputGain);
    s.SampleRate = rate;
    s.Attack = attack.GetProcessingNumber();
    s.Release = release.GetProcessingNumber();
    s.PeakHold = peakHold.GetProcessingNumber();
    s.RMSLength = rmsLength.GetProcessingNumber();
    s.Threshold = 0.3;
    s.AttackMode = attackShape;
    s.ReleaseMode = releaseShape;
    s.TrueHold = trueHold;
    s.UseSecondCurve = true;
    s.Mix = dryWet.GetProcessingNumber();

    const bool active = BuildCurve(s);
    // This flag also decides the latency: GetLatency reports 0 while it is set, whatever the
    // look-ahead control says.
    engine.staticGain = !active;
    if (active)
    {
        s.CurveDomain = std::clamp(shapeMode.value.GetIndex(), 0, 2);
        MSideChainFilter& filter = engine.sideChain;
        filter.EnabledSideChain = sideChain.GetState() != 0;
        // Cleared before the panel is tested, so switching the side chain off also stops
        // ProcessBasicPlugin from reading the second bus.
        engine.SideChainSecondaryChannel = false;
        filter.SideChainGain = 1;
        if (filter.EnabledSideChain)
        {
            filter.SideChainMinF = sideChainHighPass.GetProcessingNumber();
            filter.SideChainMaxF = sideChainLowPass.GetProcessingNumber();
            const double r = resonance.GetProcessingNumber();
            // The cube gives fine control at the low end: 0 maps to 0.1, the default 0.5 to 1.35
            // and 1 to 10.1.
            filter.SideChainResonance = 10 * r * r * r + 0.1;
            if (inputBusCount >= 2)
            {
                engine.SideChainSecondaryChannel = useSecondaryChannel.GetState() != 0;
                filter.SideChainGain = Factor(sideChainGain.GetProcessingNumber());
            }
        }
    }
    else
    {
        // BuildCurve left this curve empty, so it gets the straight line here. The channels are
        // reset so that no detector state from before the pause remains when a curve becomes
        // active again.
        s.Curve.SetLine(0, 1);
        for (int32_t i = 0; i < std::min(preparedChannels, channels.GetCount()); ++i)
            engine.ResetChannel(channels[i]);
    }

    const double link = linkChannels.GetProcessingNumber();
    // Must be read before the new value is stored, since it tells whether the channels were fully
    // linked until now.
    const bool wasLinked = std::fabs(engine.LinkChannels - 1) < kNear;
    engine.LinkChannels = link;
    const int32_t count = std::min(preparedChannels, channels.GetCount());
    // Channels are brought into line only when full linking starts or ends: going from 1 to 0.9
    // does it, going from 0.9 to 0.8 does not.
    if (wasLinked != (std::fabs(link - 1) < kNear))
        engine.SyncChannels(count, channelPointers);

    s.ReleaseTimeMode = std::clamp(releaseMode.value.GetIndex(), 0, 5);
    s.AutoReleaseSpeed = speed.GetProcessingNumber();
    // Seconds to whole samples: 0.01 s at 48 kHz is 480. The stored count is also what GetLatency
    // returns.
    engine.LookAheadDelay = int32_t(std::lround(lookAheadRate * lookAhead.GetProcessingNumber()));
    // The channels are configured from what the engine holds, so the new settings go in before the
    // loop.
    engine.Setup(s);
    for (int32_t i = 0; i < count; ++i)
        engine.ConfigureChannel(channels[i]);
}

void DynamicsModule::Settle()
{
    MAudioPlugin::Settle();
    mixGlide.Settle();
}

// Works out one straight dry/wet ramp for the whole block. The start and step are kept in members
// because ProcessBasicPlugin needs them again for each piece.
void DynamicsModule::GlideMix(int32_t frames)
{
    const double rate = processingRate > 0 ? processingRate : sampleRate;
    NextParameterGlide(mixGlide, dryWet.rampStart, dryWet.GetProcessingNumber(), frames, GlideSamples(rate),
                       mixStart, mixStep);
    engine.SetMixRamp(mixStart, mixStep);
}

// Takes one of two routes: a short block without an external side chain goes straight to the
// engine, and any other block is cut into pieces with shifted channel pointers.
void DynamicsModule::ProcessBasicPlugin(float** inputs, float** outputs, int32_t frames)
{
    const int32_t count = std::min(channelCount, preparedChannels);
    if (frames <= 0 || count <= 0)
        return;
    GlideMix(frames);
    // The side-chain input's channels follow the main input's; they are read only when used.
    float** sideChainInputs =
        inputBusCount >= 2 && engine.SideChainSecondaryChannel ? inputs + channelStride : nullptr;
    // One piece without a side chain (the usual block): the caller's tables serve as they are.
    if (frames <= kPieceFrames && !sideChainInputs) [[likely]]
    {
        // The main input doubles as the detector's input here.
        engine.Process(inputs, outputs, inputs, frames, count, channelPointers, false);
        return;
    }
    const float* in[MGainDetector::kMaxChannels];
    float* out[MGainDetector::kMaxChannels];
    const float* side[MGainDetector::kMaxChannels];
    for (int32_t done = 0; done < frames;)
    {
        const int32_t n = std::min(frames - done, kPieceFrames);
        for (int32_t c = 0; c < count; ++c)
        {
            in[c] = inputs[c] + done;
            out[c] = outputs[c] + done;
            // A side-chain channel without a buffer falls back to the main input of the same
            // channel, so the detector has a signal in either case.
            side[c] = sideChainInputs && sideChainInputs[c] ? sideChainInputs[c] + done : in[c];
        }
        // Each piece continues the block's ramp where the last one ended: from 0.2 with a step of
        // 0.001, a piece starting at frame 256 begins at 0.456. Without this the mix would jump
        // back at each piece.
        engine.SetMixRamp(mixStart + mixStep * done, mixStep);
        engine.Process(in, out, side, n, count, channelPointers, false);
        done += n;
    }
}

int32_t DynamicsModule::GetLatency() const
{
    return engine.staticGain ? 0 : engine.LookAheadDelay;
}

void DynamicsModule::SkipSamples(int32_t frames)
{
    // Skipped silence: the detector falls as it would have on zeros.
    const int32_t count = std::min(channelCount, preparedChannels);
    // The last piece may be shorter: the minimum limits it to the frames left over.
    for (int32_t done = 0; done < frames; done += kPieceFrames)
        for (int32_t c = 0; c < count; ++c)
            engine.ProcessSilentChannel(channels[c], std::min(frames - done, kPieceFrames));
}

bool DynamicsModule::IsSettled()
{
    return engine.IsSettled(std::min(channelCount, preparedChannels), channelPointers);
}

int32_t DynamicsModule::Store(MStoreContext& context)
{
    // The base class handles the listed parameters and supplies the returned count; the extra
    // state that follows does not alter it.
    const int32_t count = MAudioPlugin::Store(context);
    StoreSettings(context);
    return count;
}

// One body serves both directions. When loading, a missing sub-item leaves its part of the state
// as it was, while most single values fall back to the default given in their line.
void DynamicsModule::StoreSettings(MStoreContext& context)
{
    const bool saving = context.IsSaving();
    {
        MLockGuard lock(pluginLock);
        if (MXMLItem* graph = SubItem(context, "graph"))
        {
            shape.StoreLoad(MStoreContext{context.Flags, graph}, false);
            // A curve needs two points to span the range, so a damaged or empty one becomes the
            // neutral line. With the custom shape off, the next rebuild replaces the loaded curve
            // anyway.
            if (!saving && shape.GetPointCount() < 2)
            {
                ClearPoints(shape);
                shape.SetLine(0, 1);
            }
            if (!saving)
                shape.RefreshEvaluationCopies();
        }
    }
    StoreLoadSwitch(context, "DoNotLimitAbove0dB", doNotLimitAbove0dB, false);
    // Written only when on: a state without it loads with true hold off.
    StoreLoadSwitch(context, "TrueHold", trueHold, false);
    if (MXMLItem* z = SubItem(context, "Zoom"))
        zoom.Store(MStoreContext{context.Flags, z});
    engine.StoreLoad(context, true);
    StoreLoadSwitch(context, "EnabledCustomShape", customShapeEnabled, false);
    StoreLoadSwitch(context, "Expander1", expander[0], false);
    StoreLoadSwitch(context, "Expander2", expander[1], false);
    StoreLoadChoice(context, "AttackMode", attackShape, MLevelDetector::Fast, kShapeNames);
    // The release shape is written unless "Slow", and an absent one reads "Slow"; an unknown
    // text reads "Fast".
    const int32_t release = std::clamp(releaseShape, 0, 7);
    MString text;
    StoreLoadChoiceText(context, "ReleaseMode",
                        release != MLevelDetector::Slow ? kShapeNames.GetName(release) : nullptr, text);
    if (!saving)
    {
        const int32_t found = kShapeNames.Find(text);
        // Emptiness is tested first, because an absent entry must read as "Slow" and not be taken
        // for an unknown name.
        releaseShape = text.IsEmpty() ? int32_t(MLevelDetector::Slow)
                       : found >= 0   ? found
                                      : int32_t(MLevelDetector::Fast);
    }
    const auto custom = [](int32_t index) { return index >= MLevelDetector::Custom; };
    MXMLItem* shapes = SubItem(context, "CustomShapes");
    if (shapes)
    {
        struct
        {
            const char* name;
            MEnvelope& curve;
            bool used;
        } entries[2] = {{"CustomAttackShape", engine.attackShape, custom(attackShape)},
                        {"CustomReleaseShape", engine.releaseShape, custom(releaseShape)}};
        for (auto& e : entries)
        {
            // Saving writes a custom curve only if its shape is selected; loading takes whichever
            // curves are present, whatever the selection.
            MXMLItem* child = saving ? (e.used ? shapes->AddSubItem(MString::FromCString(e.name)) : nullptr)
                                     : shapes->FindSubItem(MString::FromCString(e.name));
            if (child)
                e.curve.StoreLoad(MStoreContext{context.Flags, child}, false);
        }
    }
    if (!saving)
    {
        // The next update builds the custom shapes on the audio thread: their room is made here.
        if (custom(attackShape) || custom(releaseShape))
            engine.ReserveCustomShapes();
        // The members loaded above reach the engine through UpdateDetector, so a rebuild is
        // requested once everything is in place.
        parametersChanged.store(true, std::memory_order_relaxed);
    }
}

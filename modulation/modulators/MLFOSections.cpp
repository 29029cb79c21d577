#include "modulation/modulators/MLFOSections.h"

#include "modulation/generators/MSignalGenerator.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
void MakeLogRange(MRealValue& value, double minimum, double maximum)
{
    value.SetRange(minimum, maximum);
    value.UpdateRange();
    value.inc = 2.5e-4 * (maximum - minimum);
    value.maxinc = value.inc * 10;
}

const char* const kLengthNames[MLFOSync::kLengthCount] = {"128",   "64",     "32",     "16",     "8",
                                                          "4",     "2",      "1",      "1 / 2",  "1 / 4",
                                                          "1 / 8", "1 / 16", "1 / 32", "1 / 64", "1 / 128"};
const char* const kTypeNames[4] = {"Straight", "Triplets", "Dotted", "Tuplets"};
} // namespace

MLowBandEdge::MLowBandEdge()
{
    MakeLogRange(value, 20, 20000);
    value.minText.text = "Off";
    value.defaultValue = 20;
    value.Number() = 20;
}

MHighBandEdge::MHighBandEdge()
{
    MakeLogRange(value, 20, 20000);
    value.maxText.text = "Off";
    value.defaultValue = 20000;
    value.Number() = 20000;
}

MModulatorLogFrequency::MModulatorLogFrequency()
{
    value.SetRange(1.3010299956639813, 4.301029995663981);
    value.UpdateRange();
    value.defaultValue = 2.6434526764861874;
    value.Number() = 2.6434526764861874;
    value.inc = 0.00075;
    value.maxinc = 0.0075;
}

// ---------------------------------------------------------------------------------------------

MLFOShape::MLFOShape()
{
    shape.value.SetRange(0, 15);
    shape.value.UpdateRange();
    shape.value.defaultValue = 5;
    shape.value.Number() = 5;
}

void MLFOShape::Bind(MAudioPlugin* owner, MSignalGenerator& target, const MString& namePrefix)
{
    plugin = owner;
    generator = &target;
    prefix = namePrefix;
    shape.BindFields(&target.edited.value, &target.shape.value);
    shape.SetupReal(nullptr, MString("Shape"), MString(), MString());
    *shape.processingValue = target.shape.value;
    customMorph.generator = &target;
    stepSequencer.generator = &target;
    smoothness.generator = &target;
    customMorph.BindFields(&target.edited.EnvelopeDepth, &target.shape.EnvelopeDepth);
    customMorph.SetupReal(nullptr, MString("Custom morph"), MString(), MString());
    *customMorph.processingValue = target.shape.EnvelopeDepth;
    stepSequencer.BindFields(&target.edited.StepDepth, &target.shape.StepDepth);
    stepSequencer.SetupReal(nullptr, MString("Step sequencer"), MString(), MString());
    *stepSequencer.processingValue = target.shape.StepDepth;
    smoothness.BindFields(&target.edited.Smoothness, &target.shape.Smoothness);
    smoothness.SetupReal(nullptr, MString("Smoothness"), MString(), MString());
    *smoothness.processingValue = target.shape.Smoothness;
    for (MParameter* p : {static_cast<MParameter*>(&shape), static_cast<MParameter*>(&customMorph),
                          static_cast<MParameter*>(&stepSequencer), static_cast<MParameter*>(&smoothness)})
        p->groupIndex = numbering;
}

// ---------------------------------------------------------------------------------------------

MFollowerDetector::MFollowerDetector()
{
    SetDefaults();
}

void MFollowerDetector::SetDefaults()
{
    MLevelDetector::SetDefaultSettings(settings);
    detector.ResetCustomShapes();
    filter.SetDefaultSettings();
}

void MFollowerDetector::ApplySettings()
{
    detector.Setup(settings);
}

// ---------------------------------------------------------------------------------------------

MLFOFollower::MLFOFollower()
{
    minMarker.Bind(&levelMin.value.Number(), "Level Min", 1);
    maxMarker.Bind(&levelMax.value.Number(), "Level Max", -1);
}

MLFOEnvelope::MLFOEnvelope()
{
    onMarker.Bind(&thresholdOn.value.Number(), "On", 1);
    offMarker.Bind(&thresholdOff.value.Number(), "Off", -1);
}

MLFOPitch::MLFOPitch()
{
    stabilization.value.defaultValue = 1.0;
    stabilization.value.Number() = 1.0;
    speed.value.centre = 0.5;
    threshold.value.max = 1.0;
    threshold.value.defaultValue = 1.0;
    threshold.value.Number() = 1.0;
}

// ---------------------------------------------------------------------------------------------

MLFOSync::MLFOSync()
{
    length.value.SetItems(kLengthNames, kLengthCount);
    type.value.SetItems(kTypeNames, 4);
}

void MLFOSync::Define()
{
    sync.Setup(
        nullptr, MString("Synchronization"), MString("sync"),
        MString("<name>Synchronization panel</name> contains parameters for the to-host synchronization."),
        false, 0, false);
    length.SetupChoice(nullptr, MString("Length"), MString("synclength__"),
                       MString("<name>Length</name> defines the note length to be used."), 9);
    type.SetupChoice(
        nullptr, MString("Type"), MString("synctype"),
        MString("<name>Type</name> defines the note type, such as straight notes or triplets, to be "
                "used. Together the <reference>Length</reference> and <reference>Type</reference> "
                "determine the actual time/delay."),
        0);
    if (options & HasPhase)
    {
        phase.value.SetRange(0, 1);
        phase.value.UpdateRange();
        phase.value.defaultValue = 0.25;
        phase.value.Number() = 0.25;
        phase.SetupReal(
            nullptr, MString("Phase"), MString("syncphase"),
            MString("<name>Phase</name> defines the phase offset of the to-host synchronization."));
    }
    if (options & (HasCount | CountSecondBit))
    {
        count.value.min = 1;
        count.value.max = 64;
        count.value.UpdateRange();
        count.Setup(
            nullptr, MString("Count"), MString("synccount"),
            MString("<name>Count</name> defines the number of the units, hence multiplies of the sync "
                    "length."),
            1);
        count.groupIndex = (options & HasCount) ? 110300 : 160900;
    }
}

void MLFOSync::UpdateSyncLength()
{
    const int32_t i = std::clamp(length.value.GetIndex(), 0, kLengthCount - 1);
    double rate = std::ldexp(1.0, i - 7);
    static const double factors[4] = {1, 1.5, 1.3333333333333333, 1.25};
    const int32_t t = type.value.GetIndex();
    if (t >= 1 && t <= 3)
        rate *= factors[t];
    if (options & (HasCount | CountSecondBit))
        rate /= std::max(count.value.GetNumber(), int32_t(1));
    if (options & HasModify)
        rate /= std::max(modify.value.GetNumber(), 1e-10);
    syncLength = rate;
}

double MLFOSync::GetPhaseOffset() const
{
    return (options & HasPhase) ? phase.value.GetNumber() : 0.0;
}

void MLFOSync::Store(const MStoreContext& context)
{
    MXMLItem& item = *context.Item;
    sync.MStateParameter::StoreLoad(context, MString("Enabled"), false);
    if (context.IsSaving())
    {
        if (length.value.GetIndex() != 7)
            item.SetAttributeInt(MXMLKey("Length"), length.value.GetIndex() - 7);
    }
    else
    {
        const MXMLAttribute* stored = item.FindAttribute(MXMLKey("Length"));
        const int64_t n = stored ? int64_t(stored->value.ToInt()) + 7 : 7;
        length.value.SetChanged(true);
        length.value.Index() = int32_t(std::clamp<int64_t>(n, 0, kLengthCount - 1));
    }
    type.StoreLoad(context, MString("Type"));
    if (options & HasPhase)
        phase.StoreLoad(context, MString("Phase"), 0.25);
    if (options & (HasCount | CountSecondBit))
        count.StoreLoad(context, MString("Count"), 1);
    if (options & HasModify)
        modify.StoreLoad(context, MString("Modify"), 1);
    if (!context.IsSaving())
        UpdateSyncLength();
}

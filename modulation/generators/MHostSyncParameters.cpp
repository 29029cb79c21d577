/*
 * Turns note length, type, count and modify into a rate in cycles per whole note, and the host's
 * tempo and position into a phase and a per-sample increment. The definition step creates only the
 * parameters that the options ask for, and the rate, phase offset and storage code test the same
 * options. ComputePhase works with the stored rate, so code that writes the parameters directly
 * has to call UpdateRate afterwards, as loading and the modulator's constructor do.
 */
#include "modulation/generators/MHostSyncParameters.h"

#include "dsp/store/MStoreAttributes.h"
#include "plugin/MAudioPluginBase.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>

namespace
{
// Index i stands for 2^(i - 7) cycles per whole note: "1" at index 7 gives 1, "1 / 4" at index 9
// gives 4.
const char* const kLengthNames[MHostSyncParameters::kLengthCount] = {
    "128",   "64",    "32",    "16",     "8",      "4",      "2",      "1",
    "1 / 2", "1 / 4", "1 / 8", "1 / 16", "1 / 32", "1 / 64", "1 / 128"};
const char* const kAlternativeLengthNames[MHostSyncParameters::kLengthCount] = {
    "64",    "32",    "16",     "8",      "4",      "2",       "1",      "1 / 2",
    "1 / 4", "1 / 8", "1 / 16", "1 / 32", "1 / 64", "1 / 128", "1 / 256"};
const char* const kTypeNames[4] = {"Straight", "Triplets", "Dotted", "Tuplets"};
// Indexed like the names above. These multiply the rate, not the duration: for triplets, 4 cycles
// per whole note become 6.
const double kTypeFactors[4] = {1.0, 1.5, 4.0 / 3.0, 1.25};

MString Text(const char* text)
{
    return MString::FromCString(text);
}

// The suffix becomes part of the parameter's identifier, which keeps several sync sets apart when
// each has its own.
MString WithSuffix(const char* name, const MString& suffix)
{
    MString text = Text(name);
    text.Append(suffix);
    return text;
}

const char kSwitchHelp[] =
    "<name>Synchronization panel</name> contains parameters for the to-host synchronization.";
const char kLengthHelp[] = "<name>Length</name> defines the note length to be used.";
const char kTypeHelp[] =
    "<name>Type</name> defines the note type, such as straight notes or triplets, to be used. Together the "
    "<reference>Length</reference> and <reference>Type</reference> determine the actual time/delay. "
    "<p><example>Example: '1/4 Straight' at 120 bpm = a delay of 500 ms, '1/4 Triplet' at 160 bpm = a delay "
    "of "
    "281.25 ms.</example>";
const char kPhaseHelp[] = "<name>Phase</name> defines the phase offset of the to-host synchronization.";
const char kModifyHelp[] = "<name>Modify</name> lets you change the sync time, so that it may not be "
                           "accurate anymore. This can be very "
                           "musical, since a little inaccuracy is generally quite natural.";
const char kCountHelp[] =
    "<name>Count</name> defines the number of the units, hence multiplies of the sync length.";
} // namespace

MHostSyncParameters::MHostSyncParameters()
{
    Length.value.SetItems(kLengthNames, kLengthCount);
    Type.value.SetItems(kTypeNames, 4);
}

MHostSyncParameters::~MHostSyncParameters() = default;

void MHostSyncParameters::SetupSyncSwitch(MParameterOwner* owner)
{
    MString display = Text("Synchronization");
    if (!suffix.IsEmpty())
    {
        display.Append(" ");
        display.Append(suffix);
    }
    syncSwitch.SetupSwitch(owner, display, WithSuffix("sync", suffix), Text(kSwitchHelp), false, false);
    syncSwitch.alternateName() = Text("Sync");
    syncSwitch.flags2 |= MParameter::F2HasAlternateName;
}

void MHostSyncParameters::DefineHostSyncParameters(MParameterOwner* owner)
{
    SetupSyncSwitch(owner);
    switchLayout = (GetParameterCount() - 1) % 2 == 0 ? 2 : 3;
    // Only the captions change. ComputeRate goes by the index, so an index keeps its rate under
    // either list.
    if (options & OptionAlternativeLengths)
        Length.value.SetItems(kAlternativeLengthNames, kLengthCount);
    Length.value.defaultIndex = 9;
    Length.SetupChoice(owner, Text("Length"), WithSuffix("synclength__", suffix), Text(kLengthHelp), 9);
    Type.SetupChoice(owner, Text("Type"), WithSuffix("synctype", suffix), Text(kTypeHelp), 0);
    if (HasPhase())
    {
        Phase.value.SetRange(0.0, 1.0);
        Phase.value.SetDefault(0.25);
        Phase.SetupReal(owner, Text("Phase"), WithSuffix("syncphase", suffix), Text(kPhaseHelp));
        Phase.SetNumber(0.25);
    }
    if (HasModify())
    {
        Modify.value.SetRange(0.5, 1.5);
        Modify.value.SetDefault(1.0);
        Modify.value.centre = 0.5;
        Modify.SetupReal(owner, Text("Modify"), WithSuffix("syncmodify", suffix), Text(kModifyHelp));
        Modify.SetNumber(1.0);
        Modify.groupIndex = 110300;
    }
    if (HasCount())
    {
        Count.value.min = 1;
        Count.value.max = 64;
        Count.value.defaultValue = 1;
        Count.Setup(owner, Text("Count"), WithSuffix("synccount", suffix), Text(kCountHelp), 1);
        countGroup = (options & OptionCount) ? 110300 : 160900;
        Count.groupIndex = countGroup;
    }
}

// Example: index 9, "Triplets", count 2 and modify 1 give 4 * 1.5 / 2 = 3 cycles per whole note.
double MHostSyncParameters::ComputeRate() const
{
    const int32_t length = std::clamp(Length.value.GetIndex(), 0, kLengthCount - 1);
    double r = std::ldexp(1.0, length - 7);
    const int32_t type = Type.value.GetIndex();
    // Type 0 and any index outside the table leave the rate unchanged.
    if (type >= 1 && type <= 3)
        r *= kTypeFactors[type];
    // A stored count below 1 counts as 1: the rate is divided by it.
    if (HasCount())
        r /= double(std::max(Count.value.GetNumber(), 1));
    if (HasModify())
    {
        const double modify = Modify.GetProcessingNumber();
        // Zero, negative and NaN values fail this test and are ignored, so the division cannot
        // make the rate infinite or negative.
        if (modify > 0)
            r /= modify;
    }
    return r;
}

// Both outputs keep the caller's values unless they are set here, so the caller must fill them
// with its free-running values first.
void MHostSyncParameters::ComputePhase(const MTransportInfo& position, double& phase, double& increment,
                                       double sampleRate) const
{
    if (!IsEnabled())
        return;
    // No tempo from the host (-1, 0, not a number): the caller runs free.
    if (!(position.tempo > 0) || !std::isfinite(position.tempo) || !(sampleRate > 0) || !(rate > 0))
        return;
    // At 120 bpm, rate 4 and 48000 Hz this is 480 / 11520000 = 1/24000, one cycle per half second.
    // It is set before the transport test, so a stopped host still dictates the speed while the
    // phase stays the caller's.
    increment = position.tempo * rate / (sampleRate * 240.0);
    if (!(position.flags & MTransportInfo::Playing))
        return;
    if (!(position.position >= 0) || !std::isfinite(position.position))
        return;
    // The position counts quarter notes, so 0.25 turns it into whole notes: position 6 at rate 4
    // gives 6 plus the offset. The result is not wrapped; its integer part counts whole cycles.
    phase = position.position * 0.25 * rate + GetPhaseOffset();
}

// One path serves saving and loading. The locals start with the current values, the store calls
// write or replace them, and only a load goes on to copy them back into the parameters.
void MHostSyncParameters::StoreHostSync(const MStoreContext& context)
{
    bool enabled = IsEnabled();
    StoreLoadSwitch(context, "Enabled", enabled, false);
    // Stored as a distance from the reference length, so 0 stands for that length and is also the
    // default.
    int32_t length = Length.value.GetIndex() - kReferenceLength;
    StoreLoadInteger(context, "Length", length, 0);
    int32_t type = Type.value.GetIndex();
    StoreLoadInteger(context, "Type", type, 0);
    double phase = Phase.value.GetNumber();
    if (HasPhase())
        StoreLoadReal(context, "Phase", phase, 0.25);
    int32_t count = Count.value.GetNumber();
    if (HasCount())
        StoreLoadInteger(context, "Count", count, 1);
    double modify = Modify.value.GetNumber();
    if (HasModify())
        StoreLoadReal(context, "Modify", modify, 1.0);
    if (context.IsSaving())
        return;
    *syncSwitch.valuePtr = enabled ? 1 : 0;
    // Adding in 64 bits keeps an extreme stored number from overflowing before the clamp brings it
    // into the list.
    const int64_t index = int64_t(length) + kReferenceLength;
    Length.value.Index() = int32_t(std::clamp<int64_t>(index, 0, kLengthCount - 1));
    Length.value.SetChanged(true);
    Type.value.Index() = type >= 0 && type < 4 ? type : 0; // out of range acts as "Straight"
    if (HasPhase())
        Phase.SetNumber(phase);
    if (HasCount())
        Count.value.SetNumber(std::clamp(count, 1, 64));
    if (HasModify())
        Modify.SetNumber(modify);
    // Has to come last, since the rate depends on the values restored above.
    UpdateRate();
}

MModulatorHostSync::MModulatorHostSync(uint8_t optionBits)
{
    // The options must be in place before the definition step, which reads them to choose the
    // length list and the optional parameters.
    options = optionBits;
    DefineHostSyncParameters(nullptr);
    UpdateRate();
}

double MModulatorHostSync::GetPhaseOffset() const
{
    return HasPhase() ? Phase.GetProcessingNumber() : 0.0;
}

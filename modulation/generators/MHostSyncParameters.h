#pragma once
// A group of parameters that runs a periodic object in step with the host: a switch, a note
// length and type, and as the option bits say a phase offset, a count of lengths and a free
// detune of the period. UpdateRate turns them into one number, the rate in cycles per whole
// note; ComputePhase turns the host's transport record into a phase and an increment once per
// block. Both run on the audio thread and read the parameter values as plain numbers.
//
// A host without a tempo (-1, 0 or not a number) leaves the caller's free-running phase and
// increment as they are; one with a tempo but no position or not playing gives a following
// increment and a free-running phase.

#include "core/events/MEvent.h"
#include "core/text/MString.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"

#include <cstdint>

struct MStoreContext;
struct MTransportInfo;

class MHostSyncParameters : public MEventTarget
{
public:
    enum : uint8_t
    {
        OptionPhase = 1 << 0,
        OptionCount = 1 << 1,      // Count in group 110300
        OptionCountOther = 1 << 2, // Count in group 160900 (without bit 1)
        OptionModify = 1 << 3,
        OptionAlternativeLengths = 1 << 4,
    };
    static constexpr int32_t kLengthCount = 15;
    static constexpr int32_t kReferenceLength = 7; // "1": what the stored "Length" counts from

    MHostSyncParameters();
    ~MHostSyncParameters() override;

    // The rate from the current parameter values.
    virtual void UpdateRate() = 0;
    // The phase offset in cycles.
    virtual double GetPhaseOffset() const = 0;

    // Defines the switch, Length, Type and the optional Phase, Modify and Count, in that order
    // (owner: the list that receives them, or null).
    void DefineHostSyncParameters(MParameterOwner* owner);
    void SetupSyncSwitch(MParameterOwner* owner);
    // The rate the parameters give: the length's rate times the type's factor, divided by
    // Count and by Modify where they exist.
    double ComputeRate() const;
    void ComputePhase(const MTransportInfo& position, double& phase, double& increment,
                      double sampleRate) const;
    // Saves or loads the attributes "Enabled", "Length", "Type" and the optional "Phase",
    // "Count", "Modify"; a load ends in UpdateRate.
    void StoreHostSync(const MStoreContext& context);

    bool HasPhase() const { return (options & OptionPhase) != 0; }
    bool HasCount() const { return (options & (OptionCount | OptionCountOther)) != 0; }
    bool HasModify() const { return (options & OptionModify) != 0; }
    bool IsEnabled() const { return syncSwitch.GetState() != 0; }
    // The number of parameters the group defines.
    int32_t GetParameterCount() const { return 3 + HasPhase() + HasCount() + HasModify(); }

    double rate = -1; // cycles per whole note
    MBoolParameter syncSwitch;
    MString suffix;
    MBareEvent changeEvent;
    MListParameter Length;
    MListParameter Type;
    MRealParameter Phase;
    MInt32Parameter Count;
    MRealParameter Modify;
    uint8_t options = 0;
    // What the editor panel draws the switch with.
    uint32_t switchColour = 0xFF4F6C7F; // red 0x4F, green 0x6C, blue 0x7F, alpha 0xFF
    uint8_t switchLayout = 0;           // 2 with an even number of parameters after it, else 3
    int32_t countGroup = 0;
};

// The modulators' group: Phase and Count (group 110300), the standard lengths, rate
// computed by ComputeRate; defined at construction, so the rate is 4 (a quarter note).
class MModulatorHostSync : public MHostSyncParameters
{
public:
    explicit MModulatorHostSync(uint8_t optionBits = OptionPhase | OptionCount | OptionCountOther);
    void UpdateRate() override { rate = ComputeRate(); }
    double GetPhaseOffset() const override;
};

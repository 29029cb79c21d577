#pragma once

// A MIDI controller link: one MIDI source (a control change, channel pressure, pitch bend, a
// note property or one of sixteen main controllers) drives one parameter of the plug-in
// through the link's value, maximum, range, range mode, inversion, trigger and toggle
// settings. The plug-in's MIDI handling (MPluginMIDIHandler) decides which link hears which
// message; the link maps a source value to the target value.

#include "core/text/MString.h"
#include "dsp/store/MStoreAttributes.h"
#include "modular/midi/MLinkValueParameter.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"

#include <cstdint>

struct MStoreContext;
class MLinkTargets;
class MParameterOwner;

class MMIDIControllerLink
{
public:
    enum Source : int32_t
    {
        SourceAftertouch = 128,
        SourcePitchBend = 129,
        SourceVelocity = 130,
        SourceVelocityOn = 131,
        SourceNoteOnOff = 132,
        SourceNoteIndex = 133,
        SourceNoteIndexOn = 134,
        SourceMain1 = 135,
        SourceCount = 151,
    };
    // Samples after a trigger press at which the release of a control-change source comes.
    static constexpr int32_t kTriggerReleaseDelay = 1024;

    // position: the link's place in the plug-in's array; its parameters are named
    // "<position + 1> Enabled" and so on.
    MMIDIControllerLink(MParameterOwner* owner, int32_t position);

    // Back to the defaults: no target, an empty name, every setting as constructed.
    void Reset();
    // Settings on the context's item; a link without a target name stores nothing after
    // "Enabled", and loading one resets it.
    void Store(const MStoreContext& context, MLinkTargets* targets);
    // The item text of a source index (0 to 150).
    static const char* GetSourceName(int32_t source);

    // The new target value for source value x (0 to 1). current: the target's normalized value
    // (negative without a target). False when nothing is to be set: a toggle link without a
    // rising edge. Moves the toggle latch.
    bool Map(double x, double current, double& result);
    bool HasTarget(const MLinkTargets* targets) const;

    MSwitchParameter Enabled, Invert;
    MLinkValueParameter Value, MaxValue;
    MPercentParameter Range;
    MListParameter Controller;
    int32_t targetIndex = -1;
    MString ParameterName;
    int32_t FullRange = 4;
    bool Interpolated = true;
    bool Trigger = false;
    bool Toggle = false;
    bool toggleLatch = false;
    int32_t Channel = 0;
};

// The helpers both MIDI link kinds store their parameters with: written only when they differ
// from the default, loaded back clamped to the parameter's range.
void StoreLinkSwitch(const MStoreContext& context, const char* key, MStateParameter& p, bool defaultValue);
void StoreLinkReal(const MStoreContext& context, MStoreKey key, MParameter& p, double defaultValue);
// What both link kinds store first: "Enabled", the target name (on load, the target index
// found for it, an older name rewritten) and, with a target, "Value" and "MaxValue". False,
// nothing more stored, when the target name is empty (on load: the caller resets).
bool StoreLinkHead(const MStoreContext& context, MSwitchParameter& enabled, MString& name,
                   int32_t& targetIndex, MLinkTargets* targets, MParameter& value, MParameter& maxValue);
void SetupLinkParameters(MParameterOwner* owner, int32_t position, MSwitchParameter& enabled,
                         MLinkedPercentParameter& value, MLinkedPercentParameter& maxValue);

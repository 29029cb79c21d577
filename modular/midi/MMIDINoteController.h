#pragma once

// A note controller: sets one parameter of the plug-in from incoming notes. By its mode it maps
// the key (linearly, within the octave, or as a frequency on a linear or logarithmic scale),
// switches between two values on a chosen key, or follows the velocity. Pitch bend moves the
// key of the frequency modes by up to a semitone.

#include "core/text/MString.h"
#include "modular/midi/MLinkValueParameter.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"

#include <cstdint>

struct MStoreContext;
class MLinkTargets;
class MParameterOwner;

class MMIDINoteController
{
public:
    enum Mode : int32_t
    {
        Key,
        KeyInOctave,
        Linear,
        Logarithmic,
        OnOff,
        OnOffAllOctaves,
        Switch,
        SwitchAllOctaves,
        Velocity,
        VelocityOn,
        VelocityOff,
        ModeCount
    };
    static const char* const kModeNames[ModeCount];

    MMIDINoteController(MParameterOwner* owner, int32_t position);
    void Reset();
    void Store(const MStoreContext& context, MLinkTargets* targets);

    // The value of the key modes (0 to 3) for key k and pitch bend b (-1 to 1); false when the
    // key lies outside NoteMin..NoteMax and FONR is off. A range of one key gives 1 at or above
    // it and 0 below.
    bool GetValue(int32_t k, double b, double& result) const;
    // The value for a note event (modes 4 to 10: the key and kind must fit; modes 0 to 3: see
    // GetValue). current: the target's value (negative without one). False: nothing to set.
    bool ValueForNote(bool on, int32_t k, double velocity, double bend, double current, double& result) const;
    // Whether the mode follows pitch bend (the key modes 0 to 3).
    bool FollowsKey() const { return mode >= Key && mode <= Logarithmic; }
    bool HasTarget(const MLinkTargets* targets) const;

    MSwitchParameter Enabled;
    MLinkValueParameter Value, MaxValue;
    MInt32Parameter Shift;
    int32_t targetIndex = -1;
    MString ParameterName;
    int32_t mode = Logarithmic;
    int32_t Channel = 0;
    int32_t Note = 48;
    int32_t NoteMin = 0;
    int32_t NoteMax = 127;
    bool FONR = false;
};

/*
 * Turns note events into a normalized value for one target parameter. ValueForNote picks the rule
 * by mode and hands the four key modes to GetValue, which first finds a position from 0 to 1 and
 * then places it between Value and MaxValue. Store shares its head with the controller links and
 * resets the controller when a loaded item names no target.
 */
#include "modular/midi/MMIDINoteController.h"

#include "dsp/store/MStoreAttributes.h"
#include "modular/macros/MParameterLink.h"
#include "modular/midi/MMIDIControllerLink.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cmath>
#include <string>

// Indexed by Mode, so the order must match the enum. These texts are also what Store writes and
// looks for, so rewording one makes settings saved with it load as Key.
const char* const MMIDINoteController::kModeNames[ModeCount] = {
    "Key",    "Key (in octave)",      "Linear",   "Logarithmic",   "On/Off",        "On/Off (all octaves)",
    "Switch", "Switch (all octaves)", "Velocity", "Velocity (on)", "Velocity (off)"};

namespace
{
double Frequency(double key)
{
    // Key 69 gives 69 / 12 - 5.75 = 0 and so 440 Hz; 12 keys more double it.
    return 440.0 * std::pow(2.0, key / 12.0 - 5.75);
}

// (x - lo) / (hi - lo) limited to 0..1; an empty span is a step at lo.
double Fraction(double x, double lo, double hi)
{
    if (!(hi > lo))
        return x >= lo ? 1.0 : 0.0;
    return std::clamp((x - lo) / (hi - lo), 0.0, 1.0);
}
} // namespace

MMIDINoteController::MMIDINoteController(MParameterOwner* owner, int32_t position)
{
    SetupLinkParameters(owner, position, Enabled, Value, MaxValue);
    Shift.value.min = -48;
    Shift.value.max = 48;
    Shift.Setup(owner, MString::FromCString((std::to_string(position + 1) + " Shift").c_str()), "~",
                MString(), 0);
    Reset();
}

void MMIDINoteController::Reset()
{
    targetIndex = -1;
    ParameterName = MString();
    for (MParameter* p : {static_cast<MParameter*>(&Enabled), static_cast<MParameter*>(&Value),
                          static_cast<MParameter*>(&MaxValue), static_cast<MParameter*>(&Shift)})
        p->SetNormalized(p->GetDefaultNormalized());
    mode = Logarithmic;
    Channel = 0;
    Note = 48;
    NoteMin = 0;
    NoteMax = 127;
    FONR = false;
}

bool MMIDINoteController::HasTarget(const MLinkTargets* targets) const
{
    return targets && targetIndex >= 0 && targetIndex < targets->GetTargetCount();
}

bool MMIDINoteController::GetValue(int32_t k, double b, double& result) const
{
    // With FONR on, a key outside the range goes on and the limiting below holds it at an end: for
    // 48 to 72 in Key mode, 60 gives 0.5 and 80 gives 1.
    if (!FONR && (k < NoteMin || k > NoteMax))
        return false;
    double d;
    // Adding 12 before the second remainder keeps negative keys in 0..11. Key 64 is 4 in its
    // octave and gives 4 / 11, about 0.36.
    if (mode == KeyInOctave)
        d = (((k % 12) + 12) % 12) / 11.0;
    else if (mode == Key)
        d = Fraction(k, NoteMin, NoteMax);
    else
    {
        // Shift and bend move the played key only; the range ends below stay unshifted.
        const double key = k + Shift.value.GetNumber() + b;
        const double f = Frequency(key);
        // A narrowed range runs between the frequencies of its end keys. The full range 0 to 127
        // instead means 20 Hz to 20 kHz: 440 Hz gives log10(22) / 3, about 0.447, logarithmically
        // and (440 - 20) / 19980, about 0.021, linearly.
        if (NoteMin != 0 || NoteMax != 127)
        {
            const double fmin = Frequency(NoteMin), fmax = Frequency(NoteMax);
            d = mode == Logarithmic ? Fraction(std::log10(f), std::log10(fmin), std::log10(fmax))
                                    : Fraction(f, fmin, fmax);
        }
        else if (mode == Logarithmic)
            d = std::log10(f) / 3 - std::log10(20.0) / 3;
        else
            d = std::pow(2.0, key / 12.0 - 5.75) * (22.0 / 999.0) - 1.0 / 999.0;
    }
    d = std::clamp(d, 0.0, 1.0);
    const double v = Value.GetNormalized(), m = MaxValue.GetNormalized();
    // MaxValue may lie below Value, which reverses the direction: 0.8 and 0.2 with d = 0.25 give
    // 0.65.
    result = MParameterLink::Limit(v + (m - v) * d);
    return true;
}

bool MMIDINoteController::ValueForNote(bool on, int32_t k, double velocity, double bend, double current,
                                       double& result) const
{
    const bool sameKey = k == Note;
    const bool sameClass = ((k % 12) + 12) % 12 == ((Note % 12) + 12) % 12;
    switch (mode)
    {
    case Key:
    case KeyInOctave:
    case Linear:
    case Logarithmic:
        // A note-off sets nothing here, so the target keeps the value of the last key.
        return on && GetValue(k, bend, result);
    case OnOff:
    case OnOffAllOctaves:
        if (!(mode == OnOff ? sameKey : sameClass))
            return false;
        result = on ? MaxValue.GetNormalized() : Value.GetNormalized();
        return true;
    case Switch:
    case SwitchAllOctaves:
        if (!on || !(mode == Switch ? sameKey : sameClass))
            return false;
        result = current >= 0.5 ? Value.GetNormalized() : MaxValue.GetNormalized();
        return true;
    case Velocity:
    case VelocityOn:
    case VelocityOff:
        // FONR has no say in the velocity modes; the key range always applies.
        if (k < NoteMin || k > NoteMax || (mode == VelocityOn && !on) || (mode == VelocityOff && on))
            return false;
        result = MParameterLink::Limit(Value.GetNormalized() +
                                       (MaxValue.GetNormalized() - Value.GetNormalized()) * velocity);
        return true;
    default:
        return false;
    }
}

void MMIDINoteController::Store(const MStoreContext& context, MLinkTargets* targets)
{
    if (!StoreLinkHead(context, Enabled, ParameterName, targetIndex, targets, Value, MaxValue))
    {
        if (!context.IsSaving())
            Reset();
        return;
    }
    Shift.StoreLoad(context, MString("Shift"), 0);
    const MXMLKey modeKey(MString("Mode"));
    if (context.IsSaving())
        context.Item->SetAttributeText(
            modeKey, MString::FromCString(kModeNames[mode >= 0 && mode < ModeCount ? mode : 0]));
    else
    {
        const MXMLAttribute* stored = context.Item->FindAttribute(modeKey);
        // No stored mode means Logarithmic, while a stored text that matches no name leaves Key. A
        // "Logarithmic" attribute is read afterwards and wins over both.
        mode = stored ? Key : Logarithmic;
        if (stored)
        {
            const MString text = context.Item->GetAttributeText(modeKey, MString());
            for (int32_t i = 0; i < ModeCount; ++i)
                if (CompareNoCase(text, MString::FromCString(kModeNames[i])) == 0)
                    mode = i;
        }
        // The older form of the mode.
        if (const MXMLAttribute* logarithmic = context.Item->FindAttribute(MXMLKey(MString("Logarithmic"))))
            mode = logarithmic->value.ToBool() ? Logarithmic : Linear;
    }
    StoreLoadInteger(context, "Channel", Channel, 0);
    StoreLoadInteger(context, "Note", Note, 48);
    StoreLoadInteger(context, "NoteMin", NoteMin, 0);
    StoreLoadInteger(context, "NoteMax", NoteMax, 127);
    StoreLoadSwitch(context, "FONR", FONR, false);
}

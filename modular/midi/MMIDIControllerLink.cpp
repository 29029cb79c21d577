/*
 * Maps one MIDI source value to a normalized target value and loads or saves the settings that
 * shape the mapping. The constructor gives each parameter its range and default and then calls
 * Reset, which reads those defaults back. Store begins with the head shared with the note
 * controllers, and its result decides whether the remaining settings are handled at all. The
 * source names are built once for the whole program and shared by all links as the item texts of
 * Controller.
 */
#include "modular/midi/MMIDIControllerLink.h"

#include "dsp/store/MStoreAttributes.h"
#include "modular/macros/MParameterLink.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace
{
// Owns the 151 source texts together with an array of C pointers into them. The pointers refer to
// this object's own strings, so a copy would still point into the original; the object is
// therefore used only by reference through Names().
struct SourceNames
{
    SourceNames()
    {
        static const char* const global[14] = {
            "Bank select", "Modulation wheel", "Breath controller", "", "Foot controller", "Glide time",
            "Data entry",  "Volume",           "Balance",           "", "Panorama",        "Expression",
            "Effect 1",    "Effect 2"};
        static const char* const pedals[6] = {"Sustain",    "Portamento", "Sostenuto",
                                              "Soft pedal", "Legato",     "Hold 2"};
        static const char* const synth[5] = {"Sound variation", "Resonance", "Release time", "Attack time",
                                             "Cut-off"};
        static const char* const effects[5] = {"Reverb", "Tremolo", "Chorus", "Detune", "Phaser"};
        static const char* const action[8] = {
            "All sound off", "All controllers off", "Local control", "All notes off", "off", "on", "Mono on",
            "Poly on"};
        static const char* const special[7] = {"Aftertouch",     "Pitch-bend",  "Velocity (on & off)",
                                               "Velocity (on)",  "Note on/off", "Note index",
                                               "Note index (on)"};
        char buffer[64];
        for (int32_t i = 0; i < 128; ++i)
        {
            // The group and the suffix follow separate ranges: 14 and 15 are already "User" but
            // get no suffix, because the knobs start at 16.
            const char* group = i < 14    ? "Global"
                                : i < 32  ? "User"
                                : i < 64  ? "X"
                                : i < 70  ? "Pedals"
                                : i < 91  ? "Synth"
                                : i < 96  ? "Effects"
                                : i < 120 ? "Utility"
                                          : "Action";
            std::string suffix;
            if (i < 14)
                suffix = global[i];
            else if (i >= 16 && i <= 21)
                suffix = "Knob " + std::to_string(i - 15);
            else if (i >= 22 && i <= 31)
                suffix = "Ctrl " + std::to_string(i - 21);
            else if (i >= 64 && i <= 69)
                suffix = pedals[i - 64];
            else if (i >= 70 && i <= 74)
                suffix = synth[i - 70];
            else if (i >= 75 && i <= 79)
                suffix = "Control " + std::to_string(i - 74);
            else if (i >= 80 && i <= 90)
                suffix = "Tone " + std::to_string(i - 79);
            else if (i >= 91 && i <= 95)
                suffix = effects[i - 91];
            else if (i >= 120)
                suffix = action[i - 120];
            // Index 16 becomes "User 016 Knob 1". Index 3 has an empty suffix and becomes "Global
            // 003", without a trailing space.
            std::snprintf(buffer, sizeof(buffer), "%s %03d%s%s", group, i, suffix.empty() ? "" : " ",
                          suffix.c_str());
            texts[size_t(i)] = buffer;
        }
        // The special sources fill 128 to 134 and the main ones 135 to 150, in the order of the
        // Source enum; inserting a name here means moving the enum values too.
        for (int32_t i = 0; i < 7; ++i)
            texts[size_t(128 + i)] = std::string("Special ") + special[i];
        for (int32_t i = 0; i < 16; ++i)
            texts[size_t(135 + i)] = "Main " + std::to_string(i + 1);
        // The pointers are taken last, since assigning to a string can move its characters and
        // leave an earlier c_str() dangling.
        for (size_t i = 0; i < texts.size(); ++i)
            pointers[i] = texts[i].c_str();
    }
    std::array<std::string, MMIDIControllerLink::SourceCount> texts;
    std::array<const char*, MMIDIControllerLink::SourceCount> pointers{};
};

const SourceNames& Names()
{
    // Built at the first call, which C++ makes thread-safe for a local static, and kept until the
    // program ends, so the pointers given to the Controller lists stay valid.
    static const SourceNames names;
    return names;
}

MString Word(int32_t position, const char* word)
{
    // Positions count from 0 and the names from 1: position 0 with "Value" gives "1 Value".
    return MString::FromCString((std::to_string(position + 1) + " " + word).c_str());
}

MXMLKey Key(const char* name)
{
    return MXMLKey(MString::FromCString(name));
}
} // namespace

void StoreLinkSwitch(const MStoreContext& context, const char* key, MStateParameter& p, bool defaultValue)
{
    p.StoreLoad(context, MString::FromCString(key), defaultValue);
}

void StoreLinkReal(const MStoreContext& context, MStoreKey key, MParameter& p, double defaultValue)
{
    // Starts as the current value, which is what a save writes. Only a load writes back to the
    // parameter, so saving never moves it.
    double v = p.GetNormalized();
    StoreLoadReal(context, key, v, defaultValue);
    if (!context.IsSaving())
        p.SetNormalized(MParameterLink::Limit(v));
}

// The target name; on load, the target index found for it (an older name rewritten). False
// when the name is empty.
static bool StoreLinkTarget(const MStoreContext& context, MString& name, int32_t& targetIndex,
                            MLinkTargets* targets)
{
    const MXMLKey key = Key("ParameterName");
    if (context.IsSaving())
    {
        if (name.IsEmpty())
            return false;
        context.Item->SetAttributeText(key, name);
        return true;
    }
    name = context.Item->GetAttributeText(key, MString());
    if (name.IsEmpty())
        return false;
    // A name for which no target is found still counts as a target name: the function returns
    // true, the name is kept and the rest of the settings load, while the index decides whether
    // the link can act.
    targetIndex = targets ? targets->FindTarget(name) : -1;
    return true;
}

bool StoreLinkHead(const MStoreContext& context, MSwitchParameter& enabled, MString& name,
                   int32_t& targetIndex, MLinkTargets* targets, MParameter& value, MParameter& maxValue)
{
    StoreLinkSwitch(context, "Enabled", enabled, false);
    if (!StoreLinkTarget(context, name, targetIndex, targets))
        return false;
    StoreLinkReal(context, "Value", value, 0);
    StoreLinkReal(context, "MaxValue", maxValue, 1);
    return true;
}

void SetupLinkParameters(MParameterOwner* owner, int32_t position, MSwitchParameter& enabled,
                         MLinkedPercentParameter& value, MLinkedPercentParameter& maxValue)
{
    // All names come from the position, so two links of one owner need different positions. The
    // defaults 0 and 1 let an untouched Value and MaxValue pair span the whole normalized range.
    enabled.Setup(owner, Word(position, "Enabled"), "~", MString(), false, 0, false);
    value.value.SetRange(0.0, 1.0);
    value.value.defaultValue = 0;
    value.value.Number() = 0;
    value.SetupReal(owner, Word(position, "Value"), "~", MString());
    maxValue.value.SetRange(0.0, 1.0);
    maxValue.value.defaultValue = 1;
    maxValue.value.Number() = 1;
    maxValue.SetupReal(owner, Word(position, "MaxValue"), "~", MString());
}

MMIDIControllerLink::MMIDIControllerLink(MParameterOwner* owner, int32_t position)
{
    SetupLinkParameters(owner, position, Enabled, Value, MaxValue);
    Invert.Setup(owner, Word(position, "Invert"), "~", MString(), false, 0, false);
    Range.value.SetRange(0.0, 1.0);
    Range.value.defaultValue = 1;
    Range.value.Number() = 1;
    Range.SetupReal(owner, Word(position, "Range"), "~", MString());
    // The items must be in the list before its default, index 1 ("Global 001 Modulation wheel"),
    // means anything.
    Controller.value.SetItems(Names().pointers.data(), SourceCount);
    Controller.SetupChoice(owner, Word(position, "Controller"), "~", MString(), 1);
    // Comes last because it asks each parameter for its default, which depends on the ranges set
    // above.
    Reset();
}

const char* MMIDIControllerLink::GetSourceName(int32_t source)
{
    // An index outside the list gives an empty text, never a null pointer.
    return source >= 0 && source < SourceCount ? Names().pointers[size_t(source)] : "";
}

void MMIDIControllerLink::Reset()
{
    targetIndex = -1;
    ParameterName = MString();
    for (MParameter* p : {static_cast<MParameter*>(&Enabled), static_cast<MParameter*>(&Invert),
                          static_cast<MParameter*>(&Value), static_cast<MParameter*>(&MaxValue),
                          static_cast<MParameter*>(&Range), static_cast<MParameter*>(&Controller)})
        p->SetNormalized(p->GetDefaultNormalized());
    Channel = 0;
    FullRange = 4;
    Interpolated = true;
    Trigger = Toggle = false;
}

bool MMIDIControllerLink::HasTarget(const MLinkTargets* targets) const
{
    // The index is compared with the present target count, so a list that has shrunk since the
    // index was found makes the link targetless instead of reading past its end.
    return targets && targetIndex >= 0 && targetIndex < targets->GetTargetCount();
}

bool MMIDIControllerLink::Map(double x, double current, double& result)
{
    const bool pressed = x >= 0.5;
    if (Toggle)
    {
        if (!Trigger)
        {
            // The latch remembers the previous press state so that only a rising edge flips the
            // target: x = 0.2, 0.7, 0.9, 0.1 sets a value at 0.7 alone. With Trigger on as well,
            // the latch is neither read nor moved and each call flips, whatever x is.
            const bool previous = toggleLatch;
            toggleLatch = pressed;
            if (previous || !pressed)
                return false;
        }
        // The new state comes from the target itself, not from a remembered one, so a target moved
        // by other means still flips correctly: 0.3 goes to 1 and 0.8 to 0. The negative value for
        // a missing target counts as low.
        result = current < 0.5 ? 1.0 : 0.0;
        return true;
    }
    // A trigger is a button: fully pressed or fully released.
    const double w = Trigger ? (pressed ? 1.0 : 0.0) : x;
    result = MParameterLink::MapRange(FullRange, Value.GetNormalized(), Range.GetNormalized(),
                                      MaxValue.GetNormalized(), Invert.GetState() != 0, w);
    return true;
}

void MMIDIControllerLink::Store(const MStoreContext& context, MLinkTargets* targets)
{
    if (!StoreLinkHead(context, Enabled, ParameterName, targetIndex, targets, Value, MaxValue))
    {
        // On load this also discards the Enabled value just read. On save the link is left as it
        // is.
        if (!context.IsSaving())
            Reset();
        return;
    }
    StoreLinkReal(context, "Range", Range, 1);
    StoreLinkSwitch(context, "Invert", Invert, false);
    StoreLoadInteger(context, "Channel", Channel, 0);
    // The index travels through a local, so a number read from the item is checked before it can
    // reach the list: 150 is accepted, 151 becomes 1.
    int32_t source = Controller.value.Index();
    StoreLoadInteger(context, "Controller", source, 1);
    // A source outside the list is refused: the link keeps the default source.
    Controller.value.Index() = source >= 0 && source < SourceCount ? source : 1;
    StoreLoadInteger(context, "FullRange", FullRange, 4);
    StoreLoadSwitch(context, "Interpolated", Interpolated, true);
    StoreLoadSwitch(context, "Trigger", Trigger, false);
    StoreLoadSwitch(context, "Toggle", Toggle, false);
}

// MAudioPluginModular::Processor, the hosted processor of the modular level: routing,
// settings, banks and the MIDI triggers.

#include "modular/host/MAudioPluginModular.h"

#include "core/system/ProcessorLevel.h"
#include "dsp/store/MStoreAttributes.h"
#include "platform/MPlatformClock.h"
#include "plugin/MAudioPluginInterface.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Wires one hosted module into the lanes of the modular host and gives it settings, banks and MIDI
// triggers. UpdateRouting turns lane indexes into bit masks, or masks into indexes. Store runs one
// list of keys for saving and loading through KeyStore, hands the module's own state to
// StoreModule and clamps loaded routing at the end. UpdateBanks must run before a bank is indexed,
// because it makes bankItems long enough; a changed bank number then goes through OnBankChanged to
// LoadCurrentBank. The Filter methods see notes, controllers and the sustain pedal, and may drop
// notes or dispatch trigger notes of their own.
const char* const kVelocitySources[3] = {"Note-on velocity", "Constant", "Length"};

MString Str(const char* text)
{
    return MString::FromCString(text);
}

MString Numbered(const char* base, int64_t n)
{
    MString text = Str(base);
    text.Append(MString::FromInteger(n, 10, 0, u' '));
    return text;
}

// A numbered name ("InputIndex3") that lives for the call it is made in.
class NumberedName
{
public:
    // The base and the decimal digits side by side: formatting through snprintf cost more than
    // the lookup the key is made for, on every processor of every load.
    NumberedName(const char* base, int64_t n)
    {
        // Cuts the base at 48 - 21 = 27 characters. The 21 bytes kept back hold the longest
        // int64_t, 20 characters with its sign, and the closing zero, so to_chars cannot run out
        // of room.
        const size_t length = std::min(std::strlen(base), sizeof text - 21);
        std::memcpy(text, base, length);
        *std::to_chars(text + length, text + sizeof text - 1, n).ptr = 0;
    }
    MStoreKey Key() const { return MStoreKey::Built(text); }

private:
    char text[48];
};

// One key of the processor's element in both directions: written when the value is not its
// default, loaded as the default when absent.
class KeyStore
{
public:
    // Keeps a reference to the context's item and reads the direction once, so a KeyStore must not
    // outlive that item.
    explicit KeyStore(MStoreContext& context) : m_item(*context.Item), m_save(context.IsSaving()) {}

    void Truth(MStoreKey key, bool& field, bool fallback)
    {
        if (m_save)
        {
            if (field != fallback)
                Set(key).SetInt8(int8_t(field ? 1 : 0));
        }
        else if (const MVariant* v = Find(key))
            field = v->ToBool();
        else
            field = fallback;
    }
    void Int(MStoreKey key, int32_t& field, int32_t fallback)
    {
        if (m_save)
        {
            if (field != fallback)
                Set(key).SetInt(field);
        }
        else if (const MVariant* v = Find(key))
            field = int32_t(std::clamp<int64_t>(v->ToInt64(), INT32_MIN, INT32_MAX));
        else
            field = fallback;
    }
    // The mask travels as a signed 64-bit number with the same bits, so lane 63 survives the round
    // trip although the stored number is then negative.
    void Mask(MStoreKey key, uint64_t& field, uint64_t fallback)
    {
        if (m_save)
        {
            if (field != fallback)
                Set(key).SetInt64(int64_t(field));
        }
        else if (const MVariant* v = Find(key))
            field = uint64_t(v->ToInt64());
        else
            field = fallback;
    }
    // A non-finite stored number loads the default.
    void Real(MStoreKey key, double& field, double fallback)
    {
        if (m_save)
        {
            // Compares with a tolerance, so rounding noise around the default does not add a key.
            // A NaN fails the comparison and is not written either.
            if (std::fabs(field - fallback) >= 1e-10)
                Set(key).SetDouble(field);
        }
        else if (const MVariant* v = Find(key); v && std::isfinite(v->ToDouble()))
            field = v->ToDouble();
        else
            field = fallback;
    }
    // With always set, an empty text is written too, and a missing key leaves the field as it was.
    // Without it, an empty text is left out and a missing key clears the field, so both directions
    // agree.
    void Text(MStoreKey key, MString& field, bool always)
    {
        if (m_save)
        {
            if (always || !field.IsEmpty())
                Set(key).SetText(field);
        }
        else if (const MVariant* v = Find(key))
            field = v->ToString();
        else if (!always)
            field = MString();
    }
    const MVariant* Find(MStoreKey key) const
    {
        MXMLAttribute* a = m_item.FindAttribute(key.Lookup());
        return a ? &a->value : nullptr;
    }
    bool Saving() const { return m_save; }

private:
    // Puts an empty value under the key and returns it by reference; the caller fills it at once.
    MVariant& Set(MStoreKey key) { return m_item.SetAttribute(key.Copy(), MVariant()); }

    MXMLItem& m_item;
    bool m_save;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction

MAudioPluginModular::Processor::Processor(MAudioPluginModular& owner, const MModuleType& moduleType,
                                          const MString& id)
    : MAudioPluginWithFX::Processor(owner, moduleType, id), modularHost(&owner), type(&moduleType)
{
    // At least one lane, so the lane arrays are never empty and UpdateRouting has a valid range to
    // clamp its column into.
    const size_t lanes = size_t(std::max(owner.GetLaneCount(), 1));
    inputCount = processingInputCount = moduleType.defaultInputCount;
    // A negative default marks a variable number of outputs; its absolute value is the count to
    // start with.
    outputCount = std::abs(moduleType.defaultOutputCount);
    processingOutputCount = moduleType.defaultOutputCount;
    inputIndex.assign(lanes, -1);
    inputSteal.assign(lanes, 0);
    outputIndex.assign(lanes, -1);
    enableMIDIInput = moduleType.takesMIDI;
    // Both handlers take locks and load settings: they run on the instance's next turn, never
    // on the thread that changed the value (automation may come from the audio thread) nor on
    // another instance's turn.
    MEventQueue* const queue = MAudioPluginInterface::InstanceQueueOf(owner);
    enabled.hostNotifyEvent().Connect(this, &Processor::OnEnabledChanged);
    enabled.hostNotifyEvent().SetQueue(queue);
    bank.value.format = MString4();
    bank.Setup(this, "Bank", "~", MString(), 0);
    bank.value.inc = 1;
    bank.value.maxinc = 10;
    bank.hostNotifyEvent().Connect(this, &Processor::OnBankChanged);
    bank.hostNotifyEvent().SetQueue(queue);
    if (moduleType.defaultInputCount == 0)
        module->inputBusCount = 0;
    midiProcessor.filter = this;
    // Needed before first use: creates the items for the starting bankCount and sets the range of
    // the bank parameter.
    UpdateBanks(false);
}

MAudioPluginModular::Processor::~Processor()
{
    // bankItems holds plain pointers that this processor owns, so each one still in the list is
    // freed here.
    for (MXMLItem* item : bankItems)
        MXMLItem::FreeItem(item);
    bankItems.clear();
}

void MAudioPluginModular::Processor::RegisterParameters(MAudioPluginBase& table, const MString& prefix)
{
    MAudioPluginWithFX::Processor::RegisterParameters(table, prefix);
    table.AddParameter(&enabled, prefix);
    table.AddParameter(&bank, prefix);
}

void MAudioPluginModular::Processor::OnRenamed()
{
    MAudioPluginWithFX::Processor::OnRenamed();
    host->SetupGUI();
}

void MAudioPluginModular::Processor::OnEnabledChanged(MEventPayload*)
{
    modularHost->UpdateProcessingGraph();
}

// ---------------------------------------------------------------------------------------------
// Routing

void MAudioPluginModular::Processor::UpdateRouting(int32_t columnLane)
{
    const int32_t lanes = int32_t(inputIndex.size());
    columnLane = std::clamp(columnLane, 0, lanes - 1);
    maskOut = 0;
    // Forgets the held pedal and controller, so the next "on" after a routing change counts as an
    // edge again.
    sustainEdge = controllerEdge = false;
    // Two directions. With a fixed input count the indexes lead and the masks are built from them;
    // with a variable one (negative default) the masks lead and the index list is rebuilt from
    // them.
    if (type->defaultInputCount >= 0)
    {
        maskIn = maskInSteal = 0;
        const int32_t n = std::clamp(inputCount, 0, lanes);
        int32_t previous = columnLane;
        for (int32_t i = 0; i < n; ++i)
        {
            // Each input is resolved with the lane of the input before it at hand; the first one
            // gets the column's own lane instead. The order of the loop therefore matters.
            const int32_t lane = previous = InputLane(i, columnLane, previous);
            maskIn |= uint64_t(1) << lane;
            if (inputSteal[size_t(i)])
                maskInSteal |= uint64_t(1) << lane;
        }
    }
    else
    {
        // Lists the set bits in rising lane order. A maskIn of binary 1010 with maskInSteal 1000
        // gives the indexes 1 and 3, steal flags 0 and 1, and an inputCount of 2.
        inputCount = 0;
        for (int32_t n = 0; n < lanes; ++n)
            if (maskIn & (uint64_t(1) << n))
            {
                inputIndex[size_t(inputCount)] = n;
                inputSteal[size_t(inputCount)] = (maskInSteal >> n) & 1;
                ++inputCount;
            }
        module->inputBusCount = inputCount;
    }
    int32_t lane = columnLane;
    const int32_t outputs = std::clamp(outputCount, 0, lanes);
    for (int32_t k = 0; k < outputs; ++k)
    {
        outputIndex[size_t(k)] = lane;
        maskOut |= uint64_t(1) << lane;
        // Outputs take consecutive lanes from the column's own and wrap at the end: with 4 lanes,
        // column 3 and 2 outputs they are lanes 3 and 0, and maskOut is binary 1001.
        lane = lane + 1 == lanes ? 0 : lane + 1;
    }
    module->outputBusCount = outputs;
}

bool MAudioPluginModular::Processor::AcceptsMIDIEvent(int32_t channel, int32_t note) const
{
    // The setting counts channels from 1 and the event from 0, so a midiChannel of 3 accepts
    // channel 2, while 0 accepts any channel. Both note limits are inclusive; with noteMin above
    // noteMax no note passes.
    return (midiChannel == 0 || midiChannel == channel + 1) && note >= noteMin && note <= noteMax &&
           !module->IsBypassed();
}

// ---------------------------------------------------------------------------------------------
// Settings

void MAudioPluginModular::Processor::ClampLoadedRouting()
{
    // Lane masks are 64 bits wide and the lane arrays hold one entry per lane: nothing stored
    // may index past them or shift by more than a mask holds.
    const int32_t lanes = int32_t(inputIndex.size());
    inputCount = std::clamp(inputCount, 0, lanes);
    outputCount = std::clamp(outputCount, 0, lanes);
    for (int32_t& i : inputIndex)
        i = std::clamp(i, -2, lanes - 1);
    for (int32_t& i : outputIndex)
        i = std::clamp(i, -2, lanes - 1);
    // Shifting a 64-bit value by 64 is undefined, so a full set of lanes gets its own case. With 3
    // lanes the mask is binary 111.
    const uint64_t laneBits = lanes >= 64 ? ~uint64_t(0) : (uint64_t(1) << lanes) - 1;
    maskIn &= laneBits;
    maskInSteal &= laneBits;
    maskOut &= laneBits;
    midiChannel = std::clamp(midiChannel, 0, 16);
    feedbackChannel = std::clamp(feedbackChannel, -1, 15);
    noteMin = std::clamp(noteMin, 0, 127);
    noteMax = std::clamp(noteMax, 0, 127);
    tCC = std::clamp(tCC, 0, 127);
}

void MAudioPluginModular::Processor::Store(MStoreContext& context)
{
    KeyStore keys(context);
    keys.Text("Name", name, true);
    caption = name;
    keys.Text("FullName", fullName, true);
    enabled.StoreLoad(context, Str("Enabled"), true);
    keys.Truth("Mute", mute, false);
    keys.Truth("DWB", dwb, false);
    keys.Int("BankCount", bankCount, 1);
    if (!keys.Saving())
        bankCount = bankCount > kMaxBanks ? kMaxBanks : (bankCount < 2 ? 1 : bankCount);
    keys.Int("CurrentBank", currentBank, 0);
    keys.Text("BankUpdateMP", bankUpdateMP, false);
    keys.Int("BankUpdateLevel", bankUpdateLevel, 0);
    // When this key is present it overrides the level just loaded: true climbs as far as there are
    // parents, false stays at the direct host.
    if (!keys.Saving())
        if (const MVariant* root = keys.Find("BankUpdateRoot"))
            bankUpdateLevel = root->ToBool() ? INT32_MAX : 0;
    // Has to follow the loading of bankCount: it sets the range that the selected bank is clamped
    // to and makes one item per bank for the loop below.
    UpdateBanks(true);
    {
        int32_t selected = bank.value.GetNumber();
        keys.Int("Bank", selected, 0);
        if (!keys.Saving())
        {
            bank.value.Number() = std::clamp(selected, bank.value.min, bank.value.max);
            currentBank = std::clamp(currentBank, 0, bankCount - 1);
        }
    }
    for (int32_t i = 0; i < bankCount; ++i)
    {
        const MString key = Numbered("Bank", i);
        if (keys.Saving())
        {
            MXMLItem* copy = context.Item->AddSubItem(key);
            copy->Assign(*bankItems[size_t(i)]);
            copy->SetName(key);
        }
        else
        {
            // A bank absent from the settings gets an empty item, so the bank in memory is
            // overwritten as well and keeps nothing from before the load.
            MXMLItem* source = context.Item->FindSubItem(key);
            if (!source)
                source = context.Item->AddSubItem(key);
            bankItems[size_t(i)]->Assign(*source);
        }
    }
    const bool variableInputs = type->defaultInputCount < 0;
    const bool variableOutputs = type->defaultOutputCount < 0;
    if (variableInputs)
        keys.Int("InputCount", inputCount, 2);
    keys.Mask("MaskIn", maskIn, 1);
    keys.Mask("MaskInSteal", maskInSteal, 0);
    // Clamped here already, not just in ClampLoadedRouting, because the loop below indexes the
    // lane arrays with this count. A stored count of 500 with 16 lanes becomes 16.
    if (!keys.Saving())
        inputCount = std::clamp(inputCount, 0, int32_t(inputIndex.size()));
    for (int32_t i = 0; i < inputCount; ++i)
    {
        keys.Int(NumberedName("InputIndex", i).Key(), inputIndex[size_t(i)], -1);
        bool steal = inputSteal[size_t(i)] != 0;
        keys.Truth(NumberedName("InputSteal", i).Key(), steal, false);
        inputSteal[size_t(i)] = steal;
    }
    if (variableOutputs)
        keys.Int("OutputCount", outputCount, 2);
    keys.Mask("MaskOut", maskOut, 1);
    if (!keys.Saving())
        outputCount = std::clamp(outputCount, 0, int32_t(outputIndex.size()));
    for (int32_t k = 0; k < outputCount; ++k)
        keys.Int(NumberedName("OutputIndex", k).Key(), outputIndex[size_t(k)], 0);
    keys.Int("FeedbackChannel", feedbackChannel, -1);
    keys.Real("FeedbackGain", feedbackGain, 1.0);
    keys.Truth("EnableMIDIInput", enableMIDIInput, false);
    keys.Int("MIDIChannel", midiChannel, 0);
    keys.Int("NoteMin", noteMin, 0);
    keys.Int("NoteMax", noteMax, 127);
    if (MHostedModuleTraits* traits = GetTraits())
        keys.Int("SynchronizePhaseIndex", traits->synchronizePhaseIndex, -1);
    keys.Text("Notes", notes, false);
    keys.Truth("TNoteOn", tNoteOn, true);
    keys.Truth("TNoteOff", tNoteOff, false);
    keys.Truth("TSustainOn", tSustainOn, false);
    keys.Truth("TSustainOff", tSustainOff, false);
    keys.Truth("TCCOn", tCCOn, false);
    keys.Truth("TCCOff", tCCOff, false);
    keys.Int("TCC", tCC, 66);
    keys.Real("TProbability", tProbability, 1.0);
    keys.Real("TVOIncPerSec", tVOIncPerSec, -0.1);
    keys.Truth("TVOOverride", tVOOverride, false);
    {
        MString source = Str(kVelocitySources[std::clamp(tVOBy, 0, 2)]);
        if (keys.Saving() && tVOBy != NoteOnVelocity)
            keys.Text("TVOBy", source, true);
        else if (!keys.Saving())
        {
            // The source is stored by its name, matched without regard to case. A missing or
            // unknown name leaves the note-on velocity; the position in the table is the value of
            // tVOBy.
            tVOBy = NoteOnVelocity;
            if (const MVariant* v = keys.Find("TVOBy"))
                for (int32_t i = 0; i < 3; ++i)
                    if (CompareNoCase(v->ToString(), Str(kVelocitySources[i])) == 0)
                        tVOBy = i;
        }
    }
    StoreModule(context);
    if (!keys.Saving())
    {
        // Applied after StoreModule, so this key has the last word over a bypass the module may
        // have loaded itself.
        if (const MVariant* v = keys.Find("Bypass"))
        {
            module->bypass.SetNormalized(v->ToBool() ? 1.0 : 0.0);
            module->bypass.changed = 1;
        }
        ClampLoadedRouting();
    }
}

void MAudioPluginModular::Processor::StoreModule(MStoreContext& context)
{
    KeyStore keys(context);
    keys.Truth("Renamed", renamed, false);
    MXMLItem* settings = context.Item->FindSubItem(Str("PluginSettings"));
    if (!settings)
        settings = context.Item->AddSubItem(Str("PluginSettings"));
    {
        // Processing lock first, then the state lock. The inner block releases both before the
        // settings item is tidied up.
        MLockGuard processing(module->GetProcessingLock());
        MLockGuard state(module->GetStateLock());
        MStoreContext moduleContext{context.Flags, settings};
        module->Store(moduleContext);
    }
    // A module that stored nothing leaves no empty item behind; this also removes the one added
    // above when loading found none.
    if (settings->GetAttributeCount() == 0 && settings->GetSubItemCount() == 0)
        settings->Delete();
}

// ---------------------------------------------------------------------------------------------
// Banks

void MAudioPluginModular::Processor::UpdateBanks(bool trim)
{
    bank.value.min = 0;
    // The range covers at least two values, so with a single bank the parameter still runs from 0
    // to 1. OnBankChanged ignores it in that case.
    bank.value.max = std::max(bankCount, 2) - 1;
    bank.value.Clamp();
    currentBank = std::max(std::min(currentBank, bankCount - 1), 0);
    while (int32_t(bankItems.size()) < bankCount)
    {
        // Reserving first means push_back cannot fail for lack of memory once the new item exists,
        // which would leave it without an owner.
        bankItems.reserve(bankItems.size() + 1);
        bankItems.push_back(MXMLItem::NewItem(Str("Bank")));
    }
    if (trim)
        while (int32_t(bankItems.size()) > bankCount)
        {
            MXMLItem::FreeItem(bankItems.back());
            bankItems.pop_back();
        }
}

void MAudioPluginModular::Processor::OnBankChanged(MEventPayload*)
{
    UpdateBanks(false);
    // currentBank is set before the load because LoadCurrentBank takes its item from it. An
    // unchanged number does not reload the bank, so edits to the module stay.
    if (bankCount >= 2 && bank.value.GetNumber() != currentBank)
    {
        currentBank = bank.value.GetNumber();
        LoadCurrentBank();
    }
}

void MAudioPluginModular::Processor::LoadCurrentBank()
{
    UpdateBanks(false);
    {
        MLockGuard processing(module->GetProcessingLock());
        MLockGuard state(module->GetStateLock());
        MStoreContext context{0, bankItems[size_t(currentBank)]};
        module->Store(context);
    }
    if (bankUpdateMP.IsEmpty())
        return;
    MAudioPlugin* target = host;
    // Climbs one parent per level and stops at the top, so a very large level simply means the
    // outermost plug-in.
    for (int32_t level = 0; level < bankUpdateLevel && target->parent; ++level)
        target = target->parent;
    auto* modular = dynamic_cast<MAudioPluginModular*>(target);
    if (!modular)
        return;
    const int32_t length = bankUpdateMP.Length();
    // Walks a comma-separated list of numbers counted from 1: "1,3" reapplies the multiparameters
    // at index 0 and 2. Numbers outside 1 to multiParameterCount are skipped.
    for (int32_t start = 0; start <= length;)
    {
        int32_t end = start;
        while (end < length && bankUpdateMP[end] != u',')
            ++end;
        const int32_t n = MBankParameter::ReadNumber(bankUpdateMP, start, end);
        if (n >= 1 && n <= modular->multiParameterCount)
            modular->ReapplyMultiParameter(n - 1);
        start = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// MIDI triggers

void MAudioPluginModular::Processor::SendTrigger(bool on, double velocity)
{
    MMIDIEvent event;
    // On and off triggers use the same fixed note, so a later off matches the earlier on.
    event.note = 60;
    event.value = velocity;
    event.kind = on ? MMIDIEvent::NoteOn : MMIDIEvent::NoteOff;
    midiProcessor.DispatchNote(event);
}

bool MAudioPluginModular::Processor::FilterNote(MMIDIEvent& event)
{
    // Draws a number from 0 up to 1 for each event, note-offs included: with a probability of 0.25
    // a draw of 0.3 drops the event. At practically 1 no number is drawn.
    if (tProbability < 0.9999999999)
    {
        const double r = double(RandomNext()) / 4294967296.0;
        if (r > tProbability)
            return false;
    }
    const size_t note = size_t(std::clamp<int32_t>(event.note, 0, 127));
    if (event.kind == MMIDIEvent::NoteOn)
    {
        // Recorded even when tNoteOn is off and the note is dropped, because a trigger on release
        // needs the velocity and the start time.
        modularHost->noteOnVelocity[note] = event.value;
        modularHost->noteOnTime[note] = MPlatformMilliseconds();
        return tNoteOn;
    }
    if (!tNoteOff)
        return true;
    double v = event.value;
    // A release velocity of practically zero counts as none, so the chosen source replaces it even
    // without the override.
    if (tVOOverride || v < 1e-5)
    {
        switch (tVOBy)
        {
        case NoteOnVelocity:
            v = modularHost->noteOnVelocity[note];
            break;
        case ConstantVelocity:
            v = 1.0;
            break;
        default: {
            const double held = double(MPlatformMilliseconds() - modularHost->noteOnTime[note]);
            // Velocity from the length of the note. At -0.1 per second, 3000 ms give -0.3, raised
            // by 1 to 0.7, so longer notes get softer and reach 0 after 10 seconds. A positive
            // rate rises from 0 instead.
            v = tVOIncPerSec * 0.001 * held;
            if (v < 0)
                v += 1.0;
            v = std::clamp(v, 0.0, 1.0);
        }
        }
    }
    // The release becomes a note-on of the same note, and returning false keeps the note-off
    // itself from going on.
    MMIDIEvent trigger = event;
    trigger.kind = MMIDIEvent::NoteOn;
    trigger.value = v;
    midiProcessor.DispatchNote(trigger);
    return false;
}

// Acts only when the state changes, so repeated values while a pedal is held send nothing. onFlag
// follows the state and offFlag sends its opposite; with both set, pressing sends a note-on and
// then a note-off. The result is true in every case, so the controller itself passes on.
bool MAudioPluginModular::Processor::EdgeTrigger(bool state, bool& edge, bool onFlag, bool offFlag)
{
    if (state == edge)
        return true;
    edge = state;
    if (onFlag)
        SendTrigger(state, 1.0);
    if (offFlag)
        SendTrigger(!state, 1.0);
    return true;
}

bool MAudioPluginModular::Processor::FilterController(int32_t number, double value)
{
    if (number != tCC)
        return true;
    return EdgeTrigger(value >= 0.5, controllerEdge, tCCOn, tCCOff);
}

bool MAudioPluginModular::Processor::FilterSustain(bool on)
{
    return EdgeTrigger(on, sustainEdge, tSustainOn, tSustainOff);
}

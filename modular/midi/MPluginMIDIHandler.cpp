/*
 * Drives plug-in parameters from incoming MIDI and shares the played notes between the plug-in's
 * own processor tree and an arpeggiator. Controller, aftertouch, pitch bend and note handlers
 * first let MMIDIProcessor do its work, then try the enabled links whose source and channel match.
 * A mapped value is set on its target at once and also left in a pending slot, which
 * ReportPendingChanges later passes to the plug-in. Notes enter through ProcessNotePerform, which
 * picks the route, and drive the links in ProcessNote. Links find their parameters by an index
 * that ResolveTargets derives from their names, so it has to run again when a name or the set of
 * targets changes.
 */
#include "modular/midi/MPluginMIDIHandler.h"

#include "core/errors/MException.h"
#include "dsp/store/MStoreAttributes.h"
#include "modular/midi/MArp.h"
#include "modular/macros/MParameterLink.h"
#include "storage/settings/MXMLItem.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace
{
// Stands in for the plug-in's own table when the handler is made without a plug-in. ResolveSource
// looks up the SourceMain entries in it.
const int32_t kDefaultMainControllers[16] = {1,   2,   11,  135, 135, 135, 135, 135,
                                             135, 135, 135, 135, 135, 135, 135, 135};

// Walks links by index and re-reads the count after every application, as an application may
// run code that looks at the list.
template <class T, class F> void ForEachEnabled(std::vector<std::unique_ptr<T>>& list, F&& f)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->Enabled.GetState())
            f(*list[i]);
}
} // namespace

MPluginMIDIHandler::MPluginMIDIHandler(MAudioPlugin* plugin, MParameterOwner* owner, MLinkTargets* targets,
                                       int32_t count)
    : mainControllers(plugin ? plugin->controllerSlots : kDefaultMainControllers), plugin(plugin),
      targets(targets)
{
    // A negative count becomes 0, which gives empty lists; unclamped, it would turn into a huge
    // size in the allocation below.
    count = std::max(count, 0);
    for (int32_t i = 0; i < count; ++i)
    {
        auto& link = links.emplace_back(std::make_unique<MMIDIControllerLink>(owner, i));
        auto& note = noteControllers.emplace_back(std::make_unique<MMIDINoteController>(owner, i));
        // Their ends read and take text in the units of the parameter they drive.
        for (MLinkValueParameter* p : {&link->Value, &link->MaxValue})
            p->AttachTarget(targets, &link->targetIndex, nullptr);
        for (MLinkValueParameter* p : {&note->Value, &note->MaxValue})
            p->AttachTarget(targets, &note->targetIndex, nullptr);
    }
    // One slot for each link, followed by one for each note controller. With count 4 the links use
    // slots 0 to 3 and note controller 1 uses slot 5.
    pending = std::make_unique<PendingReport[]>(size_t(2 * count));
}

MPluginMIDIHandler::~MPluginMIDIHandler() = default;

// ---------------------------------------------------------------------------------------------
// Routing

bool MPluginMIDIHandler::Takes(int32_t setting, int8_t channel, bool noteSource) const
{
    // A setting above 0 names one channel counted from 1: setting 3 takes channel 2.
    if (setting > 0)
        return setting - 1 == channel;
    // Setting 0 takes any channel, but with singleChannel on, a source other than a note must come
    // on the channel of the latest note-on. Until a note has come, lastNoteOnChannel is -1 and all
    // channels pass. Notes are exempt, as they are what moves that channel.
    return noteSource || !singleChannel || lastNoteOnChannel < 0 || channel == lastNoteOnChannel;
}

int32_t MPluginMIDIHandler::ResolveSource(const MMIDIControllerLink& link) const
{
    // The SourceMain entries are indirect: the table says which controller each stands for, so a
    // change in the table redirects the links that use it. With the default table the second main
    // source resolves to controller 2. Other sources come back unchanged, so the result can be
    // compared with a controller number or with a Source constant.
    const int32_t source = link.Controller.value.GetIndex();
    return source >= MMIDIControllerLink::SourceMain1 && source < MMIDIControllerLink::SourceCount
               ? mainControllers[source - MMIDIControllerLink::SourceMain1]
               : source;
}

void MPluginMIDIHandler::SetTarget(int32_t slot, int32_t index, double value)
{
    // The parameter changes here, within the MIDI call; only the report to the plug-in waits.
    targets->SetTarget(index, value);
    // The value goes in before the index, whose release store pairs with the acquire in
    // ReportPendingChanges: a reader that gets the index sees this value or a later one. A second
    // change before the report overwrites the first, so the plug-in hears only the latest.
    pending[size_t(slot)].value.store(value, std::memory_order_relaxed);
    pending[size_t(slot)].index.store(index, std::memory_order_release);
}

void MPluginMIDIHandler::ApplyMIDIControllerLink(MMIDIControllerLink& link, double x, int8_t channel,
                                                 int32_t controller)
{
    const bool hasTarget = link.HasTarget(targets);
    double value;
    // Map runs for a link without a target too, with -1 in place of the current value. When it
    // returns false, nothing is set and no trigger release is queued.
    if (!link.Map(x, hasTarget ? targets->GetTarget(link.targetIndex) : -1.0, value))
        return;
    if (hasTarget)
    {
        // The slot is the link's position in the list. The link must be an element of links,
        // because the search has no other end.
        int32_t slot = 0;
        while (links[size_t(slot)].get() != &link)
            ++slot;
        SetTarget(slot, link.targetIndex, value);
    }
    // A pressed trigger on a control change lets go by itself: the release comes as a message
    // of the same controller with value 0, 1024 samples on.
    if (link.Trigger && !link.Toggle && x >= 0.5 && controller >= 0 && controller <= 127)
    {
        // 0xB0 is the control change status with the channel in its low four bits, so channel 2
        // gives 0xB2. When the release comes back its x is 0, which fails the test for 0.5, so it
        // does not queue another release.
        const uint8_t release[4] = {uint8_t(0xB0 | (channel & 0x0F)), uint8_t(controller), 0, 1};
        ScheduleMIDIEvent(MMIDIControllerLink::kTriggerReleaseDelay, release);
    }
}

void MPluginMIDIHandler::ScheduleMIDIEvent(int32_t offset, const uint8_t bytes[4])
{
    // Without a plug-in there is no queue and the event is dropped, so a trigger gets no automatic
    // release.
    if (plugin)
        plugin->ScheduleMIDIEvent(offset, bytes);
}

void MPluginMIDIHandler::SendMIDIEvent(int32_t offset, const uint8_t bytes[4])
{
    if (plugin)
        plugin->SendMIDIEvent(offset, bytes);
}

bool MPluginMIDIHandler::ProcessMIDIController(int32_t offset, double beat, int8_t channel, int8_t controller,
                                               double value)
{
    // Nothing thrown by a child or a link leaves this method: an MException is dropped, anything
    // else is traced. The links after the one that threw miss this message.
    try
    {
        MMIDIProcessor::ProcessMIDIController(offset, beat, channel, controller, value);
        if (controllersEnabled)
            ForEachEnabled(links, [&](MMIDIControllerLink& link) {
                if (ResolveSource(link) == controller && Takes(link.Channel, channel, false))
                    ApplyMIDIControllerLink(link, value, channel, controller);
            });
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::ProcessMIDIController");
    }
    // The message counts as handled whether or not a link used it, and after an exception too.
    return true;
}

void MPluginMIDIHandler::ProcessAftertouch(MMIDIEvent& event)
{
    try
    {
        MMIDIProcessor::ProcessAftertouch(event);
        if (controllersEnabled)
            ForEachEnabled(links, [&](MMIDIControllerLink& link) {
                // The note is not looked at, so pressure on a single key and pressure on the whole
                // channel (note -1) drive the link alike.
                if (ResolveSource(link) == MMIDIControllerLink::SourceAftertouch &&
                    Takes(link.Channel, event.channel, false))
                    ApplyMIDIControllerLink(link, event.value, event.channel,
                                            MMIDIControllerLink::SourceAftertouch);
            });
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::ProcessAftertouch");
    }
}

void MPluginMIDIHandler::ProcessPitchBend(int32_t offset, double beat, int8_t channel, double value)
{
    try
    {
        MMIDIProcessor::ProcessPitchBend(offset, beat, channel, value);
        if (controllersEnabled)
            ForEachEnabled(links, [&](MMIDIControllerLink& link) {
                // Links work on 0 to 1, so the bend is shifted: -1 gives 0, the centre 0 gives 0.5
                // and 1 gives 1.
                if (ResolveSource(link) == MMIDIControllerLink::SourcePitchBend &&
                    Takes(link.Channel, channel, false))
                    ApplyMIDIControllerLink(link, (value + 1) / 2, channel,
                                            MMIDIControllerLink::SourcePitchBend);
            });
        // Note controllers move with the bend only while a note is held; with none held they keep
        // the value they had.
        if (!noteControllersEnabled || heldNotes <= 0)
            return;
        const int32_t count = GetNoteControllerCount();
        for (int32_t i = 0; i < count; ++i)
        {
            // The value is worked out again from the last key and the new bend. The channel test
            // here is the controller's own setting alone: singleChannel narrows the links, not the
            // note controllers.
            MMIDINoteController& nc = *noteControllers[size_t(i)];
            double v;
            if (nc.Enabled.GetState() && (nc.Channel == 0 || nc.Channel == channel + 1) && nc.FollowsKey() &&
                nc.GetValue(lastKey, value, v) && nc.HasTarget(targets))
                SetTarget(GetLinkCount() + i, nc.targetIndex, v);
        }
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::ProcessPitchBend");
    }
}

void MPluginMIDIHandler::ProcessNotePerform(MMIDIEvent& event, bool callHook)
{
    // Comes before the event is routed, so that notes left over from the previous routing are
    // ended before a new one can start.
    FollowArpRouting(event.offset, event.beat);
    // Notes the arpeggiator made take the plug-in's own path; sent to the arpeggiator they would
    // be arpeggiated again.
    if (!callHook || event.generated || !arpeggiator || !arpeggiator->IsEnabled())
        return PassNote(event, callHook);
    // When the arpeggiator passes its input on, the played note sounds by itself as well;
    // otherwise only the arpeggiator gets it.
    if (arpeggiator->PassesInput())
        PassNote(event, callHook);
    arpeggiator->ProcessNotePerformCore(event, true);
}

void MPluginMIDIHandler::PassNote(MMIDIEvent& event, bool callHook)
{
    // inputHeld counts the played notes that went down the plug-in's own path, so that
    // FollowArpRouting can end exactly these. Generated notes stay out of it, or a change of
    // routing would send releases for them too.
    if (!event.generated)
    {
        // The same key pressed twice counts 2. The count stops at 65535 instead of wrapping to 0,
        // and a release without a press leaves it at 0.
        uint16_t& held = inputHeld[event.channel & 15][event.note & 127];
        if (event.kind == MMIDIEvent::NoteOn)
            held = uint16_t(std::min<int32_t>(held + 1, UINT16_MAX));
        else if (event.kind == MMIDIEvent::NoteOff && held > 0)
            --held;
    }
    MMIDIProcessor::ProcessNotePerform(event, callHook);
}

void MPluginMIDIHandler::FollowArpRouting(int32_t offset, double beat)
{
    // True when played notes reach the plug-in's own path: no arpeggiator, one that is off, or one
    // that passes its input on.
    const bool hear = !arpeggiator || !arpeggiator->IsEnabled() || arpeggiator->PassesInput();
    if (hear == inputReachesChildren)
        return;
    inputReachesChildren = hear;
    // When input starts to reach the children again, nothing is made up for: a key already down is
    // not struck anew, and its later release finds a count of 0.
    if (hear)
        return;
    // From now on the keys' releases go to the arpeggiator only: what the plug-in's own path
    // (its modules) still holds of them ends here, or it would sound on.
    for (int32_t c = 0; c < 16; ++c)
        for (int32_t n = 0; n < 128; ++n)
            for (; inputHeld[c][n] > 0; --inputHeld[c][n])
            {
                // One note-off for each counted press: a count of 2 sends two.
                MMIDIEvent off;
                off.offset = offset;
                off.beat = beat;
                off.channel = int8_t(c);
                off.note = int8_t(n);
                off.kind = MMIDIEvent::NoteOff;
                // The base method is named outright, as this class's override would hand the
                // release to the arpeggiator instead of the path that holds the note.
                MMIDIProcessor::ProcessNotePerform(off, true);
            }
}

void MPluginMIDIHandler::ProcessSustainPerform(int32_t offset, double beat, int8_t channel, bool down,
                                               double value)
{
    // Leftover notes are ended under the old pedal state, before the new one is applied.
    FollowArpRouting(offset, beat);
    if (!arpeggiator || !arpeggiator->IsEnabled())
        return MMIDIProcessor::ProcessSustainPerform(offset, beat, channel, down, value);
    if (arpeggiator->PassesInput())
    {
        MMIDIProcessor::ProcessSustainPerform(offset, beat, channel, down, value);
        arpeggiator->ProcessSustain(offset, beat, channel, down, value);
        return;
    }
    // The children hear only the arpeggiator's notes: for them the pedal stays up.
    ForwardSustain(offset, beat, channel, false, value);
    // The real pedal position goes to the arpeggiator, which alone receives the played keys in
    // this mode, and to this processor's own state. The children were given false above whatever
    // down says.
    arpeggiator->ProcessSustain(offset, beat, channel, down, value);
    ProcessSustain(offset, beat, channel, down, value);
}

void MPluginMIDIHandler::ProcessNote(MMIDIEvent& event)
{
    try
    {
        MMIDIProcessor::ProcessNote(event);
        const bool on = event.kind == MMIDIEvent::NoteOn;
        // Links set to any channel follow this one under singleChannel, see Takes.
        if (on)
            lastNoteOnChannel = event.channel;
        // Each held note counts once: a release held back by a pedal (pedal flag) is not a
        // release yet; its note-off comes again when the pedal lets it go.
        if (on)
            ++heldNotes;
        else if (!event.pedal && heldNotes > 0)
            --heldNotes;
        if (controllersEnabled)
            ForEachEnabled(links, [&](MMIDIControllerLink& link) {
                // The last argument marks a note source, which singleChannel does not narrow.
                if (!Takes(link.Channel, event.channel, true))
                    return;
                const int32_t source = ResolveSource(link);
                double x;
                // A return in here leaves only the lambda, so the next link still gets its turn.
                // The two sources that skip note-offs keep the value of the last key pressed,
                // while plain velocity and note index are applied again on release.
                switch (source)
                {
                case MMIDIControllerLink::SourceVelocity:
                    x = event.value;
                    break;
                case MMIDIControllerLink::SourceVelocityOn:
                    if (!on)
                        return;
                    x = event.value;
                    break;
                case MMIDIControllerLink::SourceNoteOnOff:
                    // The pedal flag is not consulted: a note-off that a pedal holds back already
                    // gives 0, although heldNotes still counts the note.
                    x = on ? 1.0 : 0.0;
                    break;
                case MMIDIControllerLink::SourceNoteIndex:
                    // Key 60 gives 60 / 127, about 0.47.
                    x = event.note / 127.0;
                    break;
                case MMIDIControllerLink::SourceNoteIndexOn:
                    if (!on)
                        return;
                    x = event.note / 127.0;
                    break;
                default:
                    return;
                }
                ApplyMIDIControllerLink(link, x, event.channel, source);
            });
        if (noteControllersEnabled)
            NoteControllersNote(on, event.note, event.value, event.channel);
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::ProcessNote");
    }
}

void MPluginMIDIHandler::NoteControllersNote(bool on, int32_t key, double velocity, int8_t channel)
{
    const int32_t count = GetNoteControllerCount();
    for (int32_t i = 0; i < count; ++i)
    {
        MMIDINoteController& nc = *noteControllers[size_t(i)];
        if (!nc.Enabled.GetState() || (nc.Channel != 0 && nc.Channel != channel + 1))
            continue;
        const bool hasTarget = nc.HasTarget(targets);
        double v;
        // ValueForNote stands to the left of hasTarget, so it runs for each matching controller
        // even when there is no parameter to set. The base class's pitchBend is passed in, so a
        // key struck during a bend starts from the bent value.
        if (nc.ValueForNote(on, key, velocity, pitchBend,
                            hasTarget ? targets->GetTarget(nc.targetIndex) : -1.0, v) &&
            hasTarget)
            SetTarget(GetLinkCount() + i, nc.targetIndex, v);
        // Remembered for ProcessPitchBend, which has no key of its own. One lastKey serves all
        // note controllers.
        if (on && nc.FollowsKey())
            lastKey = int8_t(key);
    }
}

void MPluginMIDIHandler::ProcessProgramChange(int32_t offset, double beat, int8_t channel, int8_t program)
{
    // The children see the change before the plug-in acts on it.
    MMIDIProcessor::ProcessProgramChange(offset, beat, channel, program);
    if (plugin)
        plugin->ProcessProgramChange(offset, beat, channel, uint8_t(program));
}

// ---------------------------------------------------------------------------------------------
// Control set

void MPluginMIDIHandler::Setup(MAudioPlugin& owner)
{
    transport = MMIDITransport();
    // An owner that has no rate yet gives 48000, so the rate is above 0 from the start.
    transport.sampleRate = owner.processingRate > 0 ? owner.processingRate : 48000;
    // Reset leaves this channel alone, so it is cleared here: links on any channel are open again
    // until the next note-on.
    lastNoteOnChannel = -1;
    Reset();
}

void MPluginMIDIHandler::Prepare(float* const*, int32_t)
{
    // Follows a switch of the arpeggiator even when no MIDI arrives; otherwise held notes would
    // sound on until the next event.
    FollowArpRouting(0, transport.beatPosition);
}

void MPluginMIDIHandler::AdvanceAsleep(int32_t)
{
    // The same check as in Prepare, for stretches that are passed over by this call.
    FollowArpRouting(0, transport.beatPosition);
}

void MPluginMIDIHandler::Reset()
{
    MMIDIProcessor::Reset();
    // The count must fall with the base class's notes, or a pitch bend would go on moving note
    // controllers with no key down.
    heldNotes = 0;
}

void MPluginMIDIHandler::ProcessMIDIEvent(const MMIDIMessage& message)
{
    // A copy: a trigger's release is queued while this message is being handled.
    const uint8_t bytes[4] = {message.bytes[0], message.bytes[1], message.bytes[2], message.bytes[3]};
    if (plugin)
    {
        // Tempo and rate are taken over only when positive, so the last usable ones stay; the
        // position is taken as it is.
        if (plugin->transport.tempo > 0)
            transport.tempo = plugin->transport.tempo;
        transport.beatPosition = plugin->transport.position;
        if (plugin->processingRate > 0)
            transport.sampleRate = plugin->processingRate;
    }
    // The message is handled at offset 0, at the position just copied from the plug-in.
    MMIDIProcessor::ProcessMIDIEvent(0, bytes);
}

void MPluginMIDIHandler::ReportPendingChanges()
{
    const int32_t slots = GetLinkCount() + GetNoteControllerCount();
    for (int32_t i = 0; i < slots; ++i)
    {
        // Taking the index and leaving -1 is one atomic step, so a change is reported once, and
        // one that arrives afterwards waits for the next call. Slots are emptied even when there
        // is no plug-in to tell.
        const int32_t index = pending[size_t(i)].index.exchange(-1, std::memory_order_acquire);
        if (index >= 0 && plugin)
            plugin->ReportParameterChange(index, pending[size_t(i)].value.load(std::memory_order_relaxed));
    }
}

void MPluginMIDIHandler::ResolveTargets()
{
    // The index is kept so that the MIDI handlers need no search by name. An empty name, or a
    // handler without targets, gives -1.
    for (auto& link : links)
        link->targetIndex =
            link->ParameterName.IsEmpty() || !targets ? -1 : targets->FindTarget(link->ParameterName);
    for (auto& nc : noteControllers)
        nc->targetIndex =
            nc->ParameterName.IsEmpty() || !targets ? -1 : targets->FindTarget(nc->ParameterName);
}

// ---------------------------------------------------------------------------------------------
// Storage and registration

template <class T>
void MPluginMIDIHandler::StoreList(MStoreContext& context, std::vector<std::unique_ptr<T>>& list,
                                   const char* base)
{
    for (size_t i = 0; i < list.size(); ++i)
    {
        // The name carries the position in the list. If only links 0 and 2 are assigned,
        // Controller0 and Controller2 are written, and on loading both return to their places.
        const MString name = MString::FromCString((base + std::to_string(i)).c_str());
        if (context.IsSaving())
        {
            // An entry without a parameter writes nothing. Loading finds no item for it and resets
            // it, so an unassigned entry comes back with its defaults.
            if (list[i]->ParameterName.IsEmpty())
                continue;
            list[i]->Store(MStoreContext{MStoreContext::Save, context.Item->GetOrAddSubItem(name)}, targets);
        }
        else if (MXMLItem* item = context.Item->FindSubItem(name))
            list[i]->Store(MStoreContext{context.Flags, item}, targets);
        else
            list[i]->Reset();
    }
}

void MPluginMIDIHandler::StoreControllers(MStoreContext& context)
{
    try
    {
        StoreLoadSwitch(context, "NoteControllersEnabled", noteControllersEnabled, false);
        // A preset leaves the links and their switches as they are when doNotLoadFromPresets is
        // on; a tree without the preset flag loads them. The switch itself is stored with the
        // links, so a preset cannot turn it off either.
        const bool keepLinks = !context.IsSaving() && doNotLoadFromPresets &&
                               (context.Item->GetRootFlags() & MXMLItem::FlagPresetTree) != 0;
        // The links stay, but their indices are looked up again from their names.
        if (keepLinks)
            ResolveTargets();
        else
        {
            StoreLoadSwitch(context, "ControllersEnabled", controllersEnabled, true);
            if (!links.empty())
            {
                // On loading too, a missing item is added. It is empty, so the links are reset and
                // the switches take their defaults, just as for a stored item with nothing in it.
                MXMLItem* item = context.Item->GetOrAddSubItem(MString("Controllers"));
                MStoreContext sub{uint8_t(context.Flags & (MStoreContext::Save | MStoreContext::ShortNames)),
                                  item};
                StoreList(sub, links, "Controller");
                StoreLoadSwitch(sub, "DoNotLoadFromPresets", doNotLoadFromPresets, false);
                StoreLoadSwitch(sub, "SingleChannel", singleChannel, true);
                // Removes an item that holds nothing, be it a save with no assigned links and
                // default switches or the one added while loading. sub points at the item, so
                // neither may be used after this.
                if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0)
                    item->Delete();
            }
        }
        // Outside the keepLinks choice: note controllers load from presets even when the links are
        // kept.
        if (!noteControllers.empty())
        {
            MXMLItem* item = context.Item->GetOrAddSubItem(MString("NoteControllers"));
            MStoreContext sub{uint8_t(context.Flags & (MStoreContext::Save | MStoreContext::ShortNames)),
                              item};
            StoreList(sub, noteControllers, "NoteController");
            if (item->GetAttributeCount() == 0 && item->GetSubItemCount() == 0)
                item->Delete();
        }
    }
    catch (const MException&)
    {}
    catch (...)
    {
        MTraceSystemException("MAudioPlugin::StoreControllers");
    }
}

void MPluginMIDIHandler::AddParameters(MAudioPluginBase& table)
{
    const MString links_ = MString("MIDI controllers"), notes = MString("MIDI note controllers");
    // Entries beyond the limit still work but are not entered in the table.
    const int32_t linkCount = std::min(GetLinkCount(), kRegisteredPerGroup);
    for (int32_t i = 0; i < linkCount; ++i)
    {
        MMIDIControllerLink& l = *links[size_t(i)];
        // The casts give the list one element type; pointers to different parameter classes would
        // not form a list. Each link adds six parameters, these five and then Controller, so the
        // second link's Enabled is the seventh added.
        for (MParameter* p : {static_cast<MParameter*>(&l.Enabled), static_cast<MParameter*>(&l.Value),
                              static_cast<MParameter*>(&l.MaxValue), static_cast<MParameter*>(&l.Range),
                              static_cast<MParameter*>(&l.Invert)})
            table.AddParameterInGroup(p, links_, 73, 0, true);
        table.AddParameterInGroup(&l.Controller, links_, 121100, 0, true);
    }
    const int32_t noteCount = std::min(GetNoteControllerCount(), kRegisteredPerGroup);
    for (int32_t i = 0; i < noteCount; ++i)
    {
        // Each note controller adds four parameters, Shift last.
        MMIDINoteController& n = *noteControllers[size_t(i)];
        for (MParameter* p : {static_cast<MParameter*>(&n.Enabled), static_cast<MParameter*>(&n.Value),
                              static_cast<MParameter*>(&n.MaxValue)})
            table.AddParameterInGroup(p, notes, 73, 0, true);
        table.AddParameterInGroup(&n.Shift, notes, 110000, 0, true);
    }
}

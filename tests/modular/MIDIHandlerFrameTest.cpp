// The plug-in's MIDI handler in the processing frame: a trigger link pressed at sample 100
// lets go at exactly 1124, the audio thread neither allocates nor waits nor calls the host,
// and the GUI timer reports the changes afterwards. Parameter registration: 32 per group.

#include "modular/macros/MPluginLinkTargets.h"
#include "modular/midi/MPluginMIDIHandler.h"
#include "plugin/ProbePlugin.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;

namespace
{
// A probe plug-in with one real parameter for links to move. It notes at which sample position
// each new value first reaches the audio processing, which makes the timing of MIDI events
// measurable.
class MIDIPlugin : public ProbePlugin
{
public:
    explicit MIDIPlugin(int32_t links) : ProbePlugin(Level), targets(*this)
    {
        level.SetupReal(this, "Level", MString(), MString());
        auto set = std::make_unique<MPluginMIDIHandler>(this, this, &targets, links);
        // The raw pointer has to be taken before the move, which leaves set empty. controlSets
        // owns the handler from then on; handler is only for access.
        handler = set.get();
        controlSets.push_back(std::move(set));
    }
    // The body runs while level and targets still exist. The base destructor runs after they are
    // gone, so the parameter list is emptied here.
    ~MIDIPlugin() override { parameterList.DeleteAll(true, true); }
    void ProcessMIDIEvent(const MMIDIMessage& message) override { MAudioPlugin::ProcessMIDIEvent(message); }
    void ProcessBasicPlugin(float** in, float** out, int32_t frames) override
    {
        // Checked before the base call, so the position is the start of the piece that first sees
        // the new value. The array has a fixed size because recording happens inside the
        // allocation count; changes after the eighth are dropped.
        if (changeCount < int(changes.size()) && level.GetNormalized() != lastLevel)
            changes[size_t(changeCount++)] = {processed, level.GetNormalized()};
        lastLevel = level.GetNormalized();
        ProbePlugin::ProcessBasicPlugin(in, out, frames);
    }

    MRealParameter level;
    MPluginLinkTargets targets;
    MPluginMIDIHandler* handler = nullptr;
    std::array<std::pair<int32_t, double>, 8> changes{};
    int changeCount = 0;
    double lastLevel = 0;
};

// Keeps a list of the edits reported to the host and still passes them on to the probe host.
struct EditHost : ProbeHost
{
    void PerformEdit(int32_t index, double normalized) override
    {
        edits.push_back({index, normalized});
        ProbeHost::PerformEdit(index, normalized);
    }
    std::vector<std::pair<int32_t, double>> edits;
};
} // namespace

TEST(MPluginMIDIHandler, TriggerReleaseInTheFrame)
{
    auto* plugin = new MIDIPlugin(4);
    EditHost host;
    host.AttachPlugin(plugin, "VST");
    host.SetSampleRate(48000);
    host.SetChannelCounts(2, 2);
    host.UpdateSetup(false);
    // Links address a parameter by its row in the plug-in, so this index serves as targetIndex
    // below.
    const int32_t row = plugin->FindParameterIndex(&plugin->level);
    ASSERT_GE(row, 0);
    MMIDIControllerLink& link = plugin->handler->GetLink(0);
    link.Enabled.SetNormalized(1);
    link.Controller.value.Index() = 1;
    link.targetIndex = row;
    link.Trigger = true;
    link.Value.SetNormalized(0.25);
    link.MaxValue.SetNormalized(0.75);

    // Long enough for both events: the press at 100 and its release at 100 + 1024 = 1124 fall into
    // the same call.
    Block block(2, 2048);
    const uint8_t press[4] = {0xB0, 1, 127, 0};
    plugin->ScheduleMIDIEvent(100, press);
    // Taken beforehand, since setting up may have waited already. Only an increase during
    // processing counts.
    const int waits = plugin->stateCounter->waits.load() + plugin->processingCounter->waits.load();
    {
        // Created after the buffers and the scheduled event, so their allocations stay out of the
        // count.
        AllocationCounter counter;
        host.ProcessAudio(block.inPtr.data(), block.outPtr.data(), block.Frames());
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    EXPECT_EQ(plugin->stateCounter->waits.load() + plugin->processingCounter->waits.load(), waits);
    // Must stop the test on failure, because the entries read next are only filled for recorded
    // changes.
    ASSERT_EQ(plugin->changeCount, 2);
    EXPECT_EQ(plugin->changes[0], std::make_pair(100, 0.75));
    EXPECT_EQ(plugin->changes[1], std::make_pair(100 + 1024, 0.25));
    EXPECT_EQ(plugin->GetMIDIQueueCount(), 0);

    // The host hears nothing from the audio thread; the GUI timer reports the last value.
    EXPECT_TRUE(host.edits.empty());
    // The row must be one that the host knows, as the edit expected below carries it as its index.
    ASSERT_LT(row, plugin->GetHostParameterCount());
    plugin->handler->ReportPendingChanges();
    // The two changes, 0.75 and 0.25, were merged into one edit with the last value. Reporting
    // clears the pending mark, so the second call adds nothing.
    ASSERT_EQ(host.edits.size(), 1u);
    EXPECT_EQ(host.edits[0], std::make_pair(row, 0.25));
    plugin->handler->ReportPendingChanges();
    EXPECT_EQ(host.edits.size(), 1u);

    // Notes, pitch bend and pressure through links and a note controller: still nothing
    // allocated, waited for or sent to the host.
    MPluginMIDIHandler& h = *plugin->handler;
    h.noteControllersEnabled = true;
    MMIDINoteController& nc = h.GetNoteController(0);
    nc.Enabled.SetNormalized(1);
    nc.targetIndex = row;
    // Three consecutive sources starting with SourceAftertouch, all on the same row as the note
    // controller. Link 0 keeps its trigger on controller 1, which none of the events below sends.
    for (int32_t i = 1; i < 4; ++i)
    {
        MMIDIControllerLink& l = h.GetLink(i);
        l.Enabled.SetNormalized(1);
        l.targetIndex = row;
        l.Controller.value.Index() = MMIDIControllerLink::SourceAftertouch + i - 1;
    }
    // In order: pedal down, note-on, pitch bend, channel pressure, note-off under the pedal, pedal
    // up, program change.
    const uint8_t events[][4] = {{0xB0, 64, 127, 0}, {0x90, 69, 100, 0}, {0xE0, 0, 0x50, 0}, {0xD0, 90, 0, 0},
                                 {0x80, 69, 0, 0},   {0xB0, 64, 0, 0},   {0xC0, 3, 0, 0}};
    int32_t at = 10;
    for (const auto& e : events)
        plugin->ScheduleMIDIEvent(at += 50, e);
    plugin->changeCount = 0;
    {
        AllocationCounter counter;
        host.ProcessAudio(block.inPtr.data(), block.outPtr.data(), block.Frames());
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
    }
    EXPECT_GE(plugin->changeCount, 3);
    // The note-off came while the pedal was down, so these reach 0 only if the pedal release ended
    // the note.
    EXPECT_EQ(h.GetHeldNoteCount(), 0);
    EXPECT_EQ(h.GetTotalSounding(), 0);
    EXPECT_EQ(plugin->stateCounter->waits.load() + plugin->processingCounter->waits.load(), waits);
    // Still the one edit from the first part: ReportPendingChanges has not run since, and
    // processing must not reach the host by itself.
    EXPECT_EQ(host.edits.size(), 1u);
    EXPECT_TRUE(host.midiOut.empty());
}

TEST(MPluginMIDIHandler, RegistersThirtyTwoPerGroup)
{
    // 40 links, more than the 32 that get registered, so the limit takes effect.
    auto* plugin = new MIDIPlugin(40);
    ProbeHost host;
    host.AttachPlugin(plugin, "VST");
    // The plug-in has rows of its own already, so all positions below are relative to this count.
    const int32_t before = plugin->GetRowCount();
    plugin->handler->AddParameters(*plugin);
    // Six rows per link and four per note controller: 192 + 128 = 320. The rows of one link are
    // adjacent, from Enabled at offset 0 to Controller at 5, and the note controllers begin at
    // offset 192. Names count from 1, while GetLink counts from 0.
    ASSERT_EQ(plugin->GetRowCount() - before, 32 * 6 + 32 * 4);
    EXPECT_EQ(plugin->GetParameterRowName(before, true), MString("MIDI controllers - 1 Enabled"));
    EXPECT_EQ(plugin->GetParameterRowName(before + 5, true), MString("MIDI controllers - 1 Controller"));
    EXPECT_EQ(plugin->GetParameterRowName(before + 32 * 6 - 1, true),
              MString("MIDI controllers - 32 Controller"));
    EXPECT_EQ(plugin->GetParameterRowName(before + 32 * 6, true),
              MString("MIDI note controllers - 1 Enabled"));
    EXPECT_EQ(plugin->GetParameterRowName(plugin->GetRowCount() - 1, true),
              MString("MIDI note controllers - 32 Shift"));
    EXPECT_EQ(plugin->handler->GetLink(0).Enabled.flags0 & MParameter::F0Automatable, 0);
    EXPECT_EQ(plugin->handler->GetLink(39).Value.GetNormalized(), 0.0); // the rest exist and work
}

// The product's MIDI handling in a real instance: the handler exists with the definition's
// controller count, its links are host rows only when there are any, a controller moves a
// macro through the processing frame without allocating or waiting, the settings keep the
// controllers, and the parameter lock travels as "ParamLock".

#include "ProductTestSupport.h"

#include "modular/macros/MParamLock.h"
#include "modular/midi/MPluginMIDIHandler.h"
#include "plugin/ProbePlugin.h"
#include "support/AllocationCounter.h"

#include <vector>

using thrumwell::test::AllocationCounter;
using thrumwell::test::AllocationCountingAvailable;

namespace
{
constexpr int32_t kHandlerRows = 32 * 6 + 32 * 4;

// The product whose locks count every acquisition that would wait.
class CountingProduct : public CustomPlugin
{
public:
    CountingProduct() : CustomPlugin(MInstanceDescriptor{nullptr, "Thrumwell", "Effects"})
    {
        stateLock.reset(state);
        processingLock.reset(processing);
    }
    int32_t Waits() const { return state->waits.load() + processing->waits.load(); }

private:
    CountingLock* state = new CountingLock;
    CountingLock* processing = new CountingLock;
};

// An instance as the adapter makes it, with the definition's "midi" count (and options)
// replaced first.
struct Instance
{
    std::unique_ptr<CountingProduct> plugin = std::make_unique<CountingProduct>();

    explicit Instance(int32_t midi, uint32_t options = 0)
    {
        plugin->GetDefinition().root.SetAttributeInt(Key("midi"), midi);
        plugin->options |= options;
        plugin->Initialize();
        plugin->hostChannelsPerBus = plugin->maxChannelCount;
        plugin->sampleRate = 48000;
        plugin->Setup();
    }
    MPluginMIDIHandler& Handler() { return *plugin->midiHandler; }
    int32_t Waits() const { return plugin->Waits(); }
};

int32_t CountHandlerRows(CustomPlugin& plugin)
{
    int32_t n = 0;
    for (int32_t row = 0; row < plugin.MAudioPluginBase::GetRowCount(); ++row)
        if (Str(plugin.GetParameterRowName(row, true)).rfind("MIDI ", 0) == 0)
            ++n;
    return n;
}

// Links controller cc (all channels) to the host row of the product's first macro.
MMIDIControllerLink& LinkToFirstMacro(CustomPlugin& plugin, int32_t cc)
{
    MPluginMIDIHandler& h = *plugin.midiHandler;
    h.controllersEnabled = true;
    MMIDIControllerLink& link = h.GetLink(0);
    link.Enabled.SetNormalized(1);
    link.Controller.value.Index() = cc;
    link.ParameterName =
        plugin.GetParameterRowName(plugin.FindParameterIndex(&plugin.GetMacros()[0].row), true);
    link.Value.SetNormalized(0);
    link.MaxValue.SetNormalized(1);
    h.ResolveTargets();
    return link;
}
} // namespace

TEST(ProductMIDI, HandlerCountsAndHostRows)
{
    // As shipped: the definition asks for no controllers; the handler is still the root of
    // the plug-in's MIDI and the default state switches controllers off.
    auto shipped = MakeProduct();
    ASSERT_NE(shipped->midiHandler, nullptr);
    EXPECT_EQ(shipped->midiHandler->GetLinkCount(), 0);
    EXPECT_EQ(shipped->midiHandler->GetNoteControllerCount(), 0);
    EXPECT_FALSE(shipped->midiHandler->controllersEnabled);
    EXPECT_EQ(CountHandlerRows(*shipped), 0);
    EXPECT_EQ(shipped->arpeggiator, nullptr);
    EXPECT_EQ(shipped->paramLock, nullptr);

    // With 40 controllers: the first 32 of each kind are rows, none of them automatable.
    Instance forty(40);
    MPluginMIDIHandler& h = forty.Handler();
    EXPECT_EQ(h.GetLinkCount(), 40);
    EXPECT_EQ(h.GetNoteControllerCount(), 40);
    EXPECT_EQ(CountHandlerRows(*forty.plugin), kHandlerRows);
    const int32_t row = forty.plugin->FindParameterIndex(&h.GetLink(31).Controller);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Str(forty.plugin->GetParameterRowName(row, true)), "MIDI controllers - 32 Controller");
    EXPECT_EQ(forty.plugin->GetRow(row).param->flags0 & MParameter::F0Automatable, 0);
    EXPECT_LT(forty.plugin->FindParameterIndex(&h.GetLink(32).Controller), 0);
}

// The entry points announce a MIDI input (VST2 canDo, the VST3 event bus, the AAX MIDI node)
// only when the definition gives the plug-in something that takes MIDI.
TEST(ProductMIDI, AMIDIInputIsAnnouncedOnlyWhereSomethingTakesIt)
{
    const auto takes = [](const MAudioPluginBase& p) {
        return (p.hostOptions & MAudioPluginBase::HostTakesMIDI) != 0;
    };
    EXPECT_FALSE(takes(*MakeProduct())) << "as shipped";
    EXPECT_FALSE(takes(*Instance(0).plugin));
    EXPECT_TRUE(takes(*Instance(1).plugin)) << "one controller link";
    EXPECT_TRUE(takes(*Instance(0, MAudioPlugin::OptArpeggiatorWanted).plugin)) << "an arpeggiator";
}

TEST(ProductMIDI, ControllerMovesAMacroThroughTheFrame)
{
    Instance i(32);
    CustomPlugin& plugin = *i.plugin;
    MMIDIControllerLink& link = LinkToFirstMacro(plugin, 7);
    const int32_t row = plugin.FindParameterIndex(&plugin.GetMacros()[0].row);
    ASSERT_EQ(link.targetIndex, row);

    std::vector<float> left(256, 0.1f), right(256, 0.1f), outLeft(256), outRight(256);
    float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    MPlaybackInfo record{};
    plugin.ProcessBlock(in, out, 256, record); // settle the first block's work
    const struct
    {
        uint8_t value;
        double expected;
    } cases[] = {{127, 1.0}, {0, 0.0}, {127, 1.0}};
    const int32_t waits = i.Waits();
    for (const auto& c : cases)
    {
        const uint8_t cc[4] = {0xB3, 7, c.value, 0};
        ASSERT_TRUE(plugin.ScheduleMIDIEvent(40, cc));
        AllocationCounter counter;
        plugin.ProcessBlock(in, out, 256, record);
        if (AllocationCountingAvailable())
        {
            EXPECT_EQ(counter.Allocations(), 0);
        }
        EXPECT_NEAR(plugin.GetMacros()[0].row.GetNormalized(), c.expected, 1e-9) << int(c.value);
    }
    EXPECT_EQ(i.Waits(), waits);

    // Switched off, the controller reaches nothing.
    plugin.midiHandler->controllersEnabled = false;
    const uint8_t cc[4] = {0xB0, 7, 0, 0};
    plugin.ScheduleMIDIEvent(0, cc);
    plugin.ProcessBlock(in, out, 256, record);
    EXPECT_NEAR(plugin.GetMacros()[0].row.GetNormalized(), 1.0, 1e-9);
}

TEST(ProductMIDI, SettingsKeepTheControllers)
{
    Instance a(32);
    MMIDIControllerLink& link = LinkToFirstMacro(*a.plugin, 74);
    link.Channel = 3;
    link.MaxValue.SetNormalized(0.5);
    a.Handler().singleChannel = false;
    MXMLItem saved(MString("Settings"));
    MStoreContext save{MStoreContext::Save, &saved};
    a.plugin->StoreModular(save);
    ASSERT_NE(saved.FindSubItem(MString("Controllers")), nullptr);

    Instance b(32);
    MStoreContext load{0, &saved};
    b.plugin->StoreModular(load);
    MPluginMIDIHandler& h = b.Handler();
    EXPECT_TRUE(h.controllersEnabled);
    EXPECT_FALSE(h.singleChannel);
    MMIDIControllerLink& back = h.GetLink(0);
    EXPECT_EQ(Str(back.ParameterName), Str(link.ParameterName));
    EXPECT_EQ(back.targetIndex, b.plugin->FindParameterIndex(&b.plugin->GetMacros()[0].row));
    EXPECT_EQ(back.Controller.value.Index(), 74);
    EXPECT_EQ(back.Channel, 3);
    EXPECT_DOUBLE_EQ(back.MaxValue.GetNormalized(), 0.5);
    EXPECT_EQ(back.Enabled.GetNormalized(), 1.0);
    EXPECT_TRUE(h.GetLink(1).ParameterName.IsEmpty());
}

TEST(ProductMIDI, ParamLockAndArpeggiatorComeWithTheirOptions)
{
    Instance a(0, MAudioPlugin::OptParamLockWanted | MAudioPlugin::OptArpeggiatorWanted);
    ASSERT_NE(a.plugin->paramLock, nullptr);
    ASSERT_NE(a.plugin->arpeggiator, nullptr);
    MParamLock& lock = a.plugin->paramLock->lock;
    MXMLItem item(MString("ParamLock"));
    item.SetAttributeInt(Key("Enabled"), 1);
    MXMLItem* stored = MXMLItem::NewItem(MString("Parameter"));
    item.AppendSubItem(stored);
    const MString macro =
        a.plugin->GetParameterRowName(a.plugin->FindParameterIndex(&a.plugin->GetMacros()[1].row), true);
    stored->SetAttributeText(Key("ParameterName"), macro);
    lock.Store(MStoreContext{0, &item});
    ASSERT_EQ(lock.GetLinkCount(), 1);

    MXMLItem saved(MString("Settings"));
    MStoreContext save{MStoreContext::Save, &saved};
    a.plugin->StoreModular(save);
    ASSERT_NE(saved.FindSubItem(MString("ParamLock")), nullptr);

    Instance b(0, MAudioPlugin::OptParamLockWanted);
    MStoreContext load{0, &saved};
    b.plugin->StoreModular(load);
    MParamLock& back = b.plugin->paramLock->lock;
    EXPECT_TRUE(back.Enabled);
    ASSERT_EQ(back.GetLinkCount(), 1);
    EXPECT_EQ(Str(back.GetLink(0)->ParameterName), Str(macro));
    EXPECT_EQ(back.GetLink(0)->targetIndex, b.plugin->FindParameterIndex(&b.plugin->GetMacros()[1].row));
}

// Through the host interface: the audio thread moves the macro, and the host hears of it only
// at the next GUI-timer step.
TEST(ProductMIDI, TheTimerStepReportsWhatAControllerMoved)
{
    struct EditHost : ProbeHost
    {
        void PerformEdit(int32_t index, double normalized) override
        {
            edits.push_back({index, normalized});
            ProbeHost::PerformEdit(index, normalized);
        }
        std::vector<std::pair<int32_t, double>> edits;
    } host;
    auto* plugin = new CountingProduct;
    plugin->GetDefinition().root.SetAttributeInt(Key("midi"), 32);
    host.AttachPlugin(plugin, "VST3");
    host.SetSampleRate(48000);
    host.SetChannelCounts(2, 2);
    host.UpdateSetup(false);
    LinkToFirstMacro(*plugin, 1);
    const int32_t row = plugin->FindParameterIndex(&plugin->GetMacros()[0].row);

    Block block(2, 512);
    const uint8_t cc[4] = {0xB0, 1, 127, 0};
    ASSERT_TRUE(plugin->ScheduleMIDIEvent(10, cc));
    host.ProcessAudio(block.inPtr.data(), block.outPtr.data(), block.Frames());
    EXPECT_NEAR(plugin->GetMacros()[0].row.GetNormalized(), 1.0, 1e-9);
    EXPECT_TRUE(host.edits.empty());
    host.OnTimer();
    ASSERT_EQ(host.edits.size(), 1u);
    EXPECT_EQ(host.edits[0], std::make_pair(row, 1.0));
    host.OnTimer();
    EXPECT_EQ(host.edits.size(), 1u);
}

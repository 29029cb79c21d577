#include "core/errors/MException.h"
#include "core/memory/MBuffer.h"
#include "core/streams/MMemoryStream.h"
#include "plugin/MPluginConfiguration.h"
#include "plugin/MPluginDefinition.h"
#include "storage/module/MModule.h"
#include "storage/settings/MPackedValueMemo.h"
#include "storage/settings/MXMLItem.h"

#include "PluginTestSupport.h"
#include "ProbePlugin.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
std::vector<std::string> g_warnings;
void CollectWarning(const MString& text)
{
    g_warnings.push_back(Str(text));
}

// A probe with a few real parameters in its own list; a load can be made to fail half-way.
class StatePlugin : public ProbePlugin
{
public:
    explicit StatePlugin(int32_t count = 6) : params(size_t(count))
    {
        pluginName = "My Plug-in 2";
        options |= OptBypassOffered | OptAGCOffered | OptLimiterOffered;
        for (int32_t i = 0; i < count; ++i)
        {
            const std::string name = "Param " + std::to_string(i);
            params[size_t(i)].SetupReal(this, Text(name), Text("p" + std::to_string(i)), MString());
        }
        steps.Setup(this, "Steps", "steps", MString(), 0);
        steps.value.min = -100;
        steps.value.max = 100;
    }
    void StoreGlobal(MStoreContext& context) override
    {
        if (onStore)
            onStore(context);
        MAudioPlugin::StoreGlobal(context);
        if (failLoad && !context.IsSaving())
            throw MException(MString("StatePlugin"), MString("Damaged settings."));
    }
    void Setup_Locked() override
    {
        ++setups;
        MAudioPlugin::Setup_Locked();
    }
    // The last step of a load; fails once.
    void SettingsLoaded() override
    {
        MAudioPlugin::SettingsLoaded();
        if (failAfterLoad)
        {
            failAfterLoad = false;
            throw MException(MString("StatePlugin"), MString("Could not refresh."));
        }
    }
    std::vector<MRealParameter> params;
    MInt32Parameter steps;
    std::function<void(MStoreContext&)> onStore;
    bool failLoad = false;
    bool failAfterLoad = false;
    int32_t setups = 0;
};

// A host with one plug-in of the class, set up.
template <class Plugin> struct StateRigOf
{
    template <typename... Args> explicit StateRigOf(Args... args) : plugin(*new Plugin(args...))
    {
        host.AttachPlugin(&plugin, "VST");
        host.SetSampleRate(48000);
        host.SetChannelCounts(2, 2);
        host.UpdateSetup(false);
    }
    std::vector<uint8_t> Chunk()
    {
        MBuffer chunk;
        EXPECT_TRUE(host.GetChunk(chunk));
        return std::vector<uint8_t>(chunk.GetData(), chunk.GetData() + chunk.GetSize());
    }
    bool Load(const std::vector<uint8_t>& bytes)
    {
        return host.SetChunk(bytes.data(), int64_t(bytes.size()));
    }
    ProbeHost host;
    Plugin& plugin;
};

struct StateRig : StateRigOf<StatePlugin>
{
    explicit StateRig(int32_t count = 6) : StateRigOf(count) {}
    // Values away from every default, so that a load that does nothing shows.
    void Change()
    {
        for (size_t i = 0; i < plugin.params.size(); ++i)
            plugin.params[i].SetNumber(0.1 + 0.01 * double(i));
        plugin.steps.value.Number() = 7;
        plugin.channelMode = 3;
        plugin.agc = 1;
        plugin.smartBypass = 0;
        plugin.oversamplingNormal.value.Index() = 8;
        plugin.controllerSlots[3] = 7;
        plugin.sampleAccurateEvents = 0;
    }
};

class PluginState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_warnings.clear();
        m_previous = MSetWarningSink(&CollectWarning);
    }
    void TearDown() override
    {
        MSetWarningSink(m_previous);
        MXMLItem::SetDisableMBX(false);
    }
    MWarningSink m_previous = nullptr;
};

// A chunk of a plug-in whose values are all away from their defaults.
std::vector<uint8_t> ChangedChunk()
{
    StateRig source;
    source.Change();
    return source.Chunk();
}

std::string Inflate(const std::vector<uint8_t>& bytes)
{
    std::string out(1 << 20, '\0');
    uLongf size = uLongf(out.size());
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(), uLong(bytes.size())),
              Z_OK);
    out.resize(size);
    return out;
}

MXMLItem& LoadTree(MXMLItem& tree, const std::vector<uint8_t>& bytes)
{
    MMemoryStream stream;
    stream.Attach(bytes.data(), int64_t(bytes.size()));
    tree.Load(stream);
    return tree;
}
} // namespace

TEST_F(PluginState, ChunkIsTheCompressedBinaryTreeNamedAfterThePlugin)
{
    StateRig rig;
    EXPECT_EQ(Str(rig.host.GetSettingsRootName()), "MyPlugin2settings");
    rig.Change();
    const std::vector<uint8_t> chunk = rig.Chunk();
    const std::string inflated = Inflate(chunk);
    ASSERT_GE(inflated.size(), 4u);
    EXPECT_EQ(inflated.substr(0, 4), std::string("\0MBX", 4));
    MXMLItem tree;
    LoadTree(tree, chunk);
    EXPECT_EQ(Str(tree.GetName()), "MyPlugin2settings");
    EXPECT_EQ(tree.FindAttribute(MXMLKey(MString("Version")))->value.ToInt(), 133120);
    EXPECT_EQ(Str(tree.GetAttributeText(MXMLKey(MString("ChannelMode")), MString())), "Mono");
    EXPECT_EQ(tree.FindAttribute(MXMLKey(MString("Upsampling")))->value.ToInt(), 16);
    EXPECT_EQ(tree.FindAttribute(MXMLKey(MString("MC4")))->value.ToInt(), 7);
    EXPECT_TRUE(g_warnings.empty());
}

// Every controller slot and, where offered, its flag goes under its own key and comes back.
TEST_F(PluginState, ControllerSlotKeys)
{
    StateRig source;
    source.plugin.options |= MAudioPlugin::OptSlotFlagOption;
    for (int32_t i = 0; i < 16; ++i)
    {
        source.plugin.controllerSlots[i] = 20 + i;
        source.plugin.controllerSlotFlags[i] = uint8_t(i % 2);
    }
    const std::vector<uint8_t> chunk = source.Chunk();
    MXMLItem tree;
    LoadTree(tree, chunk);
    for (const int32_t slot : {1, 10, 16})
    {
        const MString number = MString::FromInteger(slot, 10, 0, ' ');
        MString slotKey("MC"), flagKey("MCmpe");
        slotKey.Append(number);
        flagKey.Append(number);
        const MXMLAttribute* stored = tree.FindAttribute(MXMLKey(slotKey));
        ASSERT_NE(stored, nullptr) << slot;
        EXPECT_EQ(stored->value.ToInt(), 19 + slot);
        EXPECT_EQ(tree.FindAttribute(MXMLKey(flagKey)) != nullptr, slot % 2 == 0) << slot;
    }
    StateRig target;
    target.plugin.options |= MAudioPlugin::OptSlotFlagOption;
    ASSERT_TRUE(target.Load(chunk));
    for (int32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(target.plugin.controllerSlots[i], 20 + i) << i;
        EXPECT_EQ(target.plugin.controllerSlotFlags[i], uint8_t(i % 2)) << i;
    }
}

// The chunk keeps the numbers in their binary form while it saves: its bytes, in both forms,
// are those of the same store made into a tree of nodes, for a state small enough to be kept
// beside its chunk and for a larger one.
TEST_F(PluginState, ChunkHoldsTheBytesOfTheStoredTree)
{
    for (const int32_t count : {40, 1000})
        for (const bool text : {false, true})
        {
            StateRig rig(count);
            rig.Change();
            MXMLItem::SetDisableMBX(text);
            MXMLItem tree(rig.host.GetSettingsRootName());
            MStoreContext context;
            context.Flags = MStoreContext::Save;
            context.Item = &tree;
            ASSERT_TRUE(rig.plugin.StoreLock(context, true, true));
            MMemoryStream stream;
            tree.Save(stream, true);
            const std::vector<uint8_t> chunk = rig.Chunk();
            EXPECT_EQ(chunk, std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize()))
                << (text ? "text " : "binary ") << count;
            if (!text)
            {
                EXPECT_EQ(Inflate(chunk).size() > size_t(MPackedValueMemo::kMaxKept), count > 40);
            }
        }
}

TEST_F(PluginState, SaveLoadSaveIsByteIdenticalAcrossInstances)
{
    StateRig first;
    first.Change();
    const std::vector<uint8_t> chunk = first.Chunk();
    StateRig second;
    const std::vector<uint8_t> fresh = second.Chunk();
    EXPECT_NE(fresh, chunk);
    ASSERT_TRUE(second.Load(chunk));
    EXPECT_EQ(second.Chunk(), chunk);
    EXPECT_EQ(second.plugin.channelMode, 3);
    EXPECT_EQ(second.plugin.oversamplingNormal.value.GetIndex(), 8);
    EXPECT_DOUBLE_EQ(second.plugin.params[2].value.GetNumber(), 0.12);
    // The loaded engine option reaches the edit queue: without sample-accurate events an edit
    // applies at once.
    second.plugin.SetParameterEdited(10, 0, 0.9);
    EXPECT_EQ(second.plugin.GetPendingRampCount(), 0);
    // Loading the defaults back restores every default.
    ASSERT_TRUE(second.Load(fresh));
    EXPECT_EQ(second.Chunk(), fresh);
    EXPECT_EQ(second.plugin.controllerSlots[3], 135);
    EXPECT_EQ(second.plugin.sampleAccurateEvents, 1);
    second.plugin.SetParameterEdited(10, 0, 0.3);
    EXPECT_EQ(second.plugin.GetPendingRampCount(), 1);
}

// A host saves and restores the same small state again and again, and its packed form is kept
// for that: a changed state still gets its own chunk, and either chunk loads back whole.
TEST_F(PluginState, ChunksFollowEveryChange)
{
    StateRig rig;
    const std::vector<uint8_t> first = rig.Chunk();
    EXPECT_EQ(rig.Chunk(), first);
    rig.Change();
    const std::vector<uint8_t> changed = rig.Chunk();
    EXPECT_NE(changed, first);
    EXPECT_EQ(Inflate(changed), Inflate(ChangedChunk()));
    // A chunk of the same size with one number changed.
    rig.plugin.params[0].SetNumber(0.35);
    const std::vector<uint8_t> moved = rig.Chunk();
    EXPECT_NE(moved, changed);
    ASSERT_TRUE(rig.Load(changed));
    EXPECT_DOUBLE_EQ(rig.plugin.params[0].value.GetNumber(), 0.1);
    ASSERT_TRUE(rig.Load(first));
    EXPECT_EQ(rig.plugin.channelMode, 0);
    EXPECT_EQ(rig.Chunk(), first);
    ASSERT_TRUE(rig.Load(changed));
    EXPECT_EQ(rig.plugin.channelMode, 3);
    EXPECT_EQ(rig.Chunk(), changed);
}

TEST_F(PluginState, TextAndBase64FormsLoad)
{
    StateRig source;
    source.Change();
    const std::vector<uint8_t> binary = source.Chunk();
    MXMLItem::SetDisableMBX(true);
    const std::vector<uint8_t> text = source.Chunk();
    MXMLItem::SetDisableMBX(false);
    EXPECT_NE(Inflate(text).find("<MyPlugin2settings"), std::string::npos);

    // "$" and Base64 (the settings alphabet ends in "+" and "-") of the compressed binary form.
    static const char* const digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
    std::string base64 = "$";
    for (size_t i = 0; i < binary.size(); i += 3)
    {
        const uint32_t n = uint32_t(binary[i]) << 16 |
                           (i + 1 < binary.size() ? uint32_t(binary[i + 1]) << 8 : 0) |
                           (i + 2 < binary.size() ? binary[i + 2] : 0);
        base64 += digits[(n >> 18) & 63];
        base64 += digits[(n >> 12) & 63];
        base64 += i + 1 < binary.size() ? digits[(n >> 6) & 63] : '=';
        base64 += i + 2 < binary.size() ? digits[n & 63] : '=';
    }
    StateRig fromBase64;
    ASSERT_TRUE(fromBase64.Load(std::vector<uint8_t>(base64.begin(), base64.end())));
    EXPECT_EQ(fromBase64.Chunk(), binary);
    // Text chunks load into an instance that writes the binary form and the reverse; the text
    // form's numbers read back to what it writes.
    StateRig fromText;
    ASSERT_TRUE(fromText.Load(text));
    EXPECT_EQ(fromText.plugin.channelMode, 3);
    EXPECT_EQ(fromText.plugin.controllerSlots[3], 7);
    MXMLItem::SetDisableMBX(true);
    EXPECT_EQ(fromText.Chunk(), text);
    StateRig fromBinary;
    ASSERT_TRUE(fromBinary.Load(binary));
    EXPECT_EQ(fromBinary.Chunk(), text);

    // The text form writes the mark and the parameter keys as they are ("#", "#p0"); a chunk
    // that an older version wrote with them escaped ("_x0023_", "_x0023_p0") still loads.
    const std::string xml = Inflate(text);
    EXPECT_NE(xml.find(" #=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find(" #p0=\""), std::string::npos) << xml;
    EXPECT_EQ(xml.find("_x0023_"), std::string::npos) << xml;
    std::string older = xml;
    for (size_t at = older.find(" #"); at != std::string::npos; at = older.find(" #", at))
        older.replace(at + 1, 1, "_x0023_");
    StateRig fromOlder;
    ASSERT_TRUE(fromOlder.Load(std::vector<uint8_t>(older.begin(), older.end())));
    EXPECT_EQ(fromOlder.Chunk(), text);
    MXMLItem::SetDisableMBX(false);
}

TEST_F(PluginState, DamagedChunksFailAndChangeNothing)
{
    StateRig source;
    source.Change();
    const std::vector<uint8_t> good = source.Chunk();
    StateRig target;
    target.plugin.params[0].SetNumber(0.5);
    const std::vector<uint8_t> before = target.Chunk();
    int failures = 0;
    for (size_t length = 0; length < good.size(); ++length)
    {
        g_warnings.clear();
        const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(length));
        EXPECT_FALSE(target.Load(cut)) << length;
        ASSERT_EQ(g_warnings.size(), 1u) << length;
        EXPECT_EQ(g_warnings[0].rfind("Error loading plugin settings for My Plug-in 2.\n\n", 0), 0u);
        ++failures;
    }
    for (size_t bit = 0; bit < good.size() * 8; bit += 7)
    {
        std::vector<uint8_t> flipped = good;
        flipped[bit / 8] ^= uint8_t(1u << (bit % 8));
        if (!target.Load(flipped))
            ++failures;
        else
            ASSERT_EQ(target.Load(before), true); // a flip zlib cannot see: put the state back
    }
    const std::vector<uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'c', 'h', 'u', 'n', 'k'};
    EXPECT_FALSE(target.Load(garbage));
    EXPECT_EQ(target.Chunk(), before);
    EXPECT_GT(failures, int(good.size()));
}

TEST_F(PluginState, StoreFailingHalfWayIsRolledBack)
{
    StateRig source;
    source.Change();
    const std::vector<uint8_t> good = source.Chunk();
    StateRig target;
    const std::vector<uint8_t> before = target.Chunk();
    target.plugin.failLoad = true;
    EXPECT_FALSE(target.Load(good));
    target.plugin.failLoad = false;
    EXPECT_EQ(target.Chunk(), before);
    EXPECT_EQ(target.plugin.channelMode, 0);
    EXPECT_EQ(g_warnings.size(), 1u);
    EXPECT_EQ(target.plugin.automationSending.load(), 0);
}

// A load that fails half-way (after the parameters) or at its very last step puts back every
// parameter exactly: those the load changed, those it left alone, those changed beside the
// parameter walk and those of other kinds.
TEST_F(PluginState, LateFailuresPutEveryParameterBack)
{
    const std::vector<uint8_t> good = ChangedChunk();
    for (const bool last : {false, true})
    {
        StateRig target;
        target.plugin.params[0].SetNumber(0.5);
        target.plugin.params[1].SetNumber(0.11); // what the chunk holds
        target.plugin.params[2].SetNumber(std::nextafter(0.12, 1.0));
        target.plugin.steps.value.Number() = -3;
        const std::vector<uint8_t> before = target.Chunk();
        bool besideWalk = true; // in the failing load only, not in the restore after it
        target.plugin.onStore = [&](MStoreContext& context) {
            if (!context.IsSaving() && besideWalk)
                target.plugin.params[1].SetNumber(0.9);
            besideWalk = besideWalk && context.IsSaving();
        };
        (last ? target.plugin.failAfterLoad : target.plugin.failLoad) = true;
        EXPECT_FALSE(target.Load(good)) << last;
        target.plugin.failLoad = false;
        EXPECT_EQ(target.Chunk(), before) << last;
        EXPECT_EQ(target.plugin.params[0].GetProcessingNumber(), 0.5) << last;
        EXPECT_EQ(target.plugin.params[2].value.GetNumber(), std::nextafter(0.12, 1.0)) << last;
        EXPECT_EQ(target.plugin.steps.value.GetNumber(), -3) << last;
        // The instance still loads afterwards.
        target.plugin.onStore = nullptr;
        ASSERT_TRUE(target.Load(good)) << last;
        EXPECT_EQ(target.Chunk(), good) << last;
    }
}

// An integer parameter whose next load also moves another parameter, as a macro would.
class DrivingParameter : public MInt32Parameter
{
public:
    void StoreLoad(const MStoreContext& context, bool always) override
    {
        MInt32Parameter::StoreLoad(context, always);
        if (!context.IsSaving() && driven)
            std::exchange(driven, nullptr)->SetNumber(0.77);
    }
    MRealParameter* driven = nullptr;
};

// A plug-in with the base class's store, so that a load's own walk takes the rollback capture
// over; it fails at the load's last step when asked. Between its real parameters one of
// another kind drives a later one as it loads.
class PlainStatePlugin : public ProbePlugin
{
public:
    explicit PlainStatePlugin(size_t earlyCount = 3) : early(earlyCount), late(3)
    {
        const auto setUp = [this](std::vector<MRealParameter>& list, const std::string& name) {
            for (size_t i = 0; i < list.size(); ++i)
                list[i].SetupReal(this, Text(name + std::to_string(i)), Text(name + std::to_string(i)),
                                  MString());
        };
        setUp(early, "e");
        driver.Setup(this, "Driver", "drv", MString(), 0);
        driver.value.max = 100;
        setUp(late, "l");
        options |= OptBaseStoreOnly;
    }
    void SettingsLoaded() override
    {
        MAudioPlugin::SettingsLoaded();
        if (failAfterLoad)
        {
            failAfterLoad = false;
            throw MException(MString("PlainStatePlugin"), MString("Could not refresh."));
        }
    }
    std::vector<MRealParameter> early, late;
    DrivingParameter driver;
    bool failAfterLoad = false;
};

class StoringStatePlugin : public PlainStatePlugin
{
public:
    StoringStatePlugin() { options &= ~OptBaseStoreOnly; }
    int32_t Store(MStoreContext& context) override { return MAudioPlugin::Store(context); }
};

// Only the base class's store code may run between the rollback save and the load walk when
// the walk takes the capture over: only a class that says so (OptBaseStoreOnly) lets it.
TEST_F(PluginState, LoadWalkTakesTheCaptureOverOnlyBesideTheBaseStore)
{
    StateRigOf<PlainStatePlugin> plain;
    EXPECT_TRUE(plain.plugin.CaptureWaitsForLoadWalk());
    plain.plugin.options |= MAudioPlugin::OptAlternativeStore;
    EXPECT_FALSE(plain.plugin.CaptureWaitsForLoadWalk());
    StateRigOf<StoringStatePlugin> storing;
    EXPECT_FALSE(storing.plugin.CaptureWaitsForLoadWalk());
    StateRig global; // overrides StoreGlobal
    EXPECT_FALSE(global.plugin.CaptureWaitsForLoadWalk());
}

// A load whose walk took the capture over and that fails at its last step puts back every
// parameter, also one that a parameter of another kind moved while loading before the walk
// reached it.
TEST_F(PluginState, LoadWalkCaptureIsTakenBeforeAnotherKindLoads)
{
    // A short root list loads as nodes, a long one stays flat.
    for (const size_t earlyCount : {size_t(3), size_t(40)})
    {
        StateRigOf<PlainStatePlugin> source(earlyCount);
        for (size_t i = 0; i < earlyCount; ++i)
            source.plugin.early[i].SetNumber(0.2 + 0.01 * double(i));
        for (size_t i = 0; i < 3; ++i)
            source.plugin.late[i].SetNumber(0.3 + 0.1 * double(i));
        source.plugin.driver.value.Number() = 9;
        const std::vector<uint8_t> good = source.Chunk();
        StateRigOf<PlainStatePlugin> target(earlyCount);
        for (size_t i = 0; i < earlyCount; ++i)
            target.plugin.early[i].SetNumber(0.001 * double(i + 1));
        for (size_t i = 0; i < 3; ++i)
            target.plugin.late[i].SetNumber(0.06 * double(i + 1));
        target.plugin.driver.value.Number() = 4;
        const std::vector<uint8_t> before = target.Chunk();
        target.plugin.failAfterLoad = true;
        target.plugin.driver.driven = &target.plugin.late[1];
        EXPECT_FALSE(target.Load(good)) << earlyCount;
        EXPECT_EQ(target.plugin.driver.driven, nullptr) << earlyCount;
        EXPECT_EQ(target.Chunk(), before) << earlyCount;
        EXPECT_EQ(target.plugin.late[1].value.GetNumber(), 0.12) << earlyCount;
        EXPECT_EQ(target.plugin.late[1].GetProcessingNumber(), 0.12) << earlyCount;
        EXPECT_EQ(target.plugin.driver.value.GetNumber(), 4) << earlyCount;
        ASSERT_TRUE(target.Load(good)) << earlyCount;
        EXPECT_EQ(target.Chunk(), good) << earlyCount;
    }
}

// Of two attributes with one key the first counts, wherever the walk finds them: in a short
// list and in a long one (which the walk asks its index about), the repeat spelled in
// another case.
TEST_F(PluginState, RepeatedKeysLoadTheFirst)
{
    for (const int fillers : {0, 40})
    {
        MXMLItem tree(MString("Anysettings"));
        const auto add = [&tree](const std::string& key, double number) {
            MVariant v;
            v.SetDouble(number);
            tree.AddAttribute(MString::FromCString(key.c_str()), v);
        };
        MVariant one;
        one.SetInt8(1);
        tree.AddAttribute(MString("#"), one);
        for (int i = 0; i < fillers; ++i)
            add("#filler" + std::to_string(i), 1.0);
        add("#p1", 0.4);
        add("#p0", 0.3);
        add("#P1", 0.9);
        add("#p2", 0.2);
        MMemoryStream stream;
        tree.Save(stream, true);
        MBuffer bytes;
        stream.TakeBlock(bytes);
        StateRig rig;
        ASSERT_TRUE(rig.host.SetChunk(bytes.GetData(), bytes.GetSize())) << fillers;
        EXPECT_EQ(rig.plugin.params[0].value.GetNumber(), 0.3) << fillers;
        EXPECT_EQ(rig.plugin.params[1].value.GetNumber(), 0.4) << fillers;
        EXPECT_EQ(rig.plugin.params[2].value.GetNumber(), 0.2) << fillers;
    }
}

// The "#" mark says the keys are short when its value is odd; an even one reads the long keys.
TEST_F(PluginState, OnlyAnOddMarkReadsShortKeys)
{
    for (const int mark : {1, 2, 3})
    {
        MXMLItem tree(MString("Anysettings"));
        MVariant v;
        v.SetInt8(int8_t(mark));
        tree.AddAttribute(MString("#"), v);
        v.SetDouble(0.3);
        tree.AddAttribute(MString("#p0"), v);
        MMemoryStream stream;
        tree.Save(stream, true);
        MBuffer bytes;
        stream.TakeBlock(bytes);
        StateRig rig;
        const double before = rig.plugin.params[0].value.GetNumber();
        ASSERT_TRUE(rig.host.SetChunk(bytes.GetData(), bytes.GetSize())) << mark;
        EXPECT_EQ(rig.plugin.params[0].value.GetNumber(), mark % 2 ? 0.3 : before) << mark;
    }
}

// Another save while a load runs (here: during the load's own saves and loads) is a whole
// save: the load's bookkeeping concerns its own trees only.
TEST_F(PluginState, SavesDuringALoadHoldEveryParameter)
{
    const std::vector<uint8_t> good = ChangedChunk();
    for (const bool saving : {true, false})
    {
        StateRig target;
        target.Change();
        const std::vector<uint8_t> whole = target.Chunk();
        std::vector<uint8_t> during;
        target.plugin.onStore = [&](MStoreContext& context) {
            if (context.IsSaving() == saving && during.empty())
            {
                during = {0}; // the save below stores too
                during = target.Chunk();
            }
        };
        ASSERT_TRUE(target.Load(good)) << saving;
        EXPECT_EQ(during, whole) << saving;
    }
}

TEST_F(PluginState, LoadClearsHistoryAndRefreshesHostValues)
{
    StateRig source;
    source.Change();
    const std::vector<uint8_t> chunk = source.Chunk();
    StateRig target;
    target.plugin.UndoStore(0, 0.5);
    ASSERT_EQ(target.plugin.GetUndoStepCount(), 1);
    // Host-visible rows whose value the chunk changes: the host hears of each once.
    std::vector<int32_t> changed;
    const int32_t visible = std::min(target.plugin.GetHostParameterCount(), target.plugin.GetRowCount());
    for (int32_t row = 0; row < visible; ++row)
    {
        const MParameter* p = target.plugin.GetRow(row).param;
        const MParameter* q = source.plugin.GetRow(row).param;
        if ((p->flags2 & MParameter::F2ReportToHost) &&
            std::fabs(p->GetNormalized() - q->GetNormalized()) >= 1e-8)
            changed.push_back(row);
    }
    ASSERT_FALSE(changed.empty());
    target.plugin.latencyCheckCountdown.store(-1);
    ASSERT_TRUE(target.Load(chunk));
    EXPECT_EQ(target.plugin.GetUndoStepCount(), 0);
    EXPECT_EQ(target.host.performed, changed);
    EXPECT_EQ(target.host.GetTouchCount(), 0);
    // The set-up's latency check starts with the load, not at the next GUI tick.
    EXPECT_GE(target.plugin.latencyCheckCountdown.load(), 0);
    for (int32_t row = 0; row < target.plugin.GetRowCount(); ++row)
        EXPECT_DOUBLE_EQ(target.plugin.GetRow(row).lastValue,
                         target.plugin.GetRow(row).param->GetNormalized());
    target.host.performed.clear();
    ASSERT_TRUE(target.Load(chunk));
    EXPECT_TRUE(target.host.performed.empty()) << "nothing new for the host";
    EXPECT_EQ(target.host.valuesChanged, 0);
    // The host's own load, inside its call: the host reads the values back, so it gets no
    // edits (a host records them as the user's moves), only word that values changed.
    StateRig hosted;
    {
        const MAudioPluginInterface::HostCall call;
        ASSERT_TRUE(hosted.Load(chunk));
    }
    EXPECT_TRUE(hosted.host.performed.empty());
    EXPECT_EQ(hosted.host.valuesChanged, 1);
    for (int32_t row = 0; row < hosted.plugin.GetRowCount(); ++row)
        EXPECT_DOUBLE_EQ(hosted.plugin.GetRow(row).lastValue, hosted.plugin.GetRow(row).param->GetNormalized());
    // A save leaves the history alone.
    target.plugin.UndoStore(0, 0.5);
    target.Chunk();
    EXPECT_EQ(target.plugin.GetUndoStepCount(), 1);
}

TEST_F(PluginState, GlobalSettingsKeys)
{
    struct Case
    {
        const char* key;
        const char* value;
        int32_t mode, factorIndex;
    };
    // Channel mode names ignore case; unknown and empty names give mode 0; the oversampling
    // factor goes to the next larger table entry and falls back to 1 above 1024.
    const Case cases[] = {
        {"ChannelMode", "mono", 3, 0},     {"ChannelMode", "Nonsense", 0, 0}, {"ChannelMode", "", 0, 0},
        {"ChannelMode", "Surround", 0, 0}, {"Upsampling", "3", 0, 2},         {"Upsampling", "12", 0, 8},
        {"Upsampling", "2000", 0, 0},
    };
    for (const Case& c : cases)
    {
        StateRig rig;
        MXMLItem tree(MString("Anysettings"));
        tree.SetAttributeText(MXMLKey(MString::FromCString(c.key)), MString::FromCString(c.value));
        MMemoryStream stream;
        tree.Save(stream, true);
        MBuffer bytes;
        stream.TakeBlock(bytes);
        ASSERT_TRUE(rig.host.SetChunk(bytes.GetData(), bytes.GetSize())) << c.key << c.value;
        EXPECT_EQ(rig.plugin.channelMode, c.mode) << c.value;
        EXPECT_EQ(rig.plugin.oversamplingNormal.value.GetIndex(), c.factorIndex) << c.value;
    }
}

TEST_F(PluginState, PresetTreesLeaveInstanceSettingsAlone)
{
    StateRig rig;
    MXMLItem tree(MString("Preset"));
    tree.flags |= MXMLItem::FlagPresetTree;
    tree.SetAttributeText(MXMLKey(MString("ChannelMode")), MString("Mono"));
    tree.SetAttributeInt(MXMLKey(MString("MaxLFOBlockSize")), 64);
    MStoreContext context;
    context.Item = &tree;
    ASSERT_TRUE(rig.plugin.StoreLock(context, true, true));
    EXPECT_EQ(rig.plugin.channelMode, 0);
    EXPECT_EQ(rig.plugin.GetMaxLFOBlockSize(), 256);
    ASSERT_TRUE(rig.plugin.StoreAll(context));
    EXPECT_EQ(rig.plugin.channelMode, 3);
    EXPECT_EQ(rig.plugin.GetMaxLFOBlockSize(), 64);
    EXPECT_TRUE(tree.flags & MXMLItem::FlagPresetTree);
}

TEST_F(PluginState, SavingWhileAudioRunsGivesTheSameChunk)
{
    StateRig rig(200);
    rig.Change();
    const std::vector<uint8_t> expected = rig.Chunk();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    Block block(2, 256);
    std::thread audio([&] {
        while (!stop.load())
        {
            rig.host.ProcessAudio(block.inPtr.data(), block.outPtr.data(), block.Frames());
            blocks.fetch_add(1);
        }
    });
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(rig.Chunk(), expected);
    while (blocks.load() < 10)
        std::this_thread::yield();
    stop.store(true);
    audio.join();
}

TEST_F(PluginState, ConfigurationFiles)
{
    // No file: every key takes its default and the tree is named "Configuration".
    MXMLItem absent;
    ReadPluginConfiguration(absent);
    EXPECT_EQ(Str(absent.GetName()), "Configuration");
    const MPluginProcessOptions defaults = ProcessOptionsFromConfiguration(absent);
    EXPECT_FALSE(defaults.acm || defaults.surround || defaults.ambisonics);
    EXPECT_TRUE(defaults.confirmationEnabled && defaults.defaultColorsByType &&
                defaults.allowStyleChangeToFit);
    MXMLItem given(MString("Configuration"));
    given.SetAttributeInt(MXMLKey(MString("ConfirmationEnabled")), 0);
    given.SetAttributeText(MXMLKey(MString("Surround")), MString("2"));
    const MPluginProcessOptions read = ProcessOptionsFromConfiguration(given);
    EXPECT_FALSE(read.confirmationEnabled);
    EXPECT_TRUE(read.surround);

    // The product's file keeps its attributes and loses its band defaults on every write.
    StatePlugin plugin;
    MXMLItem global;
    LoadGlobalConfiguration(&plugin, global);
    EXPECT_EQ(global.GetAttributeCount(), 0);
    global.SetAttributeInt(MXMLKey(MString("GUI")), 5);
    global.SetAttributeText(MXMLKey(MString("Other")), MString("kept"));
    global.AddSubItem(MString("BandPluginDefaultSettings"));
    global.AddSubItem(MString("BandPluginDefaultSettings"));
    SaveGlobalConfiguration(&plugin, global);
    MXMLItem back;
    LoadGlobalConfiguration(&plugin, back);
    EXPECT_EQ(Str(back.GetName()), "Configuration");
    EXPECT_EQ(back.FindAttribute(MXMLKey(MString("GUI")))->value.ToInt(), 5);
    EXPECT_EQ(Str(back.GetAttributeText(MXMLKey(MString("Other")), MString())), "kept");
    EXPECT_EQ(back.GetSubItemCount(), 0);
}

namespace
{
// A multiparameter as the compact store sees it: a value in a range, the storable flags and
// a count of applications.
struct FakeMulti : MPresetMultiParameter
{
    double GetNormalized() const override { return value; }
    double GetDefault() const override { return 0.5; }
    double GetMinimum() const override { return minimum; }
    bool InPresets() const override { return inPresets; }
    bool IsTriggerHeld() const override { return triggerHeld; }
    void ApplyValue(double v, bool) override
    {
        value = v;
        ++applied;
    }
    void Randomize(bool) override {}
    double value = 0.5, minimum = 0.0;
    bool inPresets = true, triggerHeld = false;
    int applied = 0;
};

struct CompactRig : StateRig
{
    CompactRig()
    {
        plugin.options |= MAudioPlugin::OptAlternativeStore;
        for (FakeMulti& m : multis)
            plugin.GetDefinition().multiParameters.push_back(&m);
    }
    ~CompactRig() { plugin.GetDefinition().multiParameters.clear(); }
    bool Run(MXMLItem& tree)
    {
        MStoreContext context;
        context.Item = &tree;
        return plugin.StoreLock(context, true, true);
    }
    FakeMulti multis[4];
};
} // namespace

// The compact store keeps the instance settings and one block of multiparameter values; the
// plug-in's own parameters stay out of it.
TEST_F(PluginState, CompactStoreRoundTrip)
{
    CompactRig rig;
    const double stored[4] = {0.1, 0.2, 0.3, 0.4};
    for (int k = 0; k < 4; ++k)
        rig.multis[k].value = stored[k];
    rig.plugin.agc = 1;
    MXMLItem tree(MString("State"));
    rig.plugin.workSetupRecord->replacementLog = MString(); // nothing to report
    MStoreContext save;
    save.Item = &tree;
    save.Flags = MStoreContext::Save;
    ASSERT_TRUE(rig.plugin.StoreLock(save, false, false));
    MXMLItem* block = tree.FindSubItem(MTextRef("MP"));
    ASSERT_NE(block, nullptr);
    double read[4] = {};
    ASSERT_EQ(block->GetValueData(read, 32, true, 0), 32);
    EXPECT_EQ(std::memcmp(read, stored, 32), 0);

    CompactRig other;
    ASSERT_TRUE(other.Run(tree));
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(other.multis[k].value, stored[k]);
        EXPECT_EQ(other.multis[k].applied, 2) << "applied, then settled once more";
    }
    EXPECT_EQ(other.plugin.agc, 1);
}

// Loading: a short block gives zeros behind it (clamped), non-finite values the default, a
// firing trigger and a multiparameter outside presets (from a preset tree) keep their values,
// and an item without "MP" is a full load.
TEST_F(PluginState, CompactLoadRules)
{
    {
        CompactRig rig;
        rig.multis[3].minimum = 0.25;
        rig.multis[2].triggerHeld = true;
        MXMLItem tree(MString("State"));
        const double three[3] = {0.7, std::nan(""), 0.9};
        tree.AddSubItem(MString("MP"))->SetValueData(three, 24, true);
        ASSERT_TRUE(rig.Run(tree));
        EXPECT_EQ(rig.multis[0].value, 0.7);
        EXPECT_EQ(rig.multis[1].value, 0.5) << "NaN gives the default";
        EXPECT_EQ(rig.multis[2].value, 0.5) << "a firing trigger stays";
        EXPECT_EQ(rig.multis[3].value, 0.25) << "missing value 0, clamped";
    }
    {
        CompactRig rig;
        rig.multis[1].inPresets = false;
        MXMLItem tree(MString("Preset"));
        tree.flags |= MXMLItem::FlagPresetTree;
        const double four[4] = {0.1, 0.2, 0.3, 0.4};
        tree.AddSubItem(MString("MP"))->SetValueData(four, 32, true);
        ASSERT_TRUE(rig.Run(tree));
        EXPECT_EQ(rig.multis[0].value, 0.1);
        EXPECT_EQ(rig.multis[1].value, 0.5);
    }
    {
        StateRig full;
        full.Change();
        CompactRig rig;
        ASSERT_TRUE(rig.Load(full.Chunk()));
        EXPECT_EQ(rig.multis[0].applied, 0);
        EXPECT_EQ(rig.plugin.channelMode, 3);
        EXPECT_NEAR(rig.plugin.params[2].GetNormalized(), full.plugin.params[2].GetNormalized(), 1e-12)
            << "the full store read the parameters";
    }
}

// Ramps still running when settings arrive must not glide from the old values: the next block
// jumps to the loaded ones.
TEST_F(PluginState, LoadRequestsAnInterpolationJump)
{
    StateRig rig;
    const auto chunk = rig.Chunk();
    Block block(2, 64);
    rig.host.ProcessAudio(block.inPtr.data(), block.outPtr.data(), block.Frames());
    ASSERT_TRUE(rig.plugin.AutomationIdle());
    ASSERT_TRUE(rig.Load(chunk));
    EXPECT_FALSE(rig.plugin.AutomationIdle());
}

TEST_F(PluginState, LoadSetsUpOnceAtTheEnd)
{
    StateRig source;
    source.Change();
    const auto chunk = source.Chunk();
    StateRig rig;
    rig.plugin.setups = 0;
    ASSERT_TRUE(rig.Load(chunk));
    EXPECT_EQ(rig.plugin.setups, 1);
    // The set-up saw the loaded oversampling.
    ASSERT_GT(rig.plugin.GetOversamplingFactor(), 1);
    EXPECT_EQ(rig.plugin.processingRate, 48000.0 * rig.plugin.GetOversamplingFactor());
    EXPECT_EQ(rig.plugin.params[2].GetProcessingNumber(), source.plugin.params[2].value.GetNumber());
}

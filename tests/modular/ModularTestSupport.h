#pragma once

// Small modules and a modular host for the tests: the modules keep one stored number, count
// their set-ups and record the notes their MIDI input receives; the host counts the lock waits
// of one chosen thread and the multiparameters a bank switch applies again.

#include "modular/host/MModularPlugin.h"
#include "storage/module/MModule.h"
#include "storage/settings/MXMLItem.h"
#include "support/WatchedLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

inline std::string Str(const MString& t)
{
    std::string out;
    for (int32_t i = 0; i < t.Length(); ++i)
        out += char(t[i]);
    return out;
}

inline MString Text(const std::string& s)
{
    return MString::FromCString(s.c_str());
}

// For its lifetime the event lock is really taken between threads, and a parameter whose
// notification event this listens to counts as watched (its notifications are posted).
struct WatchedEvents : MEventTarget
{
    WatchedEvents() { MEventLock::SetMultiThreaded(true); }
    ~WatchedEvents() override { MEventLock::SetMultiThreaded(false); }
    void Watch(MParameter& p) { p.hostNotifyEvent().Connect(this, &WatchedEvents::On); }
    void On(MEventPayload*) { ++count; }
    int count = 0; // deliveries
};

class FakeModule : public MAudioPlugin, public MHostedModuleTraits
{
public:
    explicit FakeModule(const MInstanceDescriptor& d) : MAudioPlugin(d)
    {
        maxChannelCount = 2;
        level.SetupReal(this, "Level", MString(), MString());
    }
    ~FakeModule() override { parameterList.DeleteAll(true, true); }
    static MAudioPlugin* Create(const MInstanceDescriptor& d) { return new FakeModule(d); }
    static MAudioPlugin* CreateWithMeters(const MInstanceDescriptor& d)
    {
        auto* m = new FakeModule(d);
        m->meters = true;
        return m;
    }

    // Only a level away from 0 is stored, so a module at its defaults stores nothing.
    int32_t Store(MStoreContext& context) override
    {
        const MXMLKey key(MString("Level"));
        if (context.IsSaving())
        {
            if (level.value.GetNumber() != 0)
                context.Item->SetAttributeDouble(key, level.value.GetNumber());
        }
        else
            level.SetNumber(
                context.Item->HasAttribute(key) ? context.Item->GetRequiredAttribute(key).ToDouble() : 0.0);
        ++stores;
        return 1;
    }
    void Setup_Locked() override
    {
        MAudioPlugin::Setup_Locked();
        ++setups;
    }
    void SettingsLoaded() override
    {
        MAudioPlugin::SettingsLoaded();
        ++loads;
    }
    bool CanSleep() override { return sleeps; }
    void ProcessUpdate() override { ++updates; }
    bool HasGainReductionMeter() const override { return meters; }
    bool HasLevelDetector() const override { return meters; }
    void BroadcastToModules(int64_t argument) override { broadcast = argument; }
    int64_t SumOverModules(int64_t first, int64_t second) override { return first * second + 1; }
    void NotifyModules() override { ++notices; }

    MRealParameter level;
    bool sleeps = true;
    bool meters = false;
    int setups = 0;
    int stores = 0;
    int loads = 0;
    int updates = 0;
    int64_t broadcast = 0;
    int notices = 0;
};

class TestHost : public MModularEffect
{
public:
    TestHost() : MModularEffect(MInstanceDescriptor{nullptr, "MQorx", "Effects"})
    {
        auto* state = new WatchedLock;
        auto* processing = new WatchedLock;
        stateLock.reset(state);
        processingLock.reset(processing);
        stateWatch = state;
        processingWatch = processing;
        Initialize();
        // Set up once, so that the lane buffers exist and every edit builds the routing graph.
        sampleRate = 48000;
        Setup();
    }
    bool ReapplyMultiParameter(int32_t index) override
    {
        reapplied.push_back(index);
        return true;
    }
    const MModuleType& Type(const char* name) { return *FindModuleType(Text(name)); }
    Processor& Create(int32_t x, int32_t y, const char* type)
    {
        return CreateProcessor(x, y, Type(type), true);
    }
    // The chain stored into a fresh tree, as text.
    std::string SaveText()
    {
        MXMLItem root(MString("Qorxsettings"));
        MStoreContext c{MStoreContext::Save, &root};
        Store(c);
        MString text;
        root.SaveToText(text);
        return Str(text);
    }

    WatchedLock* stateWatch = nullptr;
    WatchedLock* processingWatch = nullptr;
    std::vector<int32_t> reapplied;
};

// Installs the fake modules under every type name of the registry and captures warnings.
class ModularTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const char* name :
             {"Dynamics", "Extended Dynamics", "Multiband Dynamics", "Equalizer", "Saturator",
              "Multiband Saturator", "Lowhaven", "Crossover", "Ratio", "RatioMB"})
            MModuleType::InstallModuleCreator(Text(name), &FakeModule::Create);
        MModuleType::InstallModuleCreator(MString("Utility"), &FakeModule::CreateWithMeters);
        warnings().clear();
        previousSink = MSetWarningSink([](const MString& text) { warnings().push_back(Str(text)); });
    }
    void TearDown() override { MSetWarningSink(previousSink); }
    static std::vector<std::string>& warnings()
    {
        static std::vector<std::string> list;
        return list;
    }
    MWarningSink previousSink = nullptr;
};

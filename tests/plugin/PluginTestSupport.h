#pragma once

// A plug-in with a few real parameters, a recording host interface and a clock the test sets.

#include "params/kinds/MParameterKinds.h"
#include "platform/MPlatformClock.h"
#include "plugin/MAudioPluginBase.h"
#include "plugin/MAudioPluginInterface.h"
#include "support/TextAndStreams.h"

#include <memory>
#include <string>
#include <vector>

using thrumwell::test::Str;

inline MString Text(const std::string& s)
{
    return MString::FromCString(s.c_str());
}

struct RecordingHost : MAudioPluginInterface
{
    void PerformEdit(int32_t index, double value) override { edits.push_back({index, value}); }
    void UpdateParameterNames() override { ++nameUpdates; }
    std::vector<std::pair<int32_t, double>> edits;
    int nameUpdates = 0;
};

// The test's clock: MSetMillisecondClock(TestClock::Now) while a TestClock lives.
struct TestClock
{
    TestClock() { previous = MSetMillisecondClock(&Now); }
    ~TestClock() { MSetMillisecondClock(previous); }
    static int64_t Now() { return now; }
    static inline int64_t now = 100000;
    MMillisecondClock previous;
};

class TestPlugin : public MAudioPluginBase
{
public:
    explicit TestPlugin(const char* name = "MTestModule")
        : MAudioPluginBase(MInstanceDescriptor{nullptr, Text(name), "Tools"})
    {}
    ~TestPlugin() override { parameters.clear(); }

    // Adds a real parameter named display to the own list (automatable unless told).
    MRealParameter& AddReal(const char* display, bool automatable = true)
    {
        parameters.push_back(std::make_unique<MRealParameter>());
        MRealParameter& p = *parameters.back();
        p.SetupReal(this, Text(display), MString(), MString());
        if (!automatable)
            p.flags0 &= uint8_t(~MParameter::F0Automatable);
        return p;
    }
    int rebuilds = 0;
    void CreateParameterList() override
    {
        ++rebuilds;
        MAudioPluginBase::CreateParameterList();
    }

    std::vector<std::unique_ptr<MRealParameter>> parameters;
};

#pragma once

// Signals and threads the module tests share: stereo sine blocks, a thread with a small stack
// and a host that changes parameters from another thread while the audio thread runs blocks.

#include "plugin/MAudioPlugin.h"
#include "plugin/MAudioPluginInterface.h"
#include "storage/settings/MXMLItem.h"
#include "support/AllocationCounter.h"
#include "support/TextAndStreams.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

// Channels of a sine at amplitude a, with pointer tables that never allocate.
struct ModuleSignal
{
    explicit ModuleSignal(int32_t frames, double amplitude = 0.5, int32_t channels = 2)
        : in(size_t(channels), std::vector<float>(size_t(frames))), out(in)
    {
        for (size_t c = 0; c < in.size(); ++c)
        {
            for (size_t i = 0; i < in[c].size(); ++i)
                in[c][i] = float(amplitude * std::sin(0.05 * double(i) * double(c + 1)));
            ip[c] = in[c].data();
            op[c] = out[c].data();
        }
    }
    void Run(MAudioPlugin& m) { m.ProcessBasicPlugin(ip, op, Frames()); }
    int32_t Frames() const { return int32_t(in[0].size()); }
    std::vector<std::vector<float>> in, out;
    float* ip[4] = {};
    float* op[4] = {};
};

// Allocations while s runs through m for four more blocks, after a first block that may size
// buffers; -1 where allocations cannot be counted (sanitizer builds).
inline int64_t AllocationsOfSteadyBlocks(MAudioPlugin& m, ModuleSignal& s)
{
    s.Run(m);
    if (!thrumwell::test::AllocationCountingAvailable())
        return -1;
    thrumwell::test::AllocationCounter counter;
    for (int b = 0; b < 4; ++b)
        s.Run(m);
    return counter.Allocations();
}

// Runs job on a thread with a stack of the given size and waits for it.
inline void RunOnSmallStack(size_t stackBytes, const std::function<void()>& job)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    auto entry = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&job)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// Attaches the module to a host at 48 kHz stereo, runs blocks of 64 on this thread while
// change(i) runs in a loop on another, and checks that the output stays finite.
inline void RunWhileChanging(MAudioPlugin* module, const std::function<void(int)>& change, int blocks = 2000)
{
    MAudioPluginInterface host;
    host.AttachPlugin(module, MString("VST"));
    host.SetSampleRate(48000);
    host.SetChannelCounts(2, 2);
    host.UpdateSetup(false);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; !done; ++i)
            change(i);
    });
    ModuleSignal s(64);
    for (int b = 0; b < blocks; ++b)
        host.ProcessAudio(s.ip, s.op, 64);
    done = true;
    changer.join();
    for (float v : s.out[0])
        ASSERT_TRUE(std::isfinite(v));
}

// Moves every parameter away from its default: reals to spread positions, the others to the
// opposite end.
inline void MoveAwayFromDefaults(MAudioPlugin& module)
{
    int32_t k = 0;
    for (MParameter* p : module.parameterList)
        p->SetNormalized(p->GetKind() == MParameterKind::Real ? 0.1 + 0.013 * (k++ % 50)
                                                              : 1 - p->GetDefaultNormalized());
}

// Saves a and loads the tree into b; then every parameter but the frame's bypass (stored only
// where bypass is offered) must read the same.
inline void ExpectParametersRoundTrip(MAudioPlugin& a, MAudioPlugin& b, MXMLItem& item)
{
    MStoreContext save{MStoreContext::Save, &item};
    a.Store(save);
    MStoreContext load{0, &item};
    b.Store(load);
    ASSERT_EQ(a.parameterList.GetCount(), b.parameterList.GetCount());
    for (int32_t i = 0; i < a.parameterList.GetCount(); ++i)
    {
        if (a.parameterList[i] == &a.bypass)
            continue;
        EXPECT_NEAR(a.parameterList[i]->GetNormalized(), b.parameterList[i]->GetNormalized(), 1e-9)
            << thrumwell::test::Str(MString(a.parameterList[i]->displayName));
    }
}

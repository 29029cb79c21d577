// Block updates of 8 gliding macros with 8 links each, one 64-sample block per call, against
// the anchor: the same number (64) of plain parameter sets, each a set and a change
// notification as a host value makes. Both write the same 64 real parameters. The counter
// "ratio" is macros / plain sets; it shows what the mapping, locks, guards and link walk add.

#include "AnchorRatio.h"

#include "modular/macros/MMultiParameter.h"
#include "params/kinds/MRealParameters.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
class ParameterTargets : public MLinkTargets
{
public:
    ParameterTargets()
    {
        for (MRealParameter& p : parameters)
            p.SetupReal(&owner, MString("P"), MString("P"), MString());
    }
    int32_t GetTargetCount() const override { return 64; }
    double GetTarget(int32_t i) const override { return parameters[i].GetNormalized(); }
    // As the plug-in's targets do: a real change is notified.
    bool SetTarget(int32_t i, double v) override
    {
        if (!parameters[i].SetNormalized(v))
            return false;
        parameters[i].NotifyChanged();
        return true;
    }
    int32_t FindTarget(MString&) override { return -1; }
    MParameterOwner owner;
    MRealParameter parameters[64];
};

void MacroBlocks(benchmark::State& state)
{
    ParameterTargets targets;
    std::vector<MMultiParameter*> list;
    std::vector<std::unique_ptr<MMultiParameter>> owned;
    for (int32_t i = 0; i < 8; ++i)
    {
        owned.push_back(std::make_unique<MMultiParameter>(&targets, &list, i));
        list.push_back(owned.back().get());
        owned.back()->Speed = 10;
        for (int32_t j = 0; j < 8; ++j)
        {
            auto link = std::make_unique<MParameterLink>();
            link->targetIndex = i * 8 + j;
            link->FullRange = j % 5;
            link->Value = 0.1 * j;
            link->Range = 0.5;
            link->Invert = (j & 1) != 0;
            owned.back()->AddLink(std::move(link));
        }
    }
    double direction = 1;
    const auto ours = [&] {
        for (MMultiParameter* m : list)
        {
            // Keep every macro gliding so that each block applies.
            if (!m->NeedsBlockUpdate())
            {
                direction = -direction;
                m->SetValue(direction > 0 ? 1 : 0);
            }
            m->UpdateBlock(64, 48000);
        }
        benchmark::ClobberMemory();
    };
    double w = 0;
    const auto anchor = [&] {
        w = w > 1 ? 0 : w + 1e-4;
        for (int32_t i = 0; i < 64; ++i)
            targets.SetTarget(i, w);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        ReportAnchorRatio(state, ours, anchor);
}
} // namespace

BENCHMARK(MacroBlocks)->Iterations(1);

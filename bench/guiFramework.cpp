// A window of 1,000 controls in 100 panels (rows of 10 controls each): a full layout
// pass (measure and arrange) against the anchor, a second pass with nothing changed
// (arrange only, the minimal sizes still valid).

#include "AnchorRatio.h"
#include "gui/framework/control/MControl.h"
#include "gui/framework/layout/MSideLayouts.h"

#include <benchmark/benchmark.h>

namespace
{
struct Leaf : MControl
{
    using MControl::MControl;
    MSize GetContentSize() override { return MSize{20, 12}; }
};

void BM_LayoutThousandControls(benchmark::State& state)
{
    auto root = MControl::CreateRoot(nullptr);
    MControl window(root.get(), MString("W"));
    auto* rows = new MObjectLayout(&window, MObjectLayout::Vertical);
    window.AddLayout(std::unique_ptr<MLayout>(rows));
    for (int p = 0; p < 100; ++p)
    {
        auto* panel = new MControl(&window, MString("P"));
        rows->Add(panel);
        auto* strip = new MObjectLayout(panel, MObjectLayout::Horizontal);
        panel->AddLayout(std::unique_ptr<MLayout>(strip));
        for (int c = 0; c < 10; ++c)
            strip->Add(new Leaf(panel, MString("C")));
    }
    window.size = MSize{800, 600};
    window.UpdateLayout();
    const auto full = [&] {
        window.SetFlag(MControl::MinimalSizeValid, false);
        window.UpdateLayout();
    };
    const auto unchanged = [&] { window.UpdateLayout(); };
    for (auto _ : state)
        full();
    ReportAnchorRatio(state, full, unchanged);
}
BENCHMARK(BM_LayoutThousandControls)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();

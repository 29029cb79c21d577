#include "dsp/spectral/FFTWPlanner.h"

#include <fftw3.h>

namespace
{
std::mutex g_plannerLock;

// The plans alive, and whether the library is being unloaded. FFTW's planner keeps its tables
// for the process's life; our copy of it goes with the library, so the unload (or the last
// plan destroyed after it) hands the tables back with fftwf_cleanup, which must not run while
// any plan is left.
int64_t g_plans = 0;
bool g_unloading = false;

struct CleanupAtUnload
{
    ~CleanupAtUnload()
    {
        std::lock_guard<std::mutex> guard(g_plannerLock);
        g_unloading = true;
        if (g_plans == 0)
            fftwf_cleanup();
    }
} g_cleanupAtUnload;
} // namespace

std::mutex& FFTWPlannerLock()
{
    return g_plannerLock;
}

void CountFFTWPlans(const void* first, const void* second)
{
    g_plans += (first != nullptr) + (second != nullptr);
}

void DestroyFFTWPlan(void* plan)
{
    if (!plan)
        return;
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    if (--g_plans == 0 && g_unloading)
        fftwf_cleanup();
}

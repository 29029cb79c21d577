#pragma once
// The planner state every FFT wrapper shares. FFTW's planner is not thread-safe: every plan is
// made and destroyed under FFTWPlannerLock(). Each plug-in library links its own hidden copy of
// FFTW, so this lock guards every planner call that copy sees. Only the wrappers' sources
// include this.

#include <cstdint>
#include <mutex>

std::mutex& FFTWPlannerLock();
// With the lock held: counts plans just made (null ones are not counted).
void CountFFTWPlans(const void* first, const void* second);
// With the lock held: destroys a plan (null: nothing) and, when the library is being unloaded
// and it was the last, hands FFTW's planner tables back.
void DestroyFFTWPlan(void* plan);

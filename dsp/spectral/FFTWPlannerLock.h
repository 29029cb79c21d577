#pragma once
// FFTW's planner is not thread-safe: every FFT wrapper makes and destroys its plans under this
// one lock. Only the wrappers' sources include this.

#include <mutex>

std::mutex& FFTWPlannerLock();

#pragma once
// Baseline helpers of the IIR kernels (plain functions, shared by all three builds).

#include "kernels/iir/IirSections.h"

#include <cstdint>

// A chain is about to run `first` (and the section after it) separately although their
// states may still hold the merged layout: if so, the states start over from silence.
// `secondState` may be null (the section after it is no longer in the chain).
void IirReleasePairStates(MBiquad& first, MBiquadState* firstState, MBiquadState* secondState);

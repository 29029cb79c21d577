#pragma once

// The concrete parameter kinds: the real kinds (MRealKind over a value object, with a
// processing copy for the audio thread) and the stepped kinds (integer, list, switch and
// on/off), their set-up and their keyed storage.

#include "params/MFrequencyParameters.h"
#include "params/MGainParameters.h"
#include "params/MRealParameters.h"
#include "params/MSteppedParameters.h"
#include "params/MTimeParameters.h"

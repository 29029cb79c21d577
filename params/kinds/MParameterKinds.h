#pragma once

// The concrete parameter kinds: the real kinds (MRealKind over a value object, with a
// processing copy for the audio thread) and the stepped kinds (integer, list, switch and
// on/off), their set-up and their keyed storage.

#include "params/kinds/MFrequencyParameters.h"
#include "params/kinds/MGainParameters.h"
#include "params/kinds/MRealParameters.h"
#include "params/kinds/MSteppedParameters.h"
#include "params/kinds/MTimeParameters.h"

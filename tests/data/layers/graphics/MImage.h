#pragma once
// Graphics sits on storage, beside the audio stack.
#include "dsp/MFilter.h"
#include "storage/MStream.h"

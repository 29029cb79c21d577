#pragma once

// The push button of dialog rows (MControl::AddDialogButton and the Ok/Cancel and Close rows):
// MButton, which lives in this layer above the framework. The services make it through this.

#include "core/text/MString.h"

#include <cstdint>

class MControl;

MControl* MMakeDialogButton(MControl* parent, const MString& caption, int32_t result, bool isDefault);

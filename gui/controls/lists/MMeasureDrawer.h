#pragma once

// A drawer without a target that answers a control's fonts, scaling and metrics: rows and
// menus measure their captions with it outside painting.

#include "gui/framework/control/MControl.h"
#include "gui/framework/painting/MControlDrawer.h"

struct MMeasureDrawer : MControlDrawer
{
    explicit MMeasureDrawer(MControl* control)
        : MControlDrawer(nullptr, MPoint{0, 0}, control ? control->GetEffectiveSize() : MSize{}, control,
                         control ? control->GetVisualState() : uint8_t(1), 0)
    {
    }
};

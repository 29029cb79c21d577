#include "gui/controls/image/MImageEdit.h"

#include "params/MParameter.h"
#include "plugin/MAudioPluginBase.h"

#include <cmath>

namespace
{
void Touch(MParameter* parameter, int64_t kind)
{
    parameter->RaiseEdit(kind);
}
} // namespace

namespace MImageEdit
{
void Begin(MParameter* parameter)
{
    if (parameter)
        Touch(parameter, 0);
}

void End(MParameter* parameter)
{
    if (!parameter)
        return;
    Touch(parameter, 3);
    // One gesture, one undo step.
    if (auto* plugin = dynamic_cast<MAudioPluginBase*>(parameter->owner))
        plugin->CloseUndoGroup();
}

void SetNormalized(MParameter* parameter, double normalized)
{
    // A text that reads as no number must not reach the audio.
    if (!parameter || !std::isfinite(normalized))
        return;
    Begin(parameter);
    parameter->SetNormalized(normalized);
    parameter->Update(true, false, true);
    End(parameter);
}
} // namespace MImageEdit

/*
 * Passes enable and visibility on to the wrapped control, and makes one-shot macro edits without
 * keeping any gesture state between calls.
 */
#include "gui/editor/MEditorControlView.h"

#include "gui/framework/control/MControl.h"
#include "modular/macros/MMultiParameter.h"
#include "plugin/MAudioPlugin.h"

#include <algorithm>
#include <cmath>

void MEditorControlView::Enable(bool enabled)
{
    control->Enable(enabled);
}

bool MEditorControlView::SetVisible(bool visible)
{
    return control->SetVisible(visible) != 0;
}

void MEditMacroOnce(MAudioPlugin* plugin, MMultiParameter* multi, MParameter* row, double value)
{
    if (!std::isfinite(value))
        return;
    value = std::clamp(value, 0.0, 1.0);
    if (row)
        row->RaiseEdit(0);
    // The row must still be the one the plug-in holds at that index; otherwise the macro takes the
    // value directly, still between the row's two edit events.
    if (row && plugin && row->hostIndex >= 0 && row->hostIndex < plugin->GetRowCount() &&
        plugin->GetRow(row->hostIndex).param == row)
        plugin->ApplyEdit(row->hostIndex, value, MEditRoad::Editor, 0);
    else if (multi)
        multi->SetValue(value);
    if (row)
        row->RaiseEdit(3);
}

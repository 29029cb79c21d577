#pragma once

// How a macro reaches the editor controls shown for it, apart from their values (each control
// is bound to the macro's parameter): its view of a control's enable and visibility, and the
// one-shot edit of an editor command.

#include "params/MParameter.h"

class MAudioPlugin;
class MControl;
class MMultiParameter;

// An editor control as a macro's editor control sees it: enable and visibility.
class MEditorControlView : public MParameterView
{
public:
    explicit MEditorControlView(MControl* shown) : control(shown) {}
    void Enable(bool enabled) override;
    bool SetVisible(bool visible) override;
    void SetChecked(bool) override {}
    MControl* control;
};

// One whole edit of a macro made by an editor command (a menu entry, not a control): begin,
// the value (0..1; not finite: nothing), end, as the host and undo hear a control's gesture.
// A host row takes the value through the plug-in's editor road; a macro without a row takes
// it itself.
void MEditMacroOnce(MAudioPlugin* plugin, MMultiParameter* multi, MParameter* row, double value);

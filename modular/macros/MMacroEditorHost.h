#pragma once

// MMacroEditorHost: what a macro's editor operations (MMultiParameter::UpdateControls and the
// rest) ask of the plug-in and its editor.

class MMacroEditorHost
{
public:
    virtual ~MMacroEditorHost() = default;
    // The plug-in's option that shows "GUIAdvanced" macros.
    virtual bool ShowsAdvanced() const = 0;
    virtual bool IsBypassed() const = 0;
    // A control of the macro changed visibility: its panel's minimal size and the editor's
    // layout are recomputed.
    virtual void RelayoutEditor() = 0;
    virtual void ProcessPendingUpdates() = 0;
    // The pulse of a randomizer click runs between these: the plug-in's locks held, an undo
    // step stored and the busy counter raised; the end runs the pending events and undoes
    // the rest.
    virtual void BeginPulse() = 0;
    virtual void EndPulse() = 0;
};

#pragma once

// The colour editor as the modal "Select a color" window a colour select button opens: Ok (the
// default) and Cancel in a row below the editor, Escape closing it. The caller sets the colour,
// listens to the editor's changes and runs it modally.

class MColorEditor;
class MControl;

// owner: a control in the window the dialog belongs to.
void MMakeColorEditorWindow(MColorEditor& editor, MControl* owner);

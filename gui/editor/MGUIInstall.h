#pragma once

// The one place where the GUI libraries are joined. A lower library leaves a hook or a maker
// for what only a higher one can do (message and question boxes, dialog buttons, the value
// text entry, context menus, file dialogs, audio-file loading, the preset window, the style
// settings window, manual pages and screenshots, the description elements and image controls
// of higher libraries); MInstallGUI fills every one of them. The editor's GUI start-up
// (MEditorGUI::Acquire) calls it before the module is made, since the module takes its style
// from the installed maker; calling it again changes nothing.
//
// A new hook gets its line in MInstallGUI and one in MMissingGUIServices: the start-up test
// (tests/gui/editor) starts the GUI as the product does and fails while anything is missing.

#include <string>
#include <vector>

void MInstallGUI();

// The hooks and makers still unset, by name; empty once MInstallGUI has run.
std::vector<std::string> MMissingGUIServices();

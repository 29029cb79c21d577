#pragma once

// The one place where the GUI libraries are joined. What a lower library asks of the program it
// runs in (questions, messages, menus, value entries, file dialogs, audio loading, the graph
// editors' windows, manual pages and screenshots) is the services interface, which the editor
// implements whole (MEditorServices); what remains here are the makers a lower library builds
// from (the style and its settings window, caption buttons, the preset window, the description
// elements and image controls of higher libraries). MInstallGUI fills every one of them. The
// editor's GUI start-up (MEditorGUI::Acquire) calls it before the module is made, since the
// module takes its style from the installed maker; calling it again changes nothing.
//
// A new maker gets its line in MInstallGUI and one in MMissingGUIServices: the start-up test
// (tests/gui/editor) starts the GUI as the product does and fails while anything is missing.

#include <string>
#include <vector>

void MInstallGUI();

// The makers and registry names still unset, by name; empty once MInstallGUI has run.
std::vector<std::string> MMissingGUIServices();

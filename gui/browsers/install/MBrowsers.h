#pragma once

// Installs the file browsers into the GUI: the description elements "directorytree",
// "filelistbox" and "fileselector", and the file dialogs behind the graph editors' file
// commands (the envelope's CSV export and import, the audio files of the sample level analyzer
// and the generator windows), which sit below the browsers and reach them only through hooks,
// and the preset window that preset managers open.
// The GUI start-up calls it once; calling it again changes nothing.

#include "core/text/MString.h"

#include <functional>

class MControl;

namespace MBrowsers
{
void Install();

// The envelope's CSV file: "Export a CSV file" (save) or "Import a CSV file" with the "Replace
// existing points" check box, both in the file dialog named "ImportCSV". Returns at once;
// answer runs only when a file was chosen.
void AskCSVPath(MControl* owner, bool save, std::function<void(const MString& path, bool replace)> answer);
} // namespace MBrowsers

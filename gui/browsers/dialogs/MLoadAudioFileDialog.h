#pragma once

// Asks for an audio file with the file dialog and loads it into a sample. A file that cannot be
// read is reported to the user ("Error loading file ...") over the parent control.

#include "core/text/MString.h"

class MAudioSample;
class MControl;

// True when a file was chosen and loaded; the sample's name then is the file's path. An empty
// title is "Load audio file", an empty name "LoadAudio" (dialogs of one name share their last
// folder). chosenPath, when given, receives the chosen path whether loading succeeds or not.
bool LoadAudioFileDialog(MControl* parent, MAudioSample& sample, const MString& title, const MString& name,
                         MString* chosenPath, const MString& rootPath);
